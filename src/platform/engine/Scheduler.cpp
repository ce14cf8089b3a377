#include "Scheduler.h"

#include <limits>

#include <algorithm>

#include "Behaviour.h"

namespace eng {

uint64_t Scheduler::Schedule(Behaviour* owner, std::string name, double due, double interval,
                             std::function<void()> fn) {
  Call c{due, ++seq_, interval, owner, {}, owner != nullptr, false, std::move(name), std::move(fn)};
  if (owner) c.ownerRef = owner->weak_from_this();
  heap_.push_back(std::move(c));
  std::push_heap(heap_.begin(), heap_.end(), Later);
  return seq_;
}

void Scheduler::Cancel(const Behaviour* owner, const std::string& name) {
  for (auto& c : heap_)
    if (!c.cancelled && c.owner == owner && c.name == name) {
      c.cancelled = true;
      ++cancelled_;
    }
}

void Scheduler::CancelAll(const Behaviour* owner) {
  for (auto& c : heap_)
    if (!c.cancelled && c.owner == owner) {
      c.cancelled = true;
      ++cancelled_;
    }
}

void Scheduler::CancelId(uint64_t id) {
  for (auto& c : heap_)
    if (!c.cancelled && c.seq == id) {
      c.cancelled = true;
      ++cancelled_;
    }
}

bool Scheduler::IsPending(const Behaviour* owner, const std::string& name) const {
  for (auto& c : heap_)
    if (!c.cancelled && c.owner == owner && c.name == name) return true;
  return false;
}

size_t Scheduler::PendingCount() const { return heap_.size() - cancelled_; }

void Scheduler::Run(double now) {
  uint64_t limit = seq_;  // calls scheduled from here on wait for the next frame
  while (!heap_.empty() && heap_.front().due <= now && heap_.front().seq <= limit) {
    std::pop_heap(heap_.begin(), heap_.end(), Later);
    Call c = std::move(heap_.back());
    heap_.pop_back();
    if (c.cancelled) {
      --cancelled_;
      continue;
    }
    if (c.hasOwner) {
      auto o = c.ownerRef.lock();
      if (!o || o->IsDestroyed()) continue;
    }
    if (c.interval > 0) {
      // Re-arm before calling, so that the call can cancel itself by name.
      Call again = c;
      again.due = c.due + c.interval;
      if (again.due <= now) again.due = now + c.interval;  // after a long frame, do not burst
      again.seq = ++seq_;
      heap_.push_back(std::move(again));
      std::push_heap(heap_.begin(), heap_.end(), Later);
    }
    c.fn();
  }
  // Drop cancelled entries once they are the majority, so the heap does not grow without end.
  if (cancelled_ > 64 && cancelled_ * 2 > heap_.size()) {
    heap_.erase(std::remove_if(heap_.begin(), heap_.end(), [](const Call& c) { return c.cancelled; }), heap_.end());
    std::make_heap(heap_.begin(), heap_.end(), Later);
    cancelled_ = 0;
  }
}

void Scheduler::DropDeadFront() {
  // Only cancelled ones: a call whose owner is destroyed still counts as pending (IsPending,
  // PendingCount) until the engine's flush cancels it, as before.
  while (!heap_.empty() && heap_.front().cancelled) {
    --cancelled_;
    std::pop_heap(heap_.begin(), heap_.end(), Later);
    heap_.pop_back();
  }
}

double Scheduler::NextDue() const {
  return heap_.empty() ? std::numeric_limits<double>::infinity() : heap_.front().due;
}

}  // namespace eng
