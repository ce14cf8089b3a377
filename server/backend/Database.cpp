#include "Database.h"

namespace korvala {

namespace {

constexpr int kBusyTimeoutMs = 10000;

[[noreturn]] void Fail(sqlite3* db, std::string_view what) {
  throw DbError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

// --- Statement ----------------------------------------------------------------------------------

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
    Fail(db_, "prepare");
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::Bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) Fail(db_, "bind");
  return *this;
}

Statement& Statement::Bind(int index, std::string_view value) {
  if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    Fail(db_, "bind");
  return *this;
}

Statement& Statement::BindNull(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) Fail(db_, "bind");
  return *this;
}

Statement& Statement::Bind(int index, const std::optional<std::string>& value) {
  return value ? Bind(index, std::string_view(*value)) : BindNull(index);
}

bool Statement::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  Fail(db_, "step");
}

void Statement::Run() {
  while (Step()) {
  }
}

std::int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::Text(int column) const {
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  if (!text) return {};
  return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

bool Statement::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

// --- Connection ---------------------------------------------------------------------------------

Connection::~Connection() {
  if (db_) owner_->Release(db_);
}

void Connection::Exec(std::string_view sql) {
  std::string text(sql);
  char* error = nullptr;
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "exec failed";
    sqlite3_free(error);
    throw DbError(message);
  }
}

std::int64_t Connection::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }

int Connection::Changes() const { return sqlite3_changes(db_); }

// --- WriteTx ------------------------------------------------------------------------------------

WriteTx::WriteTx(Database& db) : lock_(db.writeMutex_), conn_(db.Acquire()) { conn_.Exec("BEGIN IMMEDIATE"); }

WriteTx::~WriteTx() {
  if (done_) return;
  try {
    conn_.Exec("ROLLBACK");
  } catch (const DbError&) {
    // The transaction is gone already (SQLite rolls back by itself on some errors).
  }
}

void WriteTx::Commit() {
  conn_.Exec("COMMIT");
  done_ = true;
}

// --- Database -----------------------------------------------------------------------------------

Database::Database(std::string path) : path_(std::move(path)) {
  Connection conn = Acquire();
  conn.Exec("PRAGMA journal_mode=WAL");
}

Database::~Database() {
  for (sqlite3* db : idle_) sqlite3_close(db);
}

sqlite3* Database::Open() {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path_.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw DbError("open " + path_ + ": " + message);
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // Every committed money change reaches the disk before the reply goes out.
  char* error = nullptr;
  if (sqlite3_exec(db, "PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;", nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "pragma failed";
    sqlite3_free(error);
    sqlite3_close(db);
    throw DbError(message);
  }
  return db;
}

Connection Database::Acquire() {
  {
    std::lock_guard<std::mutex> lock(poolMutex_);
    if (!idle_.empty()) {
      sqlite3* db = idle_.back();
      idle_.pop_back();
      return Connection(*this, db);
    }
  }
  return Connection(*this, Open());
}

void Database::Release(sqlite3* db) {
  // A connection left inside a transaction (an error between BEGIN and COMMIT) is rolled back
  // before anyone else can use it.
  if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  std::lock_guard<std::mutex> lock(poolMutex_);
  idle_.push_back(db);
}

}  // namespace korvala
