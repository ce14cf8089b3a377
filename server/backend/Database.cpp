#include "Database.h"

#include "WalWriteBuffer.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <unordered_map>

namespace korvala {

namespace {

constexpr int kBusyTimeoutMs = 10000;

[[noreturn]] void Fail(sqlite3* db, std::string_view what) {
  throw DbError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

// --- Statement ----------------------------------------------------------------------------------

namespace {

// Prepared statements kept per thread and connection: preparing costs more than running most of
// the server's statements. A connection is used by one thread at a time, so a statement taken
// from here is never run by two threads at once; one still in use is not handed out twice.
struct CachedStatement {
  sqlite3_stmt* stmt = nullptr;
  bool inUse = false;
};
// Looked up by the SQL text as it is passed, without making a string of it each time.
struct SqlHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view sql) const { return std::hash<std::string_view>{}(sql); }
};
using StatementsBySql = std::unordered_map<std::string, CachedStatement, SqlHash, std::equal_to<>>;
struct StatementCache {
  std::unordered_map<sqlite3*, StatementsBySql> byConnection;
  ~StatementCache() {
    for (auto& [db, statements] : byConnection)
      for (auto& [sql, entry] : statements) sqlite3_finalize(entry.stmt);
  }
};
thread_local StatementCache tCache;

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql, bool reuse) : db_(db) {
  if (reuse) {
    auto& statements = tCache.byConnection[db];
    auto found = statements.find(sql);
    if (found == statements.end()) found = statements.emplace(std::string(sql), CachedStatement{}).first;
    auto& entry = found->second;
    if (!entry.inUse) {
      if (!entry.stmt && sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                            &entry.stmt, nullptr) != SQLITE_OK) {
        entry.stmt = nullptr;
        Fail(db_, "prepare");
      }
      entry.inUse = true;
      stmt_ = entry.stmt;
      inUse_ = &entry.inUse;
      return;
    }
  }
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
    Fail(db_, "prepare");
}

Statement::~Statement() {
  if (inUse_) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    *inUse_ = false;
    return;
  }
  sqlite3_finalize(stmt_);
}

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

WriteTx::WriteTx(Connection& conn, bool savepoint) : conn_(conn), savepoint_(savepoint) {
  if (savepoint_)
    conn_.Prepare("SAVEPOINT request").Run();
  else
    changesBefore_ = sqlite3_total_changes64(conn_.raw());
}

bool WriteTx::Kept() const { return done_ || sqlite3_total_changes64(conn_.raw()) == changesBefore_; }

WriteTx::~WriteTx() {
  if (done_ || !savepoint_) return;
  try {
    conn_.Prepare("ROLLBACK TO request").Run();
    conn_.Prepare("RELEASE request").Run();
  } catch (const DbError&) {
    // The whole transaction is gone already (SQLite rolls back by itself on some errors); the
    // writer notices and fails the batch.
  }
}

void WriteTx::Commit() {
  if (savepoint_) conn_.Prepare("RELEASE request").Run();
  done_ = true;
}

// --- Database -----------------------------------------------------------------------------------

Database::Database(std::string path, DatabaseOptions options) : path_(std::move(path)), options_(options) {
  // SQLite counts every allocation under one process-wide mutex unless told not to; with many
  // reading threads that mutex, not the reads, would set the pace.
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
  // `temp_store` FILE: a request's savepoint journal then stays in memory in one 64 KB piece
  // (spilled to a temporary file only beyond that), where MEMORY keeps it in 1 KB pieces that
  // are allocated and freed again for every request.
  // The writer's connection gathers its WAL writes (WalWriteBuffer.h). It runs with `synchronous`
  // FULL so that each commit's sync writes its frames out before SQLite publishes the commit; the
  // sync itself is left to the sync thread with FULL (see SyncLoop) and not made at all with
  // NORMAL. Either way a checkpoint syncs the WAL before it copies anything into the database
  // file, and the database file before the WAL may start again from its beginning.
  writer_ = Open(WalWriteBufferVfs());
  char* error = nullptr;
  // The WAL file keeps its size when it starts again from its beginning, up to twice the restart
  // mark (where the writer restarts it at the latest): shrinking it at every round would only have
  // it grow again, and a sync of a growing file costs a journal commit where an overwrite does not.
  std::int64_t walLimit = std::int64_t{2} * options_.restartPages * (4096 + 24);
  std::string pragmas = "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; PRAGMA temp_store=FILE; "
                        "PRAGMA cache_size=-16384; PRAGMA journal_size_limit=" +
                        std::to_string(walLimit) + "; PRAGMA synchronous=FULL;";
  if (sqlite3_exec(writer_, pragmas.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "pragma failed";
    sqlite3_free(error);
    sqlite3_close_v2(writer_);
    throw DbError(message);
  }
  sqlite3_wal_hook(
      writer_,
      [](void* self, sqlite3*, const char*, int pages) {
        auto* db = static_cast<Database*>(self);
        db->walPages_.store(pages);
        if (pages >= db->options_.checkpointPages) db->checkpointWanted_.notify_one();  // a pass may be due
        return SQLITE_OK;
      },
      this);
  checkpointer_ = Open();
  // A connection only learns that the file is in WAL mode from its first read; until then a
  // checkpoint on it does nothing at all.
  if (sqlite3_exec(checkpointer_, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "read failed";
    sqlite3_free(error);
    if (dbFd_ >= 0) ::close(dbFd_);
  sqlite3_close_v2(checkpointer_);
    sqlite3_close_v2(writer_);
    throw DbError(message);
  }
  writerThread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "korvala-writer");
    WriterLoop();
  });
  if (options_.synchronousFull)
    syncThread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "korvala-sync");
      SyncLoop();
    });
  answerThread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "korvala-answers");
    AnswerLoop();
  });
  dbFd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);  // for sync_file_range only; -1 is no harm
  checkpointThread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "korvala-checkpt");
    CheckpointLoop();
  });
}

void Database::AnswerLoop() {
  for (;;) {
    std::vector<Job> batch;
    {
      std::unique_lock<std::mutex> lock(doneMutex_);
      doneReady_.wait(lock, [this] { return doneStopping_ || !finished_.empty(); });
      if (finished_.empty()) return;
      batch = std::move(finished_.front());
      finished_.pop_front();
    }
    for (auto& job : batch) {
      try {
        job.done(job.error);
      } catch (...) {
        // An answer that cannot be delivered does not stop the others.
      }
    }
  }
}

Database::~Database() {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    stopping_ = true;
  }
  queueReady_.notify_all();
  if (writerThread_.joinable()) writerThread_.join();
  {
    std::lock_guard<std::mutex> lock(syncMutex_);
    syncStopping_ = true;
  }
  syncReady_.notify_all();
  if (syncThread_.joinable()) syncThread_.join();
  if (walFd_ >= 0) ::close(walFd_);
  {
    std::lock_guard<std::mutex> lock(doneMutex_);
    doneStopping_ = true;
  }
  doneReady_.notify_all();
  if (answerThread_.joinable()) answerThread_.join();
  {
    std::lock_guard<std::mutex> lock(checkpointMutex_);
    checkpointStopping_ = true;
  }
  checkpointWanted_.notify_all();
  if (checkpointThread_.joinable()) checkpointThread_.join();
  if (dbFd_ >= 0) ::close(dbFd_);
  sqlite3_close_v2(checkpointer_);
  for (sqlite3* db : idle_) sqlite3_close_v2(db);
  sqlite3_close_v2(writer_);
}

void Database::Submit(Work work, Done done, bool rerunnable) {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    queue_.push_back(Job{std::move(work), std::move(done), nullptr, rerunnable});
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
    // Runs one change in a savepoint of its own.
    auto runSaved = [&](std::size_t i) {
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
    };
    try {
      conn.Exec("BEGIN IMMEDIATE");
      open = true;
      // Rerunnable changes at the start of the batch run without savepoints: everything in the
      // transaction so far is theirs, so undoing it all undoes exactly them.
      bool plain = true;
      for (std::size_t i = 0; i < batch.size(); ++i) {
        if (plain && !batch[i].rerunnable) plain = false;
        if (!plain) {
          runSaved(i);
          continue;
        }
        bool kept = false;
        try {
          WriteTx tx(conn, /*savepoint=*/false);
          batch[i].work(tx);
          kept = tx.Kept() && !sqlite3_get_autocommit(writer_);
        } catch (...) {
        }
        if (kept) continue;
        // This change failed half-way or refused after writing: undo the transaction (the
        // changes 0..i, none answered yet) and run them again, each in its own savepoint, so that
        // the others are kept and this one is kept or undone on its own.
        if (!sqlite3_get_autocommit(writer_)) conn.Exec("ROLLBACK");
        conn.Exec("BEGIN IMMEDIATE");
        reruns_.fetch_add(1);
        plain = false;
        for (std::size_t k = 0; k <= i; ++k) runSaved(k);
      }
      {
        CommitSyncLeftToCaller syncAfter;
        conn.Exec("COMMIT");
      }
      open = false;
    } catch (...) {
      if (open) sqlite3_exec(writer_, "ROLLBACK", nullptr, nullptr, nullptr);
      failFrom(begun, std::current_exception());
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (onBatch_) onBatch_(batch.size(), seconds);
    HandOver(std::move(batch));
    int pages = walPages_.load();
    if (pages >= options_.restartPages &&
        (passedAt_.load() >= options_.restartPages || pages >= 2 * options_.restartPages)) {
      // The checkpoint beside the writer never catches up while batches keep coming, and the WAL
      // only starts again from its beginning once everything in it is in the database file. Past
      // `restartPages` the checkpoint thread makes its last passes, and once it has, the writer
      // copies the rest itself (little: the frames since the last pass began) while no batch is
      // open; the next commit then writes from the start of the WAL again instead of growing it.
      // A checkpoint already running answers busy at once; the next batch tries again.
      int logged = 0, copied = 0;
      if (sqlite3_wal_checkpoint_v2(writer_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied) == SQLITE_OK)
        passedAt_.store(-1);
    }
  }
}

void Database::HandOver(std::vector<Job> batch) {
  if (options_.synchronousFull) {
    {
      std::lock_guard<std::mutex> lock(syncMutex_);
      committed_.push_back(std::move(batch));
    }
    syncReady_.notify_one();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(doneMutex_);
    finished_.push_back(std::move(batch));
  }
  doneReady_.notify_one();
}

void Database::SyncLoop() {
  // Takes every batch committed so far, syncs the WAL file once and passes them on to be
  // answered, in the order they were committed. The sync begins after each of their commits
  // returned, so each of them is on disk when it ends; batches committed while it runs wait for
  // the next one. Meanwhile the writer is already running the next batch.
  for (;;) {
    std::deque<std::vector<Job>> ready;
    {
      std::unique_lock<std::mutex> lock(syncMutex_);
      syncReady_.wait(lock, [this] { return syncStopping_ || !committed_.empty(); });
      if (committed_.empty()) return;
      ready.swap(committed_);
    }
    std::exception_ptr failure;
    if (syncFailed_) {
      failure = std::make_exception_ptr(DbError("an earlier sync of the WAL file failed"));
    } else {
      try {
        if (options_.beforeSync) options_.beforeSync();
        SyncWal();
        walSyncs_.fetch_add(1);
      } catch (...) {
        // The disk refused: whether these batches are on disk is unknown, and a later sync
        // that succeeds would not prove it either, so no write is answered as done any more.
        syncFailed_ = true;
        failure = std::current_exception();
      }
    }
    {
      std::lock_guard<std::mutex> lock(doneMutex_);
      for (auto& batch : ready) {
        if (failure)
          for (auto& job : batch)
            if (!job.error) job.error = failure;
        finished_.push_back(std::move(batch));
      }
    }
    doneReady_.notify_one();
  }
}

void Database::SyncWal() {
  // The WAL file is created with the database's first connection and removed only when the last
  // one closes (after a complete checkpoint); it is emptied or overwritten from its beginning
  // only once everything in it is in the (synced) database file. The descriptor held here is
  // checked against the name before each sync all the same, and opened again should the file
  // ever have been replaced.
  std::string wal = path_ + "-wal";
  struct stat named {}, held {};
  if (walFd_ >= 0 && (::stat(wal.c_str(), &named) != 0 || ::fstat(walFd_, &held) != 0 || named.st_ino != held.st_ino ||
                      named.st_dev != held.st_dev)) {
    ::close(walFd_);
    walFd_ = -1;
  }
  if (walFd_ < 0) {
    walFd_ = ::open(wal.c_str(), O_RDONLY | O_CLOEXEC);
    if (walFd_ < 0) throw DbError("open " + wal + ": " + std::strerror(errno));
    // The file's name has to survive a power cut as well as its content.
    std::string folder = std::filesystem::path(wal).parent_path().string();
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) throw DbError("open " + folder + ": " + std::strerror(errno));
    int rc = ::fsync(dir);
    ::close(dir);
    if (rc != 0) throw DbError("sync " + folder + ": " + std::strerror(errno));
  }
  if (::fdatasync(walFd_) != 0) throw DbError("sync " + wal + ": " + std::strerror(errno));
}

void Database::CheckpointLoop() {
  // Checkpoints run on a connection of their own, beside the writer: a passive one copies what
  // it can without stopping anyone. Under steady writes it never copies the WAL completely;
  // past `restartPages` the writer finishes the copy between two batches (WriterLoop), so that
  // the WAL starts again from its beginning: it never grows without bound. (A truncating
  // checkpoint here would wait for a moment without a writer, which steady load never gives.)
  //
  // A pass runs once `checkpointPages` more pages are in the WAL than at the last one (each pass
  // syncs the WAL and the database file, and a page changed many times in between is copied
  // once), and once a second while some are left.
  std::unique_lock<std::mutex> lock(checkpointMutex_);
  int lastPass = 0;  // WAL pages at the last pass
  while (!checkpointStopping_) {
    bool woken = checkpointWanted_.wait_for(lock, std::chrono::seconds(1)) == std::cv_status::no_timeout;
    if (checkpointStopping_) break;
    int pages = walPages_.load();
    if (pages < lastPass) lastPass = 0;  // the WAL started again from its beginning
    bool restartDue = pages >= options_.restartPages && passedAt_.load() < options_.restartPages;
    if (!restartDue &&
        (pages < options_.checkpointPages || (woken && pages - lastPass < options_.checkpointPages)))
      continue;
    lock.unlock();
    int logged = 0, copied = 0;
    // A pass that does not reach the end of the WAL (the writer went on meanwhile) does not sync
    // the database file: the pages it copied wait in the kernel, and the writer's pass that ends
    // the round would sync them all on its time. So their write-back starts now, and before the
    // writer's pass they are synced here (a sync more is never wrong).
    //
    // Before the writer's pass, what it has left to copy is what came into the WAL while the last
    // pass here and its sync ran; so passes follow one another until that is little (each copies
    // what came during the one before, in less time), and the writer's pause stays short.
    bool passed = false;
    int began = pages;
    for (int round = 0; round < (restartDue ? 4 : 1); ++round) {
      began = walPages_.load();
      passed =
          sqlite3_wal_checkpoint_v2(checkpointer_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied) == SQLITE_OK;
      if (dbFd_ >= 0) {
        if (restartDue)
          ::fdatasync(dbFd_);
        else
          ::sync_file_range(dbFd_, 0, 0, SYNC_FILE_RANGE_WRITE);
      }
      int now = walPages_.load();
      if (!passed || now < began || now - began <= options_.checkpointPages) break;
    }
    lastPass = pages;
    // The writer may finish the copy (WriterLoop); not when the WAL started again meanwhile.
    if (passed && walPages_.load() >= began) passedAt_.store(began);
    lock.lock();
  }
}

std::pair<std::int64_t, std::int64_t> Database::FileSizes() const {
  std::error_code ec;
  auto main = std::filesystem::file_size(path_, ec);
  std::int64_t m = ec ? 0 : static_cast<std::int64_t>(main);
  auto wal = std::filesystem::file_size(path_ + "-wal", ec);
  std::int64_t w = ec ? 0 : static_cast<std::int64_t>(wal);
  return {m, w};
}

sqlite3* Database::Open(const char* vfs) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path_.c_str(), &db, flags, vfs) != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    throw DbError("open " + path_ + ": " + message);
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  char* error = nullptr;
  if (sqlite3_exec(db, "PRAGMA foreign_keys=ON;", nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "pragma failed";
    sqlite3_free(error);
    sqlite3_close_v2(db);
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
