// Building the seats: the same order on every device whatever order the ids arrive in, the local
// seat in slot 0 on every device, the two-seat layouts, and what the room master sends.
#include <algorithm>

#include "DriverFixture.h"


using namespace driver_test;

// Most tests here set up a match with Online or Offline, open the game screen on a fake room and
// inspect the seats it builds. The set-up must come before Open, because the master and offline
// games build their seats while opening. Another device has no seats until the master's
// "SyncNames" call arrives. Only after that do the ready messages matter, since they decide when
// the first turn is given. The two SeatOrder tests need no screen and call the ordering functions
// directly.
class Seats : public Driver {};

TEST(SeatOrder, IdsCompareSignsFirstThenDigitsThenLettersWithoutCase) {
  // Several pairs would come out the other way in a plain byte comparison: "_" sorts after digits
  // there, and "Z" before "a". Case only breaks a tie, with the small letter first, so "Ab"
  // follows "ab" while "ab" still precedes "AC".
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"_BOT0", "12", -1},   {"12", "ab", -1},        {"Ab", "ab", 1},      {"ab", "AC", -1},
      {"555_BOT", "556_BOT", -1}, {"p-1", "p-1", 0},  {"p1", "p10", -1},    {"Zed", "alpha", 1},
  };
  for (auto& c : cases) {
    // Only the sign of the result is part of the contract, so it is reduced to -1, 0 or 1. Each
    // pair is also compared in reverse, because a sort needs the two answers to be opposite.
    int r = match::CompareIds(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    int back = match::CompareIds(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
  }
}

TEST(SeatOrder, SlotsOfTheSeatsCountedFromTheLocalOne) {
  // With two seats the flag chooses between the opposite slot 2 and the neighbouring slot 1. Three
  // and four seats fill the slots in order even when it is set.
  EXPECT_EQ(match::SlotsFromLocalSeat(2, true), (std::vector<int>{0, 2}));
  EXPECT_EQ(match::SlotsFromLocalSeat(2, false), (std::vector<int>{0, 1}));
  EXPECT_EQ(match::SlotsFromLocalSeat(3, true), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(match::SlotsFromLocalSeat(4, true), (std::vector<int>{0, 1, 2, 3}));
}

// Every device of one table: each sees the others as opponents in its own slot order.
TEST_F(Seats, EveryDeviceOrdersTheSameIdsTheSameWayAndSitsItselfInSlotZero) {
  const std::vector<std::string> table = {"p-me", "Zoe7", "_BOT1", "alpha"};
  std::vector<std::string> firstOrder;
  std::vector<std::string> ids = table;
  // next_permutation visits every order only when it starts from the sorted one.
  std::sort(ids.begin(), ids.end());
  int devices = 0;
  do {
    // ids[0] is this device's player; the others arrive in ids[1..3] order.
    GameManager::Instance().ResetForTests();
    e.prefs().SetString(PrefKeys::PID, ids[0]);
    // In a do-while loop, continue jumps to the condition, so the next permutation is still taken.
    // Of the 24 orders, the 6 that begin with "_BOT1" are skipped, which leaves 18 devices.
    if (PlayerObject::IsBotId(ids[0])) continue;  // a computer seat is nobody's device
    Online({ids[1], ids[2], ids[3]});
    room->localName = "Me|" + ids[0];
    Open();
    auto order = SeatIds();
    // The first device sets the order that the others must match. The literal list after the loop
    // catches the case where all agree on a wrong order.
    if (firstOrder.empty()) firstOrder = order;
    EXPECT_EQ(order, firstOrder);
    EXPECT_EQ(Seat(gui->myIndex).id, ids[0]);
    EXPECT_EQ(gui->SlotOf(gui->myIndex), 0);
    // Slots run round the table from the local seat. With "p-me" at index 2, seat 3 gets slot 1,
    // seat 0 slot 2 and seat 1 slot 3.
    for (int k = 1; k < 4; ++k) EXPECT_EQ(gui->SlotOf((gui->myIndex + k) % 4), k);
    // The seat's pawns and dice are its slot's, and every pawn knows its seat.
    for (int s = 0; s < 4; ++s) {
      const int slot = gui->SlotOf(s);
      EXPECT_EQ(Seat(s).dice.get(), board.dice[size_t(slot)].get());
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Seat(s).pawns[size_t(i)].get(), board.pawns[size_t(slot)][size_t(i)].get());
        EXPECT_EQ(Pawn(s, i)->playerIndex, s);
      }
    }
    // The name is reused by the next device's screen, so the old scene has to be gone first.
    e.Destroy(e.Find("GameScene"));
    e.Settle();
    ++devices;
  } while (std::next_permutation(ids.begin(), ids.end()));
  EXPECT_EQ(firstOrder, (std::vector<std::string>{"_BOT1", "alpha", "p-me", "Zoe7"}));
  // Guards against a loop that skipped nearly every order and so compared nothing.
  EXPECT_GT(devices, 1);
}

TEST_F(Seats, TwoSeatsOnTheDiagonalUseSlotsZeroAndTwoAndHideTheOthers) {
  Online({"p-other"}, true, MyGameType::TwoPlayer);
  Open(true);
  const int other = 1 - gui->myIndex;
  EXPECT_EQ(gui->SlotOf(other), 2);
  EXPECT_EQ(Seat(other).AvatarObject.get(), screen.frames[2].get());
  ASSERT_EQ(gui->ActivePlayers.size(), 2u);
  // ActivePlayers is packed: its entry 1 is the frame of slot 2, so an index into it is not a slot
  // number.
  EXPECT_EQ(gui->ActivePlayers[1].get(), screen.frames[2].get());
  for (int slot : {1, 3}) {
    EXPECT_FALSE(screen.frames[size_t(slot)]->activeSelf());
    EXPECT_FALSE(board.dice[size_t(slot)]->activeSelf());
    for (auto& p : board.pawns[size_t(slot)]) EXPECT_FALSE(p->activeSelf());
  }
  EXPECT_TRUE(screen.frames[2]->activeSelf());
  EXPECT_TRUE(board.pawns[2][0]->activeSelf());
}

TEST_F(Seats, TwoSeatsOffTheDiagonalUseSlotsZeroAndOne) {
  Online({"p-other"}, true, MyGameType::TwoPlayer);
  Open(false);
  EXPECT_EQ(gui->SlotOf(1 - gui->myIndex), 1);
  EXPECT_FALSE(screen.frames[2]->activeSelf());
  EXPECT_FALSE(screen.frames[3]->activeSelf());
}

TEST_F(Seats, TheMasterSendsTheComputerSeatsNamesBufferedAndBuildsAtOnce) {
  auto& gm = GameManager::Instance();
  Online({"p-other", "_BOT1"});
  gm.opponentsAvatarsIndex = {5, 3, 5};
  Open();
  ASSERT_EQ(room->CallsNamed("SyncNames").size(), 1u);
  auto call = room->CallsNamed("SyncNames")[0];
  // Buffered, so that a device which enters the room again is given the names once more.
  EXPECT_EQ(call.target, match::CallTarget::OthersBuffered);
  ASSERT_EQ(call.args.size(), 6u);
  EXPECT_EQ(std::get<std::string>(call.args[0]), "Name of p-other");
  EXPECT_EQ(std::get<std::string>(call.args[1]), "Name of _BOT1");
  // The call has six arguments whatever the number of opponents: three names, then three avatar
  // indexes. With two opponents the third name is empty, and argument 4 is the avatar of "_BOT1".
  EXPECT_EQ(std::get<std::string>(call.args[2]), "");
  EXPECT_EQ(std::get<int>(call.args[4]), 3);
  EXPECT_TRUE(gui->seatsBuilt);
  // Every device says it is ready once.
  ASSERT_EQ(room->EventsWith(match::peer::Byte(match::peer::Code::ReadyToPlay)).size(), 1u);
  EXPECT_EQ(std::get<int>(room->EventsWith(179)[0].content), 0);
}

TEST_F(Seats, AnotherDeviceBuildsItsSeatsWhenTheNamesArriveAndTakesTheComputerNames) {
  Online({"p-other", "_BOT1", "_BOT2"}, false);
  Open();
  EXPECT_FALSE(gui->seatsBuilt);
  EXPECT_TRUE(room->CallsNamed("SyncNames").empty());
  // The names follow the order of the opponents, so "Rafiq" goes to "_BOT1". "Human" stands in a
  // person's place and must be ignored.
  room->DeliverCall("SyncNames", {std::string("Human"), std::string("Rafiq"), std::string("Nadia"), 0, 2, 1});
  ASSERT_TRUE(gui->seatsBuilt);
  EXPECT_EQ(Seat(SeatOf("_BOT1")).name, "Rafiq");
  EXPECT_EQ(Seat(SeatOf("_BOT2")).name, "Nadia");
  EXPECT_EQ(Seat(SeatOf("p-other")).name, "Name of p-other");  // a human's own name is kept
  // A buffered repeat does not build the seats again.
  auto first = gui->playerObjects[0];
  room->DeliverCall("SyncNames", {std::string("A"), std::string("B"), std::string("C"), 0, 0, 0});
  EXPECT_EQ(gui->playerObjects[0], first);
}

TEST_F(Seats, AMalformedNamesCallIsDropped) {
  Online({"p-other"}, false, MyGameType::TwoPlayer);
  Open();
  // An int stands where the second name belongs, and the next call has one argument instead of
  // six. Neither may leave the seats partly built.
  room->DeliverCall("SyncNames", {std::string("A"), 1, std::string("C"), 0, 0, 0});
  room->DeliverCall("SyncNames", {std::string("A")});
  EXPECT_FALSE(gui->seatsBuilt);
}

TEST_F(Seats, OfflineNothingIsSentAndTheFirstTurnComesAtTheFirstReadinessCheck) {
  Offline(MyGameType::FourPlayer);
  Open();
  EXPECT_TRUE(gui->seatsBuilt);
  EXPECT_EQ(gui->playerObjects.size(), 4u);
  EXPECT_FALSE(gui->AllPlayersReady);
  Run(0.11);
  EXPECT_TRUE(gui->AllPlayersReady);
  // The default of -1 tells a missing key from a stored 0.
  EXPECT_EQ(e.prefs().GetInt(PrefKeys::EN, -1), 0);
  EXPECT_FALSE(gui->PrizeTopBar->activeSelf());
  EXPECT_FALSE(gui->ClockObject->activeSelf());
}

TEST_F(Seats, OnlineTheFirstTurnWaitsUntilEveryDeviceIsReady) {
  Online({"p-other", "p-third"});
  Open();
  // A full second covers many readiness checks, so time alone must not start the match.
  Run(1);
  EXPECT_FALSE(gui->AllPlayersReady);
  room->Deliver(179, 0);  // PlayFabManager counts the others' ReadyToPlay
  Run(0.3);
  EXPECT_FALSE(gui->AllPlayersReady);
  room->Deliver(179, 0);
  Run(0.11);
  EXPECT_TRUE(gui->AllPlayersReady);
}

TEST_F(Seats, PlayersWhoAlreadyLeftAreNotWaitedFor) {
  Online({"p-other", "p-gone"});
  // The match lists two opponents but the room holds only one, so a single ready message is
  // enough.
  room->members = {"Name|p-other"};
  Open();
  room->Deliver(179, 0);
  Run(0.11);
  EXPECT_TRUE(gui->AllPlayersReady);
}

TEST_F(Seats, TheRuleSetShowsTheHomeLocksInQuickAndMaster) {
  struct Case {
    MyGameMode mode;
    bool lock;
  } cases[] = {{MyGameMode::Classic, false}, {MyGameMode::Quick, true}, {MyGameMode::Master, true}};
  for (auto& c : cases) {
    // The reset has to come before the mode is set, or it would wipe the mode under test.
    GameManager::Instance().ResetForTests();
    GameManager::Instance().mode = c.mode;
    Offline(MyGameType::TwoPlayer);
    Open();
    // The test never sets this flag itself; it has to follow from the mode.
    EXPECT_EQ(GameManager::Instance().needToKillOpponentToEnterHome, c.lock);
    EXPECT_EQ(Seat(0).homeLockObjects->activeSelf(), c.lock);
    // Quick shares the home lock with Master but still allows joints; only Master forbids them.
    EXPECT_EQ(Pawn(0, 0)->canMakeJoint, c.mode != MyGameMode::Master);
    e.Destroy(e.Find("GameScene"));
    e.Settle();
  }
}
