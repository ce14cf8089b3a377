#include "Database.h"

#include <chrono>
#include <filesystem>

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
  if (db_ && pooled_) owner_->Release(db_);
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

WriteTx::WriteTx(Connection& conn) : conn_(conn) { conn_.Exec("SAVEPOINT request"); }

WriteTx::~WriteTx() {
  if (done_) return;
  try {
    conn_.Exec("ROLLBACK TO request");
    conn_.Exec("RELEASE request");
  } catch (const DbError&) {
    // The whole transaction is gone already (SQLite rolls back by itself on some errors); the
    // writer notices and fails the batch.
  }
}

void WriteTx::Commit() {
  conn_.Exec("RELEASE request");
  done_ = true;
}

// --- Database -----------------------------------------------------------------------------------

Database::Database(std::string path, DatabaseOptions options) : path_(std::move(path)), options_(options) {
  writer_ = Open();
  char* error = nullptr;
  std::string pragmas = std::string("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; PRAGMA journal_size_limit=67108864; ") +
                        (options_.synchronousFull ? "PRAGMA synchronous=FULL;" : "PRAGMA synchronous=NORMAL;");
  if (sqlite3_exec(writer_, pragmas.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "pragma failed";
    sqlite3_free(error);
    sqlite3_close(writer_);
    throw DbError(message);
  }
  sqlite3_wal_hook(
      writer_,
      [](void* self, sqlite3*, const char*, int pages) {
        static_cast<Database*>(self)->walPages_.store(pages);
        return SQLITE_OK;
      },
      this);
  writerThread_ = std::thread([this] { WriterLoop(); });
}

Database::~Database() {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    stopping_ = true;
  }
  queueReady_.notify_all();
  if (writerThread_.joinable()) writerThread_.join();
  for (sqlite3* db : idle_) sqlite3_close(db);
  sqlite3_close(writer_);
}

void Database::Submit(Work work, Done done) {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    queue_.push_back(Job{std::move(work), std::move(done), nullptr});
  }
  queueReady_.notify_one();
}

void Database::WriterLoop() {
  Connection conn(*this, writer_, /*pooled=*/false);
  for (;;) {
    std::vector<Job> batch;
    {
      std::unique_lock<std::mutex> lock(queueMutex_);
      queueReady_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and every change handed in is done
      while (!queue_.empty() && batch.size() < options_.maxBatch) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
    }
    auto started = std::chrono::steady_clock::now();
    std::size_t begun = 0;  // jobs of the open transaction start here
    bool open = false;
    auto failFrom = [&](std::size_t from, std::exception_ptr e) {
      for (std::size_t i = from; i < batch.size(); ++i)
        if (!batch[i].error) batch[i].error = e;
    };
    try {
      conn.Exec("BEGIN IMMEDIATE");
      open = true;
      for (std::size_t i = 0; i < batch.size(); ++i) {
        try {
          WriteTx tx(conn);
          batch[i].work(tx);
        } catch (...) {
          batch[i].error = std::current_exception();
        }
        if (sqlite3_get_autocommit(writer_)) {
          // SQLite ended the transaction by itself: the changes before this one are lost too.
          auto lost = std::make_exception_ptr(DbError("the write transaction was rolled back"));
          for (std::size_t k = begun; k <= i; ++k)
            if (!batch[k].error) batch[k].error = lost;
          conn.Exec("BEGIN IMMEDIATE");
          begun = i + 1;
        }
      }
      conn.Exec("COMMIT");
      open = false;
    } catch (...) {
      if (open) sqlite3_exec(writer_, "ROLLBACK", nullptr, nullptr, nullptr);
      failFrom(begun, std::current_exception());
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (onBatch_) onBatch_(batch.size(), seconds);
    for (auto& job : batch) {
      try {
        job.done(job.error);
      } catch (...) {
        // An answer that cannot be delivered does not stop the writer.
      }
    }
    Checkpoint();
  }
}

void Database::Checkpoint() {
  int pages = walPages_.load();
  if (pages < options_.checkpointPages) return;
  int logged = 0, copied = 0;
  // A passive checkpoint never waits; past the larger mark the WAL is emptied and truncated,
  // waiting (within the busy timeout) for readers of older frames to finish.
  int mode = pages >= options_.truncatePages ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_PASSIVE;
  sqlite3_wal_checkpoint_v2(writer_, nullptr, mode, &logged, &copied);
  if (mode == SQLITE_CHECKPOINT_TRUNCATE || (logged > 0 && logged == copied)) walPages_.store(0);
}

std::pair<std::int64_t, std::int64_t> Database::FileSizes() const {
  std::error_code ec;
  auto main = std::filesystem::file_size(path_, ec);
  std::int64_t m = ec ? 0 : static_cast<std::int64_t>(main);
  auto wal = std::filesystem::file_size(path_ + "-wal", ec);
  std::int64_t w = ec ? 0 : static_cast<std::int64_t>(wal);
  return {m, w};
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
  char* error = nullptr;
  if (sqlite3_exec(db, "PRAGMA foreign_keys=ON;", nullptr, nullptr, &error) != SQLITE_OK) {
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
