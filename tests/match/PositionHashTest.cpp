// Every device turns the board so that its own player sits at the bottom; the rules core's hash
// of the position must not see that. The same moves, played through the real pieces on boards
// seen from each seat in turn, give the same hash after every move.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "MatchFixture.h"
#include "rules/BoardPosition.h"
#include "rules/Position.h"

namespace {

class PositionHash : public MatchTable {
 protected:
  // Plays `moves` random legal moves from the same seed on a board seen from seat `me`, and
  // returns the hash after each move once every pawn has landed.
  std::vector<uint64_t> Play(int seatCount, int me, MyGameMode mode, int moves) {
    auto& gm = GameManager::Instance();
    gm.ResetForTests();
    gm.mode = mode;
    auto* root = e.CreateRoot("View" + std::to_string(me));
    root->FillParent();
    board = rules::BuildBoardObjects(root);
    ludo = match::AttachLudoController(root, board);
    auto* turns = root->CreateChild("Seats")->AddComponent<match::LocalTurnHost>();
    std::vector<std::string> ids;
    for (int s = 0; s < seatCount; ++s) ids.push_back(std::string(1, char('A' + s)) + "_player");
    turns->Setup(ludo, board, ids, ids[size_t(me)]);
    auto* h = root->CreateChild("GameGui");
    host = h->AddComponent<testing_doubles::FakeHost>();
    ludo->GameGui = h->handle();
    e.Frame(1.0f / 60);
    std::mt19937 rng(99);
    std::vector<uint64_t> hashes;
    int seat = 0;
    for (int m = 0; m < moves; ++m) {
      gm.currentPlayer = gm.playerObjects[size_t(seat)];
      const int value = 1 + int(rng() % 6);
      auto position = ludo->Snapshot();
      auto movable = rules::MovablePawns(position, seat, value);
      if (!movable.empty()) {
        auto* p = Pawn(seat, movable[rng() % movable.size()]);
        ludo->steps = value;
        p->MakeMovePC(LudoPawnController::MoveSource::Peer);  // nothing follows on this device
        Run(1.2);
      }
      hashes.push_back(ludo->PositionHash());
      if (value != 6) seat = (seat + 1) % seatCount;
    }
    e.Destroy(root);
    e.Settle();
    return hashes;
  }
};

TEST_F(PositionHash, IsTheSameFromEverySeatsView) {
  for (auto mode : {MyGameMode::Classic, MyGameMode::Quick, MyGameMode::Master})
    for (int seats : {2, 4}) {
      SCOPED_TRACE("mode " + std::to_string(int(mode)) + " seats " + std::to_string(seats));
      auto first = Play(seats, 0, mode, 160);
      ASSERT_EQ(first.size(), 160u);
      EXPECT_GT(std::set<uint64_t>(first.begin(), first.end()).size(), 40u);  // the game moved on
      for (int me = 1; me < seats; ++me) EXPECT_EQ(Play(seats, me, mode, 160), first) << "seen from seat " << me;
    }
}

}  // namespace
