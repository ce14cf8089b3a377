// The benchmark's signature: the same seed plays the same matches, and a change to the rules or
// to the order of random draws shows as a new signature.
#include <gtest/gtest.h>

#include "match/Bench.h"
#include "platform/engine/Log.h"

TEST(Bench, SameSeedSameMatchesOtherSeedOthers) {
  eng::Log::SetStderr(false);
  auto a = rules::RunBench(2, 7);
  auto b = rules::RunBench(2, 7);
  auto c = rules::RunBench(1, 8);
  EXPECT_EQ(a.matches, 2);
  EXPECT_EQ(a.unfinished, 0);
  EXPECT_EQ(a.signature, b.signature);
  EXPECT_EQ(a.rolls, b.rolls);
  EXPECT_EQ(a.moves, b.moves);
  EXPECT_NE(a.signature, c.signature);
  EXPECT_GT(a.captures, 0);
  EXPECT_GT(a.moves, a.turns / 2);
}

// Passing over the frames in which nothing is due plays exactly the same matches.
TEST(Bench, TimeJumpsChangeNothingThatHappens) {
  eng::Log::SetStderr(false);
  for (uint64_t seed : {1, 9}) {
    auto jumped = rules::RunBench(6, seed, true);
    auto every = rules::RunBench(6, seed, false);
    EXPECT_EQ(jumped.signature, every.signature) << seed;
    EXPECT_EQ(jumped.rolls, every.rolls);
    EXPECT_EQ(jumped.moves, every.moves);
    EXPECT_EQ(jumped.turns, every.turns);
    EXPECT_EQ(jumped.frames, every.frames);
    EXPECT_EQ(jumped.virtualSeconds, every.virtualSeconds);
  }
}

// When a change of the rules or of the random draws is meant, put the new value here and say
// why in the commit message.
TEST(Bench, SignatureOfThreeMatchesWithSeedOne) {
  eng::Log::SetStderr(false);
  auto f = rules::RunBench(3, 1);
  EXPECT_EQ(f.unfinished, 0);
  EXPECT_EQ(f.signature, 0xb74e6748ab57d0a5ull);
}

// The window's motion (pawns hopping, flying home) only looks: every roll, move and turn, and
// the frames and game time they take, are those of the run without it, jumps and all.
TEST(Bench, CosmeticMotionChangesNothingThatHappens) {
  eng::Log::SetStderr(false);
  auto still = rules::RunBench(3, 1);
  auto moving = rules::RunBench(3, 1, true, 0, 0, true);
  EXPECT_EQ(moving.signature, 0xb74e6748ab57d0a5ull);
  EXPECT_EQ(moving.signature, still.signature);
  EXPECT_EQ(moving.rolls, still.rolls);
  EXPECT_EQ(moving.moves, still.moves);
  EXPECT_EQ(moving.captures, still.captures);
  EXPECT_EQ(moving.turns, still.turns);
  EXPECT_EQ(moving.frames, still.frames);
  EXPECT_EQ(moving.virtualSeconds, still.virtualSeconds);
  auto everyFrame = rules::RunBench(2, 9, false, 0, 0, true);
  EXPECT_EQ(everyFrame.signature, rules::RunBench(2, 9, false).signature);
}

// The signature covers the turns: the same matches begun by another seat sign differently.
TEST(Bench, AnotherTurnOrderGivesAnotherSignature) {
  eng::Log::SetStderr(false);
  auto usual = rules::RunBench(2, 5);
  auto shifted = rules::RunBench(2, 5, true, 1);
  EXPECT_NE(usual.signature, shifted.signature);
}
