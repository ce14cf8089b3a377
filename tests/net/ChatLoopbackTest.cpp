// The chat client's reading of the service's topics, and the in-process chat service: private
// messages with the proved sender, kept statuses, the last will of a lost connection, the client's
// own return after it, and refused credentials.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/net/ChatClient.h"
#include "platform/net/LoopbackChat.h"

using namespace eng;
using namespace eng::net;

namespace {

// Writes every notice as one short line, so a test compares what a client was told, in order.
struct Recorder : ChatListener {
  std::vector<std::string> log;
  void OnConnected() override { log.push_back("connected"); }
  void OnDisconnected(const ChatDrop& d) override {
    // The suffixes keep the two endings apart: "disconnected refused" for bad credentials,
    // "disconnected retrying" when the client will come back by itself. A plain "disconnected" has
    // neither flag.
    log.push_back(std::string("disconnected") + (d.refused ? " refused" : "") + (d.retrying ? " retrying" : ""));
  }
  void OnSubscribed(const std::string& c) override { log.push_back("subscribed " + c); }
  void OnPrivateMessage(const std::string& s, const std::string& m, const std::string& ch) override {
    log.push_back("pm " + s + " " + m + " " + ch);
  }
  void OnChannelMessage(const std::string& c, const std::string& m) override { log.push_back("channel " + c + " " + m); }
  void OnStatusUpdate(const std::string& u, int s) override { log.push_back("status " + u + " " + std::to_string(s)); }
  bool Has(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
};

// The default token does for any user the broker has no account for. Once SetAccount names a user,
// the token has to match.
ChatCredentials As(const std::string& user, const std::string& token = "t") {
  return {user, token, "mqtt://127.0.0.1:1883", "app", "1.0"};
}

TEST(ChatTopics, EachTopicIsReadForWhatItProvesAndAnythingElseIsDropped) {
  using K = ChatTopicMessage::Kind;
  struct Case {
    const char* topic;
    std::string payload;
    K kind;
    const char* from;
    int status;
  } cases[] = {
      {"chat/dm/me/ann", "hello", K::Private, "ann", 0},
      {"chat/dm/bob/ann", "hello", K::None, "", 0},       // another's inbox
      {"chat/dm/me/ann/x", "hello", K::None, "", 0},      // a level too many: no sender
      {"chat/dm/me/", "hello", K::None, "", 0},           // an empty sender
      {"chat/dm/me", "hello", K::None, "", 0},
      {"chat/presence/ann", "2", K::Status, "ann", 2},
      {"chat/presence/ann", "0", K::Status, "ann", 0},
      {"chat/presence/ann", "online", K::None, "", 0},    // not a decimal
      {"chat/presence/ann", "-1", K::None, "", 0},
      {"chat/presence/ann", "256", K::None, "", 0},
      {"chat/presence/ann", "", K::None, "", 0},
      {"chat/presence/ann/x", "2", K::None, "", 0},
      {"chat/channel/invitationsChannel", "hi", K::Channel, "", 0},
      {"chat/other/me/ann", "hi", K::None, "", 0},
      {"other/dm/me/ann", "hi", K::None, "", 0},
      {"chat/dm/me/ann", std::string(ChatClient::kMaxMessageBytes + 1, 'x'), K::None, "", 0},
  };
  for (auto& c : cases) {
    // The reader's own id is "me". In "chat/dm/me/ann" the third level has to equal it and the
    // fourth is the sender, so the sender comes from the topic and never from the payload. A
    // channel topic names no sender, hence the empty from in that case.
    auto m = ReadChatTopic("me", c.topic, c.payload);
    // Only ten characters of the payload are printed, as one case is longer than kMaxMessageBytes.
    EXPECT_EQ(m.kind, c.kind) << c.topic << " " << c.payload.substr(0, 10);
    EXPECT_EQ(m.from, c.from) << c.topic;
    // Status and text are compared only for the kinds that carry them; for a dropped message they
    // mean nothing here.
    if (c.kind == K::Status) {
      EXPECT_EQ(m.status, c.status) << c.topic;
    }
    if (c.kind == K::Private) {
      EXPECT_EQ(m.text, c.payload);
    }
  }
  // An id is inserted into a topic as one level. A "/" would split it in two, and "+" and "#" are
  // MQTT wildcards, so an id with any of them could address other topics. Empty and overlong ids
  // are refused as well.
  EXPECT_FALSE(ChatClient::IsTopicLevel("a/b"));
  EXPECT_FALSE(ChatClient::IsTopicLevel("a+"));
  EXPECT_FALSE(ChatClient::IsTopicLevel("#"));
  EXPECT_FALSE(ChatClient::IsTopicLevel(""));
  EXPECT_FALSE(ChatClient::IsTopicLevel(std::string(ChatClient::kMaxIdBytes + 1, 'a')));
  EXPECT_TRUE(ChatClient::IsTopicLevel("LUDO000001"));
}

// Two devices, each with its own engine, on one broker.
class LoopbackChat : public ::testing::Test {
 protected:
  std::shared_ptr<LoopbackChatBroker> broker = std::make_shared<LoopbackChatBroker>();
  Engine ea{Engine::Options{1, {}, false}}, eb{Engine::Options{2, {}, false}};
  std::unique_ptr<LoopbackChatClient> a = std::make_unique<LoopbackChatClient>(ea, broker);
  std::unique_ptr<LoopbackChatClient> b = std::make_unique<LoopbackChatClient>(eb, broker);
  Recorder ra, rb;

  void SetUp() override {
    a->AddListener(&ra);
    b->AddListener(&rb);
  }
  void TearDown() override {
    // Members are destroyed in reverse order, so without these resets the recorders would go
    // before the clients that hold pointers to them. The engines and the broker are still there at
    // this point too.
    a.reset();
    b.reset();
  }
  void Step(double seconds = 1.0 / 30) {
    // Summing 1/30 leaves a rounding error, and the small margin keeps it from adding a frame:
    // Step(1.5) gives 45 passes. In each pass ann's engine is framed before bob's, and the inner
    // braces end the use of the first before the second begins.
    for (double t = 0; t < seconds - 1e-9; t += 1.0 / 30) {
      {
        Engine::Use u(ea);
        ea.Frame(1.0f / 30);
      }
      Engine::Use u(eb);
      eb.Frame(1.0f / 30);
    }
  }
};

TEST_F(LoopbackChat, APrivateMessageReachesItsAddresseeWithTheSendersOwnIdAndNothingIsToldBeforeAFrame) {
  ASSERT_TRUE(a->Connect(As("ann")));
  ASSERT_TRUE(b->Connect(As("bob")));
  EXPECT_TRUE(ra.log.empty());  // told from the frame hook only
  Step();
  EXPECT_EQ(ra.log, std::vector<std::string>{"connected"});
  // The semicolon has to arrive unchanged as part of the text.
  ASSERT_TRUE(a->SendPrivateMessage("bob", "hi;there"));
  // True means the message was sent, not that somebody received it.
  EXPECT_TRUE(a->SendPrivateMessage("carl", "nobody reads this"));  // an addressee offline: lost
  Step();
  EXPECT_EQ(rb.log, (std::vector<std::string>{"connected", "pm ann hi;there ann:bob"}));
  EXPECT_EQ(ra.log.size(), 1u);  // never echoed to its sender
  // Ids and texts that cannot travel are refused before anything is sent.
  EXPECT_FALSE(a->SendPrivateMessage("bob/x", "hi"));
  EXPECT_FALSE(a->SendPrivateMessage("bob", std::string(ChatClient::kMaxMessageBytes + 1, 'x')));
  EXPECT_FALSE(a->Connect(As("ann/other")));
}

TEST_F(LoopbackChat, StatusesAreKeptForLaterConnectionsAndTheOwnStatusIsNeverTold) {
  ASSERT_TRUE(a->Connect(As("ann")));
  Step();
  ASSERT_TRUE(a->Subscribe("invitationsChannel"));
  ASSERT_TRUE(a->SetOnlineStatus(chat_status::kOnline));
  Step();
  // Ann set her status while subscribed and connected, yet the log holds no "status ann" line.
  EXPECT_EQ(ra.log, (std::vector<std::string>{"connected", "subscribed invitationsChannel"}));
  ASSERT_TRUE(b->Connect(As("bob")));
  Step();
  // Bob connected after ann had set her status and still learns it. The 2 is kOnline as the
  // recorder prints it.
  EXPECT_EQ(rb.log, (std::vector<std::string>{"connected", "status ann 2"}));
  b->SetOnlineStatus(chat_status::kOnline);
  Step();
  EXPECT_TRUE(ra.Has("status bob 2"));
  // A deliberate end says offline.
  b->Disconnect();
  Step();
  EXPECT_EQ(ra.log.back(), "status bob 0");
  // A deliberate end leads to Idle, where no return is pending, unlike the Waiting state after a
  // lost connection.
  EXPECT_EQ(b->state(), ChatState::Idle);
  EXPECT_FALSE(b->SetOnlineStatus(chat_status::kOnline));  // not connected
}

TEST_F(LoopbackChat, ALostConnectionLeavesOfflineAsItsStatusAndTheClientComesBackByItselfAfterItsDelay) {
  a->Connect(As("ann"));
  b->Connect(As("bob"));
  Step();
  b->SetOnlineStatus(chat_status::kOnline);
  Step();
  b->SetReconnectDelay(2);
  b->Drop();
  Step();
  EXPECT_EQ(ra.log.back(), "status bob 0");  // the last will
  EXPECT_EQ(rb.log.back(), "disconnected retrying");
  EXPECT_EQ(b->state(), ChatState::Waiting);
  a->SendPrivateMessage("bob", "lost");  // nobody of that name is connected meanwhile
  // About 1.53 s have passed since the drop, still short of the 2 s delay. The next step brings it
  // to about 2.53 s, beyond the delay.
  Step(1.5);
  EXPECT_FALSE(rb.Has("pm ann lost ann:bob"));
  EXPECT_EQ(b->state(), ChatState::Waiting);  // not before its delay
  Step(1.0);
  EXPECT_EQ(b->state(), ChatState::Connected);
  // The last line is "connected" and not the message sent meanwhile: unlike a status, a private
  // message is not kept for a later connection.
  EXPECT_EQ(rb.log.back(), "connected");
  a->SendPrivateMessage("bob", "back");
  Step();
  EXPECT_EQ(rb.log.back(), "pm ann back ann:bob");
}

TEST_F(LoopbackChat, WhileTheServiceIsDownTheClientKeepsTryingAtLongerDelays) {
  // The service is down before the first try, so a connection that never succeeded has to be
  // retried as well.
  broker->SetDown(true);
  b->SetReconnectDelay(1);
  b->Connect(As("bob"));
  Step(4.0);  // tries at about 0, 1 and 3 s: three drops told
  EXPECT_EQ(std::count(rb.log.begin(), rb.log.end(), "disconnected retrying"), 3);
  broker->SetDown(false);
  // The waits so far were about 1 s and 2 s. This step runs until 9 s, which leaves the third wait
  // up to 6 s after the try at 3 s.
  Step(5.0);
  EXPECT_EQ(b->state(), ChatState::Connected);
}

TEST_F(LoopbackChat, WithoutItsInternetRouteTheDeviceIsOfflineUntilTheRouteIsBack) {
  a->Connect(As("ann"));
  b->Connect(As("bob"));
  Step();
  b->SetOnlineStatus(chat_status::kOnline);
  b->SetReconnectDelay(1);
  Step();
  // Only bob's device loses its route. Ann stays connected and learns of it through the status the
  // broker gives out.
  eb.device().SetReachable(false);
  Step(5.0);
  EXPECT_EQ(ra.log.back(), "status bob 0");
  EXPECT_NE(b->state(), ChatState::Connected);  // every try fails meanwhile
  eb.device().SetReachable(true);
  // The delay has grown during the failed tries, so the return may come well over the initial 1 s
  // after the route is back.
  Step(10.0);
  EXPECT_EQ(b->state(), ChatState::Connected);
}

TEST_F(LoopbackChat, AWrongTokenIsRefusedAndNotTriedAgain) {
  broker->SetAccount("ann", "good");
  broker->SetAccount("bob", "good-b");
  a->Connect(As("ann", "stale"));
  b->Connect(As("bob", "good-b"));
  // Long enough for a retry to show up: a second try would add a line to the log, which must hold
  // exactly one.
  Step(5.0);
  EXPECT_EQ(ra.log, std::vector<std::string>{"disconnected refused"});
  EXPECT_EQ(a->state(), ChatState::Refused);
  EXPECT_EQ(rb.log, std::vector<std::string>{"connected"});
  // A refusal ends the automatic tries but not the client, which can connect again with the right
  // token.
  a->Connect(As("ann", "good"));
  Step();
  EXPECT_EQ(ra.log.back(), "connected");
}

}  // namespace
