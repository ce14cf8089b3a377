// The automation state's "hash": the rules core's hash of the match as 16 hex digits, the same on
// both devices of a table while their boards agree, different once one board differs; and
// "boardHash", which leaves the current seat and the sixes in a row out.
#include <gtest/gtest.h>

#include <string>

#include "../match/TwoSeatTable.h"
#include "platform/engine/Log.h"
#include "scenes/Scenes.h"

namespace {

std::string HashOf(two_seat::Device& d, const char* field = "hash") {
  eng::Engine::Use use(*d.e);
  auto state = scenes::MatchState();
  EXPECT_TRUE(state.is_object());
  return state.is_object() && state.contains(field) ? state[field].get<std::string>() : std::string();
}

TEST(MatchStateHash, IsTheRulesHashInHexAndAgreesBetweenDevicesWithTheSameBoard) {
  eng::Log::SetStderr(false);
  two_seat::Table t;
  const std::string a = HashOf(t.alice), b = HashOf(t.bob);
  ASSERT_EQ(a.size(), 16u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
  EXPECT_EQ(std::stoull(a, nullptr, 16), t.alice.Hash());
  EXPECT_EQ(a, b);  // each device sees the board from its own seat; the hash does not
  t.alice.Place(1, 0, 10);
  EXPECT_NE(HashOf(t.alice), HashOf(t.bob));
  t.bob.Place(1, 0, 10);
  EXPECT_EQ(HashOf(t.alice), HashOf(t.bob));
  // One device has passed the turn, the other has not heard it yet: same board, other seat.
  {
    eng::Engine::Use use(*t.bob.e);
    GameManager::Instance().currentPlayer = GameManager::Instance().playerObjects[1];
  }
  EXPECT_NE(HashOf(t.alice), HashOf(t.bob));
  EXPECT_EQ(HashOf(t.alice, "boardHash"), HashOf(t.bob, "boardHash"));
  EXPECT_EQ(HashOf(t.alice, "boardHash").size(), 16u);
  t.bob.Place(0, 3, 40);
  EXPECT_NE(HashOf(t.alice, "boardHash"), HashOf(t.bob, "boardHash"));
}

}  // namespace
