// The window's game clock. Real elapsed time goes into an accumulator and the game runs in whole
// steps of one fixed length (the headless front-end's frame), so a match sees the same frames, the
// same dt and the same order of timers in the window as under automation, whatever the display's
// refresh rate. A long stall (a dragged window, a slow disk) does not make the loop spiral: at most
// `maxSteps` steps run for one shown frame and the time past them is dropped, so game time slows
// down for that moment instead of racing to catch up.
#pragma once

#include <cmath>

namespace eng::sdl {

class FixedStep {
 public:
  // Six steps of 1/60 s = 0.1 s of game time for one shown frame at most.
  static constexpr int kDefaultMaxSteps = 6;

  explicit FixedStep(double step, int maxSteps = kDefaultMaxSteps)
      : step_(step > 0 ? step : 1.0 / 60), maxSteps_(maxSteps > 0 ? maxSteps : 1) {}

  // Adds the real time since the last shown frame; returns how many steps to run now (0 when less
  // than a step has gathered). A clock that goes back or a bad reading adds nothing.
  int Add(double elapsed) {
    if (!(elapsed > 0) || !std::isfinite(elapsed)) elapsed = 0;
    acc_ += elapsed;
    // A reading a hair short of a whole step (the clock's rounding against a float step length)
    // still counts as that step.
    const double slack = step_ * 1e-4;
    int steps = static_cast<int>(std::floor((acc_ + slack) / step_));
    if (steps > maxSteps_) {
      dropped_ += (steps - maxSteps_) * step_;
      acc_ -= (steps - maxSteps_) * step_;
      steps = maxSteps_;
    }
    acc_ -= steps * step_;  // a step taken a hair early leaves it a hair below zero: no drift
    taken_ += steps;
    return steps;
  }

  double step() const { return step_; }
  int maxSteps() const { return maxSteps_; }
  double accumulated() const { return acc_; }  // real time gathered towards the next step
  double dropped() const { return dropped_; }  // real time thrown away by the clamp, in total
  long long taken() const { return taken_; }   // steps handed out, in total

 private:
  double step_;
  int maxSteps_;
  double acc_ = 0;
  double dropped_ = 0;
  long long taken_ = 0;
};

}  // namespace eng::sdl
