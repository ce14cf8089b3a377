// Pawn position repair: the push of the eight forced updates, its debug trigger, and "SyncPos"
// received: good content applied crossed, every bad content or wrong sender changing nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/StaticStrings.h"
#include "match/PeerProtocol.h"
#include "match/PlayerAvatarController.h"
#include "match/Sync.h"
#include "platform/engine/Engine.h"
#include "rules/LudoPawnController.h"

namespace {

// Takes the place of the network: RemoteCall stores the call instead of sending it, so a test can
// read back what a push would have told the other device. The rest gives fixed answers: this
// device is "p-me", it is the master, and two players are connected. Subscribe drops its handlers,
// so nothing ever arrives through the room and the tests hand incoming content straight to
// OnSyncPos.
struct RecordingRoom : match::IMatchRoom {
  struct Call {
    std::string name;
    match::CallTarget target;
    std::vector<match::CallArg> args;
  };
  // In the order of sending. Nothing empties it on its own, so a test that pushes more than once
  // has to clear it in between.
  std::vector<Call> calls;
  void RaiseEvent(uint8_t, const match::EventContent&, bool) override {}
  void RemoteCall(const std::string& name, match::CallTarget target, const std::vector<match::CallArg>& args) override {
    calls.push_back({name, target, args});
  }
  bool IsMasterClient() const override { return true; }
  std::string MasterName() const override { return "Me|p-me"; }
  std::string LocalPlayerName() const override { return "Me|p-me"; }
  std::vector<std::string> MemberNames() const override { return {"Me|p-me", "Other|p-other"}; }
  int ConnectedPlayers() const override { return 2; }
  void SetBackgroundTimeout(float) override {}
  void LeaveRoom() override {}
  int Subscribe(EventHandler, CallHandler) override { return 1; }
  void Unsubscribe(int) override {}
};

// Wires one Sync by hand to eight pawns, two rings and two frames, with no board or rules around
// them. The raw pointers refer to components that live in the engine's objects, so they are good
// only as long as `e` is.
class SyncTest : public ::testing::Test {
 protected:
  eng::Engine e{eng::Engine::Options{5, {}, false}};
  std::shared_ptr<RecordingRoom> room = std::make_shared<RecordingRoom>();
  Sync* sync = nullptr;
  PlayerAvatarController *mine = nullptr, *theirs = nullptr;
  std::vector<LudoPawnController*> yellow, red;

  void SetUp() override {
    // The deployment settings outlive a single test, so the flag is put back here and again in
    // TearDown; otherwise the key test could leave it on for whichever test runs next.
    StaticStrings::Deployment().debugInputs = false;
    auto* root = e.CreateRoot("Match");
    // The pawns only carry positions here: kept under an inactive object, they never start.
    auto* yard = e.CreateRoot("Yard");
    yard->SetActive(false);
    sync = root->CreateChild("Sync")->AddComponent<Sync>();
    for (int i = 0; i < 4; ++i) {
      auto* y = yard->CreateChild("Y" + std::to_string(i));
      yellow.push_back(y->AddComponent<LudoPawnController>());
      // The place in this list is the pawn number that goes out with the push, so both lists must
      // be filled in the order 0 to 3.
      sync->PawnsYello.push_back(y->handle());
      auto* r = yard->CreateChild("R" + std::to_string(i));
      red.push_back(r->AddComponent<LudoPawnController>());
      sync->PawnsRed.push_back(r->handle());
    }
    for (int i = 0; i < 2; ++i) {
      auto* t = root->CreateChild("Ring" + std::to_string(i));
      // Full rings differ from the fills used in the tests (0.25, 0.75, 0.5), so even a
      // half-applied message shows.
      t->AddPicture().fillAmount = 1;
      sync->Timer[size_t(i)] = t->handle();
    }
    auto* f0 = root->CreateChild("Frame0");
    mine = f0->AddComponent<PlayerAvatarController>();
    sync->localFrame = f0->handle();
    auto* f2 = root->CreateChild("Frame2");
    theirs = f2->AddComponent<PlayerAvatarController>();
    sync->opponentFrame = f2->handle();
    sync->photonSender = room;
    match::peer::Table table;
    // Computers sit between the two people, so "p-bot" is an id the table knows and must still be
    // refused as a sender.
    table.ids = {"p-me", "p-bot", "p-other", "p-bot2"};
    table.bots = {false, true, false, true};
    sync->SetTable(table, "p-me");
    e.Frame(1.0f / 60);  // the frames start
  }
  void TearDown() override { StaticStrings::Deployment().debugInputs = false; }

  // What a "SyncPos" may change on this device, apart from the turn, which is not compared. Exact
  // equality works for the floats because 0.25 and 0.75 have exact binary values.
  struct Seen {
    float ring0, ring1;
    int mySkips, theirSkips;
    bool operator==(const Seen&) const = default;
  };
  Seen Now() const {
    return {sync->Timer[0].get()->picture()->fillAmount, sync->Timer[1].get()->picture()->fillAmount, mine->skipsCOunt,
            theirs->skipsCOunt};
  }
};

TEST_F(SyncTest, SyncValuesSendsYellowThenRedWithTheYardAsMinusOne) {
  // Covers the yard (-1), the start square (0) and 56, the last position on the path.
  const int ys[] = {-1, 0, 12, 56}, rs[] = {3, -1, -1, 40};
  for (int i = 0; i < 4; ++i) {
    yellow[size_t(i)]->currentPosition(ys[i]);
    yellow[size_t(i)]->isOnBoard = ys[i] >= 0;
    red[size_t(i)]->currentPosition(rs[i]);
    red[size_t(i)]->isOnBoard = rs[i] >= 0;
  }
  sync->SyncValues();
  // Stops the test here if calls are missing, since the loop below indexes all eight.
  ASSERT_EQ(room->calls.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    auto& c = room->calls[size_t(i)];
    EXPECT_EQ(c.name, i < 4 ? match::peer::kForcedYellow : match::peer::kForcedRed) << i;
    EXPECT_EQ(c.target, match::CallTarget::Others);
    // Decoding does not cross the colours; it returns pawn and position as sent. Call 5, for
    // example, is red pawn 5 % 4 = 1 with rs[1] = -1.
    auto decoded = match::peer::DecodeForcedPawnUpdate(c.name, c.args, match::peer::Table{{"a", "b"}, {false, false}});
    ASSERT_TRUE(decoded) << i;
    EXPECT_EQ(decoded->pawn, i % 4);
    EXPECT_EQ(decoded->position, i < 4 ? ys[i] : rs[i - 4]) << i;
  }
}

TEST_F(SyncTest, KeyNAndTwoFingersPushOnlyWithDebugInputs) {
  struct Case {
    bool debug;
    bool key;
    int fingers;
    size_t calls;
  };
  // Eight calls are one push, four yellow and four red. Two fingers or more trigger it, one does
  // not.
  const Case cases[] = {
      {false, true, 0, 0}, {false, false, 2, 0}, {true, true, 0, 8}, {true, false, 2, 8},
      {true, false, 3, 8}, {true, false, 1, 0},  {true, false, 0, 0},
  };
  for (auto& c : cases) {
    room->calls.clear();
    // Changed while Sync is already running, so the flag has to be read at the time of the input
    // and not once at the start.
    StaticStrings::Deployment().debugInputs = c.debug;
    if (c.key) {
      // Pressed and released before the frame runs: a short tap must still count.
      e.input().Key("N", true);
      e.input().Key("N", false);
    }
    if (c.fingers) e.input().TouchesForOneFrame(c.fingers);
    e.Frame(1.0f / 60);
    e.Frame(1.0f / 60);  // the key and fingers last one frame: one push
    EXPECT_EQ(room->calls.size(), c.calls) << c.debug << " key " << c.key << " fingers " << c.fingers;
  }
}

TEST_F(SyncTest, SyncPosFromTheOtherPlayerSetsTheRingsAndSkipsCrossed) {
  const match::RoomSender other{2, "Other|p-other"};
  // The sender writes its own value first in each pair. Of the skips "2|1", the 2 therefore lands
  // on the opponent's frame and the 1 on ours.
  ASSERT_TRUE(sync->OnSyncPos({std::string("0.25|0.75"), std::string("1"), std::string("2|1")}, other));
  // Entry 0 (ours) takes the sender's second value; the opponent's frame its first.
  EXPECT_EQ(Now(), (Seen{0.75f, 0.25f, 1, 2}));
}

TEST_F(SyncTest, BadSyncPosOrWrongSenderChangesNothing) {
  using Args = std::vector<match::CallArg>;
  // The same content the test above sees accepted, so in the sender cases only the sender can be
  // the reason for the refusal.
  const Args good = {std::string("0.25|0.75"), std::string("1"), std::string("2|1")};
  const match::RoomSender other{2, "Other|p-other"};
  struct Case {
    const char* why;
    Args args;
    match::RoomSender sender;
  };
  // Each content case breaks one thing and keeps the rest valid. In "0|-1" the rings, the turn and
  // the first skip are fine, so the whole message must be checked before any of it is applied.
  // "nan" needs its own case because it compares false against both limits of a range.
  const Case cases[] = {
      {"no arguments", {}, other},
      {"two arguments", {std::string("0.5|0.5"), std::string("1")}, other},
      {"four arguments", {std::string("0.5|0.5"), std::string("1"), std::string("0|0"), std::string("x")}, other},
      {"a number for the rings", {5, std::string("1"), std::string("0|0")}, other},
      {"one ring", {std::string("0.5"), std::string("1"), std::string("0|0")}, other},
      {"three rings", {std::string("0.5|0.5|0.5"), std::string("1"), std::string("0|0")}, other},
      {"a fill above one", {std::string("1.5|0.5"), std::string("1"), std::string("0|0")}, other},
      {"a negative fill", {std::string("-0.1|0.5"), std::string("1"), std::string("0|0")}, other},
      {"a fill that is no number", {std::string("nan|0.5"), std::string("1"), std::string("0|0")}, other},
      {"turn three", {std::string("0.5|0.5"), std::string("3"), std::string("0|0")}, other},
      {"four skips", {std::string("0.5|0.5"), std::string("1"), std::string("4|0")}, other},
      {"negative skips", {std::string("0.5|0.5"), std::string("1"), std::string("0|-1")}, other},
      {"skips not a number", {std::string("0.5|0.5"), std::string("1"), std::string("a|0")}, other},
      {"from ourselves", good, {1, "Me|p-me"}},
      {"from a computer seat's id", good, {3, "Bot|p-bot"}},
      {"from a stranger", good, {4, "Stranger|p-none"}},
      {"from a name without id", good, {4, "Other"}},
  };
  // Taken once for all cases, as none of them may change anything; if one does, the cases after it
  // fail as well, so look at the first failure.
  const Seen before = Now();
  for (auto& c : cases) {
    EXPECT_FALSE(sync->OnSyncPos(c.args, c.sender)) << c.why;
    EXPECT_EQ(Now(), before) << c.why;
  }
}

}  // namespace
