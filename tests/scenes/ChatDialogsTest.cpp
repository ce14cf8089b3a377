// The chat's screens as the scenes build them: the menu's friends list (opened by the matching
// screen's invite buttons, a row for each user online) and its invitation dialog, and the game
// screen's friend-request dialog with what opens it.
#include <gtest/gtest.h>

#include "config/GameManager.h"
#include "config/StaticStrings.h"
#include "lobby/PhotonChatListener.h"
#include "platform/engine/Engine.h"
#include "platform/headless/Automation.h"
#include "scenes/SceneParts.h"
#include "scenes/Scenes.h"

namespace {

// Each test loads the scene it needs itself; the fixture only registers them. GameManager and the
// static strings are shared by the whole process, so they are reset both before and after a test,
// and no friend status or dialog pointer reaches the next one.
class ChatDialogs : public ::testing::Test {
 protected:
  eng::Engine engine{eng::Engine::Options{7, {}, false}};

  void SetUp() override {
    StaticStrings::ResetDefaults();
    GameManager::Instance().ResetForTests();
    scenes::RegisterScenes(engine);
  }
  void TearDown() override {
    GameManager::Instance().ResetForTests();
    StaticStrings::ResetDefaults();
  }
  void Run(double s) { eng::headless::Advance(engine, s); }
  // The expectation reports a missing name but does not end the test, so the null still reaches
  // the caller, and a chained call needs the object to be there.
  eng::ScreenObject* Obj(const std::string& name) {
    auto* o = engine.Find(name);
    EXPECT_NE(o, nullptr) << name;
    return o;
  }
  // False both for an object that is hidden, by itself or through a parent, and for one that was
  // never made, so a row that must not exist can be checked by name.
  bool Shown(const std::string& name) {
    auto* o = engine.Find(name);
    return o && !o->IsDestroyed() && o->activeInHierarchy();
  }
};

TEST_F(ChatDialogs, TheInviteButtonsOpenTheFriendsListWhichShowsOnlyTheUsersOnline) {
  // Status "2" counts as online and "0" does not, so p-b and p-d get rows and p-c gets none.
  GameManager::Instance().friendsStatuses = {{"p-b", "2"}, {"p-c", "0"}, {"p-d", "2"}};
  engine.LoadSceneNow("MenuScene");
  Run(0.5);
  EXPECT_FALSE(Shown("FriendsWindow"));
  Obj("InviteToJoin1")->Click();
  Run(0.1);
  EXPECT_TRUE(Shown("FriendsWindow"));
  EXPECT_TRUE(Shown("Friend_p-b"));
  EXPECT_TRUE(Shown("Friend_p-d"));
  EXPECT_FALSE(Shown("Friend_p-c"));
  EXPECT_FALSE(Shown("FriendsEmpty"));
  // The list follows a status change while it is open.
  GameManager::Instance().friendsStatuses[0].second = "0";
  // The stored status is changed first and the open list is told afterwards; p-b's row then goes
  // while p-d's stays.
  FacebookFriendsMenu::Instance()->updateFriendStatus(0, "p-b");
  Run(0.1);
  EXPECT_FALSE(Shown("Friend_p-b"));
  EXPECT_TRUE(Shown("Friend_p-d"));
}

TEST_F(ChatDialogs, TheFriendsListShowsAtMostItsBoundOfRows) {
  for (int i = 0; i < FacebookFriendsMenu::kMaxRows + 10; ++i)
    GameManager::Instance().friendsStatuses.push_back({"p-" + std::to_string(i), "2"});
  engine.LoadSceneNow("MenuScene");
  Run(0.5);
  Obj("InviteToJoin0")->Click();
  Run(0.1);
  // Ten users more than the bound are online, yet the list's children are exactly kMaxRows,
  // numbered from p-0, so p-kMaxRows is the first one left out.
  EXPECT_EQ(Obj("FriendsList")->children().size(), size_t(FacebookFriendsMenu::kMaxRows));
  EXPECT_TRUE(Shown("Friend_p-0"));
  EXPECT_FALSE(Shown("Friend_p-" + std::to_string(FacebookFriendsMenu::kMaxRows)));
}

TEST_F(ChatDialogs, TheMenusInvitationDialogIsRegisteredAndClosingItDeclines) {
  engine.LoadSceneNow("MenuScene");
  Run(0.5);
  auto* dialog = PhotonChatListener::Current();
  ASSERT_NE(dialog, nullptr);
  // The menu fills the same GameManager slot that the game scene fills with its friend-request
  // dialog.
  EXPECT_EQ(GameManager::Instance().invitationDialog.get(), Obj("InvitationDialog"));
  dialog->showInvitationDialog("invited", "Ann", "700", "01234567", 0, 700);
  EXPECT_TRUE(Shown("InvitationPanel"));
  EXPECT_EQ(Obj("InvitationText")->text()->text, "Ann invite you to private room.");
  EXPECT_EQ(Obj("InvitationFee")->text()->text, "700");
  Obj("InvitationPanelClose")->Click();
  EXPECT_FALSE(Shown("InvitationPanel"));
}

TEST_F(ChatDialogs, TheGameScreensFriendRequestShowsTheSenderAndEitherButtonHidesIt) {
  engine.LoadSceneNow("GameScene");
  Run(0.5);
  EXPECT_EQ(GameManager::Instance().invitationDialog.get(), Obj("FriendRequestDialog"));
  // The second pass also shows that the dialog opens again after a button has hidden it.
  for (const char* button : {"FriendRequestAccept", "FriendRequestReject"}) {
    // The first argument ends up in friendID, the second in the sentence on the panel.
    scenes::FriendRequestOpener()("Bee", "p-b");
    EXPECT_TRUE(Shown("FriendRequestPanel")) << button;
    EXPECT_EQ(Obj("FriendRequestText")->text()->text, "p-b want to add you to Friends");
    EXPECT_EQ(PhotonChatListener2::Current()->friendID, "Bee");
    Obj(button)->Click();
    EXPECT_FALSE(Shown("FriendRequestPanel")) << button;
  }
}

}  // namespace
