// The private table's screen objects in the real menu: the host's matching screen (code panel,
// start control, invite controls) and the code it shares, the "Join with code" entry only on a
// private table list, and the code dialog's failure dialog over it.
#include <gtest/gtest.h>

#include "../lobby/LoopbackRooms.h"
#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "config/StaticStrings.h"
#include "lobby/PlayFabManager.h"
#include "platform/engine/Engine.h"
#include "platform/headless/Automation.h"
#include "platform/net/LoopbackHttp.h"
#include "scenes/Scenes.h"
#include "social/ShareSheet.h"

#include "SceneFixture.h"

namespace {

struct RecordingSheet : social::ShareSheet {
  std::vector<social::ShareRequest> opened;
  bool Open(const social::ShareRequest& r) override {
    opened.push_back(r);
    return false;
  }
};

class PrivateRoomWindows : public SceneFixture<> {
 protected:
  RecordingSheet sheet;

  void SetUp() override {
    SceneFixture::SetUp();
    UseLoopbackRooms(engine);
    social::ShareSheet::Install(&sheet);
    engine.LoadSceneNow("MenuScene");
    Run(0.5);
  }
  void TearDown() override {
    social::ShareSheet::Install(nullptr);
    SceneFixture::TearDown();
  }
};

TEST_F(PrivateRoomWindows, TheHostsMatchingScreenShowsTheCodeItSharesAndStartsOnlyWithAGuest) {
  GameManager::Instance().TotalCoins = 5000;
  engine.prefs().SetString(PrefKeys::GameName, "Korvala");
  Obj("PrivateRoom")->Click();
  Obj("TableRow0")->Click();
  Run(0.5);
  ASSERT_TRUE(Shown("MatchPlayers"));
  // Drawn over the table list it was opened from.
  EXPECT_GT(Obj("MatchPlayers")->SiblingIndex(), Obj("TablesPanel")->SiblingIndex());
  ASSERT_TRUE(Shown("RoomIDObject"));
  const std::string code = Obj("RoomIDText")->text()->text;
  ASSERT_EQ(code.size(), 8u);
  EXPECT_EQ(code, GameManager::Instance().privateRoomID);
  EXPECT_TRUE(Shown("StartPrivate"));
  EXPECT_FALSE(Obj("StartPrivate")->button()->interactable);
  // A two-seat room waits for one guest only.
  EXPECT_TRUE(Shown("InviteToJoin0"));
  EXPECT_FALSE(Shown("InviteToJoin1"));
  EXPECT_FALSE(Shown("SeatWaiting1"));

  Obj("ShareCode")->Click();
  ASSERT_EQ(sheet.opened.size(), 1u);
  const std::string text = "Hey PlayKorvala Join my room code is " + code + " Let's Play Downalod App " +
                           StaticStrings::ShareApkLink;
  EXPECT_EQ(sheet.opened[0].text, text + StaticStrings::ShareApkLink);
  EXPECT_EQ(sheet.opened[0].subject, "Share via");

  // A four-seat room waits for three.
  Obj("BackMatch")->Click();
  Run(0.5);
  Obj("PrivateRoom")->Click();
  Obj("PrivateFourSeats")->SetToggle(true);
  Obj("TableRow0")->Click();
  Run(0.5);
  for (const char* n : {"InviteToJoin0", "InviteToJoin1", "InviteToJoin2", "SeatWaiting2"}) EXPECT_TRUE(Shown(n)) << n;

  // A public table's matching screen has none of the host's parts.
  Obj("BackMatch")->Click();
  Run(0.5);
  Obj("TwoPlayerOnline")->Click();
  Obj("TableRow0")->Click();
  EXPECT_FALSE(Shown("RoomIDObject"));
  EXPECT_FALSE(Shown("StartPrivate"));
  EXPECT_FALSE(Shown("InviteToJoin0"));
}

TEST_F(PrivateRoomWindows, JoinWithCodeIsOfferedOnlyForPrivateTablesAndAnUnknownCodeShowsTheFailureOnTop) {
  Obj("TwoPlayerOnline")->Click();
  EXPECT_FALSE(Shown("JoinWithCode"));
  Obj("TablesPanelClose")->Click();
  Obj("PrivateRoom")->Click();
  ASSERT_TRUE(Shown("JoinWithCode"));
  Obj("JoinWithCode")->Click();
  ASSERT_TRUE(Shown("PrivateCodeWindow"));
  Obj("PrivateCodeInput")->SetInputText("12345678");
  ASSERT_TRUE(Obj("PrivateCodeJoin")->button()->interactable);
  Obj("PrivateCodeJoin")->Click();
  ASSERT_TRUE(Shown("PrivateCodeFailed"));
  auto* failed = Obj("PrivateCodeFailed");
  EXPECT_GT(failed->SiblingIndex(), Obj("PrivateCodeWindow")->SiblingIndex());
  EXPECT_FALSE(Shown("MatchPlayers"));
}

}  // namespace
