// The room flow of the lobby over the in-process room service: devices of their own engines meet
// at the table they chose ("m" = rule set + table kind + fee), the master waits 30 s for more
// people (restarted on every arrival), fills the free seats with computer players when the remote
// configuration allows, and every member loads the game screen on the start event. Also: cancel
// rules, master hand-over, and the message when the room service cannot be reached.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LoopbackRooms.h"
#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "config/StaticStrings.h"
#include "lobby/ControlAvatars.h"
#include "lobby/PlayFabManager.h"
#include "lobby/RoomAdapter.h"
#include "lobby/Tables.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/net/LoopbackRoom.h"

namespace {

using eng::net::LoopbackRoomService;

struct Device {
  std::unique_ptr<eng::Engine> e;
  std::string id;
  double loadedAt = -1;  // when "GameScene" was loaded
  PlayFabManager* pm() {
    eng::Engine::Use u(*e);
    return PlayFabManager::Instance();
  }
  ControlAvatars* screen() {
    eng::Engine::Use u(*e);
    return GameManager::Instance().controlAvatars.get();
  }
  // Runs `f` as this device's own code runs: with its engine current.
  template <class F>
  void On(F f) {
    eng::Engine::Use u(*e);
    f();
  }
  GameManager& gm() {
    eng::Engine::Use u(*e);
    return GameManager::Instance();
  }
  eng::net::RoomClient* client() { return pm()->roomClient(); }
};

class RoomFlow : public ::testing::Test, protected LockStepDevices<Device> {
 protected:
  std::shared_ptr<LoopbackRoomService> service = std::make_shared<LoopbackRoomService>();

  void SetUp() override {
    eng::Log::SetStderr(getenv("ROOMLOG") != nullptr);
    StaticStrings::isFourPlayerModeEnabled = true;
  }

  // A signed-in device in the menu, with the matching screen and the chosen table.
  Device& Add(const std::string& id, MyGameType type = MyGameType::TwoPlayer, int fee = 500,
              MyGameMode mode = MyGameMode::Classic, int bots = 1) {
    auto d = std::make_unique<Device>();
    d->id = id;
    d->e = std::make_unique<eng::Engine>(eng::Engine::Options{uint64_t(7 + devices.size()), {}, false});
    eng::Engine::Use u(*d->e);
    UseLoopbackRooms(*d->e, service);
    d->e->prefs().SetString(PrefKeys::PID, id);
    d->e->prefs().SetString(PrefKeys::N, "Name " + id);
    d->e->RegisterScene("MenuScene", [](eng::Engine& en) {
      auto* root = en.CreateRoot("MenuScene");
      auto* m = root->CreateChild("MatchPlayers");
      auto* ca = m->AddComponent<ControlAvatars>();
      ca->matchPlayersCanvas = m->handle();
      auto* fail = m->CreateChild("FailedToJoinRoomWindow");
      ca->FailedToJoinRoomWindow = fail->handle();
      ca->FailedToJoinRoomText = fail->CreateChild("Text")->handle();
      ca->cancelGameButton = m->CreateChild("CancelGame")->handle();
      for (size_t i = 0; i < 3; ++i) ca->OppoAvatar[i] = m->CreateChild("Seat" + std::to_string(i))->handle();
      auto* my = root->CreateChild("Me")->AddComponent<SetMyData>();
      my->controlAvatars = m->handle();
      GameManager::Instance().matchPlayerObject = my->object()->handle();
    });
    d->e->RegisterScene("GameScene", [](eng::Engine& en) { en.CreateRoot("GameScene"); });
    d->e->LoadSceneNow("MenuScene");
    auto& gm = GameManager::Instance();
    gm.type = type;
    gm.mode = mode;
    gm.payoutCoins = fee;
    auto* pm = PlayFabManager::Ensure(*d->e);
    pm->botStatus = bots;
    devices.push_back(std::move(d));
    Step(0.5);  // connected and in the lobby
    return *devices.back();
  }

  static void Choose(Device& d) {
    eng::Engine::Use u(*d.e);
    FacebookManager::startRandomGame();
  }

};

TEST_F(RoomFlow, TheTableKeysRunTheRuleSetTableKindAndFeeTogether) {
  auto& a = Add("A");
  eng::Engine::Use u(*a.e);
  EXPECT_EQ(PlayFabManager::MatchValue(), "ClassicTwoPlayer500");
  EXPECT_EQ(PlayFabManager::CountValue(), "Classic/TwoPlayer/500");
  GameManager::Instance().mode = MyGameMode::Quick;
  GameManager::Instance().type = MyGameType::FourPlayer;
  GameManager::Instance().payoutCoins = 2000;
  EXPECT_EQ(PlayFabManager::MatchValue(), "QuickFourPlayer2000");
}

TEST_F(RoomFlow, TwoPeopleAtTheSameTableMeetAndStartTogetherThreeSecondsLater) {
  auto& a = Add("A");
  auto& b = Add("B");
  Choose(a);
  Step(1);
  ASSERT_TRUE(a.client()->inRoom());
  const auto& props = a.client()->room().props;
  EXPECT_EQ(props.at("m").Str(), "ClassicTwoPlayer500");
  EXPECT_EQ(props.at("c").Str(), "Classic/TwoPlayer/500");
  EXPECT_TRUE(props.count("bt"));
  ASSERT_TRUE(props.count("fp"));
  EXPECT_GE(props.at("fp").Int(), 0);
  EXPECT_LE(props.at("fp").Int(), 1);
  EXPECT_TRUE(a.gm().roomOwner);

  Choose(b);
  StepUntil([&] { return b.client()->inRoom() && a.gm().currentPlayersCount == 2; }, 2);
  ASSERT_EQ(b.client()->room().id, a.client()->room().id);
  EXPECT_EQ(a.gm().opponentsIDs[0], "B");
  EXPECT_EQ(a.gm().opponentsNames[0], "Name B");
  EXPECT_EQ(b.gm().opponentsIDs[0], "A");
  EXPECT_EQ(b.gm().currentPlayersCount, 2);
  // Both hold the same first seat and dice script from the room.
  EXPECT_EQ(a.gm().firstPlayerInGame, b.gm().firstPlayerInGame);
  EXPECT_EQ(a.gm().botDiceValues, b.gm().botDiceValues);
  // The full room is closed to everyone else.
  EXPECT_FALSE(service->Peek(a.client()->room().id)->open);

  const double seated = now;
  StepUntil([&] { return a.loadedAt > 0 && b.loadedAt > 0; }, 5);
  ASSERT_GT(a.loadedAt, 0);
  ASSERT_GT(b.loadedAt, 0);
  EXPECT_NEAR(a.loadedAt - seated, 3.0, 0.2);
  EXPECT_LT(std::abs(a.loadedAt - b.loadedAt), 0.2);
  // The game screen gets the room: each side sees the other as a member.
  ASSERT_TRUE(a.pm()->room());
  ASSERT_TRUE(b.pm()->room());
  EXPECT_EQ(a.pm()->room()->MemberNames().size(), 2u);
  EXPECT_TRUE(a.pm()->room()->IsMasterClient());
  EXPECT_FALSE(b.pm()->room()->IsMasterClient());
  EXPECT_EQ(b.pm()->room()->MasterName(), "Name A|A");
}

TEST_F(RoomFlow, DifferentFeesOrRuleSetsNeverMeet) {
  auto& a = Add("A", MyGameType::TwoPlayer, 500);
  auto& b = Add("B", MyGameType::TwoPlayer, 1000);
  auto& c = Add("C", MyGameType::TwoPlayer, 500, MyGameMode::Quick);
  Choose(a);
  Step(1);
  Choose(b);
  Choose(c);
  Step(2);
  EXPECT_NE(a.client()->room().id, b.client()->room().id);
  EXPECT_NE(a.client()->room().id, c.client()->room().id);
  EXPECT_EQ(a.gm().currentPlayersCount, 1);
}

TEST_F(RoomFlow, AloneAtATwoSeatTableTheComputerArrivesAfterTheWaitAndTheMatchStarts3sLater) {
  auto& a = Add("A");
  Choose(a);
  StepUntil([&] { return a.client()->inRoom(); }, 2);
  const double made = now;
  StepUntil([&] { return !a.gm().opponentsIDs[0].empty(); }, 40);
  const double arrived = now - made;
  EXPECT_EQ(a.gm().opponentsIDs[0], "_BOT0");
  EXPECT_FALSE(a.gm().opponentsNames[0].empty());
  // 30 s wait, 3 s until the computer players are added, 0-0.9 s for slot 0.
  EXPECT_GE(arrived, 33.0 - 0.1);
  EXPECT_LE(arrived, 34.0);
  const double botAt = now;
  StepUntil([&] { return a.loadedAt > 0; }, 5);
  EXPECT_NEAR(a.loadedAt - botAt, 3.0, 0.2);
  EXPECT_TRUE(a.gm().ComputerSeatsAllowed());
}

TEST_F(RoomFlow, WithoutComputerPlayersTheClosedRoomWaitsForCancel) {
  auto& a = Add("A", MyGameType::TwoPlayer, 500, MyGameMode::Classic, /*bots=*/0);
  Choose(a);
  Step(40);
  EXPECT_TRUE(a.gm().opponentsIDs[0].empty());
  EXPECT_LT(a.loadedAt, 0);
  ASSERT_TRUE(a.client()->inRoom());
  EXPECT_FALSE(service->Peek(a.client()->room().id)->open);
}

TEST_F(RoomFlow, EveryArrivalRestartsTheWaitAtAFourSeatTable) {
  auto& a = Add("A", MyGameType::FourPlayer);
  auto& b = Add("B", MyGameType::FourPlayer);
  auto& c = Add("C", MyGameType::FourPlayer);
  Choose(a);
  Step(1);
  Choose(b);
  Step(1);
  const double second = now;
  Step(25);
  Choose(c);
  StepUntil([&] { return a.gm().currentPlayersCount == 3; }, 2);
  const double third = now;
  EXPECT_NEAR(third - second, 25.0, 1.0);
  // 30 s from the third arrival, not from the second: nothing yet at second + 31.
  Step(second + 31 - now);
  EXPECT_TRUE(a.gm().opponentsIDs[2].empty());
  StepUntil([&] { return !a.gm().opponentsIDs[2].empty(); }, 40);
  EXPECT_EQ(a.gm().opponentsIDs[2], "_BOT2");
  EXPECT_GE(now - third, 30 + 3 + 2 - 0.1);
  EXPECT_LE(now - third, 30 + 3 + 2.9 + 0.2);
  // The computer player is told to every member: the others record it from the room's start.
  StepUntil([&] { return a.loadedAt > 0 && b.loadedAt > 0 && c.loadedAt > 0; }, 5);
  EXPECT_LT(std::abs(a.loadedAt - c.loadedAt), 0.2);
}

TEST_F(RoomFlow, TwoPeopleAtAFourSeatTableGetTwoComputerPlayers) {
  auto& a = Add("A", MyGameType::FourPlayer);
  auto& b = Add("B", MyGameType::FourPlayer);
  Choose(a);
  Step(1);
  Choose(b);
  StepUntil([&] { return a.loadedAt > 0; }, 45);
  EXPECT_EQ(a.gm().opponentsIDs[0], "B");
  EXPECT_EQ(a.gm().opponentsIDs[1], "_BOT1");
  EXPECT_EQ(a.gm().opponentsIDs[2], "_BOT2");
  StepUntil([&] { return b.loadedAt > 0; }, 1);
  EXPECT_GT(b.loadedAt, 0);
  // The other member holds the same computer seats, so both build the same table of four.
  EXPECT_EQ(b.gm().opponentsIDs, (std::vector<std::string>{"A", "_BOT1", "_BOT2"}));
  EXPECT_EQ(b.gm().currentPlayersCount, 4);
}

TEST_F(RoomFlow, CancelWhileAloneLeavesTheRoom) {
  auto& a = Add("A");
  Choose(a);
  StepUntil([&] { return a.client()->inRoom(); }, 2);
  const std::string room = a.client()->room().id;
  a.On([&] { a.screen()->cancelMatching(); });
  Step(2.9);
  EXPECT_TRUE(a.client()->inRoom());
  Step(0.3);
  EXPECT_FALSE(a.client()->inRoom());
  EXPECT_FALSE(service->HasRoom(room));
  // No computer player arrives into a room that was left.
  Step(40);
  EXPECT_LT(a.loadedAt, 0);
  EXPECT_TRUE(a.gm().opponentsIDs[0].empty());
}

TEST_F(RoomFlow, CancelWithAnOpponentSeatedDoesNothing) {
  auto& a = Add("A", MyGameType::FourPlayer);
  auto& b = Add("B", MyGameType::FourPlayer);
  Choose(a);
  Step(1);
  Choose(b);
  StepUntil([&] { return b.gm().currentPlayersCount == 2; }, 2);
  b.On([&] { b.screen()->cancelMatching(); });
  Step(3.5);
  EXPECT_TRUE(b.client()->inRoom());
  EXPECT_EQ(a.gm().currentPlayersCount, 2);
}

TEST_F(RoomFlow, AnOpponentLeavingEmptiesItsSeat) {
  auto& a = Add("A", MyGameType::FourPlayer);
  auto& b = Add("B", MyGameType::FourPlayer);
  Choose(a);
  Step(1);
  Choose(b);
  StepUntil([&] { return a.gm().currentPlayersCount == 2; }, 2);
  b.On([&] { b.screen()->CancelWaitingForPlayer(); });  // the back control leaves at any time
  Step(0.5);
  EXPECT_EQ(a.gm().currentPlayersCount, 1);
  EXPECT_TRUE(a.gm().opponentsIDs[0].empty());
  EXPECT_TRUE(a.gm().opponentDisconnected);
}

TEST_F(RoomFlow, TheNewMasterTakesOverTheWait) {
  auto& a = Add("A", MyGameType::FourPlayer);
  auto& b = Add("B", MyGameType::FourPlayer);
  Choose(a);
  Step(1);
  Choose(b);
  StepUntil([&] { return b.gm().currentPlayersCount == 2; }, 2);
  Step(10);
  a.On([&] { a.screen()->CancelWaitingForPlayer(); });
  StepUntil([&] { return b.client()->room().IsMaster(); }, 2);
  const double took = now;
  // A fresh 30-second wait on the new master, then the computer players fill the table.
  StepUntil([&] { return b.loadedAt > 0; }, 45);
  ASSERT_GT(b.loadedAt, 0);
  EXPECT_GE(b.loadedAt - took, 30 + 3 + 3);
}

TEST_F(RoomFlow, AnUnreachableServiceShowsAClearMessageAndAllowsATryAgain) {
  auto& a = Add("A");
  service->SetDown(true);
  {
    eng::Engine::Use u(*a.e);
    PlayFabManager::Instance()->UseRoomClient(std::make_shared<eng::net::LoopbackRoomClient>(*a.e, service));
  }
  Choose(a);
  Step(2);
  auto* ca = a.screen();
  ASSERT_TRUE(ca);
  ASSERT_TRUE(ca->FailedToJoinRoomWindow.get());
  EXPECT_TRUE(ca->FailedToJoinRoomWindow.get()->activeSelf());
  EXPECT_EQ(ca->FailedToJoinRoomText.get()->text()->text, PlayFabManager::kUnreachableMessage);
  EXPECT_FALSE(a.pm()->matchmaking());
  // The service is back: choosing the table again puts the player in a room.
  service->SetDown(false);
  Choose(a);
  StepUntil([&] { return a.client()->inRoom(); }, 3);
  EXPECT_TRUE(a.client()->inRoom());
  EXPECT_FALSE(ca->FailedToJoinRoomWindow.get()->activeSelf());
}

TEST_F(RoomFlow, TheServiceGoingDownDuringMatchmakingShowsTheMessage) {
  auto& a = Add("A");
  service->SetDown(true);  // connected, but the join fails
  Choose(a);
  Step(2);
  EXPECT_TRUE(a.screen()->FailedToJoinRoomWindow.get()->activeSelf());
  EXPECT_FALSE(a.client()->inRoom());
}

// The lobby connection ends just as a table is chosen (the service stopped): matchmaking, which
// waits for the lobby, connects again and tells the player, rather than waiting for ever.
TEST_F(RoomFlow, TheLobbyEndingWhileMatchmakingWaitsForItShowsTheMessage) {
  auto& a = Add("A");
  service->SetDown(true);
  Choose(a);  // still in the lobby as far as the device knows
  a.On([&] { a.client()->LeaveLobby(); });
  Step(2);
  EXPECT_TRUE(a.screen()->FailedToJoinRoomWindow.get()->activeSelf());
  EXPECT_EQ(a.screen()->FailedToJoinRoomText.get()->text()->text, PlayFabManager::kUnreachableMessage);
  EXPECT_FALSE(a.pm()->matchmaking());
  // Back again: the same road now reaches a room.
  service->SetDown(false);
  Choose(a);
  a.On([&] { a.client()->LeaveLobby(); });
  StepUntil([&] { return a.client()->inRoom(); }, 3);
  EXPECT_TRUE(a.client()->inRoom());
}

TEST_F(RoomFlow, TheMenuShowsTheServicesCountOfConnectedPlayers) {
  auto& a = Add("A");
  Add("B");
  EXPECT_EQ(a.pm()->onlinePlayers >= 1, true);
  {
    eng::Engine::Use u(*a.e);
    a.client()->RequestPlayersCount();
  }
  Step(0.2);
  EXPECT_EQ(a.pm()->onlinePlayers, 2);
}

TEST_F(RoomFlow, TheLobbyListingGivesLiveRoomCountsPerFeeThatNeverDouble) {
  auto& watcher = Add("W");
  std::map<int, int> shown;
  int listings = 0;
  watcher.On([&] {
    PlayFabManager::Instance()->onRoomList = [&](const eng::net::RoomList& rooms) {
      shown = lobby::OpenRoomCounts(rooms, "TwoPlayer");
      ++listings;
    };
  });
  auto& a = Add("A", MyGameType::TwoPlayer, 500);
  auto& b = Add("B", MyGameType::TwoPlayer, 2000);
  auto& c = Add("C", MyGameType::TwoPlayer, 2000, MyGameMode::Quick);
  Choose(a);
  Choose(b);
  Step(1);
  Choose(c);
  Step(1);
  EXPECT_EQ(shown, (std::map<int, int>{{500, 1}, {2000, 2}}));
  const int before = listings;
  Add("D", MyGameType::TwoPlayer, 500);  // another player arrives in the lobby: listings go on
  Step(1);
  EXPECT_GE(listings, before);
  EXPECT_EQ(shown, (std::map<int, int>{{500, 1}, {2000, 2}}));
  // A room that fills and closes leaves the count.
  Choose(*devices.back());
  Step(1);
  StepUntil([&] { return a.gm().currentPlayersCount == 2; }, 3);
  Step(0.5);
  EXPECT_EQ(shown, (std::map<int, int>{{2000, 2}}));
}

TEST(RoomAdapter, EventContentsAndArgumentsKeepTheirKinds) {
  using lobby::ClientMatchRoom;
  EXPECT_EQ(ClientMatchRoom::ToValue(match::EventContent{}), eng::net::RoomValue());
  EXPECT_EQ(ClientMatchRoom::ToValue(match::EventContent{7}), eng::net::RoomValue(7));
  EXPECT_EQ(ClientMatchRoom::ToValue(match::EventContent{std::string("3;1")}), eng::net::RoomValue("3;1"));
  EXPECT_EQ(ClientMatchRoom::ToContent(eng::net::RoomValue(-2)), match::EventContent{-2});
  EXPECT_EQ(ClientMatchRoom::ToContent(eng::net::RoomValue("x")), match::EventContent{std::string("x")});
  EXPECT_EQ(ClientMatchRoom::ToContent(eng::net::RoomValue::Flag(true)), match::EventContent{});
}

}  // namespace
