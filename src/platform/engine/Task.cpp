#include "Task.h"

#include <algorithm>
#include <exception>

#include "Behaviour.h"
#include "Engine.h"
#include "Log.h"

namespace eng {

std::coroutine_handle<> Task::promise_type::FinalAwaiter::await_suspend(CoHandle h) noexcept {
  auto& p = h.promise();
  if (p.continuation) return p.continuation;
  // The top of a started task has finished: its owner lets go of it. Whoever resumed this task
  // (the start call or a Resumer) still holds the TaskRoot until the resume returns, and the
  // TaskRoot's destructor then destroys this frame, which is suspended at its final point.
  if (p.root) {
    p.root->done = true;
    if (auto* owner = p.root->owner) owner->ForgetTask(p.root);
  }
  return std::noop_coroutine();
}

void Task::promise_type::unhandled_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    Log::Line(std::string("task failed: ") + e.what());
  } catch (...) {
    Log::Line("task failed");
  }
}

bool TaskRoot::Alive() const { return !done && owner && !owner->IsDestroyed(); }

Resumer Resumer::Of(Task::CoHandle h) {
  Resumer r;
  if (auto* root = h.promise().root) r.root = root->weak_from_this();
  r.handle = h;
  return r;
}

bool Resumer::Alive() const {
  auto r = root.lock();
  return r && r->Alive() && handle;
}

void Resumer::Resume() const {
  auto r = root.lock();  // held for the whole resume
  if (!r || !r->Alive() || !handle) return;
  handle.resume();
}

void WaitSeconds::await_suspend(Task::CoHandle h) {
  auto& e = Engine::Current();
  e.tasks().AddTimer(e.time() + seconds, Resumer::Of(h));
}
void WaitPredicate::await_suspend(Task::CoHandle h) { Engine::Current().tasks().AddPredicate(pred, Resumer::Of(h)); }
void WaitNextFrame::await_suspend(Task::CoHandle h) { Engine::Current().tasks().AddNextFrame(Resumer::Of(h)); }
void WaitEndOfFrame::await_suspend(Task::CoHandle h) { Engine::Current().tasks().AddEndOfFrame(Resumer::Of(h)); }

// ---- the runner ----------------------------------------------------------------------------

namespace {
bool TimerLater(double ad, uint64_t as, double bd, uint64_t bs) { return ad > bd || (ad == bd && as > bs); }
}  // namespace

void TaskRunner::AddTimer(double due, Resumer r) {
  timers_.push_back({due, seq_++, std::move(r)});
  std::push_heap(timers_.begin(), timers_.end(),
                 [](const Timer& a, const Timer& b) { return TimerLater(a.due, a.seq, b.due, b.seq); });
}
void TaskRunner::AddPredicate(std::function<bool()> pred, Resumer r) { preds_.push_back({std::move(pred), std::move(r)}); }
void TaskRunner::AddNextFrame(Resumer r) { next_.push_back(std::move(r)); }
void TaskRunner::AddEndOfFrame(Resumer r) {
  if (r.handle) endOfFrame_.push_back(std::move(r));
}

void TaskRunner::RunFrame(double now) {
  auto later = [](const Timer& a, const Timer& b) { return TimerLater(a.due, a.seq, b.due, b.seq); };
  // Timers added while these run (a task that waits again) get a later sequence number and, even
  // with a zero wait, wait for the next frame.
  uint64_t limit = seq_;
  std::vector<Resumer> due;
  while (!timers_.empty() && timers_.front().due <= now && timers_.front().seq < limit) {
    std::pop_heap(timers_.begin(), timers_.end(), later);
    due.push_back(std::move(timers_.back().r));
    timers_.pop_back();
  }
  for (auto& r : due) r.Resume();

  auto next = std::move(next_);
  next_.clear();
  for (auto& r : next) r.Resume();

  auto preds = std::move(preds_);
  preds_.clear();
  for (auto& [pred, r] : preds) {
    if (!r.Alive()) continue;
    if (pred())
      r.Resume();
    else
      preds_.push_back({std::move(pred), std::move(r)});
  }
}

void TaskRunner::DropDeadTimers() {
  auto later = [](const Timer& a, const Timer& b) { return TimerLater(a.due, a.seq, b.due, b.seq); };
  while (!timers_.empty() && !timers_.front().r.Alive()) {
    std::pop_heap(timers_.begin(), timers_.end(), later);
    timers_.pop_back();
  }
}

void TaskRunner::RunEndOfFrame() {
  auto list = std::move(endOfFrame_);
  endOfFrame_.clear();
  for (auto& r : list) r.Resume();
}

size_t TaskRunner::Waiting() const { return timers_.size() + preds_.size() + next_.size() + endOfFrame_.size(); }

}  // namespace eng
