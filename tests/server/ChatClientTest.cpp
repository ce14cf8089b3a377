// The game's own chat client (libmosquitto, serviced from the frame hook) against the real broker
// and korvala-server's chat tokens: sign-in, the channel, statuses with the last will, private
// messages with the sender the broker proved, its return after a cut connection, and a refused
// token that is not tried again.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChatSuite.h"
#include "platform/engine/Engine.h"
#include "platform/net/MosquittoChatClient.h"

namespace {

using namespace servertest;
using eng::net::ChatState;

struct Recorder : eng::net::ChatListener {
  std::vector<std::string> log;
  void OnConnected() override { log.push_back("connected"); }
  void OnDisconnected(const eng::net::ChatDrop& d) override {
    log.push_back(std::string("disconnected") + (d.refused ? " refused" : "") + (d.retrying ? " retrying" : ""));
  }
  void OnSubscribed(const std::string& c) override { log.push_back("subscribed " + c); }
  void OnPrivateMessage(const std::string& s, const std::string& m, const std::string& ch) override {
    log.push_back("pm " + s + " " + m + " " + ch);
  }
  void OnStatusUpdate(const std::string& u, int s) override { log.push_back("status " + u + " " + std::to_string(s)); }
  bool Has(const std::string& l) const { return std::find(log.begin(), log.end(), l) != log.end(); }
};

// One device: an engine with the real chat client.
struct Device {
  std::unique_ptr<eng::Engine> e;
  std::unique_ptr<eng::net::MosquittoChatClient> chat;
  Recorder r;
  explicit Device(uint64_t seed) : e(std::make_unique<eng::Engine>(eng::Engine::Options{seed, {}, false})) {
    eng::Engine::Use u(*e);
    chat = std::make_unique<eng::net::MosquittoChatClient>(*e);
    chat->AddListener(&r);
    chat->SetReconnectDelay(0.3);
  }
  ~Device() {
    eng::Engine::Use u(*e);
    chat.reset();
  }
};

class ChatClientAgainstBroker : public ChatSuite {
 protected:
  std::vector<Device*> devices;

  eng::net::ChatCredentials As(const std::string& player, const std::string& token) {
    return {player, token, broker().url(), "app", "1.0"};
  }
  // Frames on every device, in real time, until `done` or 10 s.
  bool Until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      for (auto* d : devices) {
        eng::Engine::Use u(*d->e);
        d->e->Frame(1.0f / 60);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
};

TEST_F(ChatClientAgainstBroker, StatusesMessagesTheLastWillAndTheReturnAfterACutConnection) {
  const std::string a = NewPlayer(), b = NewPlayer();
  Device da(1), db(2);
  devices = {&da, &db};
  ASSERT_TRUE(da.chat->Connect(As(a, Token(a))));
  ASSERT_TRUE(db.chat->Connect(As(b, Token(b))));
  ASSERT_TRUE(Until([&] { return da.chat->connected() && db.chat->connected(); })) << da.r.log.size();
  ASSERT_TRUE(db.chat->Subscribe("invitationsChannel"));
  ASSERT_TRUE(Until([&] { return db.r.Has("subscribed invitationsChannel"); }));
  ASSERT_TRUE(da.chat->SetOnlineStatus(2));
  ASSERT_TRUE(Until([&] { return db.r.Has("status " + a + " 2"); }));

  ASSERT_TRUE(da.chat->SendPrivateMessage(b, "INVITE_TO_PLAY_PRIVATE;Ann;500;01234567"));
  const std::string pm = "pm " + a + " INVITE_TO_PLAY_PRIVATE;Ann;500;01234567 " + a + ":" + b;
  ASSERT_TRUE(Until([&] { return db.r.Has(pm); }));
  EXPECT_FALSE(da.r.Has(pm));  // not echoed to the sender, and the own status is never told
  EXPECT_FALSE(da.r.Has("status " + a + " 2"));

  // A cut connection: the broker tells the will, and the client is back by itself.
  da.r.log.clear();
  da.chat->Drop();
  ASSERT_TRUE(Until([&] { return db.r.Has("status " + a + " 0"); }));
  ASSERT_TRUE(Until([&] { return da.chat->connected(); }));
  EXPECT_EQ(da.r.log.front(), "disconnected retrying");
  EXPECT_EQ(da.r.log.back(), "connected");
  db.r.log.clear();
  da.chat->SetOnlineStatus(2);
  ASSERT_TRUE(Until([&] { return db.r.Has("status " + a + " 2"); }));

  // The device loses its internet route: offline for the others until the route is back.
  db.r.log.clear();
  da.e->device().SetReachable(false);
  ASSERT_TRUE(Until([&] { return db.r.Has("status " + a + " 0"); }));
  EXPECT_FALSE(da.chat->connected());
  da.e->device().SetReachable(true);
  ASSERT_TRUE(Until([&] { return da.chat->connected(); }));

  // A deliberate end says offline before it goes.
  {
    eng::Engine::Use u(*da.e);
    da.chat->Disconnect();
  }
  db.r.log.clear();
  ASSERT_TRUE(Until([&] { return db.r.Has("status " + a + " 0"); }));
}

TEST_F(ChatClientAgainstBroker, ATokenThatIsNoLongerTheLatestIsRefusedAndNotTriedAgain) {
  const std::string a = NewPlayer();
  const std::string old = Token(a);
  Token(a);  // a newer one
  Device da(3);
  devices = {&da};
  ASSERT_TRUE(da.chat->Connect(As(a, old)));
  ASSERT_TRUE(Until([&] { return da.chat->state() == ChatState::Refused; })) << (da.r.log.empty() ? "" : da.r.log.back());
  EXPECT_EQ(da.r.log, std::vector<std::string>{"disconnected refused"});
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
  Until([&] { return std::chrono::steady_clock::now() > end; });
  EXPECT_EQ(da.r.log.size(), 1u);  // no new try
}

}  // namespace
