// The choice of a table from the menu: the kind chosen by the entries and the seat-count
// switches, the table list built for that kind (and a private room's seat count), the quick starts
// that skip the balance check, the table number, and the swap between the menu and the tables.
#include <gtest/gtest.h>

#include "LoopbackRooms.h"
#include "config/GameManager.h"
#include "config/StaticStrings.h"
#include "lobby/InitMenuScript.h"
#include "lobby/PlayFabManager.h"
#include "lobby/Showlist.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/net/LoopbackRoom.h"

namespace {

// Builds by hand the part of the menu that InitMenuScript and Showlist work on and wires it
// through handles, so each test can call a menu method and read the result from GameManager, from
// the active flags of the objects and from the recorded row builds. GameManager, the fee list and
// the PlayFabManager instance are reached statically, so SetUp puts them into a known state and
// TearDown undoes that for the next test.
class TableChoice : public ::testing::Test {
 protected:
  eng::Engine e{eng::Engine::Options{5, {}, false}};
  InitMenuScript* menu = nullptr;
  Showlist* list = nullptr;
  eng::ScreenObject *listObject = nullptr, *t2 = nullptr, *t4 = nullptr, *menuCanvas = nullptr, *title = nullptr,
                    *tables = nullptr, *listTitle = nullptr, *mark2 = nullptr, *mark4 = nullptr,
                    *switches = nullptr;
  std::vector<int> heads;  // every build of the rows, by its head
  // Copied when the fixture is constructed, which is before SetUp replaces the fees, so TearDown
  // can put the earlier values back.
  std::vector<int> savedFees = StaticStrings::bidValues;
  std::vector<std::string> savedLabels = StaticStrings::bidValuesStrings;

  void SetUp() override {
    eng::Log::SetStderr(false);
    GameManager::Instance().ResetForTests();
    // The order matters: 500 stands first and is the fee a quick start falls back to when none is
    // chosen.
    StaticStrings::ReplaceBidValues({500, 2000, 10000});
    UseLoopbackRooms(e);
    auto* root = e.CreateRoot("Menu");
    // The menu's controller, never started: its details poll is not part of these cases.
    menu = root->AddComponent<InitMenuScript>();
    menuCanvas = root->CreateChild("MenuCanvas");
    title = root->CreateChild("Title");
    tables = root->CreateChild("Tables");
    // Hidden at the start, so the canvas test sees a real change when the tables open.
    tables->SetActive(false);
    t2 = root->CreateChild("T2");
    t2->AddToggle(true);
    t4 = root->CreateChild("T4");
    t4->AddToggle(false);
    listObject = root->CreateChild("List");
    // The list starts closed; the first ShowGameConfiguration of a test opens it, and later calls
    // meet it already open.
    listObject->SetActive(false);
    list = listObject->AddComponent<Showlist>();
    listTitle = listObject->CreateChild("ListTitle");
    mark2 = listObject->CreateChild("PLayer2");
    mark4 = listObject->CreateChild("PLayer4");
    switches = listObject->CreateChild("PrivateSwitches");
    list->Title = listTitle->handle();
    list->PLayer2 = mark2->handle();
    list->PLayer4 = mark4->handle();
    list->privateSwitches = switches->handle();
    list->Holder = listObject->CreateChild("Rows")->handle();
    // Stands in for the real row builder and only records the head: 1 for a two-seat table, 2 for
    // a four-seat one. An entry here means one build of the rows.
    list->fillRows = [this](eng::ScreenObject* holder, int head) {
      EXPECT_NE(holder, nullptr);
      heads.push_back(head);
    };
    menu->List = listObject->handle();
    menu->T2 = t2->handle();
    menu->T4 = t4->handle();
    menu->menuCanvas = menuCanvas->handle();
    menu->gameTitle = title->handle();
    menu->tablesCanvas = tables->handle();
    PlayFabManager::Ensure(e);
  }
  void TearDown() override {
    // Stops a search that a failed or finished test left running, before the game state it works
    // with is reset; the instance may be null, hence the check.
    if (auto* pm = PlayFabManager::Instance()) pm->StopMatchmaking();
    StaticStrings::bidValues = savedFees;
    StaticStrings::bidValuesStrings = savedLabels;
    GameManager::Instance().ResetForTests();
  }
};

TEST_F(TableChoice, TheEntriesChooseTheKindAndShowTheListBuiltForIt) {
  struct Case {
    int index;
    MyGameType before, after;
    const char* title;
    int head;
    bool privateSwitches;
  } cases[] = {
      {0, MyGameType::FourPlayer, MyGameType::TwoPlayer, "Two Players", 1, false},
      {1, MyGameType::TwoPlayer, MyGameType::FourPlayer, "Four Players", 2, false},
      {2, MyGameType::TwoPlayer, MyGameType::Private, "Private Room", 1, true},
      {7, MyGameType::FourPlayer, MyGameType::FourPlayer, "Four Players", 2, false},  // other indices leave it
  };
  auto& gm = GameManager::Instance();
  for (auto& c : cases) {
    SCOPED_TRACE(c.index);
    // In the first three cases the kind before differs from the kind after, so a call that did
    // nothing would fail. Index 7 expects the kind to stay.
    gm.type = c.before;
    // Cleared for each case, so the comparison with a single head also proves that the rows were
    // built exactly once by this call.
    heads.clear();
    menu->ShowGameConfiguration(c.index);
    EXPECT_EQ(gm.type, c.after);
    EXPECT_TRUE(listObject->activeSelf());
    EXPECT_EQ(listTitle->text()->text, c.title);
    // Shown again while already open, the rows are still built afresh for the new kind.
    EXPECT_EQ(heads, std::vector<int>{c.head});
    EXPECT_EQ(switches->activeSelf(), c.privateSwitches);
  }
}

TEST_F(TableChoice, APrivateRoomsSeatSwitchesSetTheSubtypeAndRebuildTheRows) {
  auto& gm = GameManager::Instance();
  // Opening a private room starts with two seats: the subtype is set and only the two-player mark
  // shows, before either switch is touched.
  menu->ShowGameConfiguration(2);
  EXPECT_EQ(gm.Subtype, MyGameSubType::PrivateTwoPlayer);
  EXPECT_TRUE(mark2->activeSelf());
  EXPECT_FALSE(mark4->activeSelf());
  // Drops the build made by opening the list, so the {2, 1} expected below comes from the two
  // switches alone.
  heads.clear();
  list->Private4Player();
  EXPECT_EQ(gm.Subtype, MyGameSubType::PrivateFourPlayer);
  EXPECT_EQ(list->head, 2);
  EXPECT_FALSE(mark2->activeSelf());
  EXPECT_TRUE(mark4->activeSelf());
  list->Private2Player();
  EXPECT_EQ(gm.Subtype, MyGameSubType::PrivateTwoPlayer);
  EXPECT_EQ(heads, (std::vector<int>{2, 1}));
  EXPECT_EQ(gm.type, MyGameType::Private);  // the kind stays a private room
  // A public kind hides the private marks again.
  menu->ShowGameConfiguration(1);
  EXPECT_FALSE(mark2->activeSelf());
  EXPECT_FALSE(mark4->activeSelf());
}

// Index 0 takes effect with only T2 on, and index 1 with only T4 on. For example, index 1 with T2
// on and T4 off leaves TwoPlayer as it was.
TEST_F(TableChoice, TheSeatCountSwitchesChooseOnlyWhenTheyAgreeWithTheIndex) {
  struct Case {
    int index;
    bool two, four;
    MyGameType before, after;
  } cases[] = {
      {1, false, true, MyGameType::TwoPlayer, MyGameType::FourPlayer},
      {0, true, false, MyGameType::FourPlayer, MyGameType::TwoPlayer},
      {1, true, true, MyGameType::TwoPlayer, MyGameType::TwoPlayer},    // both on: no change
      {1, true, false, MyGameType::TwoPlayer, MyGameType::TwoPlayer},   // index and switches disagree
      {0, false, true, MyGameType::FourPlayer, MyGameType::FourPlayer},
      {0, true, false, MyGameType::Private, MyGameType::TwoPlayer},
  };
  auto& gm = GameManager::Instance();
  for (auto& c : cases) {
    t2->SetToggle(c.two, false);
    t4->SetToggle(c.four, false);
    // Set after the switches, so the check sees only what SetNoOfPlayers itself does to the kind.
    gm.type = c.before;
    menu->SetNoOfPlayers(c.index);
    EXPECT_EQ(gm.type, c.after) << c.index << " " << c.two << c.four;
  }
  // Without the switches nothing changes.
  menu->T2.reset();
  menu->T4.reset();
  // The last case left T2 on and T4 off, which with index 0 would choose TwoPlayer if the handles
  // were still set. Starting from FourPlayer makes such a change visible.
  gm.type = MyGameType::FourPlayer;
  menu->SetNoOfPlayers(0);
  EXPECT_EQ(gm.type, MyGameType::FourPlayer);
}

TEST_F(TableChoice, QuickStartsStartMatchmakingWithoutTheBalanceCheck) {
  auto& gm = GameManager::Instance();
  // No coins at all, less than any fee in the list, so a balance check would stop the starts
  // below.
  gm.TotalCoins = 0;
  menu->startQuickGameTableNumer(4, 2000);
  EXPECT_EQ(gm.payoutCoins, 2000);
  EXPECT_EQ(gm.tableNumber, 4);
  EXPECT_TRUE(PlayFabManager::Instance()->matchmaking());
  // Ended here so that the next matchmaking() check can only be true because of the next start;
  // the loop below does the same after each case.
  PlayFabManager::Instance()->StopMatchmaking();

  // With the fee chosen, and with none chosen yet (the first fee of the list).
  struct Case {
    int chosen, used;
  } cases[] = {{10000, 10000}, {0, 500}};
  for (auto& c : cases) {
    // Zero stands for no fee chosen: startQuickGame then takes 500, the first of the list, and
    // writes it back to payoutCoins. A chosen 10000 is kept.
    gm.payoutCoins = c.chosen;
    menu->startQuickGame();
    EXPECT_EQ(gm.payoutCoins, c.used);
    EXPECT_TRUE(PlayFabManager::Instance()->matchmaking()) << c.chosen;
    PlayFabManager::Instance()->StopMatchmaking();
  }
}

TEST_F(TableChoice, TheTableNumberIsReadFromItsText) {
  // The text sits under a root of its own and no handle to it is given to the menu, so
  // setTableNumber has to find it by itself.
  auto* text = e.CreateRoot("Other")->CreateChild("TextTableNumber");
  auto& gm = GameManager::Instance();
  // Differs from the first expected value, so reading "4" must really change it.
  gm.tableNumber = 2;
  struct Case {
    const char* text;
    int after;
  } cases[] = {{"4", 4}, {"", 4}, {"4x", 4}, {"12", 12}, {"-1", -1}, {"99999999999", -1}};
  // The number is not reset between cases, so text that can't be read shows as the previous value:
  // "" and "4x" keep the 4, and 99999999999, too large for an int, keeps the -1 read just before
  // it.
  for (auto& c : cases) {
    text->SetText(c.text);
    menu->setTableNumber();
    EXPECT_EQ(gm.tableNumber, c.after) << '"' << c.text << '"';
  }
}

TEST_F(TableChoice, TheTablesCanvasTakesThePlaceOfTheMenuAndBackClearsOfflineMode) {
  auto& gm = GameManager::Instance();
  menu->showSelectTableScene(false);
  EXPECT_FALSE(menuCanvas->activeSelf());
  EXPECT_FALSE(title->activeSelf());
  EXPECT_TRUE(tables->activeSelf());
  // Turned on only after the tables are open, so it must be the way back that clears it.
  gm.offlineMode = true;
  menu->backToMenuFromTableSelect();
  EXPECT_FALSE(gm.offlineMode);
  EXPECT_TRUE(menuCanvas->activeSelf());
  EXPECT_TRUE(title->activeSelf());
  EXPECT_FALSE(tables->activeSelf());
}

}  // namespace
