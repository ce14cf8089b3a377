/*
 * Implements what a component does for itself: switching on and off, owning its tasks, and passing
 * named calls to the engine's scheduler under its own pointer. The flags set here steer Engine's
 * frame loop, which also sets several of them.
 */
#include "Behaviour.h"

#include <algorithm>

#include "Engine.h"
#include "ScreenObject.h"

namespace eng {

Behaviour::~Behaviour() = default;

// The engine drops a started component once this has run, so an override must not call it.
void Behaviour::Update() { noUpdate_ = true; }

Engine& Behaviour::engine() const { return *object_->engine(); }

bool Behaviour::isActiveAndEnabled() const {
  return enabled_ && !destroyed_ && object_ && object_->activeInHierarchy();
}

void Behaviour::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  // Makes the engine rebuild its list of live components, which it otherwise reuses from frame to
  // frame.
  if (object_) object_->engine()->liveDirty_ = true;
  // A component not yet awake gets its OnEnable from Engine::Wake, after Awake.
  if (destroyed_ || !awoken_) return;
  if (on && object_->activeInHierarchy() && !enabledCalled_) {
    enabledCalled_ = true;
    OnEnable();
  } else if (!on && enabledCalled_) {
    enabledCalled_ = false;
    OnDisable();
  }
}

uint64_t Behaviour::StartTask(Task t) {
  if (destroyed_) return 0;
  auto root = std::make_shared<TaskRoot>();
  root->top = t.Release();
  if (!root->top) return 0;
  root->owner = this;
  root->id = nextTaskId_++;
  root->top.promise().root = root.get();
  // Listed before it is resumed, so that the task can already be found if its first stretch stops
  // or finishes it. Ids start at 1, which leaves 0 to mean that nothing was started.
  tasks_.push_back(root);
  uint64_t id = root->id;
  root->top.resume();  // runs until its first wait; `root` keeps it alive meanwhile
  return id;
}

void Behaviour::StopTask(uint64_t id) {
  for (auto it = tasks_.begin(); it != tasks_.end(); ++it)
    if ((*it)->id == id) {
      auto keep = *it;  // destroyed after it left the list, in case its frame touches this list
      tasks_.erase(it);
      return;
    }
}

void Behaviour::StopAllTasks() {
  // Emptied first, so task frames destroyed with `keep` find no half-cleared list.
  auto keep = std::move(tasks_);
  tasks_.clear();
}

void Behaviour::ForgetTask(const TaskRoot* t) {
  auto it = std::find_if(tasks_.begin(), tasks_.end(), [&](auto& r) { return r.get() == t; });
  if (it != tasks_.end()) tasks_.erase(it);
}

size_t Behaviour::RunningTasks() const {
  return size_t(std::count_if(tasks_.begin(), tasks_.end(), [](auto& t) { return !t->done; }));
}

void Behaviour::Invoke(const std::string& name, float delay, std::function<void()> fn) {
  engine().scheduler().Schedule(this, name, engine().time() + std::max(0.f, delay), 0, std::move(fn));
}

// The floor keeps the interval above 0, the value Invoke passes for a single call; an interval of
// 0 becomes 0.0001 seconds.
void Behaviour::InvokeRepeating(const std::string& name, float delay, float interval, std::function<void()> fn) {
  engine().scheduler().Schedule(this, name, engine().time() + std::max(0.f, delay), std::max(interval, 1e-4f),
                                std::move(fn));
}

void Behaviour::CancelInvoke(const std::string& name) { engine().scheduler().Cancel(this, name); }
void Behaviour::CancelInvoke() { engine().scheduler().CancelAll(this); }
bool Behaviour::IsInvoking(const std::string& name) const { return engine().scheduler().IsPending(this, name); }

}  // namespace eng
