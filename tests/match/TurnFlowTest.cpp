// Giving and passing turns: the turn message of the other devices, the local end of a turn, the
// computer seats' turns, the third six and the roll with no move.
#include "DriverFixture.h"

using namespace driver_test;

class TurnFlow : public Driver {
 protected:
  // Four people at an online table; this device is "p-me", seat 3 of "p-a", "p-b", "p-c", "p-me".
  void FourPeople(int first = 0) {
    Online({"p-a", "p-b", "p-c"});
    GameManager::Instance().firstPlayerInGame = first;
    Open();
    for (int i = 0; i < 3; ++i) room->Deliver(179, 0);
    Run(0.11);
    ASSERT_TRUE(gui->AllPlayersReady);
    ASSERT_EQ(gui->myIndex, 3);
  }
  // This device "p-me" and three computer seats ("_BOT0".. sort first): seat 3 is the local one.
  void WithComputers(int first) {
    Online({"_BOT0", "_BOT1", "_BOT2"});
    GameManager::Instance().firstPlayerInGame = first;
    Open();
    Run(0.11);
    ASSERT_TRUE(gui->AllPlayersReady);
    ASSERT_EQ(gui->myIndex, 3);
  }
  size_t TurnMessages() { return room->EventsWith(match::peer::Byte(match::peer::Code::NextPlayerTurn)).size(); }
};

TEST_F(TurnFlow, ATurnMessageFromASeatThatIsNotCurrentIsDropped) {
  FourPeople(0);
  room->Deliver(172, 2);
  EXPECT_EQ(gui->currentPlayerIndex, 0);
  room->Deliver(172, std::string("0"));  // not an integer
  EXPECT_EQ(gui->currentPlayerIndex, 0);
  room->Deliver(172, 0);
  EXPECT_EQ(gui->currentPlayerIndex, 1);
  EXPECT_FALSE(GameManager::Instance().isMyTurn);
}

TEST_F(TurnFlow, TheNextActiveSeatAfterAFinishedOneGetsTheTurn) {
  FourPeople(1);
  Frame(2)->Active = false;  // seat 2 has finished
  room->Deliver(172, 1);
  EXPECT_EQ(gui->currentPlayerIndex, 3);
  EXPECT_TRUE(GameManager::Instance().isMyTurn);
  EXPECT_TRUE(DiceOfSeat(3)->button()->interactable);
  EXPECT_TRUE(Ring(3)->object()->activeSelf());
  EXPECT_FALSE(Ring(1)->object()->activeSelf());
}

TEST_F(TurnFlow, TurnMessagesAreIgnoredOnceTheFinishWindowIsShown) {
  FourPeople(0);
  gui->ShowGameFinishWindow();
  room->Deliver(172, 0);
  EXPECT_EQ(gui->currentPlayerIndex, 0);
}

TEST_F(TurnFlow, EndingTheLocalTurnAnnouncesTheOwnSeatAndMovesOn) {
  FourPeople(3);
  ASSERT_TRUE(GameManager::Instance().isMyTurn);
  gui->SendFinishTurn();
  auto sent = room->EventsWith(172);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::get<int>(sent[0].content), 3);
  EXPECT_EQ(gui->currentPlayerIndex, 0);
  EXPECT_FALSE(DiceOfSeat(3)->button()->interactable);
}

TEST_F(TurnFlow, AComputerSeatsTurnPassesLocallyWithoutAMessage) {
  WithComputers(0);
  ludo->CancelInvoke("RollDiceWithDelay");
  gui->SendFinishTurn();
  EXPECT_EQ(gui->currentPlayerIndex, 1);
  EXPECT_EQ(TurnMessages(), 0u);
}

TEST_F(TurnFlow, TheThirdSixMovesNothingAndPassesHalfASecondLater) {
  WithComputers(0);
  ludo->CancelInvoke("RollDiceWithDelay");
  Place(0, 0, 10);
  ludo->SixStepsCount = 2;
  ludo->HighlightPawnsToMove(1, 6);
  EXPECT_FALSE(Pawn(0, 0)->IsMoving());
  Run(0.45);
  EXPECT_EQ(gui->currentPlayerIndex, 0);
  Run(0.1);
  EXPECT_EQ(gui->currentPlayerIndex, 1);
  EXPECT_EQ(Pawn(0, 0)->currentPosition(), 10);
  EXPECT_EQ(TurnMessages(), 0u);
}

TEST_F(TurnFlow, ASixThenAnotherValueStartsTheCountAgain) {
  WithComputers(3);
  Place(3, 0, 10);
  ludo->HighlightPawnsToMove(1, 6);
  EXPECT_EQ(ludo->SixStepsCount, 1);
  Run(2);
  ludo->HighlightPawnsToMove(1, 3);
  EXPECT_EQ(ludo->SixStepsCount, 0);
}

TEST_F(TurnFlow, ARollWithNothingToMovePausesTheRingAndPassesHalfASecondLater) {
  WithComputers(3);
  ASSERT_TRUE(GameManager::Instance().isMyTurn);
  ludo->HighlightPawnsToMove(1, 3);  // every pawn in the yard
  EXPECT_TRUE(Ring(3)->paused);
  Run(0.45);
  EXPECT_EQ(TurnMessages(), 0u);
  Run(0.1);
  ASSERT_EQ(TurnMessages(), 1u);
  EXPECT_EQ(std::get<int>(room->EventsWith(172)[0].content), 3);
  EXPECT_EQ(gui->currentPlayerIndex, 0);
}

TEST_F(TurnFlow, ASingleMovablePawnMovesWithoutATapAndTheTurnPassesAfterTheMove) {
  WithComputers(3);
  Place(3, 1, 5);
  ludo->HighlightPawnsToMove(1, 2);
  EXPECT_TRUE(Pawn(3, 1)->IsMoving());
  Run(1);
  EXPECT_EQ(Pawn(3, 1)->currentPosition(), 7);
  EXPECT_EQ(TurnMessages(), 1u);
  EXPECT_EQ(gui->currentPlayerIndex, 0);
}

TEST_F(TurnFlow, EndingATurnDoesNothingWithFewerThanTwoSeatsTakingPart) {
  FourPeople(3);
  gui->ActivePlayersInRoom = 1;
  gui->SendFinishTurn();
  EXPECT_EQ(TurnMessages(), 0u);
  EXPECT_EQ(gui->currentPlayerIndex, 3);
}

// A peer's turn message that overtakes its own replayed move still walking here waits for the
// landing: the turn passes on the board the move leaves, never during the walk.
TEST_F(TurnFlow, ATurnMessageArrivingWhileThePeersMoveWalksWaitsForTheLanding) {
  FourPeople(0);
  Place(0, 1, 10);
  room->Deliver(50, std::string("4;0"));
  Run(0.6);
  room->Deliver(51, std::string("1;0;4"));
  ASSERT_TRUE(Pawn(0, 1)->IsMoving());
  room->Deliver(172, 0);
  EXPECT_EQ(gui->currentPlayerIndex, 0) << "the turn passed while the move was walking";
  EXPECT_EQ(gui->WaitingMessages(), 1u);
  while (Pawn(0, 1)->IsMoving()) Run(1.0 / 60);
  Run(2.0 / 60);
  EXPECT_EQ(Pawn(0, 1)->currentPosition(), 14);
  EXPECT_EQ(gui->currentPlayerIndex, 1);
  EXPECT_EQ(gui->WaitingMessages(), 0u);
}

// At a table of two people and a computer seat the room's master plays the computer seat for
// everyone; when the master leaves, the next member takes the computer seat over.
TEST_F(TurnFlow, TheNewMasterTakesOverTheComputerSeats) {
  Online({"_BOT0", "p-a"}, /*master=*/false, MyGameType::FourPlayer);
  GameManager::Instance().firstPlayerInGame = 0;  // the computer seat "_BOT0" starts
  Open();
  room->DeliverCall("SyncNames", {std::string("Robo"), std::string(), std::string(), 0, 0, 0});
  room->Deliver(179, 0);
  Run(0.11);
  ASSERT_TRUE(gui->AllPlayersReady);
  ASSERT_TRUE(Seat(0).isBot);
  EXPECT_FALSE(ludo->playsComputerSeats);
  Run(3);
  EXPECT_TRUE(room->EventsWith(50).empty()) << "only the master rolls for the computer seat";
  EXPECT_EQ(gui->currentPlayerIndex, 0);
  // The master's turn message for the computer seat passes it here.
  room->Deliver(172, 0, "Name|p-a");
  EXPECT_EQ(gui->currentPlayerIndex, 1);
  // The master leaves while the computer seat has the turn again.
  gui->currentPlayerIndex = 0;
  GameManager::Instance().currentPlayer = gui->playerObjects[0];
  room->master = true;
  room->members.clear();
  Run(3);
  EXPECT_TRUE(ludo->playsComputerSeats);
  EXPECT_TRUE(ludo->announceComputerSeats);
  EXPECT_FALSE(room->EventsWith(50).empty()) << "the new master rolls for the computer seat and tells the table";
  // The old master comes back and is the master again: this device stops playing the computer
  // seats, or both would play them and the boards part.
  room->master = false;
  room->members = {"Name|p-a"};
  Run(0.1);
  EXPECT_FALSE(ludo->playsComputerSeats);
  EXPECT_FALSE(ludo->announceComputerSeats);
}
