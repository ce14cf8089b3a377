// The engine: owns the scene tree, the components and every per-process service (time, named
// calls, tasks, tweens, input, random, prefs, device, sound), and runs frames.
//
// One frame, in this order:
//   input flags move on; components started and updated; frame hooks (network polling);
//   named calls that are due; tasks whose wait is over; tweens; animators;
//   drawing (front-end); end-of-frame tasks; destruction of what was destroyed;
//   a requested scene load.
// Destruction and scene loads always happen at that one point of the frame.
#pragma once

#include <chrono>

#include <atomic>
#include <functional>
#include <map>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Behaviour.h"
#include "Input.h"
#include "Platform.h"
#include "Prefs.h"
#include "Random.h"
#include "Scheduler.h"
#include "ScreenObject.h"
#include "Tween.h"

namespace eng {

// Resumes suspended tasks: timers, predicates, next frame and end of frame.
class TaskRunner {
 public:
  void AddTimer(double due, Resumer r);
  void AddPredicate(std::function<bool()> pred, Resumer r);
  void AddNextFrame(Resumer r);
  void AddEndOfFrame(Resumer r);
  void RunFrame(double now);  // timers due, predicates that hold, next-frame waiters
  void RunEndOfFrame();
  size_t Waiting() const;
  // Lets go of the earliest timers whose task has ended or was stopped (they would resume
  // nothing), so that NextTimerDue answers the time of one that will resume a task.
  void DropDeadTimers();
  // For time jumps: the due time of the earliest timer (infinity when none), and whether a wait
  // needs the very next frame (a predicate, next frame or end of frame).
  double NextTimerDue() const { return timers_.empty() ? std::numeric_limits<double>::infinity() : timers_.front().due; }
  bool NeedsNextFrame() const { return !preds_.empty() || !next_.empty() || !endOfFrame_.empty(); }

 private:
  struct Timer {
    double due;
    uint64_t seq;
    Resumer r;
  };
  std::vector<Timer> timers_;  // min-heap on (due, seq)
  std::vector<std::pair<std::function<bool()>, Resumer>> preds_;
  std::vector<Resumer> next_, endOfFrame_;
  uint64_t seq_ = 0;
};

class Engine;

namespace detail {
size_t NextServiceKey();
extern Engine* g_currentEngine;  // Engine::Current(); read inline, it is asked for very often
// A small number per type, the same in every translation unit: the type's slot in an engine's
// service table.
template <class T>
size_t FirstServiceKey() {
  static const size_t key = NextServiceKey();
  return key;
}
// The key read without the guard of a local static once known (asked for very often).
template <class T>
inline std::atomic<size_t> g_serviceKey{~size_t(0)};
template <class T>
inline size_t ServiceKey() {
  size_t k = g_serviceKey<T>.load(std::memory_order_relaxed);
  if (k != ~size_t(0)) return k;
  k = FirstServiceKey<T>();
  g_serviceKey<T>.store(k, std::memory_order_relaxed);
  return k;
}
}  // namespace detail

class Engine {
 public:
  struct Options {
    uint64_t seed = 0;          // fixes the rules and cosmetics streams; 0: both from the OS entropy
    std::string dataDir;        // empty: in-memory prefs, no stored device id
    bool logToStderr = true;
  };
  explicit Engine(Options o);
  Engine() : Engine(Options{}) {}
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine that is running: the one whose frame (or Use scope) is under way, otherwise the
  // last one created and not yet destroyed. Several engines may live in one process (a test with
  // two or four devices): each one is current while it runs its frame, so that the components,
  // tasks, prefs, random draws and services reached through Current() are its own.
  static Engine& Current() { return *detail::g_currentEngine; }
  static Engine* CurrentOrNull() { return detail::g_currentEngine; }

  // Makes an engine current for the scope's duration and puts the previous one back; a test
  // driving several engines wraps its direct calls into one engine's components in it.
  class Use {
   public:
    explicit Use(Engine& e);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    Engine* previous_;
    uint64_t ends_;  // engines ended before the scope opened
  };

  // --- per-engine services ------------------------------------------------------------------
  // A table of objects keyed by type, one of each type per engine: what would otherwise be a
  // process-wide registry (the game state, the live managers, the HTTP client in use, the share
  // sheet...) lives here, so that two engines in one process never share it. The engine layer
  // does not know the game's types; the game reaches its own through typed accessors.
  // Services go after every screen object and component, newest first, while the engine is
  // still current.
  template <class T>
  T& Service() {  // the engine's T, made with T() on first use
    if (T* s = FindService<T>()) return *s;
    return SetService<T>(std::shared_ptr<T>(new T()));
  }
  template <class T>
  T* FindService() const {
    size_t k = detail::ServiceKey<T>();
    return k < services_.size() ? static_cast<T*>(services_[k].get()) : nullptr;
  }
  template <class T>
  T& SetService(std::shared_ptr<T> s) {  // replaces any T held before
    T* raw = s.get();
    PutService(detail::ServiceKey<T>(), std::shared_ptr<void>(std::move(s)));
    return *raw;
  }
  template <class T>
  std::weak_ptr<T> WeakService() const {
    size_t k = detail::ServiceKey<T>();
    if (k >= services_.size() || !services_[k]) return {};
    return std::static_pointer_cast<T>(services_[k]);
  }
  template <class T>
  void RemoveService() {
    PutService(detail::ServiceKey<T>(), nullptr);
  }
  // The current engine's T; with no engine at all, one process-wide T (plain code and unit tests
  // of parts that run without an engine).
  template <class T>
  static T& CurrentService() {
    if (Engine* e = CurrentOrNull()) {
      if (T* s = e->FindService<T>()) return *s;
      return e->Service<T>();
    }
    static T* orphan = new T();  // never destroyed: it may be reached during shutdown
    return *orphan;
  }

  // --- tree ---------------------------------------------------------------------------
  ScreenObject* CreateRoot(std::string name);
  // Keeps a root object (and its subtree) across scene loads; a child is first made a root.
  void DontDestroyOnLoad(ScreenObject* o);
  void Destroy(ScreenObject* o);  // reads as absent at once; released at the end of the frame
  void Destroy(Behaviour* b);
  const std::vector<std::shared_ptr<ScreenObject>>& roots() const { return roots_; }
  ScreenObject* Find(std::string_view name) const;      // first object of that name, depth first
  ScreenObject* FindPath(std::string_view path) const;  // "Root/Child/Leaf", or a unique name
  size_t ObjectCount() const;

  // While a build scope is open, components added are not woken until it closes, so that the
  // builder can fill their fields first. Scene builders run inside one.
  void BeginBuild();
  void EndBuild();

  // --- scenes -------------------------------------------------------------------------
  using SceneBuilder = std::function<void(Engine&)>;
  void RegisterScene(const std::string& name, SceneBuilder build);
  bool HasScene(const std::string& name) const { return scenes_.count(name) > 0; }
  void LoadScene(const std::string& name);     // at the end of this frame
  void LoadSceneNow(const std::string& name);  // immediately (start-up, tests)
  const std::string& sceneName() const { return scene_; }
  const std::string& pendingScene() const { return pendingScene_; }

  // --- frames -------------------------------------------------------------------------
  void Frame(float dt);
  // Runs the end-of-frame step (destruction, scene load) without advancing time; automation
  // uses it after a tap so that what the tap requested has happened when it answers.
  void Settle();
  std::function<void()> render;  // called during the frame, after animation, before end of frame
  int AddFrameHook(std::function<void()> hook);  // runs every frame after the components
  void RemoveFrameHook(int id);
  // Runs the frame hooks (the network clients' polls) outside a frame, then settles: no time
  // passes, no component updates, timers or tweens run. Headless automation calls it while it
  // waits for its next command, so sockets and requests keep moving between commands.
  void RunFrameHooks();
  // Something in flight that a caller may want to wait for (a network request, a connection
  // attempt). Services add a probe; Busy() is true while any probe answers true.
  int AddBusyProbe(std::function<bool()> probe);
  void RemoveBusyProbe(int id);
  bool Busy() const;
  double time() const { return time_; }
  // The current date-time on the engine's clock. On the virtual clock (the default: headless runs
  // and tests) it is the date-time at which the engine was made (or SetClockStart) plus time(), so
  // that time moved by frames or jumps moves it too; on the real clock (the window) it is the
  // system's date-time.
  using DateTime = std::chrono::system_clock::time_point;
  DateTime Now() const;
  void SetRealClock(bool real) { realClock_ = real; }
  bool realClock() const { return realClock_; }
  void SetClockStart(DateTime start) { clockStart_ = start; }
  // How fast game time runs against the frames' real time: 0 stops it (while an outside
  // service's screens cover the game), 1 is normal.
  void SetTimeScale(float scale) { timeScale_ = scale < 0 ? 0.f : scale; }
  float timeScale() const { return timeScale_; }
  float deltaTime() const { return dt_; }
  uint64_t frameCount() const { return frames_; }

  // --- time jumps (virtual time) -------------------------------------------------------------
  // A frame in which nothing is due does nothing but move time on. These calls pass over such
  // frames without running them, so that a headless run spends its work only on the frames where
  // something happens, with exactly what happens, in the same frames, at the same times, in the
  // same order, as frame after frame: the times, frame count, tweens and animations are carried
  // forward by the same additions the frames would have made.
  // Something is due in a frame when a named call or timer wait falls due, a tween or an animation
  // ends, or a component's Update has work (Behaviour::IdleFrames). No frame is passed over while
  // a frame hook, a render callback, a predicate or next-frame wait, a component yet to start, a
  // tween with its own per-frame work, fed input, a pending destruction or scene load exists.
  //
  // How many of the coming frames of `dt` (before time scaling) can be passed over, at most `max`.
  uint64_t SkippableFrames(float dt, uint64_t max) const;
  // Passes over the frames in which nothing is due (never reaching `notPast`, and at most
  // `maxFrames` - 1 of them), then runs Frame(dt). Returns how many frames went by (skipped + 1).
  uint64_t JumpFrame(float dt, double notPast = std::numeric_limits<double>::infinity(),
                     uint64_t maxFrames = std::numeric_limits<uint64_t>::max());
  // Frames of `dt` until time() >= until, as `while (time() < until) Frame(dt)` would, with
  // jumps when `jump` is set. Returns the frames that went by.
  uint64_t RunUntil(double until, float dt, bool jump = true);
  // The time of the next frame in which something is due (frames of `dt` from now): the next
  // frame's time when that one must run; infinity when nothing at all is pending.
  double NextDueTime(float dt) const;

  // --- services -----------------------------------------------------------------------
  Scheduler& scheduler() { return scheduler_; }
  TaskRunner& tasks() { return tasks_; }
  Tweens& tweens() { return tweens_; }
  InputState& input() { return input_; }
  Rng& random() { return rng_; }            // the rules stream: dice, computer choices, the dice script
  Rng& cosmetics() { return cosmetics_; }   // the cosmetics stream: animations, figures on screen
  Prefs& prefs() { return *prefs_; }
  Device& device() { return *device_; }
  PlatformCalls& platform() { return platform_; }
  // Asks the front-end to end the application after this frame (recorded as "quit").
  void Quit();
  bool quitRequested() const { return quitRequested_; }
  void SetAudio(AudioOut* a) { audio_ = a; }
  AudioOut* audio() const { return audio_; }
  void SetListenerVolume(float v) { listenerVolume_ = v; }
  float listenerVolume() const { return listenerVolume_; }
  const std::string& dataDir() const { return opts_.dataDir; }

  // Internal: used by screen objects and components.
  void Register(Behaviour* b);
  void Wake(Behaviour* b);
  void NotifyActiveChanged(ScreenObject* o);
  void PlaySound(ScreenObject* o);
  void StopSound(ScreenObject* o);

 private:
  friend class ScreenObject;
  friend class Behaviour;
  // Behaviour::isActiveAndEnabled, inline for the loops of every frame.
  static bool ActiveAndEnabled(const Behaviour* b) {
    return b->enabled_ && !b->destroyed_ && b->object_ && b->object_->activeInHierarchy();
  }
  void Flush();
  void RunStartAndUpdate();
  void StepAnimators(ScreenObject* o, float dt);
  void DestroyNow(ScreenObject* o);
  void RemoveRoot(ScreenObject* o);
  struct Running {  // an animation being played, for time jumps
    AnimatorPart* a;
    float length;  // 0: never ends
  };
  void CollectAnimators(std::vector<Running>& out) const;
  void StepAnimations(float dt);
  std::vector<Running> scratch_;
  // How many frames can be passed over; `open` tells that nothing timed is pending at all (no
  // call, timer, tween or animation), so that only `max` or `notPast` ended the count.
  uint64_t Skippable(float scaledDt, uint64_t max, double notPast, bool* open) const;
  // `animsCollected`: called right after Skippable, whose list of playing animations (animScratch_)
  // and sum of frame times still hold.
  void SkipFrames(uint64_t frames, float scaledDt, bool animsCollected = false);
  void PutService(size_t key, std::shared_ptr<void> s);
  void ReleaseServices();

  Options opts_;
  bool realClock_ = false;
  DateTime clockStart_ = std::chrono::system_clock::now();
  int pauseHandler_ = 0;
  void TellApplicationPause(bool paused);
  std::vector<std::shared_ptr<ScreenObject>> roots_;
  std::vector<Behaviour*> components_;  // in order of creation; pruned at the flush
  // Of them, in the same order, those that may still need a Start or an Update (a started one
  // whose Update is the empty one leaves); what the frames and the jumps go through.
  std::vector<Behaviour*> updating_;
  // Of updating_, the places of those awake, active and enabled when last counted: the frames and
  // the jumps visit only these while nothing that decides it has changed since (liveDirty_ tells;
  // set by whatever may change it: a component added, woken, enabled or disabled, destroyed, an
  // object holding components shown or hidden, updating_ pruned).
  struct LiveEntry {
    Behaviour* b;
    size_t at;  // its place in updating_
  };
  mutable std::vector<LiveEntry> live_;
  mutable bool liveDirty_ = true;
  void CountLive() const;
  std::vector<Behaviour*> skipScratch_;
  std::vector<Behaviour*> pendingWake_;
  std::vector<std::shared_ptr<ScreenObject>> doomedObjects_;
  std::vector<std::shared_ptr<Behaviour>> doomedComponents_;
  int buildDepth_ = 0;
  std::map<std::string, SceneBuilder> scenes_;
  std::string scene_, pendingScene_;
  std::vector<std::pair<int, std::function<void()>>> hooks_;
  std::vector<std::pair<int, std::function<bool()>>> probes_;
  int nextHook_ = 1;
  double time_ = 0;
  float timeScale_ = 1;
  float dt_ = 0;
  uint64_t frames_ = 0;
  Scheduler scheduler_;
  TaskRunner tasks_;
  Tweens tweens_;
  InputState input_;
  Rng rng_;
  Rng cosmetics_;
  std::unique_ptr<Prefs> prefs_;
  PlatformCalls platform_;
  bool quitRequested_ = false;
  std::unique_ptr<Device> device_;
  AudioOut* audio_ = nullptr;
  float listenerVolume_ = 1;
  struct Animated {  // an object whose animator was started, and that animator (owned by the object)
    std::weak_ptr<ScreenObject> object;
    const ScreenObject* raw;  // the same object, read while `object` has not expired
    AnimatorPart* animator;
  };
  mutable std::vector<Animated> animated_;
  mutable std::vector<Tweens::Pending> tweenScratch_;
  mutable std::vector<Running> animScratch_;
  struct Ending {
    float elapsed, end, speed;
    bool tween;       // else an animation
    double startsAt;  // a tween counts the frames from the one reaching it
  };
  mutable std::vector<Ending> endingScratch_;
  mutable uint64_t jumpFrames_ = 0;  // the frames Skippable counted one by one, and the time they reach
  mutable double jumpTime_ = 0;
  std::vector<std::unique_ptr<std::vector<Behaviour*>>> notifyLists_;
  size_t notifyDepth_ = 0;
  std::vector<std::shared_ptr<void>> services_;  // by service key
  std::vector<size_t> serviceOrder_;             // keys in the order set
};

// Short static access to the current engine's services, in the style game code reads best.
struct Time {
  static double time() { return Engine::Current().time(); }
  static float deltaTime() { return Engine::Current().deltaTime(); }
  static uint64_t frameCount() { return Engine::Current().frameCount(); }
};
// The rules stream of the running engine.
struct Random {
  static int Range(int minInclusive, int maxInclusive) { return Engine::Current().random().Range(minInclusive, maxInclusive); }
  static float Range(float min, float max) { return Engine::Current().random().Range(min, max); }
  static float Value() { return Engine::Current().random().Value(); }
};
// The cosmetics stream of the running engine: what is drawn here changes nothing of a match.
struct CosmeticRandom {
  static int Range(int minInclusive, int maxInclusive) { return Engine::Current().cosmetics().Range(minInclusive, maxInclusive); }
  static float Range(float min, float max) { return Engine::Current().cosmetics().Range(min, max); }
  static float Value() { return Engine::Current().cosmetics().Value(); }
};
struct Input {
  static bool GetKey(const std::string& k) { return Engine::Current().input().GetKey(k); }
  static bool GetKeyDown(const std::string& k) { return Engine::Current().input().GetKeyDown(k); }
  static bool GetMouseButtonDown(int b) { return Engine::Current().input().GetMouseButtonDown(b); }
  static int touchCount() { return Engine::Current().input().touchCount(); }
};
inline Prefs& prefs() { return Engine::Current().prefs(); }
inline Device& device() { return Engine::Current().device(); }

}  // namespace eng
