#include "Engine.h"

#include <algorithm>
#include <atomic>

#include "Log.h"

namespace eng {

namespace {
// Every engine alive, oldest first: when the current one goes, the newest other one takes over.
std::vector<Engine*>& Live() {
  static std::vector<Engine*> live;
  return live;
}
uint64_t g_ends = 0;  // engines destroyed so far: while it stays, every engine seen live still is
bool IsLive(Engine* e) { return e && std::find(Live().begin(), Live().end(), e) != Live().end(); }

void CollectComponents(ScreenObject* o, std::vector<Behaviour*>& out) {
  for (auto& c : o->components()) out.push_back(c.get());
  for (auto& ch : o->children()) CollectComponents(ch.get(), out);
}

size_t CountObjects(const ScreenObject* o) {
  size_t n = 1;
  for (auto& c : o->children()) n += CountObjects(c.get());
  return n;
}
}  // namespace

Engine::Engine(Options o) : opts_(std::move(o)) {
  uint64_t seed = opts_.seed;
  if (seed == 0) seed = Entropy::Next();
  rng_.Seed(seed);
  // Its own sequence from the same seed, so that --seed fixes the screen too.
  cosmetics_.Seed(seed ^ 0xC05E71C5C05E71C5ull);
  prefs_ = std::make_unique<Prefs>(opts_.dataDir.empty() ? std::string() : opts_.dataDir + "/prefs.sqlite");
  device_ = std::make_unique<Device>(platform_, opts_.dataDir);
  pauseHandler_ = device_->OnPause([this](bool paused) { TellApplicationPause(paused); });
  Live().push_back(this);
  detail::g_currentEngine = this;
}

Engine::~Engine() {
  {
    Use self(*this);  // what the objects' and services' last hooks reach is this engine's
    for (auto& r : roots_) Destroy(r.get());
    Flush();
    ReleaseServices();
  }
  auto& live = Live();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  ++g_ends;
  if (detail::g_currentEngine == this) detail::g_currentEngine = live.empty() ? nullptr : live.back();
}

Engine::DateTime Engine::Now() const {
  if (realClock_) return std::chrono::system_clock::now();
  return clockStart_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(time_));
}

// The device's pause and resume notices, handed to the components that are awake, active and
// enabled when it comes; one destroyed or switched off by an earlier one's hook is not told.
void Engine::TellApplicationPause(bool paused) {
  Use self(*this);
  std::vector<std::weak_ptr<Behaviour>> told;
  told.reserve(components_.size());
  for (Behaviour* b : components_)
    if (b->awoken_ && ActiveAndEnabled(b)) told.push_back(b->weak_from_this());
  for (auto& w : told)
    if (auto b = w.lock(); b && ActiveAndEnabled(b.get())) b->OnApplicationPause(paused);
}

Engine::Use::Use(Engine& e) : previous_(detail::g_currentEngine), ends_(g_ends) { detail::g_currentEngine = &e; }

Engine::Use::~Use() {
  // The previous engine may have been destroyed inside the scope.
  if (ends_ == g_ends) {
    detail::g_currentEngine = previous_;  // no engine ended: the previous one (current, so live, or none) still is
    return;
  }
  detail::g_currentEngine = IsLive(previous_) ? previous_ : (Live().empty() ? nullptr : Live().back());
}

size_t detail::NextServiceKey() {
  static std::atomic<size_t> next{0};  // a type's first use may come from any thread
  return next++;
}

void Engine::PutService(size_t key, std::shared_ptr<void> s) {
  if (key >= services_.size()) services_.resize(key + 1);
  auto old = std::move(services_[key]);  // released after the slot is updated
  serviceOrder_.erase(std::remove(serviceOrder_.begin(), serviceOrder_.end(), key), serviceOrder_.end());
  if (s) serviceOrder_.push_back(key);
  services_[key] = std::move(s);
  old.reset();
}

void Engine::ReleaseServices() {
  // Newest first; a service's destructor may still reach (or even make) another one.
  while (!serviceOrder_.empty()) {
    size_t k = serviceOrder_.back();
    serviceOrder_.pop_back();
    auto s = std::move(services_[k]);
    s.reset();
  }
  services_.clear();
}

Engine* detail::g_currentEngine = nullptr;

// ---- tree -----------------------------------------------------------------------------------

ScreenObject* Engine::CreateRoot(std::string name) {
  auto o = std::make_shared<ScreenObject>(std::move(name), this);
  roots_.push_back(o);
  return o.get();
}

void Engine::DontDestroyOnLoad(ScreenObject* o) {
  if (!o) return;
  if (o->parent()) o->SetParent(nullptr, true);
  std::function<void(ScreenObject*)> mark = [&](ScreenObject* x) {
    x->persistent_ = true;
    for (auto& c : x->children()) mark(c.get());
  };
  mark(o);
}

void Engine::Destroy(ScreenObject* o) {
  if (!o || o->IsDestroyed()) return;
  o->MarkDestroyed();
  doomedObjects_.push_back(o->shared_from_this());
}

void Engine::Destroy(Behaviour* b) {
  if (!b || b->IsDestroyed()) return;
  b->destroyed_ = true;
  liveDirty_ = true;
  doomedComponents_.push_back(b->shared_from_this());
}

void Engine::RemoveRoot(ScreenObject* o) {
  auto it = std::find_if(roots_.begin(), roots_.end(), [&](auto& r) { return r.get() == o; });
  if (it != roots_.end()) roots_.erase(it);
}

ScreenObject* Engine::Find(std::string_view name) const {
  for (auto& r : roots_) {
    if (r->IsDestroyed()) continue;
    if (r->name() == name) return r.get();
    if (auto* d = r->FindDescendant(name)) return d;
  }
  return nullptr;
}

ScreenObject* Engine::FindPath(std::string_view path) const {
  size_t slash = path.find('/');
  if (slash == std::string_view::npos) return Find(path);
  std::string_view head = path.substr(0, slash), rest = path.substr(slash + 1);
  for (auto& r : roots_)
    if (!r->IsDestroyed() && r->name() == head)
      if (auto* o = r->FindPath(rest)) return o;
  return nullptr;
}

size_t Engine::ObjectCount() const {
  size_t n = 0;
  for (auto& r : roots_) n += CountObjects(r.get());
  return n;
}

void Engine::Quit() {
  if (!quitRequested_) platform_.Record("quit");
  quitRequested_ = true;
}

void Engine::BeginBuild() { ++buildDepth_; }

void Engine::EndBuild() {
  if (--buildDepth_ > 0) return;
  auto list = std::move(pendingWake_);
  pendingWake_.clear();
  for (auto* b : list) Wake(b);
}

// ---- components -----------------------------------------------------------------------------

void Engine::Register(Behaviour* b) {
  components_.push_back(b);
  updating_.push_back(b);
  liveDirty_ = true;
  if (buildDepth_ > 0)
    pendingWake_.push_back(b);
  else
    Wake(b);
}

void Engine::Wake(Behaviour* b) {
  if (b->destroyed_ || !b->object_->activeInHierarchy()) return;
  liveDirty_ = true;
  Use self(*this);  // a component's hooks see its own engine as the running one
  if (!b->awoken_) {
    b->awoken_ = true;
    b->Awake();
  }
  if (!b->destroyed_ && b->enabled_ && b->object_->activeInHierarchy() && !b->enabledCalled_) {
    b->enabledCalled_ = true;
    b->OnEnable();
  }
}

void Engine::NotifyActiveChanged(ScreenObject* o) {
  Use self(*this);
  // A list per depth of nesting (an OnEnable may change what is active), kept for the next time.
  if (notifyDepth_ == notifyLists_.size()) notifyLists_.push_back(std::make_unique<std::vector<Behaviour*>>());
  auto& list = *notifyLists_[notifyDepth_];
  list.clear();
  CollectComponents(o, list);
  // Only a component that may have an Update is among the live ones or may become one.
  for (auto* b : list)
    if (!(b->started_ && b->noUpdate_)) {
      liveDirty_ = true;
      break;
    }
  struct Depth {
    size_t& d;
    explicit Depth(size_t& x) : d(x) { ++d; }
    ~Depth() { --d; }
  } depth(notifyDepth_);
  for (auto* b : list) {
    if (b->destroyed_) continue;
    if (b->object_->activeInHierarchy()) {
      if (!b->awoken_ && buildDepth_ > 0) continue;  // woken when the build ends
      Wake(b);
    } else if (b->enabledCalled_) {
      b->enabledCalled_ = false;
      b->OnDisable();
    }
  }
}

void Engine::CountLive() const {
  if (!liveDirty_) return;
  liveDirty_ = false;
  live_.clear();
  for (size_t i = 0; i < updating_.size(); ++i) {
    Behaviour* b = updating_[i];
    if (b->started_ && b->noUpdate_) continue;
    if (!b->awoken_ || !ActiveAndEnabled(b)) continue;
    live_.push_back({b, i});
  }
}

void Engine::RunStartAndUpdate() {
  const size_t n = updating_.size();  // components added during Update start next frame
  bool done = false;
  // The live ones while nothing changes (each is awake, active and enabled, and has an Update);
  // from the first change on, every one after it in order, looked at as it comes.
  CountLive();
  size_t i = n;
  for (const LiveEntry& l : live_) {
    Behaviour* b = l.b;
    bool update = true;
    if (!b->started_) {
      b->started_ = true;
      b->Start();
      update = ActiveAndEnabled(b);
    }
    if (update && !b->noUpdate_) b->Update();
    done = done || b->noUpdate_;
    if (liveDirty_) {
      i = l.at + 1;
      break;
    }
  }
  for (; i < n; ++i) {
    Behaviour* b = updating_[i];
    if (b->started_ && b->noUpdate_) {  // nothing left to call
      done = true;
      continue;
    }
    if (!b->awoken_ || !ActiveAndEnabled(b)) continue;
    if (!b->started_) {
      b->started_ = true;
      b->Start();
      if (!ActiveAndEnabled(b)) continue;
    }
    if (!b->noUpdate_) b->Update();
    done = done || b->noUpdate_;
  }
  if (done) {
    updating_.erase(std::remove_if(updating_.begin(), updating_.end(),
                                   [](Behaviour* b) { return b->started_ && b->noUpdate_; }),
                    updating_.end());
    liveDirty_ = true;
  }
}

// ---- frames ---------------------------------------------------------------------------------

void Engine::Frame(float dt) {
  Use self(*this);
  dt *= timeScale_;  // game time: timers, tasks, tweens and animations all follow the scale
  dt_ = dt;
  time_ += dt;
  ++frames_;
  input_.BeginFrame();
  RunStartAndUpdate();
  for (size_t i = 0; i < hooks_.size(); ++i) {
    auto hook = hooks_[i].second;  // a hook may remove itself
    hook();
  }
  scheduler_.Run(time_);
  tasks_.RunFrame(time_);
  tweens_.Step(dt, time_);
  StepAnimations(dt);
  if (render) render();
  tasks_.RunEndOfFrame();
  Settle();
}

void Engine::Settle() {
  Use self(*this);
  Flush();
  if (!pendingScene_.empty()) {
    std::string name = std::move(pendingScene_);
    pendingScene_.clear();
    LoadSceneNow(name);
  }
}

void Engine::StepAnimators(ScreenObject* o, float dt) {
  if (!o->activeSelf() || o->IsDestroyed()) return;
  if (auto* a = o->animator(); a && !a->ended && !a->current.empty()) {
    a->elapsed += dt * a->speed;
    const auto* st = a->Find(a->current);
    if (st && st->length > 0 && a->elapsed >= st->length) {
      a->ended = true;
      auto keep = o->shared_from_this();
      auto handlers = a->onEnd;
      std::string name = a->current;
      for (auto& h : handlers) h(name);
    }
  }
  // A subtree without an animator has nothing to step (counted when the walk reaches it, so an
  // animator added by an end handler counts as before).
  for (size_t i = 0; i < o->childCount(); ++i)
    if (auto* c = o->Child(i); c->animatorsBelow_ > 0) StepAnimators(c, dt);
}

// ---- time jumps -----------------------------------------------------------------------------

void Engine::CollectAnimators(std::vector<Running>& out) const {
  // The animations StepAnimators steps: on objects active (by their own flag) up to their root.
  // The list holds the animators a state was started on since they were last seen ended; one
  // pass drops the objects gone and the animations ended while the others are looked at. The
  // order of the list is not that of the tree: what reads it adds to each animation on its own.
  size_t kept = 0;
  for (size_t i = 0; i < animated_.size(); ++i) {
    if (animated_[i].object.expired()) continue;
    // The object is alive, so its animator is too.
    auto* a = animated_[i].animator;
    if (a->ended || a->current.empty()) {
      a->listed = false;  // listed again when a state is next played
      continue;
    }
    if (kept != i) animated_[kept] = std::move(animated_[i]);
    auto& w = animated_[kept++];
    bool reached = true;
    for (const ScreenObject* x = w.raw; x && reached; x = x->parent()) reached = x->activeSelf() && !x->IsDestroyed();
    if (!reached) continue;
    const auto* st = a->Find(a->current);
    out.push_back({a, st && st->length > 0 ? st->length : 0.f});
  }
  animated_.erase(animated_.begin() + std::ptrdiff_t(kept), animated_.end());
}

void Engine::StepAnimations(float dt) {
  // When no animation ends in this frame, no handler runs and the order of stepping does not
  // matter: the playing ones are stepped straight from the list of animated objects. Otherwise the
  // tree is walked in its order, so that the end handlers run in that order.
  auto& playing = scratch_;
  playing.clear();
  CollectAnimators(playing);
  bool ends = false;
  for (auto& r : playing) {
    float e = r.a->elapsed;
    e += dt * r.a->speed;
    if (r.length > 0 && e >= r.length) ends = true;
  }
  if (ends) {
    for (size_t i = 0; i < roots_.size(); ++i)
      if (roots_[i]->animatorsBelow_ > 0) StepAnimators(roots_[i].get(), dt);
    return;
  }
  for (auto& r : playing) r.a->elapsed += dt * r.a->speed;
}

uint64_t Engine::Skippable(float dts, uint64_t max, double notPast, bool* open) const {
  *open = false;
  jumpFrames_ = std::numeric_limits<uint64_t>::max();  // no sum made yet
  if (max == 0 || !(dts > 0)) return 0;
  if (!hooks_.empty() || render || tasks_.NeedsNextFrame() || !doomedObjects_.empty() || !doomedComponents_.empty() ||
      !pendingScene_.empty() || buildDepth_ > 0 || !pendingWake_.empty() || input_.HasPending() || !tweens_.Skippable())
    return 0;
  uint64_t limit = max;
  CountLive();
  for (const LiveEntry& l : live_) {  // the same ones RunStartAndUpdate visits (awake, active, enabled)
    const Behaviour* b = l.b;
    if (!b->started_) return 0;
    if (b->noUpdate_) continue;
    uint64_t idle = b->IdleFrames(dts);
    if (idle == 0) return 0;
    limit = std::min(limit, idle);
  }
  auto& tw = tweenScratch_;
  tw.clear();
  tweens_.Progress(tw);
  auto& anims = animScratch_;
  anims.clear();
  CollectAnimators(anims);
  // Only what can end is followed frame by frame: the tweens with a finite end (not those that
  // end silently) and the animations with a length, each as (elapsed, end, speed).
  auto& ending = endingScratch_;
  ending.clear();
  for (auto& x : tw)
    if (x.duration < std::numeric_limits<float>::infinity()) ending.push_back({x.elapsed, x.duration, 0.f, true, x.startsAt});
  bool animEnds = false;
  for (auto& r : anims)
    if (r.length > 0) {
      ending.push_back({r.a->elapsed, r.length, r.a->speed, false, 0.0});
      animEnds = true;
    }
  const double callDue = scheduler_.NextDue(), timerDue = tasks_.NextTimerDue();
  const double inf = std::numeric_limits<double>::infinity();
  if (callDue == inf && timerDue == inf && tw.empty() && !animEnds) {
    *open = limit == max;
    if (notPast == inf) return limit;
  }
  // Frame by frame, with the same additions the frames make, until the frame in which something is due.
  // Each one is followed on its own up to the first frame that stops the jump so far: a frame
  // stops it when its time reaches `stop` or when one of them ends in it, and what each one adds
  // depends on that frame's time and its own sums only.
  const double stop = std::min(notPast, std::min(callDue, timerDue));  // the frame reaching it runs
  // The last one followed stops at the count found and holds the time that many frames reach.
  uint64_t k = limit;
  double t = time_;
  for (auto& x : ending) {
    t = time_;
    float e = x.elapsed;
    uint64_t i = 0;
    if (x.tween) {  // as Tweens::Step adds and compares
      for (; i < k; ++i) {
        double next = t + dts;
        if (next >= stop) break;
        if (next >= x.startsAt) {  // begun in this frame
          e += dts;
          if ((x.end > 0 ? std::min(1.f, e / x.end) : 1.f) >= 1) break;
        }
        t = next;
      }
    } else {  // as StepAnimations adds and compares
      for (; i < k; ++i) {
        double next = t + dts;
        if (next >= stop) break;
        e += dts * x.speed;
        if (e >= x.end) break;
        t = next;
      }
    }
    k = i;
  }
  if (ending.empty()) {
    uint64_t i = 0;
    for (; i < k; ++i) {
      double next = t + dts;
      if (next >= stop) break;
      t = next;
    }
    k = i;
  }
  // The time these k frames reach, for SkipFrames (the same sum).
  jumpFrames_ = k;
  jumpTime_ = t;
  return k;
}

uint64_t Engine::SkippableFrames(float dt, uint64_t max) const {
  bool open = false;
  uint64_t k = Skippable(dt * timeScale_, max, std::numeric_limits<double>::infinity(), &open);
  return open && max == std::numeric_limits<uint64_t>::max() ? 0 : k;
}

void Engine::SkipFrames(uint64_t frames, float dts, bool animsCollected) {
  if (frames == 0) return;
  Use self(*this);
  const double from = time_;
  if (animsCollected && frames == jumpFrames_)
    time_ = jumpTime_;  // Skippable has just made these additions
  else
    for (uint64_t i = 0; i < frames; ++i) time_ += dts;
  frames_ += frames;
  dt_ = dts;
  input_.BeginFrame();  // once is as many times: nothing was fed in between
  skipScratch_ = updating_;
  CountLive();
  auto skip = [&](Behaviour* b) {
    if (b->awoken_ && ActiveAndEnabled(b) && !b->noUpdate_) b->SkipFrames(frames, dts);
  };
  // The live ones while nothing changes; from the first change on, every one after it in order.
  size_t at = skipScratch_.size();
  for (const LiveEntry& l : live_) {
    if (!l.b->noUpdate_) l.b->SkipFrames(frames, dts);
    if (liveDirty_) {
      at = l.at + 1;
      break;
    }
  }
  for (; at < skipScratch_.size(); ++at) skip(skipScratch_[at]);
  tweens_.Skip(frames, dts, from);
  auto& anims = animScratch_;
  // Skippable has just listed them; what ran since (the components' SkipFrames, the tweens'
  // stored values) changes nothing that others see.
  if (!animsCollected) {
    anims.clear();
    CollectAnimators(anims);
  }
  for (auto& r : anims)
    for (uint64_t i = 0; i < frames; ++i) r.a->elapsed += dts * r.a->speed;
}

uint64_t Engine::JumpFrame(float dt, double notPast, uint64_t maxFrames) {
  if (maxFrames == 0) return 0;
  const float dts = dt * timeScale_;
  scheduler_.DropDeadFront();  // a call or wait that will never run does not stop the jump
  tasks_.DropDeadTimers();
  bool open = false;
  uint64_t k = Skippable(dts, maxFrames - 1, notPast, &open);
  if (open && notPast == std::numeric_limits<double>::infinity() && maxFrames == std::numeric_limits<uint64_t>::max())
    k = 0;  // nothing pending and no end given: no reason to run ahead
  SkipFrames(k, dts, true);
  Frame(dt);
  return k + 1;
}

uint64_t Engine::RunUntil(double until, float dt, bool jump) {
  uint64_t n = 0;
  while (time_ < until) {
    if (jump) {
      n += JumpFrame(dt, until);
    } else {
      Frame(dt);
      ++n;
    }
  }
  return n;
}

double Engine::NextDueTime(float dt) const {
  const float dts = dt * timeScale_;
  bool open = false;
  uint64_t k = Skippable(dts, std::numeric_limits<uint64_t>::max(), std::numeric_limits<double>::infinity(), &open);
  if (open) return std::numeric_limits<double>::infinity();
  double t = time_;
  for (uint64_t i = 0; i <= k; ++i) t += dts;
  return t;
}

int Engine::AddFrameHook(std::function<void()> hook) {
  hooks_.push_back({nextHook_, std::move(hook)});
  return nextHook_++;
}

void Engine::RemoveFrameHook(int id) {
  hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(), [&](auto& h) { return h.first == id; }), hooks_.end());
}

void Engine::RunFrameHooks() {
  Use self(*this);
  for (size_t i = 0; i < hooks_.size(); ++i) {
    auto hook = hooks_[i].second;  // a hook may remove itself
    hook();
  }
  Settle();
}

int Engine::AddBusyProbe(std::function<bool()> probe) {
  probes_.push_back({nextHook_, std::move(probe)});
  return nextHook_++;
}

void Engine::RemoveBusyProbe(int id) {
  probes_.erase(std::remove_if(probes_.begin(), probes_.end(), [&](auto& p) { return p.first == id; }), probes_.end());
}

bool Engine::Busy() const {
  for (auto& [id, p] : probes_)
    if (p()) return true;
  return false;
}

// Everything destroyed since the last flush: hooks first (which may destroy more), then the
// registry forgets the components, then the memory goes.
void Engine::Flush() {
  while (!doomedObjects_.empty() || !doomedComponents_.empty()) {
    auto objs = std::move(doomedObjects_);
    auto comps = std::move(doomedComponents_);
    doomedObjects_.clear();
    doomedComponents_.clear();
    std::vector<Behaviour*> dying;
    for (auto& o : objs) CollectComponents(o.get(), dying);
    for (auto& c : comps) dying.push_back(c.get());
    for (auto* b : dying) {
      if (b->enabledCalled_) {
        b->enabledCalled_ = false;
        b->OnDisable();
      }
      if (b->awoken_) {
        b->awoken_ = false;
        b->OnDestroy();
      }
      b->StopAllTasks();
      scheduler_.CancelAll(b);
    }
    components_.erase(std::remove_if(components_.begin(), components_.end(), [](Behaviour* b) { return b->destroyed_; }),
                      components_.end());
    updating_.erase(std::remove_if(updating_.begin(), updating_.end(), [](Behaviour* b) { return b->destroyed_; }),
                    updating_.end());
    liveDirty_ = true;
    pendingWake_.erase(std::remove_if(pendingWake_.begin(), pendingWake_.end(), [](Behaviour* b) { return b->destroyed_; }),
                       pendingWake_.end());
    for (auto& c : comps) {
      auto& list = c->object_->components_;
      list.erase(std::remove(list.begin(), list.end(), c), list.end());
      ++c->object_->componentsVersion_;
    }
    for (auto& o : objs) {
      if (auto* p = o->parent()) {
        auto& sib = p->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), o), sib.end());
        p->CountAnimators(-o->animatorsBelow_);
        o->parent_ = nullptr;
      } else {
        RemoveRoot(o.get());
      }
    }
  }
}

// ---- scenes ---------------------------------------------------------------------------------

void Engine::RegisterScene(const std::string& name, SceneBuilder build) { scenes_[name] = std::move(build); }

void Engine::LoadScene(const std::string& name) { pendingScene_ = name; }

void Engine::LoadSceneNow(const std::string& name) {
  Use self(*this);
  auto it = scenes_.find(name);
  if (it == scenes_.end()) {
    Log::Line("scene not found: " + name);
    return;
  }
  for (auto& r : std::vector(roots_))
    if (!r->persistent()) Destroy(r.get());
  Flush();
  scene_ = name;
  BeginBuild();
  it->second(*this);
  EndBuild();
}

// ---- sound ----------------------------------------------------------------------------------

void Engine::PlaySound(ScreenObject* o) {
  auto* s = o->sound();
  if (!s || s->clip.empty()) return;
  s->playing = true;
  float vol = s->volume * listenerVolume_;
  platform_.Record("sound", s->clip);
  if (audio_ && vol > 0) audio_->Play(s->clip, vol, s->loop);
}

void Engine::StopSound(ScreenObject* o) {
  auto* s = o->sound();
  if (!s || !s->playing) return;
  s->playing = false;
  if (audio_) audio_->Stop(s->clip);
}

}  // namespace eng
