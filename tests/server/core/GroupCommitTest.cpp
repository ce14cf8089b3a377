// The server's group-commit writer, in process: with `synchronous` FULL a change is answered
// only after a sync of the WAL file that began after its commit, in the order the changes
// arrived; a failed sync answers no change as done; a request's change is all-or-nothing inside a
// shared batch; and under steady writes the WAL file stays bounded.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backend/Database.h"

namespace korvala {
namespace {

using namespace std::chrono_literals;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvala-groupcommit-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A sync that waits until the test lets it through, once holding is switched on.
struct HeldSync {
  std::mutex mutex;
  std::condition_variable changed;
  bool holding = false;
  int waiting = 0;  // syncs that have begun and wait to be let through

  void operator()() {
    std::unique_lock<std::mutex> lock(mutex);
    if (!holding) return;
    ++waiting;
    changed.notify_all();
    changed.wait(lock, [this] { return !holding; });
    --waiting;
  }
  void Hold() {
    std::lock_guard<std::mutex> lock(mutex);
    holding = true;
  }
  bool WaitUntilASyncBegins() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 5s, [this] { return waiting > 0; });
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      holding = false;
    }
    changed.notify_all();
  }
};

// Answers noted from the writer's threads; the test waits for them.
struct Answers {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> order;
  std::vector<bool> failed;

  Database::Done For(int id) {
    return [this, id](std::exception_ptr e) {
      std::lock_guard<std::mutex> lock(mutex);
      order.push_back(id);
      failed.push_back(e != nullptr);
      changed.notify_all();
    };
  }
  bool WaitFor(std::size_t count, std::chrono::milliseconds limit = 5000ms) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, limit, [&] { return order.size() >= count; });
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return order.size();
  }
};

std::int64_t CountRows(Database& db, const char* sql) {
  Connection conn = db.Acquire();
  Statement s = conn.Prepare(sql);
  return s.Step() ? s.Int(0) : -1;
}

void MakeTable(Database& db) {
  db.Write([](WriteTx& tx) {
    tx.Prepare("CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, v TEXT NOT NULL)").Run();
    tx.Commit();
  });
}

Database::Work Insert(const std::string& value) {
  return [value](WriteTx& tx) {
    tx.Prepare("INSERT INTO t(v) VALUES (?1)").Bind(1, value).Run();
    tx.Commit();
  };
}

TEST(GroupCommit, AChangeIsAnsweredOnlyAfterTheSyncThatFollowsItsCommit) {
  TempFolder folder;
  auto held = std::make_shared<HeldSync>();
  DatabaseOptions options;
  options.beforeSync = [held] { (*held)(); };
  Database db(folder.File("k.db"), options);
  MakeTable(db);
  std::int64_t syncsBefore = db.WalSyncs();

  held->Hold();
  Answers answers;
  db.Submit(Insert("first"), answers.For(1));
  ASSERT_TRUE(held->WaitUntilASyncBegins());
  // The change is committed (a reader sees it) while its sync is held: it is not answered.
  // A change handed in meanwhile is committed by the writer too, and waits for its own sync.
  db.Submit(Insert("second"), answers.For(2));
  for (int i = 0; i < 100 && CountRows(db, "SELECT COUNT(*) FROM t") < 2; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(CountRows(db, "SELECT COUNT(*) FROM t"), 2);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(answers.Count(), 0u);

  held->Release();
  ASSERT_TRUE(answers.WaitFor(2));
  EXPECT_EQ(answers.order, (std::vector<int>{1, 2}));
  EXPECT_EQ(answers.failed, (std::vector<bool>{false, false}));
  EXPECT_GE(db.WalSyncs() - syncsBefore, 1);
}

TEST(GroupCommit, AFailedSyncAnswersNoChangeAsDone) {
  TempFolder folder;
  auto failing = std::make_shared<std::atomic<bool>>(false);
  DatabaseOptions options;
  options.beforeSync = [failing] {
    if (*failing) throw DbError("sync refused");
  };
  Database db(folder.File("k.db"), options);
  MakeTable(db);

  *failing = true;
  Answers answers;
  db.Submit(Insert("lost"), answers.For(1));
  ASSERT_TRUE(answers.WaitFor(1));
  *failing = false;
  // Once a sync has failed, a later one that succeeds proves nothing about the earlier batches:
  // later changes are not answered as done either.
  db.Submit(Insert("after"), answers.For(2));
  ASSERT_TRUE(answers.WaitFor(2));
  EXPECT_EQ(answers.failed, (std::vector<bool>{true, true}));
}

TEST(GroupCommit, EachChangeIsAllOrNothingInsideItsBatch) {
  TempFolder folder;
  auto held = std::make_shared<HeldSync>();
  DatabaseOptions options;
  options.beforeSync = [held] { (*held)(); };
  Database db(folder.File("k.db"), options);
  MakeTable(db);

  // Hold the first sync so that the next three changes share one batch.
  held->Hold();
  Answers answers;
  db.Submit(Insert("before"), answers.For(0));
  ASSERT_TRUE(held->WaitUntilASyncBegins());
  db.Submit(Insert("kept 1"), answers.For(1));
  db.Submit(
      [](WriteTx& tx) {
        tx.Prepare("INSERT INTO t(v) VALUES ('half')").Run();
        throw DbError("refused half-way");
      },
      answers.For(2));
  db.Submit([](WriteTx& tx) { tx.Prepare("INSERT INTO t(v) VALUES ('never kept')").Run(); }, answers.For(3));
  db.Submit(Insert("kept 2"), answers.For(4));
  held->Release();
  ASSERT_TRUE(answers.WaitFor(5));
  EXPECT_EQ(answers.order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(answers.failed, (std::vector<bool>{false, false, true, false, false}));
  EXPECT_EQ(CountRows(db, "SELECT COUNT(*) FROM t WHERE v IN ('before', 'kept 1', 'kept 2')"), 3);
  EXPECT_EQ(CountRows(db, "SELECT COUNT(*) FROM t WHERE v IN ('half', 'never kept')"), 0);
}

// Holds the writer thread inside a change until the test lets it go, so that the changes handed
// in meanwhile are sure to share the next batch.
struct HeldWriter {
  std::mutex mutex;
  std::condition_variable changed;
  bool inside = false, released = false;

  Database::Work Work() {
    return [this](WriteTx& tx) {
      std::unique_lock<std::mutex> lock(mutex);
      inside = true;
      changed.notify_all();
      changed.wait(lock, [this] { return released; });
      tx.Commit();
    };
  }
  bool WaitUntilInside() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 5s, [this] { return inside; });
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      released = true;
    }
    changed.notify_all();
  }
};

TEST(GroupCommit, ARerunnableChangeThatFailsHalfWayIsUndoneAloneInItsBatch) {
  // Rerunnable changes run without savepoints; one that goes wrong after writing has the batch
  // rolled back and run again with savepoints. Either way the others of the batch are kept and
  // the failing one leaves nothing, and a refusal that wrote nothing costs no second run.
  struct Case {
    const char* name;
    Database::Work middle;
    bool answeredAsFailed;
    std::int64_t reruns;
    bool savepointedChangeFirst;  // a change that is not rerunnable opens the batch
  };
  auto throwsAfterWriting = [](WriteTx& tx) {
    tx.Prepare("INSERT INTO t(v) VALUES ('half')").Run();
    throw DbError("refused half-way");
  };
  auto endsWithoutCommit = [](WriteTx& tx) { tx.Prepare("INSERT INTO t(v) VALUES ('half')").Run(); };
  auto statementFails = [](WriteTx& tx) {
    tx.Prepare("INSERT INTO t(v) VALUES ('half')").Run();
    tx.Prepare("INSERT INTO t(v) VALUES (NULL)").Run();  // NOT NULL: the statement fails
    tx.Commit();
  };
  auto refusesBeforeWriting = [](WriteTx& tx) {
    Statement s = tx.Prepare("SELECT COUNT(*) FROM t");
    s.Step();
  };
  const std::vector<Case> cases = {
      {"throws after writing", throwsAfterWriting, true, 1, false},
      {"ends without Commit after writing", endsWithoutCommit, false, 1, false},
      {"a statement fails after a write", statementFails, true, 1, false},
      {"refuses before writing", refusesBeforeWriting, false, 0, false},
      {"throws after writing, behind a savepointed change", throwsAfterWriting, true, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    Database db(folder.File("k.db"));
    MakeTable(db);
    HeldWriter writer;
    Answers answers;
    db.Submit(writer.Work(), answers.For(0));
    ASSERT_TRUE(writer.WaitUntilInside());
    std::int64_t rerunsBefore = db.Reruns();
    if (c.savepointedChangeFirst)
      db.Submit(Insert("kept 0"), answers.For(1));
    else
      db.Submit(Insert("kept 0"), answers.For(1), /*rerunnable=*/true);
    db.Submit(Insert("kept 1"), answers.For(2), /*rerunnable=*/true);
    db.Submit(c.middle, answers.For(3), /*rerunnable=*/true);
    db.Submit(Insert("kept 2"), answers.For(4), /*rerunnable=*/true);
    writer.Release();
    ASSERT_TRUE(answers.WaitFor(5));
    EXPECT_EQ(answers.order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(answers.failed, (std::vector<bool>{false, false, false, c.answeredAsFailed, false}));
    EXPECT_EQ(CountRows(db, "SELECT COUNT(*) FROM t WHERE v IN ('kept 0', 'kept 1', 'kept 2')"), 3);
    EXPECT_EQ(CountRows(db, "SELECT COUNT(*) FROM t"), 3) << "the failing change left a row";
    EXPECT_EQ(db.Reruns() - rerunsBefore, c.reruns);
  }
}

TEST(GroupCommit, TheWalStaysBoundedUnderSteadyWrites) {
  for (bool full : {true, false}) {
    SCOPED_TRACE(full ? "synchronous FULL" : "synchronous NORMAL");
    TempFolder folder;
    DatabaseOptions options;
    options.synchronousFull = full;
    options.checkpointPages = 50;
    options.restartPages = 200;
    Database db(folder.File("k.db"), options);
    MakeTable(db);
    // About 16 MB of rows in all (4,000 changes of a page each), never more than 64 waiting.
    const std::string row(4000, 'x');
    Answers answers;
    std::int64_t largestWal = 0;
    for (int i = 0; i < 4000; ++i) {
      db.Submit(Insert(row + std::to_string(i)), answers.For(i));
      if (i % 64 == 63) {
        ASSERT_TRUE(answers.WaitFor(static_cast<std::size_t>(i + 1), 20000ms));
        largestWal = std::max(largestWal, db.FileSizes().second);
      }
    }
    ASSERT_TRUE(answers.WaitFor(4000, 20000ms));
    EXPECT_EQ(std::count(answers.failed.begin(), answers.failed.end(), true), 0);
    EXPECT_EQ(std::count(answers.failed.begin(), answers.failed.end(), true), 0);
    EXPECT_EQ(CountRows(db, "SELECT COUNT(*) FROM t"), 4000);
    {
      Connection conn = db.Acquire();
      Statement check = conn.Prepare("PRAGMA integrity_check");
      ASSERT_TRUE(check.Step());
      EXPECT_EQ(check.Text(0), "ok");
    }
    // 200 pages before the writer finishes the checkpoint, plus the batches that come while a
    // slow checkpoint pass holds it off (a loaded machine: a few MB): well below the 16 MB written.
    EXPECT_LT(largestWal, 8 * 1024 * 1024) << "the WAL grew with the writes";
    // Most of the rows are in the database file (the rest, what came since the last pass, in the WAL).
    EXPECT_GT(db.FileSizes().first, 8 * 1024 * 1024) << "the rows reached the database file";
  }
}

}  // namespace
}  // namespace korvala
