// A small layer over SQLite: one database file in WAL mode, prepared statements with bound
// parameters only, reads and writes apart.
//
// Reads take a connection from a pool for the time they need it (in practice one per thread),
// so two threads never share one and readers never wait for the writer. Every change goes
// through one writer thread, which commits the changes waiting for it in one transaction (group
// commit): each request's change is a savepoint of its own, kept or undone on its own, and every
// request of a batch is told its outcome only once the batch is on disk. The busy timeout only
// matters for another process (a developer's sqlite3 shell) holding the file.
//
// With `synchronous` FULL the sync of the WAL file runs beside the writer instead of inside its
// commit: the writer commits a batch (its frames written to the WAL, not yet synced) and goes on
// with the next one, while a sync thread calls fdatasync on the WAL file and only then lets the
// batches committed before that sync began be answered. A power cut after an answer loses
// nothing: the answered batch's frames were written before a completed sync of the same file.
// A power cut before it loses a suffix of batches, never a part of one (the WAL's frame
// checksums end recovery at the first incomplete commit), and none of those was answered.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <thread>
#include <type_traits>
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
  // `reuse`: take the statement from this thread's cache of prepared statements (and give it
  // back, reset, at the end) instead of preparing and finalizing it each time.
  Statement(sqlite3* db, std::string_view sql, bool reuse = false);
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
  bool* inUse_ = nullptr;  // the cache entry's flag when the statement is a cached one
};

// A connection borrowed from the pool; it goes back when the lease ends.
class Database;
class Connection {
 public:
  Connection(Database& owner, sqlite3* db, bool pooled = true) : owner_(&owner), db_(db), pooled_(pooled) {}
  ~Connection();
  Connection(Connection&& other) noexcept : owner_(other.owner_), db_(other.db_), pooled_(other.pooled_) {
    other.db_ = nullptr;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Statement Prepare(std::string_view sql) { return Statement(db_, sql, /*reuse=*/true); }
  void Exec(std::string_view sql);  // for fixed SQL without parameters (schema, pragmas)
  std::int64_t LastInsertId() const;
  int Changes() const;  // rows changed by the last statement
  sqlite3* raw() const { return db_; }

 private:
  Database* owner_;
  sqlite3* db_;
  bool pooled_ = true;
};

// One request's change inside a group commit: a savepoint on the writer's connection. The
// change is kept when Commit is called and undone otherwise (an early return, an exception), so
// each request is all-or-nothing while many share one transaction and one sync to disk.
//
// Without a savepoint (`savepoint` false, only for a rerunnable change, see Database::Submit)
// nothing is undone here: the writer checks `Kept` after the work and, when the change did not
// end cleanly, undoes the whole transaction and runs the batch again with savepoints.
class WriteTx {
 public:
  explicit WriteTx(Connection& conn, bool savepoint = true);
  ~WriteTx();
  WriteTx(const WriteTx&) = delete;
  WriteTx& operator=(const WriteTx&) = delete;

  Connection& conn() { return conn_; }
  Statement Prepare(std::string_view sql) { return conn_.Prepare(sql); }
  void Commit();
  // Without a savepoint: true when the change was committed, or ended without changing a row.
  bool Kept() const;

 private:
  Connection& conn_;
  bool savepoint_;
  bool done_ = false;
  std::int64_t changesBefore_ = 0;
};

struct DatabaseOptions {
  bool synchronousFull = true;   // FULL: every batch is synced before its answers; NORMAL: the WAL is synced at checkpoints
  std::size_t maxBatch = 512;    // requests in one transaction at most
  int checkpointPages = 1000;    // a passive checkpoint beside the writer once the WAL holds this many pages
  int restartPages = 64000;      // beyond this many the writer finishes the checkpoint itself between two
                                 // batches, so that the WAL starts again from its beginning
  // For tests: runs on the sync thread just before each sync of the WAL file.
  std::function<void()> beforeSync;
};

class Database {
 public:
  // Opens (creating when missing) the database file, switches it to WAL mode and starts the
  // writer thread.
  explicit Database(std::string path, DatabaseOptions options = {});
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // A read connection from the pool (one per thread that reads at a time).
  Connection Acquire();
  const std::string& path() const { return path_; }

  // Hands one request's change to the writer. `work` runs on the writer thread inside a
  // savepoint of the current batch; `done` runs once the batch is durable (with nullptr) or
  // failed (with the error), in the order the changes arrived.
  //
  // `rerunnable`: the work touches nothing but the database (what it hands back it sets again
  // on each run) and writes nothing when it refuses without an error, so it may run again from
  // the start after its first run was undone. Rerunnable changes at the start of a batch run
  // without a savepoint each (a savepoint costs a copy of every page the change touches); should
  // one of them throw, or end without Commit after changing rows, the writer rolls the whole
  // transaction back and runs those changes again, each in its own savepoint.
  using Work = std::function<void(WriteTx&)>;
  using Done = std::function<void(std::exception_ptr)>;
  void Submit(Work work, Done done, bool rerunnable = false);

  // The same, waiting for the outcome: answers what `work` answered once it is on disk, or
  // throws what it threw.
  template <class F>
  auto Write(F&& work) -> std::invoke_result_t<F&, WriteTx&> {
    using R = std::invoke_result_t<F&, WriteTx&>;
    std::promise<void> finished;
    auto future = finished.get_future();
    if constexpr (std::is_void_v<R>) {
      Submit([&](WriteTx& tx) { work(tx); },
             [&](std::exception_ptr e) { e ? finished.set_exception(e) : finished.set_value(); });
      future.get();
    } else {
      std::optional<R> out;
      Submit([&](WriteTx& tx) { out.emplace(work(tx)); },
             [&](std::exception_ptr e) { e ? finished.set_exception(e) : finished.set_value(); });
      future.get();
      return std::move(*out);
    }
  }

  // Syncs of the WAL file made so that batches could be answered (FULL only).
  std::int64_t WalSyncs() const { return walSyncs_.load(); }
  // Batches that ran again with savepoints after a change without one failed.
  std::int64_t Reruns() const { return reruns_.load(); }

  // Called after every group commit with its request count and the seconds it took.
  void OnBatch(std::function<void(std::size_t, double)> report) { onBatch_ = std::move(report); }
  // Bytes of the database file and of its WAL file.
  std::pair<std::int64_t, std::int64_t> FileSizes() const;

 private:
  friend class Connection;
  sqlite3* Open(const char* vfs = nullptr);  // nullptr: the default VFS
  void Release(sqlite3* db);
  void WriterLoop();
  void CheckpointLoop();

  std::string path_;
  DatabaseOptions options_;
  std::mutex poolMutex_;
  std::vector<sqlite3*> idle_;

  struct Job {
    Work work;
    Done done;
    std::exception_ptr error;
    bool rerunnable = false;
  };
  sqlite3* writer_ = nullptr;
  std::mutex queueMutex_;
  std::condition_variable queueReady_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::thread writerThread_;
  // Finished batches wait here for their answers, given on a thread of their own so that the
  // writer starts the next batch at once.
  std::mutex doneMutex_;
  std::condition_variable doneReady_;
  std::deque<std::vector<Job>> finished_;
  bool doneStopping_ = false;
  std::thread answerThread_;
  void AnswerLoop();
  // Committed batches wait here for the sync of the WAL file (FULL only).
  std::mutex syncMutex_;
  std::condition_variable syncReady_;
  std::deque<std::vector<Job>> committed_;
  bool syncStopping_ = false;
  std::thread syncThread_;
  void SyncLoop();
  void SyncWal();  // throws DbError when the WAL file cannot be synced
  void HandOver(std::vector<Job> batch);
  int walFd_ = -1;
  std::atomic<std::int64_t> walSyncs_{0};
  std::atomic<std::int64_t> reruns_{0};
  bool syncFailed_ = false;  // after a failed sync no later batch is answered as done
  std::atomic<int> walPages_{0};
  std::atomic<int> passedAt_{-1};  // WAL pages when the last complete checkpoint pass began
  int dbFd_ = -1;  // the database file, to start the write-back of checkpointed pages
  sqlite3* checkpointer_ = nullptr;
  std::mutex checkpointMutex_;
  std::condition_variable checkpointWanted_;
  bool checkpointStopping_ = false;
  std::thread checkpointThread_;
  std::function<void(std::size_t, double)> onBatch_;
};

}  // namespace korvala
