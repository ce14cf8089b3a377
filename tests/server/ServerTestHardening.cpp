// The server under clients that misbehave, and after a crash: idle and trickling connections,
// oversized requests, a SIGKILL in the middle of a join load. Every server here runs on
// 127.0.0.1, port 0, in a temporary folder, with short time-outs so the tests stay short.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <atomic>
#include <thread>
#include <vector>

#include "RawClient.h"
#include "ServerProcess.h"
#include "ServerTestApi.h"

namespace {

using namespace servertest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct Sockets {
  std::vector<int> fds;
  ~Sockets() {
    for (int fd : fds) close(fd);
  }
};

TEST(Hardening, TenThousandIdleConnectionsLeaveRoomForAnotherClient) {
  rlim_t limit = RaiseFileLimit();
  if (limit < 10100) GTEST_SKIP() << "the open-file limit is " << limit;
  ServerProcess server({{"http", {{"max_connections", 20000}, {"idle_timeout_ms", 60000}}}});
  Api api(server);
  std::string id = api.Register("busy@example.org", "device-busy");

  Sockets idle;
  for (int i = 0; i < 10000; ++i) {
    int fd = ConnectTo(server.port(), /*nonBlocking=*/true);
    ASSERT_GE(fd, 0) << "connection " << i;
    idle.fds.push_back(fd);
  }
  // Every one of them is accepted and held open (the figure the server itself reports).
  auto t0 = Clock::now();
  int open = 0;
  while (SecondsSince(t0) < 20) {
    std::string metrics = api.Get("/metrics").body;
    auto at = metrics.find("\nkorvala_http_open_connections ");
    open = at == std::string::npos ? 0 : std::stoi(metrics.substr(at + 31));
    if (open >= 10000) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_GE(open, 10000);

  auto asked = Clock::now();
  EXPECT_EQ(Api::Notice(api.Post("/api/player/details", {{"playerid", id}})), "All Details Fetched Successfully");
  EXPECT_EQ(Api::Notice(api.Join(id, "500")), "Coin Updated");
  EXPECT_LT(SecondsSince(asked), 1.0);
}

TEST(Hardening, ATricklingClientIsCutOffAtTheRequestDeadline) {
  ServerProcess server({{"http", {{"request_timeout_ms", 1000}, {"idle_timeout_ms", 5000}}}});
  int fd = ConnectTo(server.port());
  ASSERT_GE(fd, 0);
  Sockets s{{fd}};
  // A byte every 100 ms never lets a per-read time-out expire; the deadline of the whole
  // request still does.
  const std::string header = "POST /api/player/details HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
  auto t0 = Clock::now();
  bool cut = false;
  for (size_t i = 0; SecondsSince(t0) < 5; ++i) {
    if (!SendAll(fd, std::string(1, i < header.size() ? header[i] : 'a'))) {
      cut = true;
      break;
    }
    if (ClosedWithin(fd, 100ms)) {
      cut = true;
      break;
    }
  }
  EXPECT_TRUE(cut);
  EXPECT_LT(SecondsSince(t0), 2.5);
  EXPECT_GT(SecondsSince(t0), 0.9);
}

TEST(Hardening, OversizedRequestsAreRefusedAndTheServerGoesOn) {
  ServerProcess server({{"max_body_bytes", 100000}, {"http", {{"max_header_bytes", 8192}, {"max_headers", 20}}}});
  Api api(server);
  std::string id = api.Register("big@example.org", "device-big");

  // A body over the limit: refused by its length, before it is read.
  int fd = ConnectTo(server.port());
  Sockets s{{fd}};
  std::string reply = Exchange(fd, FormRequest("/api/player/details", "playerid=" + id + std::string(200000, 'x'), api.Token(id)));
  EXPECT_EQ(reply.rfind("HTTP/1.1 413", 0), 0u) << reply.substr(0, 200);

  // Too many header lines, and one header line too long.
  std::string many = "GET /api/check/app/version HTTP/1.1\r\nHost: x\r\n";
  for (int i = 0; i < 30; ++i) many += "X-" + std::to_string(i) + ": y\r\n";
  int fd2 = ConnectTo(server.port());
  s.fds.push_back(fd2);
  EXPECT_EQ(Exchange(fd2, many + "\r\n").rfind("HTTP/1.1 431", 0), 0u);
  int fd3 = ConnectTo(server.port());
  s.fds.push_back(fd3);
  EXPECT_EQ(Exchange(fd3, "GET / HTTP/1.1\r\nX-Long: " + std::string(9000, 'z') + "\r\n\r\n").rfind("HTTP/1.1 431", 0), 0u);

  // The next request is served.
  EXPECT_EQ(Api::Notice(api.Post("/api/player/details", {{"playerid", id}})), "All Details Fetched Successfully");
}

TEST(Hardening, AHundredMegabytesOfHeadersLeaveTheServerSmall) {
  ServerProcess server;
  int fd = ConnectTo(server.port());
  ASSERT_GE(fd, 0);
  Sockets s{{fd}};
  SendAll(fd, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  const std::string line = "X-Filler: " + std::string(1000, 'h') + "\r\n";
  std::string chunk;
  while (chunk.size() < 1000000) chunk += line;
  size_t sent = 0;
  std::string received;
  while (sent < 100u * 1000 * 1000) {
    if (!SendAll(fd, chunk)) break;  // the server closed the connection
    sent += chunk.size();
    if (ClosedWithin(fd, 1ms, &received)) break;
  }
  ClosedWithin(fd, 2000ms, &received);
  EXPECT_LT(sent, 100u * 1000 * 1000) << "the server read every byte";
  EXPECT_EQ(received.rfind("HTTP/1.1 431", 0), 0u) << received.substr(0, 100);
  EXPECT_LT(PeakMegabytes(server.pid()), 200);
  Api api(server);
  EXPECT_EQ(api.Get("/api/check/app/version").status, 200);
}

TEST(Hardening, TricklersAndSilentConnectionsDoNotDelayOthers) {
  RaiseFileLimit();
  ServerProcess server({{"http", {{"request_timeout_ms", 30000}, {"idle_timeout_ms", 30000}, {"max_connections", 20000}}}});
  Api api(server);
  std::string id = api.Register("patient@example.org", "device-patient");

  Sockets held;
  for (int i = 0; i < 8; ++i) {
    int fd = ConnectTo(server.port());
    ASSERT_GE(fd, 0);
    SendAll(fd, "P");  // a request begun, and then a byte every 4 s below
    held.fds.push_back(fd);
  }
  for (int i = 0; i < 2000; ++i) {
    int fd = ConnectTo(server.port(), true);
    if (fd >= 0) held.fds.push_back(fd);
  }
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    for (int tick = 0; !done; ++tick) {
      if (tick % 40 == 0)
        for (int i = 0; i < 8; ++i) SendAll(held.fds[static_cast<size_t>(i)], "O");
      std::this_thread::sleep_for(100ms);
    }
  });
  for (int round = 0; round < 5; ++round) {
    auto asked = Clock::now();
    EXPECT_EQ(Api::Notice(api.Post("/api/player/details", {{"playerid", id}})), "All Details Fetched Successfully");
    EXPECT_LT(SecondsSince(asked), 1.0);
    std::this_thread::sleep_for(1s);
  }
  done = true;
  trickle.join();
}

TEST(Hardening, AStopIsNotHeldByAnUnfinishedRequest) {
  ServerProcess server({{"http", {{"request_timeout_ms", 30000}}}});
  Api api(server);
  std::string id = api.Register("stop@example.org", "device-stop");
  int fd = ConnectTo(server.port());
  Sockets s{{fd}};
  SendAll(fd, "POST /api/join/game HTTP/1.1\r\nHost: 127.0.0.1\r\n");  // and nothing more
  std::this_thread::sleep_for(100ms);
  auto t0 = Clock::now();
  EXPECT_EQ(server.Stop(), 0);  // a clean exit on SIGTERM
  EXPECT_LT(SecondsSince(t0), 3.0);
  EXPECT_TRUE(ClosedWithin(fd, 1000ms));
}

// Reads one integer from a query on the database file.
std::int64_t Query(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  std::int64_t v = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) v = sqlite3_column_int64(s, 0);
  sqlite3_finalize(s);
  return v;
}

TEST(Hardening, AKillDuringAJoinLoadLeavesNoHalfAppliedBalance) {
  ServerProcess server({{"signup_bonus", 1000000}});
  Api api(server);
  std::vector<std::string> ids;
  for (int i = 0; i < 20; ++i) ids.push_back(api.Register("load" + std::to_string(i) + "@example.org", "device-load-" + std::to_string(i)));

  std::atomic<bool> stop{false};
  std::atomic<int> charged{0};
  std::vector<std::thread> load;
  for (int t = 0; t < 8; ++t) {
    load.emplace_back([&, t] {
      for (int i = 0; !stop; ++i) {
        Reply r = api.Join(ids[static_cast<size_t>((t * 7 + i) % 20)], "500");
        if (Api::Notice(r) == "Coin Updated") ++charged;
      }
    });
  }
  while (charged < 300) std::this_thread::sleep_for(5ms);
  server.Kill();
  stop = true;
  for (auto& t : load) t.join();

  server.Restart();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((server.dataDir() + "/korvala.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* check = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
  ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
  sqlite3_finalize(check);
  // Every charge has its ledger line and its debit, and nothing else moved a balance.
  std::int64_t entries = Query(db, "SELECT COUNT(*) FROM entries");
  EXPECT_GE(entries, charged.load());  // every answered charge survived the crash
  EXPECT_EQ(entries, Query(db, "SELECT COUNT(*) FROM ledger WHERE reason = 'entry fee'"));
  EXPECT_EQ(Query(db,
                  "SELECT COUNT(*) FROM players p WHERE p.deposit_coin + p.win_coin + "
                  "(SELECT IFNULL(SUM(amount), 0) FROM entries e WHERE e.player = p.id) <> 1000000"),
            0);
  EXPECT_EQ(Query(db, "SELECT COUNT(*) FROM players p WHERE games_played <> (SELECT COUNT(*) FROM entries e WHERE e.player = p.id)"), 0);
  sqlite3_close(db);
  // And the restarted server answers with the same balances.
  std::int64_t total = 0;
  for (const auto& id : ids) total += api.Balance(id);
  EXPECT_EQ(total, 20 * 1000000 - entries * 500);
}

}  // namespace
