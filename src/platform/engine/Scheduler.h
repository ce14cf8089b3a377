// Named calls after a delay. Calls fire in order of their due time, and calls due at the same
// time in the order they were scheduled. A call scheduled while the calls of a frame are running
// fires at the earliest in the next frame. Calls whose owner component is gone are dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace eng {

class Behaviour;

class Scheduler {
 public:
  // `owner` may be null for engine-wide calls. A repeating call has interval > 0.
  uint64_t Schedule(Behaviour* owner, std::string name, double due, double interval, std::function<void()> fn);
  void Cancel(const Behaviour* owner, const std::string& name);
  void CancelAll(const Behaviour* owner);
  void CancelId(uint64_t id);
  bool IsPending(const Behaviour* owner, const std::string& name) const;
  size_t PendingCount() const;
  // The due time of the earliest pending call (a cancelled one may answer: earlier is safe);
  // infinity when none is pending.
  double NextDue() const;
  // Runs every call due at `now`.
  void Run(double now);
  // Lets go of the earliest calls that were cancelled, so that NextDue answers the time of one
  // that may run; what runs and when is unchanged.
  void DropDeadFront();

 private:
  struct Call {
    double due;
    uint64_t seq;
    double interval;
    const Behaviour* owner;
    std::weak_ptr<Behaviour> ownerRef;
    bool hasOwner;
    bool cancelled;
    std::string name;
    std::function<void()> fn;
  };
  static bool Later(const Call& a, const Call& b) { return a.due > b.due || (a.due == b.due && a.seq > b.seq); }
  std::vector<Call> heap_;  // min-heap on (due, seq)
  uint64_t seq_ = 0;
  size_t cancelled_ = 0;
};

}  // namespace eng
