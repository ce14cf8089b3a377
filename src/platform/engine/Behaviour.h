// Components: game classes attached to screen objects. The engine calls their hooks:
//   Awake      once, when the component exists and its object is active (after the scene
//              builder has filled its fields when it was added while building)
//   OnEnable   after Awake and whenever it becomes active and enabled again
//   Start      once, before its first Update
//   Update     every frame while active and enabled
//   OnDisable  when it stops being active and enabled, and before OnDestroy
//   OnDestroy  once, when it is destroyed (with its object, by Engine::Destroy, or by a scene load)
//   OnApplicationPause  true when the app goes to the background (or loses focus), false when it
//              comes back; every awake, active and enabled component hears it, in order of creation
// Its tasks and named calls end with it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Handle.h"
#include "Task.h"

namespace eng {

class ScreenObject;
class Engine;

class Behaviour : public std::enable_shared_from_this<Behaviour> {
 public:
  Behaviour() = default;
  virtual ~Behaviour();
  Behaviour(const Behaviour&) = delete;
  Behaviour& operator=(const Behaviour&) = delete;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update();  // the engine stops calling one that is not overridden
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool /*paused*/) {}

  ScreenObject* object() const { return object_; }
  Engine& engine() const;
  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool isActiveAndEnabled() const;
  bool IsDestroyed() const { return destroyed_; }
  bool started() const { return started_; }

  // --- time jumps (virtual time) ---------------------------------------------------------
  // A headless engine may pass over frames in which nothing is due (Engine::JumpFrame). A
  // component with an Update of its own stops that, unless it tells for how many of the coming
  // frames of `dt` its Update would change nothing that anything else sees (IdleFrames; 0, the
  // default, means "every frame counts"; UINT64_MAX "until something else happens"), and, when
  // frames were passed over, brings its own state to where that many Updates would have left it
  // (SkipFrames; e.g. a countdown by deltaTime subtracts dt `frames` times). Components without an
  // Update of their own never stop a jump.
  virtual uint64_t IdleFrames(float dt) const {
    (void)dt;
    return 0;
  }
  virtual void SkipFrames(uint64_t frames, float dt) {
    (void)frames;
    (void)dt;
  }

  template <class T = Behaviour>
  Handle<T> handle() {
    return Handle<T>(std::static_pointer_cast<T>(shared_from_this()));
  }

  // --- tasks ---------------------------------------------------------------------------
  // Runs the task now until its first wait; it is owned by this component from then on.
  uint64_t StartTask(Task t);
  void StopTask(uint64_t id);
  void StopAllTasks();
  size_t RunningTasks() const;
  void ForgetTask(const TaskRoot* t);  // internal: a finished task lets go of itself

  // --- named calls ---------------------------------------------------------------------
  // Calls `fn` after `delay` seconds. Several calls may share a name; CancelInvoke(name) cancels
  // every pending call of that name of this component, so restarting a wait is cancel, then invoke.
  void Invoke(const std::string& name, float delay, std::function<void()> fn);
  void InvokeRepeating(const std::string& name, float delay, float interval, std::function<void()> fn);
  void CancelInvoke(const std::string& name);
  void CancelInvoke();  // every named call of this component
  bool IsInvoking(const std::string& name) const;

 private:
  friend class Engine;
  friend class ScreenObject;
  friend struct TaskRoot;
  ScreenObject* object_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // OnEnable has run and OnDisable not since
  bool destroyed_ = false;
  bool noUpdate_ = false;  // Update is the empty one of this class
  std::vector<std::shared_ptr<TaskRoot>> tasks_;
  uint64_t nextTaskId_ = 1;
};

}  // namespace eng
