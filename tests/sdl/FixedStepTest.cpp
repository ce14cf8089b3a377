// The window's game clock: real elapsed times in, whole fixed steps out, with the clamp on a stall.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "platform/sdl/FixedStep.h"

namespace {

using eng::sdl::FixedStep;

// The window runs the headless front-end's frame, a float 1/60.
const double kStep = static_cast<double>(1.0f / 60);

struct Pace {
  const char* name;
  std::vector<double> elapsed;  // real time of each shown frame
  std::vector<int> steps;       // steps the game runs for each
};

TEST(FixedStep, RunsWholeStepsForEachShownFrame) {
  const double h = kStep / 2, q = kStep / 4;
  const std::vector<Pace> paces = {
      {"display at the step's rate", {kStep, kStep, kStep}, {1, 1, 1}},
      {"the clock's own 1/60 (a hair short of the float step)", {1.0 / 60, 1.0 / 60, 1.0 / 60}, {1, 1, 1}},
      {"a display twice as fast: every other shown frame runs none", {h, h, h, h}, {0, 1, 0, 1}},
      {"a display at half the rate: two steps a frame", {2 * kStep, 2 * kStep}, {2, 2}},
      {"remainders carry over", {1.5 * kStep, 1.5 * kStep, 0.75 * kStep, q}, {1, 2, 0, 1}},
      {"the first frame after start, nothing elapsed", {0, kStep}, {0, 1}},
      {"a clock that goes back adds nothing", {h, -1.0, h}, {0, 0, 1}},
      {"a bad reading adds nothing", {std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(), kStep}, {0, 0, 1}},
  };
  for (const auto& p : paces) {
    SCOPED_TRACE(p.name);
    FixedStep clock(kStep);
    std::vector<int> got;
    for (double e : p.elapsed) got.push_back(clock.Add(e));
    EXPECT_EQ(got, p.steps);
    EXPECT_GT(clock.accumulated(), -kStep * 1e-3);  // a step taken a hair early
    EXPECT_LT(clock.accumulated(), kStep);
    EXPECT_EQ(clock.dropped(), 0);
  }
}

TEST(FixedStep, AStallRunsAtMostTheClampAndDropsTheRest) {
  FixedStep clock(kStep, 6);
  EXPECT_EQ(clock.Add(kStep), 1);
  // Two seconds frozen (the window dragged): six steps, not 120, and the rest is gone.
  EXPECT_EQ(clock.Add(2.0), 6);
  EXPECT_NEAR(clock.dropped(), 2.0 - 6 * kStep, kStep);
  EXPECT_LT(clock.accumulated(), kStep);
  // The frames after it run at the normal rate again: no backlog of the stall is left.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(clock.Add(kStep), 1) << "frame " << i << " after the stall";
  // Exactly at the clamp nothing is dropped.
  FixedStep edge(kStep, 6);
  EXPECT_EQ(edge.Add(6 * kStep), 6);
  EXPECT_EQ(edge.dropped(), 0);
  // A clamp below one would never run the game; it is taken as one.
  FixedStep one(kStep, 0);
  EXPECT_EQ(one.maxSteps(), 1);
  EXPECT_EQ(one.Add(10 * kStep), 1);
}

// Over a long run on a jittery display the game runs as many steps as real time holds: no drift
// from rounding, so a minute in the window is a minute of game time, as under automation.
TEST(FixedStep, AJitteryDisplayNeitherGainsNorLosesSteps) {
  std::mt19937 rng(17);
  for (double rate : {30.0, 59.94, 60.0, 75.0, 144.0}) {
    SCOPED_TRACE(rate);
    FixedStep clock(kStep);
    std::uniform_real_distribution<double> jitter(0.8 / rate, 1.2 / rate);
    double real = 0;
    for (int i = 0; i < 20000; ++i) {
      double e = jitter(rng);
      real += e;
      int n = clock.Add(e);
      ASSERT_GE(n, 0);
      ASSERT_LE(n, clock.maxSteps());
    }
    EXPECT_EQ(clock.dropped(), 0);
    EXPECT_NEAR(clock.taken() * kStep + clock.accumulated(), real, 1e-6);
  }
}

}  // namespace
