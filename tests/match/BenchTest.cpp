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

// The signature covers the turns: the same matches begun by another seat sign differently.
TEST(Bench, AnotherTurnOrderGivesAnotherSignature) {
  eng::Log::SetStderr(false);
  auto usual = rules::RunBench(2, 5);
  auto shifted = rules::RunBench(2, 5, true, 1);
  EXPECT_NE(usual.signature, shifted.signature);
}
