// A small layer over SQLite: a pool of connections to one database file in WAL mode, prepared
// statements with bound parameters only, and write transactions that start with BEGIN IMMEDIATE.
//
// The server answers on a thread pool. Every request takes a connection from the pool for the
// time it needs it, so two threads never share one. Write transactions are also serialised by a
// process-wide mutex: two money changes never interleave, and the busy timeout only matters for
// another process (a developer's sqlite3 shell) holding the file.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvala {

class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One prepared statement. Parameters are bound by position, starting at 1.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::int64_t value);
  Statement& Bind(int index, int value) { return Bind(index, static_cast<std::int64_t>(value)); }
  Statement& Bind(int index, std::string_view value);
  Statement& Bind(int index, const char* value) { return Bind(index, std::string_view(value)); }
  Statement& Bind(int index, const std::string& value) { return Bind(index, std::string_view(value)); }
  Statement& BindNull(int index);
  Statement& Bind(int index, const std::optional<std::string>& value);

  // Binds every argument in order, from position 1.
  template <class... Args>
  Statement& BindAll(const Args&... args) {
    int i = 0;
    (Bind(++i, args), ...);
    return *this;
  }

  // Advances to the next row; false when there is none. Throws on errors.
  bool Step();
  // Runs a statement that returns no rows.
  void Run();

  std::int64_t Int(int column) const;
  std::string Text(int column) const;
  bool IsNull(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// A connection borrowed from the pool; it goes back when the lease ends.
class Database;
class Connection {
 public:
  Connection(Database& owner, sqlite3* db) : owner_(&owner), db_(db) {}
  ~Connection();
  Connection(Connection&& other) noexcept : owner_(other.owner_), db_(other.db_) { other.db_ = nullptr; }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Statement Prepare(std::string_view sql) { return Statement(db_, sql); }
  void Exec(std::string_view sql);  // for fixed SQL without parameters (schema, pragmas)
  std::int64_t LastInsertId() const;
  int Changes() const;  // rows changed by the last statement
  sqlite3* raw() const { return db_; }

 private:
  Database* owner_;
  sqlite3* db_;
};

// A write transaction: BEGIN IMMEDIATE on construction, ROLLBACK unless Commit was called.
class WriteTx {
 public:
  explicit WriteTx(Database& db);
  ~WriteTx();
  WriteTx(const WriteTx&) = delete;
  WriteTx& operator=(const WriteTx&) = delete;

  Connection& conn() { return conn_; }
  Statement Prepare(std::string_view sql) { return conn_.Prepare(sql); }
  void Commit();

 private:
  std::unique_lock<std::mutex> lock_;
  Connection conn_;
  bool done_ = false;
};

class Database {
 public:
  // Opens (creating when missing) the database file and switches it to WAL mode.
  explicit Database(std::string path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  Connection Acquire();
  const std::string& path() const { return path_; }

 private:
  friend class Connection;
  friend class WriteTx;
  sqlite3* Open();
  void Release(sqlite3* db);

  std::string path_;
  std::mutex poolMutex_;
  std::vector<sqlite3*> idle_;
  std::mutex writeMutex_;
};

}  // namespace korvala
