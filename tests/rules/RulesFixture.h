// A real board with four seats, a recording Ludo controller and a recording match controller:
// the pieces on their own, without the match's rule step.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestDoubles.h"
#include "config/GameManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/headless/Automation.h"
#include "rules/GameDiceController.h"
#include "rules/LudoBoard.h"
#include "rules/LudoPathObjectController.h"
#include "rules/LudoPawnController.h"
#include "rules/Seats.h"

// Stands in for the Ludo controller: keeps the rule state, records what the pieces ask of it.
class StubLudo : public rules::ILudoController {
 public:
  std::vector<int> highlighted;  // values handed to HighlightPawnsToMove
  int unhighlights = 0;
  int botTurns = 0;
  int finderCalls = 0;
  int finderValue = 5;
  eng::Handle<eng::ScreenObject> host;
  std::shared_ptr<testing_doubles::RecordingRoom> room = std::make_shared<testing_doubles::RecordingRoom>();

  void HighlightPawnsToMove(int, int value) override { highlighted.push_back(value); }
  void Unhighlight() override { ++unhighlights; }
  void movePawn(LudoPawnController* p, bool) override {
    if (p) p->MakeMovePC();
  }
  void BotTurn(bool) override { ++botTurns; }
  void RollDiceWithDelay() override {}
  int MoveFinderCaller(bool) override {
    ++finderCalls;
    return finderValue;
  }
  rules::IMatchHost* MatchHost() const override {
    auto* o = host.get();
    return o ? o->GetComponent<rules::IMatchHost>() : nullptr;
  }
  std::shared_ptr<rules::IRoomEvents> RoomEvents() const override { return room; }
};

class RulesTable : public ::testing::Test {
 protected:
  eng::Engine e{eng::Engine::Options{20240611, {}}};
  rules::BoardObjects board;
  StubLudo* ludo = nullptr;
  testing_doubles::FakeHost* host = nullptr;

  void SetUp() override {
    eng::Log::SetStderr(false);
    GameManager::Instance().ResetForTests();
  }
  void TearDown() override { GameManager::Instance().ResetForTests(); }

  // Four seats on sets 0..3 (seat k on set k), seat 0 local; `bots` marks computer seats.
  void Build(MyGameMode mode = MyGameMode::Classic, std::vector<bool> bots = {false, false, false, false}) {
    auto& gm = GameManager::Instance();
    gm.mode = mode;
    gm.needToKillOpponentToEnterHome = mode != MyGameMode::Classic;
    auto* root = e.CreateRoot("Table");
    root->FillParent();
    board = rules::BuildBoardObjects(root);
    auto* gs = root->CreateChild("GameSpecific");
    ludo = gs->AddComponent<StubLudo>();
    auto* h = root->CreateChild("GameGui");
    host = h->AddComponent<testing_doubles::FakeHost>();
    ludo->host = h->handle();
    for (auto& d : board.dice) d->GetComponent<GameDiceController>()->LudoController = gs->handle();
    for (int k = 0; k < 4; ++k) {
      std::string id = (bots[size_t(k)] ? "_BOT" : "P") + std::to_string(k);
      auto seat = std::make_shared<PlayerObject>(id, id, eng::Picture{});
      seat->dice = board.dice[size_t(k)];
      seat->homeLockObjects = board.homeLocks[size_t(k)];
      seat->pawns.assign(board.pawns[size_t(k)].begin(), board.pawns[size_t(k)].end());
      gm.playerObjects.push_back(seat);
    }
    gm.currentPlayer = gm.playerObjects[0];
    gm.myPlayerIndex = 0;
    e.Frame(1.0f / 60);  // the pieces start
  }

  LudoPawnController* Pawn(int seat, int i) { return rules::PawnOf(*rules::Seat(seat), i); }
  GameDiceController* Dice(int seat) { return rules::DiceOf(*rules::Seat(seat)); }
  LudoPathObjectController* Sq(int seat, int pathIndex) { return Pawn(seat, 0)->Square(pathIndex); }
  PlayerObject& SeatOf(int k) { return *rules::Seat(k); }
  void SetCurrent(int k) { GameManager::Instance().currentPlayer = GameManager::Instance().playerObjects[size_t(k)]; }

  // Puts a pawn standing on a path index of its own path (registered on the square).
  void Place(int seat, int i, int pos) {
    auto* p = Pawn(seat, i);
    p->AddInstantly(pos);
    if (pos >= 0) p->Square(pos)->AddPawn(p);
  }
  void Run(double s) { eng::headless::Advance(e, s); }

  // A square of set 0's path as a path index of `seat`'s own path (track squares only; the
  // stretch, 51 and beyond, belongs to set 0).
  static int OwnIndex(int seat, int at0) {
    if (at0 < 0 || at0 > 50) return at0;
    int j = ((at0 - 13 * seat) % 52 + 52) % 52;
    EXPECT_LE(j, 50) << "square " << at0 << " is not on seat " << seat << "'s lap";
    return j;
  }
  void PlaceAt0(int seat, int i, int at0) { Place(seat, i, OwnIndex(seat, at0)); }

  // Two pawns of a seat joined the way the game joins them: `b` walks onto `a`'s square.
  void Joint(int seat, int a, int b, int at0) {
    int j = OwnIndex(seat, at0);
    ASSERT_GE(j, 1);
    ASSERT_FALSE(Pawn(seat, a)->Square(j)->isProtectedPlace);
    Place(seat, a, j);
    Place(seat, b, j - 1);
    ludo->steps = 1;
    Pawn(seat, b)->MakeMovePC();
    Run(0.4);
    ASSERT_EQ(Pawn(seat, b)->Partner(), Pawn(seat, a));
    ASSERT_EQ(Pawn(seat, a)->Partner(), Pawn(seat, b));
    host->Clear();
  }
};
