// The realtime database client: the event-stream reader, the child events the local copy makes of
// put and patch frames (reconnects included), the loopback database, and the real client against
// a small local server that serves REST and a stream that drops.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/net/CurlHttp.h"
#include "platform/net/RealtimeDatabaseHttp.h"
#include "platform/net/RealtimeDatabaseLoopback.h"
#include "platform/net/RealtimeDatabaseStream.h"

using namespace eng;
using namespace eng::net;
using namespace std::chrono_literals;
using nlohmann::json;
using Kind = DbChildEvent::Kind;

namespace {

// Tests the database client layer by layer: bytes become frames in the stream parser, frames
// become child events in the tracker's local copy, and the loopback and real databases hand those
// events to subscribers. Callbacks arrive while the test pumps engine frames. For the real client
// a small server runs on its own threads, shares its JSON tree with the test under a mutex and
// sends each stream connection one snapshot. Later writes therefore reach a subscriber only when
// its stream connects again, which the reconnect and lost-network tests rely on.
std::vector<DbStreamFrame> Frames(const std::string& bytes, size_t cap = size_t(1) << 20) {
  DbEventStreamParser p(cap);
  std::vector<DbStreamFrame> out;
  p.Feed(bytes, out);
  return out;
}

// ---- the event-stream reader ------------------------------------------------------------------

TEST(DbEventStream, ReadsFramesWhateverTheLineEndsAndChunks) {
  // The three frames end their lines with LF, CRLF and a bare CR. The comment line yields nothing,
  // the blank after a colon may be missing, and the two data lines of the last frame are joined by
  // a newline.
  const std::string text =
      "event: put\ndata: {\"path\":\"/\",\"data\":null}\n\n"
      "event: keep-alive\r\ndata: null\r\n\r\n"
      ": a comment\revent:patch\rdata:{\"path\":\"/a\",\r"
      "data: \"data\":{}}\r\r";
  auto whole = Frames(text);
  ASSERT_EQ(whole.size(), 3u);
  EXPECT_EQ(whole[0].event, "put");
  EXPECT_EQ(whole[0].data, "{\"path\":\"/\",\"data\":null}");
  EXPECT_EQ(whole[1].event, "keep-alive");
  EXPECT_EQ(whole[2].event, "patch");
  EXPECT_EQ(whole[2].data, "{\"path\":\"/a\",\n\"data\":{}}");
  // Byte by byte, the same frames (a CRLF split between two reads stays one line end).
  DbEventStreamParser p;
  std::vector<DbStreamFrame> bytewise;
  for (char c : text) ASSERT_TRUE(p.Feed(std::string(1, c), bytewise));
  ASSERT_EQ(bytewise.size(), whole.size());
  for (size_t i = 0; i < whole.size(); ++i) {
    EXPECT_EQ(bytewise[i].event, whole[i].event);
    EXPECT_EQ(bytewise[i].data, whole[i].data);
  }
}

TEST(DbEventStream, AFrameOverTheCapBreaksTheStream) {
  DbEventStreamParser p(64);
  std::vector<DbStreamFrame> out;
  EXPECT_TRUE(p.Feed("event: put\ndata: {}\n\n", out));
  // This frame has no line end yet, but its more than 100 bytes are already over the cap of 64, so
  // it is refused while still incomplete.
  EXPECT_FALSE(p.Feed("event: put\ndata: " + std::string(100, 'x'), out));
  EXPECT_TRUE(p.broken());
  // The blank line would have finished the frame. A broken parser takes nothing more, so the list
  // keeps its one entry until Reset.
  EXPECT_FALSE(p.Feed("\n\n", out));
  EXPECT_EQ(out.size(), 1u);
  p.Reset();
  EXPECT_TRUE(p.Feed("event: put\ndata: 1\n\n", out));
  EXPECT_EQ(out.size(), 2u);
}

TEST(DbEventStream, DeepJsonIsRefusedUnparsed) {
  json j;
  // Well-formed JSON, refused only because it is nested 100 deep.
  EXPECT_FALSE(ParseDbJson(std::string(100, '[') + std::string(100, ']'), j));
  EXPECT_FALSE(ParseDbJson("{\"a\":", j));
  // Brackets inside a string are plain text and need no partner.
  EXPECT_TRUE(ParseDbJson("{\"a\":\"[[[[\"}", j));
}

// ---- child events of the local copy ------------------------------------------------------------

struct Step {
  std::string event;
  std::string body;  // the frame's data
  // Compared as a whole, so the order and number of events count; an empty list means the frame
  // must report nothing.
  std::vector<DbChildEvent> expect;
};

// The steps of a case go to one tracker in turn, so each starts from the copy the step before it
// left.
struct Case {
  const char* name;
  std::vector<Step> steps;
  json children;  // the copy at the end
};

TEST(DbChildTracker, ChildEventsFollowTheCopy) {
  // These are values, not the children of the same names: {Kind::Changed, "a", b} says that child
  // a now holds {"v":2}.
  const json a = {{"v", 1}}, b = {{"v", 2}};
  // Rules the cases pin down: a snapshot is compared with the copy, and only differences are
  // reported, here removals first, then changes, then additions. Null and empty objects count as
  // absent, so {"a":{"v":1,"e":{}},"n":{}} leaves just a with v. A write below a child is reported
  // as one event with the child's whole new value. Frames without a path, or with a path that
  // lacks its leading slash, are ignored.
  const std::vector<Case> cases = {
      {"first put / reports every child as added",
       {{"put", R"({"path":"/","data":{"a":{"v":1},"b":{"v":2}}})", {{Kind::Added, "a", a}, {Kind::Added, "b", b}}}},
       {{"a", a}, {"b", b}}},
      {"put / of null on an empty place reports nothing", {{"put", R"({"path":"/","data":null})", {}}}, json::object()},
      {"reconnect: the same snapshot again adds nothing",
       {{"put", R"({"path":"/","data":{"a":{"v":1}}})", {{Kind::Added, "a", a}}},
        {"put", R"({"path":"/","data":{"a":{"v":1}}})", {}}},
       {{"a", a}}},
      {"reconnect: only what changed while away",
       {{"put", R"({"path":"/","data":{"a":{"v":1},"b":{"v":2}}})", {{Kind::Added, "a", a}, {Kind::Added, "b", b}}},
        {"put", R"({"path":"/","data":{"a":{"v":2},"c":{"v":1}}})",
         {{Kind::Removed, "b", nullptr}, {Kind::Changed, "a", b}, {Kind::Added, "c", a}}}},
       {{"a", b}, {"c", a}}},
      {"put /k: new is added, again changed, equal nothing, null removed",
       {{"put", R"({"path":"/k","data":"1|x|Unclam"})", {{Kind::Added, "k", "1|x|Unclam"}}},
        {"put", R"({"path":"/k","data":"1|x|clam"})", {{Kind::Changed, "k", "1|x|clam"}}},
        {"put", R"({"path":"/k","data":"1|x|clam"})", {}},
        {"put", R"({"path":"/k","data":null})", {{Kind::Removed, "k", nullptr}}},
        {"put", R"({"path":"/k","data":null})", {}}},
       json::object()},
      {"put /k/deeper: added when new, changed after, removed when emptied",
       {{"put", R"({"path":"/k/v","data":1})", {{Kind::Added, "k", a}}},
        {"put", R"({"path":"/k/w","data":2})", {{Kind::Changed, "k", {{"v", 1}, {"w", 2}}}}},
        {"put", R"({"path":"/k/w","data":null})", {{Kind::Changed, "k", a}}},
        {"put", R"({"path":"/k/v","data":null})", {{Kind::Removed, "k", nullptr}}}},
       json::object()},
      {"patch /: each named child as a put",
       {{"put", R"({"path":"/","data":{"a":{"v":1}}})", {{Kind::Added, "a", a}}},
        {"patch", R"({"path":"/","data":{"a":{"v":2},"b":{"v":2},"z":null}})",
         {{Kind::Changed, "a", b}, {Kind::Added, "b", b}}}},
       {{"a", b}, {"b", b}}},
      {"patch /k: one event for k",
       {{"patch", R"({"path":"/k","data":{"v":1,"w":2}})", {{Kind::Added, "k", {{"v", 1}, {"w", 2}}}}},
        {"patch", R"({"path":"/k","data":{"w":null}})", {{Kind::Changed, "k", a}}}},
       {{"k", a}}},
      {"empty objects inside a value vanish",
       {{"put", R"({"path":"/","data":{"a":{"v":1,"e":{}},"n":{}}})", {{Kind::Added, "a", a}}}},
       {{"a", a}}},
      {"malformed frames change nothing",
       {{"put", R"({"path":"/","data":{"a":{"v":1}}})", {{Kind::Added, "a", a}}},
        {"put", R"({"data":{"b":1}})", {}},
        {"put", R"({"path":"b","data":1})", {}},
        {"patch", R"({"path":"/","data":5})", {}},
        {"keep-alive", "null", {}},
        {"put", R"([1,2])", {}}},
       {{"a", a}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DbChildTracker t;
    for (const auto& s : c.steps) {
      SCOPED_TRACE(s.event + " " + s.body);
      json body = json::parse(s.body);
      std::vector<DbChildEvent> got;
      t.Apply(s.event, body, got);
      EXPECT_EQ(got, s.expect);
    }
    // The copy is checked as well, since a wrong one would only show in the events of a later
    // frame.
    EXPECT_EQ(t.children(), c.children);
  }
}

TEST(DbPaths, LevelsArePercentEncodedOneByOne) {
  // The slashes separate levels and stay as they are; the blanks inside a level become %20.
  EXPECT_EQ(DbEncodePath("Player/LUDO000001/Coin Transfer Hestory/Send"),
            "Player/LUDO000001/Coin%20Transfer%20Hestory/Send");
  // Empty levels, from leading, doubled or trailing slashes, are dropped.
  EXPECT_EQ(DbEncodePath("/a//b/"), "a/b");
  EXPECT_EQ(DbEncodePath("9:5:7-On-18:12:2026"), "9%3A5%3A7-On-18%3A12%3A2026");
  // Left as they are, '?' and '#' would end the path of the URL early. The dot needs no encoding.
  EXPECT_EQ(DbEncodePath("x?y#z.json"), "x%3Fy%23z.json");
}

// ---- the loopback database -----------------------------------------------------------------------

class LoopbackDb : public ::testing::Test {
 protected:
  Engine engine{Engine::Options{7, {}, false}};
  LoopbackDatabase db{engine};
  void Frames(int n = 2) {
    for (int i = 0; i < n; ++i) engine.Frame(1.0f / 60);
  }
};

TEST_F(LoopbackDb, AnswersInALaterFrameAndIsCurrent) {
  EXPECT_EQ(&RealtimeDatabase::Current(), &db);
  std::vector<DbResult> got;
  db.Put("a/b", {{"coin", 100}}, [&](DbResult r) { got.push_back(r); });
  // Asked before any frame has run, yet it must see the Put made just before it: requests take
  // effect in the order they were made.
  db.Get("a/b", [&](DbResult r) { got.push_back(r); });
  EXPECT_TRUE(got.empty());
  Frames(1);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].ok);
  EXPECT_EQ(got[1].data, json({{"coin", 100}}));
  // The refusal is set on "a" and also covers the write to "a/b" below it.
  db.Refuse("PUT", "a", 401);
  db.Put("a/b", {{"coin", 1}}, [&](DbResult r) { got.push_back(r); });
  Frames(1);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_FALSE(got[2].ok);
  EXPECT_EQ(got[2].status, 401);
  EXPECT_EQ(got[2].error, "Permission denied");
  // A refused write leaves the stored value alone.
  EXPECT_EQ(db.At("a/b"), json({{"coin", 100}}));
}

TEST_F(LoopbackDb, SubscriptionsSeeWritesBelowAndAboveAndNoRepeatAfterReconnect) {
  // Written before the subscription, so it arrives with the first snapshot as an added child.
  db.Set("P/me/R/k1", "1|x|Unclam");
  std::vector<std::string> log;
  // The log marks added children with "+", changed ones with "~" and removed ones with "-", so one
  // list shows both the kinds and their order.
  uint64_t sub = db.Subscribe("P/me/R", {.added = [&](const std::string& k, const json& v) { log.push_back("+" + k + "=" + v.get<std::string>()); },
                                         .changed = [&](const std::string& k, const json& v) { log.push_back("~" + k + "=" + v.get<std::string>()); },
                                         .removed = [&](const std::string& k) { log.push_back("-" + k); }});
  Frames();
  EXPECT_EQ(log, (std::vector<std::string>{"+k1=1|x|Unclam"}));
  db.Put("P/me/R/k2", "2|y|Unclam", nullptr);
  // A patch touches only the children it names: k1 is reported as changed, and k2 stays.
  db.Patch("P/me/R", {{"k1", "1|x|clam"}}, nullptr);
  db.Put("P/other/R/k9", "9|z|Unclam", nullptr);  // another player's list: not seen
  Frames();
  // The streams start over with a fresh snapshot. It equals the local copy, so the log gains
  // nothing.
  db.ReconnectStreams();
  Frames();
  // This replaces all of P/me, leaving R with k2 alone. k1 is reported as removed, and k2, being
  // equal, is not mentioned.
  db.Put("P/me", {{"R", {{"k2", "2|y|Unclam"}}}}, nullptr);  // above the listened path
  Frames();
  EXPECT_EQ(log, (std::vector<std::string>{"+k1=1|x|Unclam", "+k2=2|y|Unclam", "~k1=1|x|clam", "-k1"}));
  db.Unsubscribe(sub);
  db.Put("P/me/R/k3", "3", nullptr);
  Frames();
  EXPECT_EQ(log.size(), 4u);
}

TEST_F(LoopbackDb, AHandlerMayUnsubscribeItself) {
  db.Set("L/a", 1);
  db.Set("L/b", 2);
  int added = 0;
  // Declared ahead of Subscribe because the handler refers to it. The handler first runs in a
  // later frame, when the returned number is already stored here.
  uint64_t sub = 0;
  sub = db.Subscribe("L", {.added = [&](const std::string&, const json&) {
    ++added;
    db.Unsubscribe(sub);
  }});
  Frames();
  // The snapshot holds two children, but after the handler has unsubscribed during the first, the
  // second is not reported.
  EXPECT_EQ(added, 1);
  EXPECT_EQ(db.Subscriptions(), 0u);
}

// ---- the real client -----------------------------------------------------------------------------

// A small database server: REST on a JSON tree, and a stream that serves a snapshot and then
// either drops (the first `drops` connections) or stays open with keep-alive frames.
class DbServer {
 public:
  DbServer() {
    server_.Get(R"(/db/(.*)\.json)", [this](const httplib::Request& req, httplib::Response& res) {
      std::unique_lock lock(mu_);
      auths_.push_back(req.get_param_value("auth"));
      if (req.get_param_value("auth") == "bad") {
        res.status = 401;
        res.set_content(R"({"error":"Permission denied"})", "application/json");
        return;
      }
      std::string path = req.matches[1];
      // Plain reads and streams share one address; the Accept header tells them apart.
      if (req.get_header_value("Accept") != "text/event-stream") {
        res.set_content(At(path).dump(), "application/json");
        return;
      }
      // Connections count from 1, so with drops_ at 2 the first and second are dropped and the
      // third stays open.
      int n = ++streams_;
      // Copied now, under the lock, because the content provider runs after this handler has
      // returned and no longer holds it.
      json snapshot = At(path);
      lock.unlock();
      bool drop = n <= drops_;
      // Each connection has its own copy of `sent`: the first call writes the snapshot, and each
      // later one either ends a dropping connection or sends a keep-alive about every 20 ms.
      res.set_chunked_content_provider("text/event-stream", [this, snapshot, drop, sent = false](size_t, httplib::DataSink& sink) mutable {
        if (!sent) {
          std::string f = "event: put\ndata: " + json{{"path", "/"}, {"data", snapshot}}.dump() + "\n\n";
          sink.write(f.data(), f.size());
          sent = true;
          return true;
        }
        if (drop) return false;  // ends the connection without a final chunk
        std::this_thread::sleep_for(20ms);
        std::string k = "event: keep-alive\ndata: null\n\n";
        // Returning false ends the stream, either because the server is stopping or because the
        // client has gone.
        return !stopping_ && sink.write(k.data(), k.size());
      });
    });
    server_.Put(R"(/db/(.*)\.json)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu_);
      json v = json::parse(req.body);
      std::vector<std::string> levels = DbPathLevels(req.matches[1]);
      SetDbValueAt(tree_, levels, 0, v);
      res.set_content(v.dump(), "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~DbServer() {
    // Set before stop, so that open streams end at their next keep-alive; otherwise they would go
    // on writing and hold up the join.
    stopping_ = true;
    server_.stop();
    thread_.join();
  }
  std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/db/"; }
  // Changes the tree directly, not through a request. Open streams are not told; the next
  // connection's snapshot carries the change.
  void Set(const std::string& path, json v) {
    std::lock_guard lock(mu_);
    SetDbValueAt(tree_, DbPathLevels(path), 0, std::move(v));
  }
  void DropFirst(int n) { drops_ = n; }
  int streams() const { return streams_; }
  std::vector<std::string> auths() {
    std::lock_guard lock(mu_);
    return auths_;
  }

 private:
  // Callers hold mu_. It goes down one level at a time and gives null when a level is missing or
  // its parent is not an object: with {"L":{"a":1}}, both "L/b" and "L/a/x" are null.
  json At(const std::string& path) {
    const json* n = &tree_;
    for (auto& l : DbPathLevels(path)) {
      if (!n->is_object() || !n->contains(l)) return nullptr;
      n = &(*n)[l];
    }
    return *n;
  }
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mu_;
  json tree_;
  // Atomic because the test thread uses them without mu_ while the server's threads are running.
  std::atomic<int> streams_{0}, drops_{0};
  std::atomic<bool> stopping_{false};
  std::vector<std::string> auths_;
};

class RealDb : public ::testing::Test {
 protected:
  // Declared first, so it is destroyed last, after the clients connected to it.
  DbServer server;
  Engine engine{Engine::Options{7, {}, false}};
  CurlHttp http{engine};
  std::unique_ptr<RealtimeDatabaseHttp> db;
  // Called by each test rather than by SetUp, so that the server's content and drops can be
  // arranged before the client exists.
  void Make() {
    DbStreamOptions o;
    // Short waits between tries keep the reconnect tests quick. The read timeout is far longer
    // than the 20 ms between keep-alives, so a quiet stream is not taken for a dead one.
    o.firstBackoffMs = 20;
    o.maxBackoffMs = 100;
    o.readTimeoutMs = 5000;
    db = std::make_unique<RealtimeDatabaseHttp>(engine, http, server.Address(), o);
    // The blank in the token has to be encoded in the URL; the server must read back exactly this
    // text.
    db->SetAuthToken("tok en");
  }
  template <class Pred>
  bool RunUntil(Pred done) {
    auto start = std::chrono::steady_clock::now();
    while (!done()) {
      if (std::chrono::steady_clock::now() - start > 20s) return false;
      engine.Frame(1.0f / 60);
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  void TearDown() override { db.reset(); }
};

TEST_F(RealDb, PutThenGetThroughTheHttpClientWithTheToken) {
  Make();
  std::optional<DbResult> put, get;
  db->Put("Player/LUDO000001/Coin Transfer Hestory/Send/9:5:7-On-18:12:2026", "250|LUDO000002",
          [&](DbResult r) { put = r; });
  ASSERT_TRUE(RunUntil([&] { return put.has_value(); }));
  EXPECT_TRUE(put->ok) << put->error;
  // Read from two levels higher up, so the answer shows that the blanks and colons in the written
  // path came through as separate, unchanged level names.
  db->Get("Player/LUDO000001", [&](DbResult r) { get = r; });
  ASSERT_TRUE(RunUntil([&] { return get.has_value(); }));
  ASSERT_TRUE(get->ok) << get->error;
  EXPECT_EQ(get->data["Coin Transfer Hestory"]["Send"]["9:5:7-On-18:12:2026"], "250|LUDO000002");
  // Only the server's GET handler records tokens, so this is the one sent with the Get.
  EXPECT_EQ(server.auths().back(), "tok en");
  db->SetAuthToken("bad");
  std::optional<DbResult> refused;
  db->Get("x", [&](DbResult r) { refused = r; });
  ASSERT_TRUE(RunUntil([&] { return refused.has_value(); }));
  EXPECT_FALSE(refused->ok);
  EXPECT_EQ(refused->status, 401);
  // Taken from the "error" member of the JSON body the server sent with its 401.
  EXPECT_EQ(refused->error, "Permission denied");
}

TEST_F(RealDb, AStreamThatDropsReconnectsWithoutRepeatingChildren) {
  server.Set("L/a", 1);
  // Connections 1 and 2 each send a snapshot and then end. Child a is in every snapshot but may be
  // reported only once.
  server.DropFirst(2);
  Make();
  std::vector<std::string> added;
  uint64_t sub = db->Subscribe("L", {.added = [&](const std::string& k, const json&) { added.push_back(k); }});
  ASSERT_TRUE(RunUntil([&] { return server.streams() >= 2; }));
  server.Set("L/b", 2);  // written while the stream is away: the next snapshot carries it
  // Waits for both, as the third connection may be counted before its snapshot has been delivered.
  ASSERT_TRUE(RunUntil([&] { return db->Connections(sub) >= 3 && added.size() >= 2; }));
  EXPECT_EQ(added, (std::vector<std::string>{"a", "b"}));
  // Keep-alive frames keep the third connection open.
  for (int i = 0; i < 20; ++i) {
    engine.Frame(1.0f / 60);
    std::this_thread::sleep_for(5ms);
  }
  // The frames above took at least 100 ms, room for several keep-alives; a lost stream would have
  // raised the count.
  EXPECT_EQ(db->Connections(sub), 3);
  db->Unsubscribe(sub);
}

TEST_F(RealDb, ARefusedStreamIsCancelledUntilANewToken) {
  Make();
  db->SetAuthToken("bad");
  std::string why;
  std::vector<std::string> added;
  server.Set("L/a", 1);
  db->Subscribe("L", {.added = [&](const std::string& k, const json&) { added.push_back(k); },
                      .cancelled = [&](const std::string& w) { why = w; }});
  ASSERT_TRUE(RunUntil([&] { return !why.empty(); }));
  EXPECT_EQ(why, "Permission denied");
  int before = server.streams();
  // The subscription was cancelled, not forgotten: a new token alone starts it again, with no
  // second Subscribe.
  db->SetAuthToken("good");
  ASSERT_TRUE(RunUntil([&] { return !added.empty(); }));
  EXPECT_EQ(added, (std::vector<std::string>{"a"}));
  EXPECT_EQ(before, 0);  // the refused stream was answered before it counted as a stream
}

}  // namespace

namespace {

// Without an internet route: requests fail with no answer (status 0) and change nothing, the
// stream is cut and not tried again; with the route back it connects at once and what was
// written meanwhile arrives.
TEST_F(RealDb, WithoutNetworkRequestsFailAndTheStreamWaitsForTheRoute) {
  server.Set("L/a", 1);
  Make();
  std::vector<std::string> added;
  uint64_t sub = db->Subscribe("L", {.added = [&](const std::string& k, const json&) { added.push_back(k); }});
  // Makes sure the stream is up and its snapshot delivered before the route is taken away.
  ASSERT_TRUE(RunUntil([&] { return added.size() == 1; }));
  engine.device().SetReachable(false);
  std::optional<DbResult> put;
  db->Put("L/c", 3, [&](DbResult r) { put = r; });
  ASSERT_TRUE(RunUntil([&] { return put.has_value(); }));
  EXPECT_FALSE(put->ok);
  EXPECT_EQ(put->status, 0);
  // Written on the server's side only, so the client can learn of it solely through a new stream.
  server.Set("L/b", 2);
  for (int i = 0; i < 30; ++i) {
    engine.Frame(1.0f / 60);
    std::this_thread::sleep_for(5ms);
  }
  // The 150 ms or more spent above exceed the longest backoff of 100 ms, so a retry would have
  // shown up as a second connection.
  EXPECT_EQ(db->Connections(sub), 1);
  EXPECT_EQ(added, (std::vector<std::string>{"a"}));
  EXPECT_FALSE(engine.Busy());  // nothing counts as on its way while there is no route
  engine.device().SetReachable(true);
  ASSERT_TRUE(RunUntil([&] { return added.size() == 2; }));
  // a is in the new snapshot too but is not repeated, and c is missing because its Put failed.
  EXPECT_EQ(added, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(db->Connections(sub), 2);
  db->Unsubscribe(sub);
}

TEST_F(LoopbackDb, WithoutNetworkRequestsFailAndStreamsComeBackWithTheRoute) {
  db.Set("L/a", 1);
  std::vector<std::string> puts;
  db.Subscribe("L", {.added = [&](const std::string& k, const json&) { puts.push_back(k); }});
  Frames();
  engine.device().SetReachable(false);
  std::optional<DbResult> got;
  db.Put("L/c", 3, [&](DbResult r) { got = r; });
  Frames();
  ASSERT_TRUE(got);
  EXPECT_FALSE(got->ok);
  EXPECT_EQ(got->status, 0);
  EXPECT_TRUE(db.At("L/c").is_null());
  // Set writes straight into the database and works without a route, unlike the Put above; the
  // subscriber hears of it once its stream is back.
  db.Set("L/b", 2);
  engine.device().SetReachable(true);
  Frames();
  // Only b is new. The failed Put of c left no trace, and a was already known.
  EXPECT_EQ(puts, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
