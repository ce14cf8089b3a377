// The count on a stack of pawns: shown once two or more pawns of one colour share a square, on
// the one drawn on top, with their number; gone again when the stack breaks up.
#include <gtest/gtest.h>

#include <string>

#include "config/GameManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "rules/LudoBoard.h"
#include "rules/LudoPathObjectController.h"
#include "rules/LudoPawnController.h"
#include "scenes/StackBadges.h"

namespace {

class StackBadgeTest : public ::testing::Test {
 protected:
  eng::Engine e{eng::Engine::Options{11, {}, false}};
  rules::BoardObjects board;

  void SetUp() override {
    eng::Log::SetStderr(false);
    GameManager::Instance().ResetForTests();
    auto* root = e.CreateRoot("Table");
    root->FillParent();
    board = rules::BuildBoardObjects(root);
    ASSERT_NE(scenes::AttachStackBadges(board), nullptr);
    e.Frame(1.0f / 60);
  }
  void TearDown() override { GameManager::Instance().ResetForTests(); }

  LudoPawnController* Pawn(int set, int i) { return board.pawns[size_t(set)][size_t(i)]->GetComponent<LudoPawnController>(); }
  eng::ScreenObject* Badge(int set, int i) { return board.pawns[size_t(set)][size_t(i)]->FindChild("StackCount"); }
  // Lands a pawn on a square of its path the way a move's end does: registered, then laid out.
  void Land(int set, int i, int pos) {
    auto* p = Pawn(set, i);
    p->AddInstantly(pos);
    p->Square(pos)->AddPawn(p);
    p->RepositionPawns(p->Square(pos)->Count(), pos);
  }
  void Leave(int set, int i) {
    auto* p = Pawn(set, i);
    if (auto* sq = p->Square(p->currentPosition())) sq->RemovePawn(p);
    p->AddInstantly(-1);
  }
  // The visible badges as "set:pawn=text" in board order.
  std::string Shown() {
    e.Frame(1.0f / 60);
    std::string s;
    for (int set = 0; set < rules::kSets; ++set)
      for (int i = 0; i < rules::kPawnsPerSet; ++i)
        if (auto* b = Badge(set, i); b && b->activeInHierarchy())
          s += std::to_string(set) + ":" + std::to_string(i) + "=" + (b->text() ? b->text()->text : "?") + " ";
    return s;
  }
  // The pawn of `set` on `sq` drawn last.
  int TopOf(int set, LudoPathObjectController* sq) {
    int best = -1, order = -1;
    for (int k = 0; k < sq->Count(); ++k)
      if (auto* p = sq->At(k); p && p->playerIndex == set && p->object()->SiblingIndex() > order)
        best = p->index, order = p->object()->SiblingIndex();
    return best;
  }
};

TEST_F(StackBadgeTest, EveryPawnHasAHiddenBadgeAtTheStart) {
  for (int set = 0; set < rules::kSets; ++set)
    for (int i = 0; i < rules::kPawnsPerSet; ++i) ASSERT_NE(Badge(set, i), nullptr);
  EXPECT_EQ(Shown(), "");
}

TEST_F(StackBadgeTest, OneToFourPawnsOfAColourOnASquareShowTheirCountOnTheTopPawn) {
  auto* sq = Pawn(2, 0)->Square(5);
  const char* want[] = {"", "", "2", "3", "4"};
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    Land(2, n - 1, 5);
    std::string s = Shown();
    if (n < 2) {
      EXPECT_EQ(s, "");
      continue;
    }
    EXPECT_EQ(s, "2:" + std::to_string(TopOf(2, sq)) + "=" + want[n] + " ");
  }
  // Leaving one by one counts down and ends with no badge.
  for (int n = 3; n >= 0; --n) {
    SCOPED_TRACE(n);
    Leave(2, n);
    std::string s = Shown();
    if (n < 2)
      EXPECT_EQ(s, "");
    else
      EXPECT_EQ(s, "2:" + std::to_string(TopOf(2, sq)) + "=" + std::to_string(n) + " ");
  }
}

TEST_F(StackBadgeTest, ColoursSharingASquareAreCountedApart) {
  // Set 1's start square is set 0's thirteenth square: two red and one green there.
  auto* sq = Pawn(0, 0)->Square(13);
  ASSERT_EQ(sq, Pawn(1, 0)->Square(0));
  Land(0, 0, 13);
  Land(1, 0, 0);
  EXPECT_EQ(Shown(), "");
  Land(0, 1, 13);
  EXPECT_EQ(Shown(), "0:" + std::to_string(TopOf(0, sq)) + "=2 ");
  Land(1, 1, 0);
  EXPECT_EQ(Shown(), "0:" + std::to_string(TopOf(0, sq)) + "=2 1:" + std::to_string(TopOf(1, sq)) + "=2 ");
}

TEST_F(StackBadgeTest, AWalkingPawnIsNotCounted) {
  Land(3, 0, 7);
  Land(3, 1, 7);
  // Taken off the square as a move's start does, still standing at its old index.
  auto* p = Pawn(3, 1);
  p->Square(7)->RemovePawn(p);
  EXPECT_EQ(Shown(), "");
}

}  // namespace
