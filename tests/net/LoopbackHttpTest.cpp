// The in-process client that unit tests of the callers use: it must behave like the real one in
// what callers can observe (answers come from the frame hook, dropped replies cancel).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/headless/Automation.h"
#include "platform/net/LoopbackHttp.h"

using namespace eng;
using namespace eng::net;

namespace {

// Follows the in-process client frame by frame: a test sets up answers by address, makes a request
// and sees its reply become ready only once a frame has run. Holding requests back lets tests
// choose the order of answers or lose the network while something is in flight. The later tests
// look at which client counts as current when clients and engines come and go, and at a reply that
// outlives its client.
class Loopback : public ::testing::Test {
 protected:
  Engine engine{Engine::Options{7, {}, false}};
  LoopbackHttp http{engine};
  void Frame() { engine.Frame(1.0f / 60); }
};

TEST_F(Loopback, AnswersFromTheFrameHookNotInsideTheCall) {
  http.AnswerBody("http://x/a", "A");
  auto reply = http.Get("http://x/a");
  EXPECT_FALSE(reply.Ready());
  EXPECT_TRUE(engine.Busy());
  Frame();
  ASSERT_TRUE(reply.Ready());
  auto r = reply.await_resume();
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.body, "A");
  EXPECT_FALSE(engine.Busy());
}

TEST_F(Loopback, QueuedAnswersComeFirstThenTheStandingOne) {
  http.AnswerBody("http://x/a", "standing");
  // Queued answers are used up in the order they were queued, the second with status 500; the
  // standing answer serves the third request because nothing is queued any more.
  http.QueueBody("http://x/a", "first");
  http.QueueBody("http://x/a", "second", 500);
  std::vector<HttpResult> got;
  for (int i = 0; i < 3; ++i) {
    auto reply = http.Get("http://x/a");
    // One frame per request, as await_resume may only be called on a reply that is ready.
    Frame();
    got.push_back(reply.await_resume());
  }
  EXPECT_EQ(got[0].body, "first");
  EXPECT_EQ(got[1].status, 500);
  EXPECT_EQ(got[2].body, "standing");
}

TEST_F(Loopback, AnAddressWithoutAnswerIsANetworkError) {
  auto reply = http.PostForm("http://x/unknown", {{"a", "1"}});
  Frame();
  auto r = reply.await_resume();
  EXPECT_TRUE(r.IsNetworkError());
  EXPECT_FALSE(r.ErrorText().empty());
}

TEST_F(Loopback, RecordsEveryRequestWithItsShape) {
  (void)http.PostForm("http://x/f", {{"b", "2"}, {"a", "1 & 2"}});
  (void)http.PostMultipart("http://x/m", {{"playerid", "P"}}, FilePart{"profile_img", "ppP.jpg", "image/jpg", "bytes"});
  (void)http.PostJson("http://x/j", "{}");
  // No frame has run yet, so requests are recorded by the call itself, even when their reply is
  // dropped at once.
  ASSERT_EQ(http.requests().size(), 3u);
  EXPECT_EQ(http.requests()[0].method, HttpMethod::PostForm);
  // The fields keep the caller's order, b before a, and are recorded unencoded.
  EXPECT_EQ(http.requests()[0].fields, (FormFields{{"b", "2"}, {"a", "1 & 2"}}));
  ASSERT_TRUE(http.requests()[1].file);
  EXPECT_EQ(http.requests()[1].file->bytes, "bytes");
  EXPECT_EQ(http.requests()[2].json, "{}");
  // The three replies were dropped unanswered.
  EXPECT_EQ(http.abandoned(), 3u);
  EXPECT_EQ(http.InFlight(), 0u);
}

TEST_F(Loopback, HeldRequestsWaitAndCanBeReleasedOutOfOrder) {
  http.AnswerBody("http://x/1", "one");
  http.AnswerBody("http://x/2", "two");
  http.Hold(true);
  auto a = http.Get("http://x/1");
  auto b = http.Get("http://x/2");
  // Time passing does not let held requests go; that takes Release or ReleaseAll.
  headless::Advance(engine, 1);
  EXPECT_FALSE(a.Ready());
  EXPECT_FALSE(b.Ready());
  // Only the request to this address is let go, although the other was made first. Its answer is
  // there after the next frame.
  EXPECT_TRUE(http.Release("http://x/2"));
  Frame();
  EXPECT_FALSE(a.Ready());
  EXPECT_TRUE(b.Ready());
  http.ReleaseAll();
  Frame();
  EXPECT_TRUE(a.Ready());
}

TEST_F(Loopback, PictureDownloadsAreDecodedLikeTheRealOnes) {
  http.AnswerBody("http://x/p.ppm", std::string("P6 1 1 255\n") + "\x10\x20\x30");
  http.AnswerBody("http://x/bad", "nope");
  auto good = http.GetPicture("http://x/p.ppm");
  auto bad = http.GetPicture("http://x/bad");
  Frame();
  auto g = good.await_resume();
  ASSERT_TRUE(g.picture);
  // The three pixel bytes 10 20 30 fill the upper places, and the lowest byte is a full alpha.
  EXPECT_EQ(g.picture->At(0, 0), 0x102030FFu);
  EXPECT_FALSE(bad.await_resume().Ok());
}

// Makes its second request from inside the delivery of the first answer, and logs each body with
// the frame count at which it came, as in "one@1".
struct Chain : Behaviour {
  std::vector<std::string>* log = nullptr;
  void Start() override { StartTask(Run()); }
  Task Run() {
    auto first = co_await HttpClient::Current().Get("http://x/1");
    log->push_back(first.body + "@" + std::to_string(engine().frameCount()));
    auto second = co_await HttpClient::Current().Get("http://x/2");
    log->push_back(second.body + "@" + std::to_string(engine().frameCount()));
  }
};

TEST_F(Loopback, ARequestMadeWhileAnswersAreDeliveredIsAnsweredInALaterFrame) {
  http.AnswerBody("http://x/1", "one");
  http.AnswerBody("http://x/2", "two");
  std::vector<std::string> log;
  // The log is set before any frame runs, so it is in place when Start begins the task.
  engine.CreateRoot("C")->AddComponent<Chain>()->log = &log;
  headless::Advance(engine, 0.1);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "one@1");
  // The second request was made during frame 1, while answers were being delivered. Had the same
  // pass answered it, this would read "two@1".
  EXPECT_EQ(log[1], "two@2");
}

TEST(HttpClientCurrent, IsTheLastCreatedAndFallsBackWhenItGoes) {
  Engine engine{Engine::Options{7, {}, false}};
  EXPECT_EQ(HttpClient::CurrentOrNull(), nullptr);
  LoopbackHttp outer(engine);
  EXPECT_EQ(HttpClient::CurrentOrNull(), &outer);
  {
    LoopbackHttp inner(engine);
    EXPECT_EQ(&HttpClient::Current(), &inner);
  }
  EXPECT_EQ(&HttpClient::Current(), &outer);
}

TEST(HttpClientCurrent, IsTheRunningEnginesOwn) {
  Engine a{Engine::Options{1, {}, false}};
  Engine b{Engine::Options{2, {}, false}};
  LoopbackHttp ha(a);
  {
    // Current is looked up in the engine in use, so the client of a is not offered while b is.
    Engine::Use use(b);
    EXPECT_EQ(HttpClient::CurrentOrNull(), nullptr);  // b has none of its own
  }
  LoopbackHttp hb(b);
  {
    // Here b is the newer engine with a client of its own, yet the engine in use decides.
    Engine::Use use(a);
    EXPECT_EQ(&HttpClient::Current(), &ha);
  }
  EXPECT_EQ(&HttpClient::Current(), &hb);  // b: the last engine created
}

TEST(HttpClientCurrent, ReplyOutlivingItsClientIsHarmless) {
  Engine engine{Engine::Options{7, {}, false}};
  // Declared outside the block, so the reply is still alive when its client is destroyed.
  std::optional<Reply<HttpResult>> reply;
  {
    LoopbackHttp http(engine);
    reply.emplace(http.Get("http://x/never"));
  }
  reply.reset();  // must not reach back into the destroyed client
  engine.Frame(1.0f / 60);
  SUCCEED();
}

}  // namespace

namespace {

// Without an internet route the client fails every request like a network error, in a frame
// hook (never inside the call), and losing the route fails the requests in flight.
TEST_F(Loopback, WithoutNetworkRequestsFailAndInFlightOnesAreFailed) {
  http.AnswerBody("http://x/a", "A");
  // Keeps the first request in flight until the route is lost; otherwise the next frame would
  // simply answer it.
  http.Hold(true);
  auto held = http.Get("http://x/a");
  engine.device().SetReachable(false);
  EXPECT_FALSE(held.Ready());  // told in the frame hook, not inside SetReachable
  auto whileOff = http.Get("http://x/a");
  auto cancelled = http.Get("http://x/a");
  EXPECT_FALSE(whileOff.Ready());
  {
    // Moved into the block, the reply is destroyed at its end, before the frame that fails the
    // other two.
    auto dropped = std::move(cancelled);  // abandoned: never answered, nothing breaks
  }
  Frame();
  ASSERT_TRUE(held.Ready());
  ASSERT_TRUE(whileOff.Ready());
  for (auto* r : {&held, &whileOff}) {
    auto got = r->await_resume();
    EXPECT_TRUE(got.IsNetworkError());
    EXPECT_EQ(got.error, HttpClient::kUnreachable);
  }
  http.ReleaseAll();  // the cancelled transfer answers nothing
  Frame();
  engine.device().SetReachable(true);
  // New requests are no longer held, and the standing answer from the start of the test still
  // serves them.
  http.Hold(false);
  auto back = http.Get("http://x/a");
  Frame();
  ASSERT_TRUE(back.Ready());
  EXPECT_EQ(back.await_resume().body, "A");
}

}  // namespace
