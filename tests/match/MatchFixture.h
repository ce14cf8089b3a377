// A real table: the board, the Ludo controller, seats built by the local turn host, and a
// recording match controller in its place, so that a test drives one rule step at a time.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../rules/TestDoubles.h"
#include "config/GameManager.h"
#include "match/LocalTurnHost.h"
#include "match/LudoGameController.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/headless/Automation.h"
#include "rules/GameDiceController.h"
#include "rules/LudoBoard.h"
#include "rules/LudoPathObjectController.h"
#include "rules/LudoPawnController.h"
#include "rules/Seats.h"

class MatchTable : public ::testing::Test {
 protected:
  eng::Engine e{eng::Engine::Options{777, {}}};
  rules::BoardObjects board;
  LudoGameController* ludo = nullptr;
  match::LocalTurnHost* seats = nullptr;
  testing_doubles::FakeHost* host = nullptr;
  std::shared_ptr<testing_doubles::RecordingRoom> room = std::make_shared<testing_doubles::RecordingRoom>();

  void SetUp() override {
    eng::Log::SetStderr(false);
    GameManager::Instance().ResetForTests();
  }
  void TearDown() override { GameManager::Instance().ResetForTests(); }

  // Four seats, seat k on set k; seat 0 is this device's player. `bots` marks computer seats
  // (seat 0 included, for computer-only tables).
  void Build(MyGameMode mode = MyGameMode::Classic, std::vector<bool> bots = {false, false, false, false}) {
    auto& gm = GameManager::Instance();
    gm.mode = mode;
    gm.isPlayingWithComputer = true;
    gm.offlineMode = true;
    auto* root = e.CreateRoot("Table");
    root->FillParent();
    board = rules::BuildBoardObjects(root);
    ludo = match::AttachLudoController(root, board);
    ludo->room = room;
    seats = root->CreateChild("Seats")->AddComponent<match::LocalTurnHost>();
    std::vector<std::string> ids;
    for (int k = 0; k < 4; ++k) ids.push_back(std::string(1, char('A' + k)) + (bots[size_t(k)] ? "_BOT" : "_player"));
    seats->Setup(ludo, board, ids, ids[0]);
    auto* h = root->CreateChild("GameGui");
    host = h->AddComponent<testing_doubles::FakeHost>();
    ludo->GameGui = h->handle();
    e.Frame(1.0f / 60);  // the pieces start
    SetCurrent(0);
  }

  LudoPawnController* Pawn(int seat, int i) { return rules::PawnOf(*rules::Seat(seat), i); }
  GameDiceController* Dice(int seat) { return rules::DiceOf(*rules::Seat(seat)); }
  PlayerObject& SeatOf(int k) { return *rules::Seat(k); }
  void SetCurrent(int k) {
    GameManager::Instance().currentPlayer = GameManager::Instance().playerObjects[size_t(k)];
    host->currentIndex = k;
  }
  void Run(double s) { eng::headless::Advance(e, s); }

  static int OwnIndex(int seat, int at0) {
    if (at0 < 0 || at0 > 50) return at0;
    int j = ((at0 - 13 * seat) % 52 + 52) % 52;
    EXPECT_LE(j, 50) << "square " << at0 << " is not on seat " << seat << "'s lap";
    return j;
  }
  // Puts a pawn standing on a square given in set 0's path coordinates.
  void PlaceAt0(int seat, int i, int at0) {
    auto* p = Pawn(seat, i);
    int j = OwnIndex(seat, at0);
    p->AddInstantly(j);
    if (j >= 0) p->Square(j)->AddPawn(p);
  }
  LudoPathObjectController* SquareAt0(int at0) { return Pawn(0, 0)->Square(at0); }

  // Two pawns of a seat joined the way the game joins them: `b` walks onto `a`'s square (a
  // replayed move, so that nothing follows from it); `b` leads the joint.
  void Joint(int seat, int a, int b, int at0) {
    auto* keep = GameManager::Instance().currentPlayer.get();
    int keepIndex = rules::CurrentSeatIndex();
    SetCurrent(0);
    bool wasBot = SeatOf(0).isBot;
    SeatOf(0).isBot = false;
    int j = OwnIndex(seat, at0);
    ASSERT_GE(j, 1);
    PlaceAt0(seat, a, at0);
    auto* pb = Pawn(seat, b);
    pb->AddInstantly(j - 1);
    pb->Square(j - 1)->AddPawn(pb);
    ludo->steps = 1;
    pb->MakeMovePC();
    Run(0.4);
    SeatOf(0).isBot = wasBot;
    if (keep) SetCurrent(keepIndex);
    ASSERT_EQ(pb->Partner(), Pawn(seat, a));
    ASSERT_TRUE(pb->mainInJoint);
    host->Clear();
  }
  // Finished pawns standing on the finish square.
  void Finish(int seat, int i) {
    auto* p = Pawn(seat, i);
    p->AddInstantly(56);
    p->Square(56)->AddPawn(p);
    ++SeatOf(seat).finishedPawns;
  }
  bool Moving(int seat, int i) { return Pawn(seat, i)->IsMoving(); }
};
