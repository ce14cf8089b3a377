#include "Prefs.h"

#include <sqlite3.h>

#include "Log.h"

namespace eng {

Prefs::Prefs(const std::string& file) : file_(file) {
  std::string path = file.empty() ? ":memory:" : file;
  if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
    Log::Line("prefs: cannot open " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory"));
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    return;
  }
  sqlite3_busy_timeout(db_, 2000);
  // WAL with full synchronisation: a committed write survives the process being killed and
  // the machine losing power.
  Exec("PRAGMA journal_mode=WAL");
  Exec("PRAGMA synchronous=FULL");
  Exec("CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY, kind INTEGER NOT NULL, ival INTEGER, fval REAL, sval TEXT)");
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT key, kind, ival, fval, sval FROM prefs", -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string key = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      switch (sqlite3_column_int(st, 1)) {
        case 0: cache_[key] = int(sqlite3_column_int64(st, 2)); break;
        case 1: cache_[key] = float(sqlite3_column_double(st, 3)); break;
        default: {
          auto* t = sqlite3_column_text(st, 4);
          cache_[key] = std::string(t ? reinterpret_cast<const char*>(t) : "");
        }
      }
    }
  }
  sqlite3_finalize(st);
}

Prefs::~Prefs() {
  if (db_) sqlite3_close(db_);
}

void Prefs::Exec(const char* sql) {
  if (!db_) return;
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    Log::Line(std::string("prefs: ") + (err ? err : "error"));
    sqlite3_free(err);
  }
}

void Prefs::Write(const std::string& key, const Value& v) {
  cache_[key] = v;
  if (!db_) return;
  sqlite3_stmt* st = nullptr;
  const char* sql = "INSERT INTO prefs (key, kind, ival, fval, sval) VALUES (?1, ?2, ?3, ?4, ?5) "
                    "ON CONFLICT(key) DO UPDATE SET kind=?2, ival=?3, fval=?4, sval=?5";
  if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) {
    Log::Line(std::string("prefs: ") + sqlite3_errmsg(db_));
    return;
  }
  sqlite3_bind_text(st, 1, key.c_str(), int(key.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(st, 2, int(v.index()));
  if (auto* i = std::get_if<int>(&v)) sqlite3_bind_int64(st, 3, *i);
  if (auto* f = std::get_if<float>(&v)) sqlite3_bind_double(st, 4, *f);
  if (auto* s = std::get_if<std::string>(&v)) sqlite3_bind_text(st, 5, s->c_str(), int(s->size()), SQLITE_TRANSIENT);
  if (sqlite3_step(st) != SQLITE_DONE) Log::Line(std::string("prefs: write failed: ") + sqlite3_errmsg(db_));
  sqlite3_finalize(st);
}

void Prefs::SetInt(const std::string& key, int v) { Write(key, v); }
void Prefs::SetFloat(const std::string& key, float v) { Write(key, v); }
void Prefs::SetString(const std::string& key, const std::string& v) { Write(key, v); }

int Prefs::GetInt(const std::string& key, int def) const {
  auto it = cache_.find(key);
  if (it == cache_.end()) return def;
  auto* v = std::get_if<int>(&it->second);
  return v ? *v : def;
}

float Prefs::GetFloat(const std::string& key, float def) const {
  auto it = cache_.find(key);
  if (it == cache_.end()) return def;
  auto* v = std::get_if<float>(&it->second);
  return v ? *v : def;
}

std::string Prefs::GetString(const std::string& key, const std::string& def) const {
  auto it = cache_.find(key);
  if (it == cache_.end()) return def;
  auto* v = std::get_if<std::string>(&it->second);
  return v ? *v : def;
}

bool Prefs::HasKey(const std::string& key) const { return cache_.count(key) > 0; }

void Prefs::DeleteKey(const std::string& key) {
  cache_.erase(key);
  if (!db_) return;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, "DELETE FROM prefs WHERE key = ?1", -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, key.c_str(), int(key.size()), SQLITE_TRANSIENT);
    sqlite3_step(st);
  }
  sqlite3_finalize(st);
}

void Prefs::DeleteAll() {
  cache_.clear();
  Exec("DELETE FROM prefs");
}

}  // namespace eng
