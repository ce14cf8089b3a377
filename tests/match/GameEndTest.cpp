// The end of a match on one device: prizes, the entry fee, the one finisher a device records, the
// finish window's rows, the win report, the history record and leaving the screen.
#include "DriverFixture.h"

using namespace driver_test;

// Plays match endings on the Driver's screen and checks them in the finish window, the preferences
// and the posts that reach the loopback backend. A finish enters through FinishedGame, which acts
// on the current seat, or through event 178 from another device; the window, the win report and
// the history record follow from it, and LeaveGame closes the match. Settings such as the fee,
// commission and names go in before Open, MakeCurrent comes before FinishedGame, and Run must pass
// time before a reply or a scene change can be checked.
class GameEnd : public Driver {
 protected:
  void TwoPeople(int fee = 500) {
    Online({"p-other"}, true, MyGameType::TwoPlayer);
    // Online has just set both values to 500, so the fee is overwritten here, before Open builds
    // the seats and the fee is charged.
    GameManager::Instance().payoutCoins = fee;
    e.prefs().SetInt(PrefKeys::EN, fee);
    Open();
    // One 179 event per opponent: one here, three in the four-seat tests that send it.
    room->Deliver(179, 0);
    Run(0.11);
  }
  // The turn is held in two places, the screen's index and GameManager's current player, and both
  // must name the same seat. This only writes them, so it starts no roll.
  void MakeCurrent(int seat) {
    gui->currentPlayerIndex = seat;
    GameManager::Instance().currentPlayer = gui->playerObjects[size_t(seat)];
  }
  std::vector<eng::net::HttpRequest> History() { return Posts("api/player/playerhistory"); }
};

// From three seats up the second prize is one fee; the first prize is the rest of the pool less
// the commission. Four seats at 500 and 10 percent: 2000 - 500 = 1500, less 150 is 1350. A lone
// seat gets its 500 back uncut. In the last case 12.9 counts as 12: 3996 - 999 = 2997, less 12
// percent is 2637.36, kept as 2637.
TEST(Prizes, TheTableOfSeatsFeeAndCommission) {
  struct Case {
    int seats, fee;
    float comm;
    int first, second;
  } cases[] = {
      {2, 500, 10, 900, 0},   {4, 500, 10, 1350, 500}, {3, 500, 10, 900, 500}, {2, 2000, 10, 3600, 0},
      {4, 500, 0, 1500, 500}, {1, 500, 10, 500, 0},    {2, 0, 10, 0, 0},       {4, 999, 12.9f, 2637, 999},
  };
  for (auto& c : cases) {
    auto p = match::ComputePrizes(c.seats, c.fee, c.comm);
    EXPECT_EQ(p.first, c.first) << c.seats << " seats, fee " << c.fee << ", Comm " << c.comm;
    EXPECT_EQ(p.second, c.second) << c.seats << " seats, fee " << c.fee << ", Comm " << c.comm;
  }
}

TEST_F(GameEnd, TheEntryFeeIsChargedWhenTheSeatsAreBuilt) {
  TwoPeople(500);
  Run(0.1);
  auto joins = Posts("api/join/game");
  ASSERT_EQ(joins.size(), 1u);
  EXPECT_EQ(Field(joins[0], "playerid"), "p-me");
  EXPECT_EQ(Field(joins[0], "bidamount"), "500");
  // The balance is the 900 in the canned join reply, not a sum worked out on the device.
  EXPECT_EQ(e.prefs().GetInt(PrefKeys::Coins), 900);
}

TEST_F(GameEnd, CommissionTenAndFee2000ShowTheFirstPrizeAloneAndReportTheWinAmount) {
  e.prefs().SetFloat(PrefKeys::Comm, 10);
  TwoPeople(2000);
  EXPECT_EQ(gui->firstPrizeText->text()->text, "3600 ");
  EXPECT_FALSE(gui->SecondPrizeObject->activeSelf());
  MakeCurrent(gui->myIndex);
  gui->FinishedGame();
  Run(0.2);
  auto reports = Posts("api/gameplay/status");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(Field(reports[0], "entrycoin"), "2000");
  // The win amount is net of the player's own fee: 2 x 2000 = 4000, less 10 percent is 3600, less
  // 2000 is 1600.
  EXPECT_EQ(Field(reports[0], "winamount"), "1600");
  EXPECT_EQ(Field(reports[0], "status"), "win");
  EXPECT_EQ(Field(reports[0], "wintype"), "twoplayerwin");
  EXPECT_TRUE(gui->WonApicalled);
  EXPECT_EQ(e.prefs().GetInt(PrefKeys::Coins), 1800);
}

TEST_F(GameEnd, WithoutCommissionFourSeatsShowBothPrizes) {
  Online({"p-a", "p-b", "p-c"});
  Open();
  // No commission is stored, so it counts as 0: of the 2000 paid in, 500 is the second prize and
  // 1500 the first.
  EXPECT_EQ(gui->firstPrizeText->text()->text, "1500 ");
  EXPECT_EQ(gui->secondPrizeText->text()->text, "500 ");
  EXPECT_TRUE(gui->SecondPrizeObject->activeSelf());
}

TEST_F(GameEnd, ADeviceRecordsOneFinisherOnly) {
  Online({"p-a", "p-b", "p-c"});
  Open();
  gui->SetFinishGame("p-a", false);
  // The second finisher changes nothing: p-b stays active, and three seats still count as playing.
  // This limit is for online tables; offline, later finishers do leave the turn order.
  gui->SetFinishGame("p-b", false);
  ASSERT_EQ(gui->playersFinished.size(), 1u);
  EXPECT_EQ(gui->playersFinished[0]->id, "p-a");
  EXPECT_EQ(gui->ActivePlayersInRoom, 3);
  EXPECT_TRUE(Frame(SeatOf("p-a"))->Crown->activeSelf());
  EXPECT_TRUE(Frame(SeatOf("p-a"))->Position->activeSelf());
  EXPECT_FALSE(Frame(SeatOf("p-b"))->Crown->activeSelf());
  EXPECT_FALSE(Frame(SeatOf("p-b"))->Position->activeSelf());
  EXPECT_TRUE(Frame(SeatOf("p-b"))->Active);
  EXPECT_FALSE(gui->FinishWindowActive);
}

// The distance between two rectangles; negative when they overlap.
float Gap(eng::Rect a, eng::Rect b) {
  // On each axis at most one of the two differences is positive, and it is the space between the
  // rectangles; both are negative when they overlap there.
  const float dx = std::max(b.x - (a.x + a.w), a.x - (b.x + b.w));
  const float dy = std::max(b.y - (a.y + a.h), a.y - (b.y + b.h));
  // Being apart on one axis is enough, so the larger value decides: dx 3 and dy -5 give 3.
  return std::max(dx, dy);
}

// Walks the children without looking at whether they are active, so the hidden parts of a frame
// count as well.
void CollectRects(const eng::ScreenObject* o, std::vector<std::pair<std::string, eng::Rect>>& out) {
  out.push_back({o->name(), o->WorldRect()});
  for (const auto& c : o->children()) CollectRects(c.get(), out);
}

TEST_F(GameEnd, TheFinishedNoticeStaysClearOfEveryPlayerFrameAndTheBottomButtons) {
  Online({"p-a", "p-b", "p-c"});
  Open();
  MakeCurrent(gui->myIndex);
  gui->FinishedGame();
  Run(0.2);
  gui->TIPButton();  // the "You finished" button opens the notice
  auto* notice = e.Find("TIPPanel");
  ASSERT_NE(notice, nullptr);
  ASSERT_TRUE(notice->activeInHierarchy());
  std::vector<std::pair<std::string, eng::Rect>> others;
  for (int slot = 0; slot < 4; ++slot) {
    auto* frame = e.Find("PlayerFrame" + std::to_string(slot));
    ASSERT_NE(frame, nullptr) << slot;
    CollectRects(frame, others);
  }
  for (const char* name : {"TIPButton", "ChatButton"}) {
    auto* b = e.Find(name);
    ASSERT_NE(b, nullptr) << name;
    others.push_back({name, b->WorldRect()});
  }
  // Strictly greater than 0, so edges that merely touch fail too.
  for (const auto& [name, r] : others) EXPECT_GT(Gap(notice->WorldRect(), r), 0) << name;
}

TEST_F(GameEnd, AFinishAnnouncedByAnotherDeviceIsRecordedAsNotLocal) {
  Online({"p-a", "p-b", "p-c"});
  Open();
  // A 178 carries the bare id; Deliver makes the sender "Name|p-b", so the finisher reports
  // itself.
  room->Deliver(178, std::string("p-b"));
  ASSERT_EQ(gui->playersFinished.size(), 1u);
  EXPECT_EQ(gui->playersFinished[0]->id, "p-b");
  EXPECT_FALSE(gui->iFinished);
  // Time passes so that a win report, if one were posted, would have arrived before the check.
  Run(0.2);
  EXPECT_TRUE(Posts("api/gameplay/status").empty());
}

TEST_F(GameEnd, TheWinnersWindowShowsTheLocalRowFirstAndSendsTheWinHistoryOnceConfirmed) {
  e.prefs().SetInt(PrefKeys::WINAMT, 900);
  GameManager::Instance().nameMy = "Me";
  Offline(MyGameType::TwoPlayer);
  Open();
  Run(0.2);
  MakeCurrent(gui->myIndex);
  gui->FinishedGame();
  ASSERT_TRUE(gui->FinishWindowActive);
  EXPECT_EQ(screen.finish->RowNames(), (std::vector<std::string>{"Me", "Computer 1"}));
  EXPECT_EQ(screen.finish->HighlightedRow(), 0);
  EXPECT_EQ(screen.finish->status, "win");
  // The 900 is the stored WINAMT, which also fills the history record; the 1800 in the backend's
  // reply is the coin balance.
  EXPECT_EQ(screen.finish->WinM, 900);
  // Long enough for the backend to confirm the win and for the window's repeated check to send the
  // history after that.
  Run(1.5);
  auto reports = Posts("api/gameplay/status");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(Field(reports[0], "entrycoin"), "0");  // no money at stake offline
  EXPECT_EQ(Field(reports[0], "winamount"), "0");
  auto history = History();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(Field(history[0], "status"), "win");
  EXPECT_EQ(Field(history[0], "Win_amount"), "900");
  EXPECT_EQ(Field(history[0], "seat_limit"), "2");
  // The record has already gone out, so leaving must not add another.
  gui->LeaveGame(true);
  Run(0.1);
  EXPECT_EQ(History().size(), 1u);
}

TEST_F(GameEnd, AComputerFinishingFirstOnTwoSeatsEndsTheMatchWithTheComputerFirst) {
  GameManager::Instance().nameMy = "Me";
  Offline(MyGameType::TwoPlayer);
  Open();
  Run(0.2);
  // Two seats have the indices 0 and 1, so this is the other one.
  const int bot = 1 - gui->myIndex;
  MakeCurrent(bot);
  gui->FinishedGame();
  ASSERT_TRUE(gui->FinishWindowActive);
  EXPECT_EQ(screen.finish->RowNames(), (std::vector<std::string>{"Computer 1", "Me"}));
  EXPECT_EQ(screen.finish->HighlightedRow(), 1);
  EXPECT_EQ(screen.finish->status, "loss");
  // Row 1 is the local player's here, and the loser's row shows no prize.
  EXPECT_FALSE(screen.finish->PrizeMainObjects[1]->activeSelf());
  Run(3);
  EXPECT_TRUE(History().empty());  // no confirmed win: the history waits for leaving
  gui->LeaveGame(true);
  Run(0.1);
  auto history = History();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(Field(history[0], "status"), "loss");
  EXPECT_EQ(Field(history[0], "Win_amount"), "0");
}

// On one device every seat that brings its pawns home leaves the turn order, and the match ends
// when one seat is left; the window lists the finishing order.
TEST_F(GameEnd, OfflineLaterFinishersLeaveTheTurnOrderAndTheLastOneEndsTheMatch) {
  GameManager::Instance().nameMy = "Me";
  Offline(MyGameType::FourPlayer);
  Open();
  Run(0.2);
  std::vector<int> bots;
  for (int i = 0; i < 4; ++i)
    if (i != gui->myIndex) bots.push_back(i);
  MakeCurrent(bots[0]);
  gui->FinishedGame();
  EXPECT_FALSE(gui->FinishWindowActive);
  // Drops any scheduled computer roll, which could otherwise move the turn while the test sets it
  // by hand.
  ludo->CancelInvoke("RollDiceWithDelay");
  MakeCurrent(bots[1]);
  gui->FinishedGame();
  EXPECT_FALSE(Frame(bots[1])->Active);
  // A second finisher gets no crown, though it leaves the turn order.
  EXPECT_FALSE(Frame(bots[1])->Crown->activeSelf());
  EXPECT_FALSE(gui->FinishWindowActive);
  Run(0.15);  // the finished computer's turn has passed on
  EXPECT_NE(gui->currentPlayerIndex, bots[1]);
  ludo->CancelInvoke("RollDiceWithDelay");
  MakeCurrent(bots[2]);
  // Three of the four seats are now home, which leaves one and ends the match; the local player
  // never finished and fills the last row.
  gui->FinishedGame();
  ASSERT_TRUE(gui->FinishWindowActive);
  EXPECT_EQ(screen.finish->RowNames(), (std::vector<std::string>{"Computer 1", "Computer 2", "Computer 3", "Me"}));
  EXPECT_EQ(screen.finish->HighlightedRow(), 3);
}

TEST_F(GameEnd, LeavingBeforeFinishingSendsOneLossHistoryAndCountsTheGame) {
  TwoPeople(500);
  gui->LeaveGame(false);
  // Called again before a frame runs: the room is told twice, but the menu load and the history
  // record must stay single.
  gui->LeaveGame(false);
  Run(0.1);
  EXPECT_EQ(menuLoads, 1);
  EXPECT_EQ(room->leaves, 2);
  auto history = History();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(Field(history[0], "playerid"), "p-me");
  EXPECT_EQ(Field(history[0], "status"), "loss");
  EXPECT_EQ(Field(history[0], "bid_amount"), "500");
  EXPECT_EQ(Field(history[0], "Win_amount"), "0");
  EXPECT_EQ(Field(history[0], "loss_amount"), "500");
  // The default of -1 tells a stored 0 from a missing key.
  EXPECT_EQ(e.prefs().GetInt(PrefKeys::WINAMT, -1), 0);
  EXPECT_GE(e.prefs().GetInt(PrefKeys::GamesPlayed), 2);
  EXPECT_FALSE(GameManager::Instance().roomOwner);
}

TEST_F(GameEnd, AFinishedPlayersLeaveButtonOpensTheWindowInstead) {
  Online({"p-a", "p-b", "p-c"});
  Open();
  for (int i = 0; i < 3; ++i) room->Deliver(179, 0);
  Run(0.11);
  MakeCurrent(gui->myIndex);
  gui->FinishedGame();
  EXPECT_TRUE(gui->TIPButtonObject->activeSelf());
  EXPECT_FALSE(gui->FinishWindowActive);
  // With false a finished player gets the window; the later call with true is what goes to the
  // menu.
  gui->LeaveGame(false);
  Run(0.1);
  EXPECT_EQ(menuLoads, 0);
  EXPECT_TRUE(gui->FinishWindowActive);
  EXPECT_EQ(screen.finish->RowNames().size(), 4u);
  EXPECT_FALSE(screen.finish->placeIndicators[1]->activeSelf());  // three others: no places for them
  gui->LeaveGame(true);
  Run(0.1);
  EXPECT_EQ(menuLoads, 1);
}

TEST_F(GameEnd, PassAndPlayLeavesWithoutCountingTheGame) {
  PassAndPlay(2);
  Open();
  gui->LeaveGame(false);
  Run(0.1);
  EXPECT_EQ(menuLoads, 1);
  // HasKey shows that the counter was never written, which reading a 0 would not. The history
  // record is still sent.
  EXPECT_FALSE(e.prefs().HasKey(PrefKeys::GamesPlayed));
  EXPECT_EQ(History().size(), 1u);
  EXPECT_FALSE(GameManager::Instance().isLocalPLay);
}

TEST_F(GameEnd, TheLeaveButtonAsksFirstAndStayKeepsTheMatch) {
  PassAndPlay(2);
  Open();
  // Find also returns hidden objects, so the pointer can be taken before the dialog opens and used
  // until the menu loads.
  auto* dialog = e.Find("LeaveDialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->activeInHierarchy());
  e.Find("LeaveButton")->Click();
  Run(0.1);
  ASSERT_TRUE(dialog->activeInHierarchy());
  EXPECT_EQ(e.Find("LeaveDialogText")->text()->text, "Leave the match?");
  EXPECT_EQ(menuLoads, 0);
  e.Find("LeaveDialogNo")->Click();
  Run(0.1);
  EXPECT_FALSE(dialog->activeInHierarchy());
  EXPECT_EQ(menuLoads, 0);
  // Leaving clears this flag, so finding it still set shows that the match was kept.
  EXPECT_TRUE(GameManager::Instance().isLocalPLay);
  e.Find("LeaveButton")->Click();
  e.Find("LeaveDialogYes")->Click();
  Run(0.1);
  EXPECT_EQ(menuLoads, 1);
}

TEST_F(GameEnd, AFinishedPlayerLeavesWithoutTheQuestion) {
  Online({"p-a", "p-b", "p-c"});
  Open();
  for (int i = 0; i < 3; ++i) room->Deliver(179, 0);
  Run(0.11);
  MakeCurrent(gui->myIndex);
  gui->FinishedGame();
  e.Find("LeaveButton")->Click();
  Run(0.1);
  EXPECT_FALSE(e.Find("LeaveDialog")->activeInHierarchy());
  EXPECT_TRUE(gui->FinishWindowActive);
}

TEST_F(GameEnd, TappingAnotherSeatsAvatarShowsThatPlayer) {
  Online({"p-a", "p-b", "p-c"});
  Open();
  // The next seat round the table; from seat 3 this wraps to 0.
  const int other = (gui->myIndex + 1) % 4;
  // Avatar buttons count from the local player, so button 1 is the next seat and not seat 1.
  gui->PlayersAvatarsButton[1]->Click();
  EXPECT_EQ(gui->CurrentPlayerID, Seat(other).id);
  ASSERT_TRUE(screen.info->IsOpen());
  EXPECT_EQ(screen.info->playerName->text()->text, Seat(other).name);
  EXPECT_TRUE(screen.info->addFriendButton->activeSelf());
  EXPECT_FALSE(screen.info->editProfileButton->activeSelf());
}

// The result is the local player's by id: an opponent who happens to carry the local player's
// display name and wins does not make this device show "You won!" nor record a win.
TEST_F(GameEnd, AWinnerWithTheLocalPlayersNameIsNotTheLocalPlayer) {
  Online({"p-other"}, true, MyGameType::TwoPlayer);
  GameManager::Instance().nameMy = "Me";
  // Set after Online, which writes "Name of p-other" here, and before Open, which builds the
  // seats.
  GameManager::Instance().opponentsNames[0] = "Me";  // the local player's name too
  Open();
  room->Deliver(179, 0);
  Run(0.11);
  room->Deliver(178, std::string("p-other"));
  Run(0.1);
  ASSERT_TRUE(gui->FinishWindowActive);
  // Row 0 is the opponent, though it reads just as the local player's row would; the status and
  // the title tell the two apart.
  EXPECT_EQ(screen.finish->RowNames()[0], "Me");
  EXPECT_EQ(screen.finish->status, "loss");
  EXPECT_NE(screen.finish->Title->text()->text, "You won!");
  gui->LeaveGame(true);
  Run(0.1);
  auto history = History();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(Field(history[0], "status"), "loss");
}

// A win the backend confirmed is recorded as a win when the player leaves before the finish
// window's next check; exactly one record is sent whichever comes first.
class LeaveAfterAWin : public GameEnd, public ::testing::WithParamInterface<double> {};

TEST_P(LeaveAfterAWin, RecordsTheConfirmedWinOnce) {
  e.prefs().SetInt(PrefKeys::WINAMT, 900);  // the table's prize, set when it was chosen
  TwoPeople(500);
  MakeCurrent(gui->myIndex);
  gui->FinishedGame();
  Run(GetParam());
  // Each wait is only a valid case if the backend has confirmed the win by now, even after 0.2
  // seconds, so the test stops here otherwise.
  ASSERT_TRUE(gui->WonApicalled);
  ASSERT_EQ(screen.finish->status, "win");
  gui->LeaveGame(true);
  // Two seconds cover a late check by the window, which must not add a second record to the one
  // already sent.
  Run(2);
  auto history = History();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(Field(history[0], "status"), "win");
  EXPECT_EQ(Field(history[0], "Win_amount"), "900");
}

// Seconds after the win before leaving: within the window's first re-check second, and after it.
INSTANTIATE_TEST_SUITE_P(Seconds, LeaveAfterAWin, ::testing::Values(0.2, 0.6, 1.5));

// A finished player who asks to leave keeps the screen with the finish window: the record comes
// from the window's check, once, not as a loss sent on the way.
TEST_F(GameEnd, AskingToLeaveAfterFinishingSendsNoSecondRecord) {
  Online({"p-a", "p-b", "p-c"});
  Open();
  for (int i = 0; i < 3; ++i) room->Deliver(179, 0);
  Run(0.11);
  MakeCurrent(gui->myIndex);
  gui->FinishedGame();
  gui->LeaveGame(false);  // the window opens instead
  // The window's check sends the win during this time, so the real leave below has nothing left to
  // record.
  Run(2);
  gui->LeaveGame(true);
  Run(0.5);
  auto history = History();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(Field(history[0], "status"), "win");
}
