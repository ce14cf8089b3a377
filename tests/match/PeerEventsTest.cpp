// Dice and pawn events of the other devices: applied when they make sense, dropped whole when
// they do not.
#include <gtest/gtest.h>

#include "MatchFixture.h"

class PeerEvents : public MatchTable {
 protected:
  // Seat 2 ("C_player") is the person on the sending device.
  void Event(uint8_t code, rules::EventContent content, std::string sender = "Cee|C_player") {
    ludo->OnEvent(code, content, match::RoomSender{2, sender});
  }
};

TEST_F(PeerEvents, ADiceRollIsReplayedWithItsValueAndNothingMoves) {
  Build();
  SetCurrent(2);
  PlaceAt0(2, 0, 30);
  Event(50, std::string("6;2"));
  EXPECT_TRUE(host->paused);
  EXPECT_EQ(ludo->steps, 6);
  EXPECT_TRUE(Dice(2)->diceAnim->activeSelf());
  Run(0.6);
  EXPECT_EQ(Dice(2)->steps, 6);
  EXPECT_TRUE(Dice(2)->diceValueObject->activeSelf());
  EXPECT_FALSE(Pawn(2, 0)->highlight->activeSelf());
  EXPECT_FALSE(Pawn(2, 0)->IsMoving());
  EXPECT_TRUE(room->sent.empty());
}

// The other device's roll is shown here; a tap on that seat's pawn (a highlight left over, a
// quick finger) must not play its move from this device.
TEST_F(PeerEvents, ATapOnAnotherDevicesPawnAfterItsRollMovesNothingAndSendsNothing) {
  Build();
  SetCurrent(2);
  PlaceAt0(2, 0, 30);
  Event(50, std::string("6;2"));
  Run(0.6);
  ASSERT_FALSE(Pawn(2, 0)->isMinePawn);
  Pawn(2, 0)->MakeMove();
  EXPECT_FALSE(Pawn(2, 0)->IsMoving());
  EXPECT_TRUE(room->sent.empty());
}

TEST_F(PeerEvents, APawnMoveIsReplayedEvenWhenItsSeatIsNotCurrent) {
  Build();
  SetCurrent(1);
  Event(51, std::string("3;2;6"));
  EXPECT_TRUE(Pawn(2, 3)->IsMoving());
  Run(0.4);
  EXPECT_EQ(Pawn(2, 3)->currentPosition(), 0);
  EXPECT_FALSE(Pawn(2, 3)->myTurn);
}

TEST_F(PeerEvents, AJointsMoveCarriesTheWholeValue) {
  Build();
  SetCurrent(2);
  Joint(2, 0, 1, 30);
  Event(51, std::string("0;2;4"));
  Run(0.5);
  EXPECT_EQ(Pawn(2, 0)->currentPosition(), OwnIndex(2, 32));
  EXPECT_EQ(Pawn(2, 1)->currentPosition(), OwnIndex(2, 32));
}

struct Dropped {
  const char* name;
  uint8_t code;
  rules::EventContent content;
  const char* sender = "Cee|C_player";
};

class DroppedEvents : public PeerEvents, public ::testing::WithParamInterface<Dropped> {};

// Seat 2 is a person on another device with pawn 0 at set 0's square 30 and pawn 1 two squares
// before its finish, pawn 3 finished; seat 1 is a computer seat; seat 0 is this device's.
TEST_P(DroppedEvents, ChangeNothing) {
  Build(MyGameMode::Classic, {false, true, false, false});
  SetCurrent(2);
  PlaceAt0(2, 0, 30);
  PlaceAt0(2, 1, 54);
  Finish(2, 3);
  auto snapshot = [&] {
    std::vector<int> s;
    for (int seat = 0; seat < 4; ++seat)
      for (int i = 0; i < 4; ++i) s.push_back(Pawn(seat, i)->currentPosition() * 2 + Pawn(seat, i)->IsMoving());
    for (int seat = 0; seat < 4; ++seat) s.push_back(Dice(seat)->diceAnim->activeSelf());
    s.push_back(ludo->steps);
    return s;
  };
  ludo->steps = 3;
  auto before = snapshot();
  host->Clear();
  Event(GetParam().code, GetParam().content, GetParam().sender);
  EXPECT_EQ(snapshot(), before);
  Run(1);
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(host->calls.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rules, DroppedEvents,
    ::testing::Values(Dropped{"RollValueZero", 50, std::string("0;2")}, Dropped{"RollValueSeven", 50, std::string("7;2")},
                      Dropped{"RollSeatOutOfRange", 50, std::string("3;4")},
                      Dropped{"RollNegativeSeat", 50, std::string("3;-1")},
                      Dropped{"RollForThisDevicesSeat", 50, std::string("3;0")},
                      Dropped{"RollForAComputerSeat", 50, std::string("3;1")},
                      Dropped{"RollTooFewFields", 50, std::string("3")},
                      Dropped{"RollAsInteger", 50, 3},
                      Dropped{"MoveNotANumber", 51, std::string("a;2;3")},
                      Dropped{"MoveTrailingGarbage", 51, std::string("0;2;3x")},
                      Dropped{"MoveTooFewFields", 51, std::string("0;2")},
                      Dropped{"MovePawnOutOfRange", 51, std::string("4;2;3")},
                      Dropped{"MoveSeatOutOfRange", 51, std::string("0;9;3")},
                      Dropped{"MoveValueOutOfRange", 51, std::string("0;2;9")},
                      Dropped{"MoveFromTheYardWithoutASix", 51, std::string("2;2;5")},
                      Dropped{"MovePastTheFinish", 51, std::string("1;2;3")},
                      Dropped{"MoveForThisDevicesSeat", 51, std::string("0;0;6")},
                      Dropped{"MoveForAComputerSeat", 51, std::string("0;1;6")},
                      Dropped{"MoveAsInteger", 51, 7},
                      Dropped{"RemoveOutOfRange", 52, std::string("2;5")},
                      Dropped{"RemoveFromTheYard", 52, std::string("2;2")},
                      Dropped{"RemoveFinishedPawn", 52, std::string("2;3")},
                      Dropped{"RemoveForThisDevicesSeat", 52, std::string("0;0")},
                      Dropped{"UnknownCode", 60, std::string("0;2;3")},
                      Dropped{"RollForAnotherPersonsSeat", 50, std::string("3;2"), "Dee|D_player"},
                      Dropped{"MoveForAnotherPersonsSeat", 51, std::string("0;2;4"), "Dee|D_player"},
                      Dropped{"RemoveForAnotherPersonsSeat", 52, std::string("2;0"), "Dee|D_player"},
                      Dropped{"MoveFromASenderWithoutId", 51, std::string("0;2;4"), "Cee"},
                      Dropped{"MoveWithExtraField", 51, std::string("0;2;4;1")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PeerEvents, APawnRemoveSendsThePawnAndItsPartnerHomeAndClearsTheSquare) {
  Build();
  Joint(2, 0, 1, 30);
  PlaceAt0(1, 0, 30);  // another seat on the same square (placed, not landed)
  Event(52, std::string("2;1"));
  Run(0.4);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Pawn(2, i)->currentPosition(), -1);
    EXPECT_FALSE(Pawn(2, i)->InJoint());
  }
  auto* sq = SquareAt0(30);
  ASSERT_EQ(sq->Count(), 1);
  EXPECT_EQ(sq->At(0), Pawn(1, 0));
  EXPECT_EQ(Pawn(1, 0)->object()->pos, sq->Position());
}

// At a table whose computer seats one device plays for everyone: that device raises their rolls
// and moves, the others replay them and start nothing of their own for those seats.
TEST_F(PeerEvents, ComputerSeatsPlayedByOneDeviceAreAnnouncedThereAndReplayedElsewhere) {
  Build(MyGameMode::Classic, {false, true, false, false});
  SetCurrent(1);
  ludo->announceComputerSeats = true;
  PlaceAt0(1, 0, 20);
  for (int i = 1; i < 4; ++i) Finish(1, i);
  Dice(1)->RollDiceBot(0);
  Run(0.6);  // the value is shown; the one movable pawn moves by itself
  ASSERT_GE(room->sent.size(), 1u);
  EXPECT_EQ(room->sent[0].first, 50);
  const int value = Dice(1)->steps;
  EXPECT_EQ(room->Text(0), std::to_string(value) + ";1");
  if (value != 6) {  // a six leaves the yard pawns where they are, and the pawn on the track moves
    ASSERT_EQ(room->sent.size(), 2u);
    EXPECT_EQ(room->sent[1].first, 51);
    EXPECT_EQ(room->Text(1), "0;1;" + std::to_string(value));
  }

  // Another device of that table.
  ludo->CancelInvoke("RollDiceWithDelay");
  Run(2);
  ludo->announceComputerSeats = false;
  ludo->playsComputerSeats = false;
  ludo->masterName = [] { return std::string("Cee|C_player"); };  // the device that plays them
  room->sent.clear();
  host->Clear();
  const int at = Pawn(1, 0)->currentPosition();
  SetCurrent(1);
  ludo->BotTurn(true);
  Event(50, std::string("2;1"));
  Run(1.5);
  EXPECT_EQ(Pawn(1, 0)->currentPosition(), at);  // the shown value started nothing here
  Event(51, std::string("0;1;2"));
  Run(1);
  EXPECT_EQ(Pawn(1, 0)->currentPosition(), at + 2);
  EXPECT_EQ(host->Count("SendFinishTurn"), 0);  // the playing device passes the turn
  EXPECT_TRUE(room->sent.empty());
}
