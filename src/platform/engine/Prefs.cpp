/*
 * Answers reads from a map in memory and carries writes through to an SQLite table. Open fills the
 * map from the table and merges in what the session changed while the file was closed; the
 * constructor calls it, and so do writes and deletes that find no database open. Two sets of keys
 * and a delete-all flag remember those changes for the merge. Failed marks the store as not
 * durable and logs the first of a run of failures.
 */
#include "Prefs.h"

#include <sqlite3.h>

#include "Log.h"

namespace eng {

namespace {
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY, kind INTEGER NOT NULL, ival INTEGER, fval REAL, sval BLOB)";
}

Prefs::Prefs(const std::string& file) : file_(file) { Open(); }

Prefs::~Prefs() {
  if (db_) sqlite3_close(db_);
}

void Prefs::Failed(const std::string& what) {
  durable_ = false;
  if (reported_) return;
  // Stays set until Open completes or Write stores a value, so a file that keeps failing does not
  // fill the log.
  reported_ = true;
  Log::Line("prefs: " + what + "; the values are kept for this session only until the store can be written");
}

bool Prefs::Exec(const char* sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string why = err ? err : sqlite3_errstr(rc);
    // The message belongs to SQLite's allocator, so it is copied into a string first and then
    // released with sqlite3_free.
    sqlite3_free(err);
    Failed(std::string("cannot prepare ") + (file_.empty() ? "the store" : file_) + ": " + why);
    return false;
  }
  return true;
}

bool Prefs::Open() {
  if (db_) return true;
  std::string path = file_.empty() ? ":memory:" : file_;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually gives a handle even when opening fails. It holds the error text, which must
    // be read before the close, and it has to be closed all the same.
    std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (db) sqlite3_close(db);
    Failed("cannot open " + path + ": " + why);
    return false;
  }
  db_ = db;
  // A statement that meets another connection's lock retries for up to two seconds before it fails
  // as busy.
  sqlite3_busy_timeout(db_, 2000);
  // WAL with full synchronisation: a committed write survives the process being killed and
  // the machine losing power.
  if (!Exec("PRAGMA journal_mode=WAL") || !Exec("PRAGMA synchronous=FULL") || !Exec(kSchema)) {
    // A null db_ is what makes the next write or delete try to open the file again.
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  std::map<std::string, Value> stored;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT key, kind, ival, fval, sval FROM prefs", -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      const auto* k = static_cast<const char*>(sqlite3_column_blob(st, 0));
      // SQLite returns a null pointer for a blob of zero length, so an empty key is built from the
      // literal with length 0.
      std::string key(k ? k : "", size_t(sqlite3_column_bytes(st, 0)));
      // The kind is the variant index that Store wrote: 0 is int, 1 is float, and the rest is read
      // as text. Reordering the types in Value would misread existing files.
      switch (sqlite3_column_int(st, 1)) {
        case 0: stored[key] = int(sqlite3_column_int64(st, 2)); break;
        case 1: stored[key] = float(sqlite3_column_double(st, 3)); break;
        default: {
          // Read with its length: a text holding a NUL comes back whole.
          const auto* t = static_cast<const char*>(sqlite3_column_blob(st, 4));
          stored[key] = std::string(t ? t : "", t ? size_t(sqlite3_column_bytes(st, 4)) : 0);
        }
      }
    }
  }
  sqlite3_finalize(st);

  // What this session did while the file was closed goes on top of what the file holds.
  if (deletedAll_) stored.clear();
  for (const auto& k : deleted_) stored.erase(k);
  bool ok = true;
  // The order matters: after DeleteAll and then SetInt("a", 1) with the file closed, the table
  // must be emptied before "a" is stored, or the new value would be lost.
  if (deletedAll_) ok = RemoveAll() && ok;
  // The call stands left of the && so that each change is tried even when an earlier one has
  // failed.
  for (const auto& k : deleted_) ok = Remove(k) && ok;
  for (const auto& k : unsaved_) {
    auto it = cache_.find(k);
    if (it == cache_.end()) continue;
    stored[k] = it->second;
    ok = Store(k, it->second) && ok;
  }
  cache_ = std::move(stored);
  if (!ok) return false;
  unsaved_.clear();
  deleted_.clear();
  deletedAll_ = false;
  if (!durable_ && reported_) Log::Line("prefs: the store is written again");
  durable_ = true;
  reported_ = false;
  return true;
}

bool Prefs::Store(const std::string& key, const Value& v) {
  sqlite3_stmt* st = nullptr;
  const char* sql = "INSERT INTO prefs (key, kind, ival, fval, sval) VALUES (?1, ?2, ?3, ?4, ?5) "
                    "ON CONFLICT(key) DO UPDATE SET kind=?2, ival=?3, fval=?4, sval=?5";
  if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) {
    Failed(std::string("cannot write: ") + sqlite3_errmsg(db_));
    return false;
  }
  sqlite3_bind_text(st, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(st, 2, int(v.index()));
  // Only the column of the held type is bound, and unbound parameters are NULL. Replacing the text
  // "x" by the int 5 therefore sets kind 0 and ival 5, and clears sval.
  if (auto* i = std::get_if<int>(&v)) sqlite3_bind_int64(st, 3, *i);
  if (auto* f = std::get_if<float>(&v)) sqlite3_bind_double(st, 4, *f);
  if (auto* s = std::get_if<std::string>(&v)) sqlite3_bind_blob(st, 5, s->data(), int(s->size()), SQLITE_TRANSIENT);
  bool ok = sqlite3_step(st) == SQLITE_DONE;
  // The error text is read before the finalize, since a later call on the connection may replace
  // it.
  if (!ok) Failed(std::string("write failed: ") + sqlite3_errmsg(db_));
  sqlite3_finalize(st);
  return ok;
}

bool Prefs::Remove(const std::string& key) {
  sqlite3_stmt* st = nullptr;
  bool ok = sqlite3_prepare_v2(db_, "DELETE FROM prefs WHERE key = ?1", -1, &st, nullptr) == SQLITE_OK;
  if (ok) {
    sqlite3_bind_text(st, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
    ok = sqlite3_step(st) == SQLITE_DONE;
  }
  if (!ok) Failed(std::string("delete failed: ") + sqlite3_errmsg(db_));
  // Also reached when the prepare failed: finalizing a null statement does nothing.
  sqlite3_finalize(st);
  return ok;
}

bool Prefs::RemoveAll() { return Exec("DELETE FROM prefs"); }

bool Prefs::Write(const std::string& key, const Value& v) {
  // Checked before anything changes, so a refused write leaves the map and the table as they were.
  if (key.find('\0') != std::string::npos) {
    Log::Line("prefs: a key holding a NUL is refused");
    return false;
  }
  cache_[key] = v;
  deleted_.erase(key);
  if (!db_ && !Open()) {  // not open: keep it for this session, store it when the file opens
    unsaved_.insert(key);
    return false;
  }
  if (Store(key, v)) {
    durable_ = true;
    reported_ = false;
    return true;
  }
  return false;
}

bool Prefs::SetInt(const std::string& key, int v) { return Write(key, v); }
bool Prefs::SetFloat(const std::string& key, float v) { return Write(key, v); }
bool Prefs::SetString(const std::string& key, const std::string& v) { return Write(key, v); }

int Prefs::GetInt(const std::string& key, int def) const {
  auto it = cache_.find(key);
  if (it == cache_.end()) return def;
  // get_if gives null for another type, and nothing is converted: a stored float 2.0 read as an
  // int answers def.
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

// The type plays no part here, so a key can be present while a getter of another type still
// answers its default.
bool Prefs::HasKey(const std::string& key) const { return cache_.count(key) > 0; }

bool Prefs::DeleteKey(const std::string& key) {
  cache_.erase(key);
  unsaved_.erase(key);
  if (!db_ && !Open()) {
    deleted_.insert(key);
    return false;
  }
  return Remove(key);
}

bool Prefs::DeleteAll() {
  cache_.clear();
  unsaved_.clear();
  deleted_.clear();
  if (!db_ && !Open()) {
    // Makes a later Open empty the table; the key sets could be cleared above because this call
    // overrides the changes they held.
    deletedAll_ = true;
    return false;
  }
  return RemoveAll();
}

}  // namespace eng
