/*
 * Drains a ring picture by deltaTime / playerTime each frame and acts once it is empty. The
 * picture's fill is the record of the time left, so Update, IdleFrames and SkipFrames read it back
 * instead of keeping a clock. Pause freezes it; restartTimer and OnDisable refill it and clear the
 * expiry flags, among them CountedSkip, which lives in GameManager and is therefore shared between
 * timers.
 */
#include "match/UpdatePlayerTimer.h"

#include <algorithm>

#include "config/GameManager.h"
#include "match/GameGUIController.h"
#include "match/LudoGameController.h"
#include "match/PlayerAvatarController.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace {
constexpr float kWarnBelow = 0.25f;
constexpr int kFrameLevelsAbove = 4;  // the ring sits four levels below its avatar frame
}  // namespace

void UpdatePlayerTimer::Awake() {
  if (!timer) timer = object()->handle();
  if (auto* o = timer.get(); o && !o->picture()) o->AddPicture();
}

GameGUIController* UpdatePlayerTimer::Gui() const {
  if (auto* o = GUIController.get())
    if (auto* g = o->GetComponent<GameGUIController>()) return g;
  return GameGUIController::Instance();
}

// Without a picture the ring reads as full and SetFill does nothing, so no time adds up from frame
// to frame.
float UpdatePlayerTimer::fillAmount() const {
  auto* o = timer.get();
  return o && o->picture() ? o->picture()->fillAmount : 1.0f;
}

void UpdatePlayerTimer::SetFill(float v) {
  if (auto* o = timer.get(); o && o->picture()) o->picture()->fillAmount = std::clamp(v, 0.0f, 1.0f);
}

void UpdatePlayerTimer::StopWarning() {
  if (!audioSources.empty())
    if (auto* s = audioSources[0].get()) s->StopSound();
}

void UpdatePlayerTimer::OnEnable() { changed = false; }

void UpdatePlayerTimer::OnDisable() {
  SetFill(1);
  paused = false;
  loggedEmpty_ = false;
  GameManager::Instance().CountedSkip = false;
  StopWarning();
}

void UpdatePlayerTimer::Pause() {
  paused = true;
  StopWarning();
}

void UpdatePlayerTimer::restartTimer() {
  paused = false;
  SetFill(1);
  changed = false;
  loggedEmpty_ = false;
  GameManager::Instance().CountedSkip = false;
}

uint64_t UpdatePlayerTimer::IdleFrames(float dt) const {
  if (paused) return UINT64_MAX;
  const float fill = fillAmount();
  const float time = GameManager::Instance().playerTime;
  if (fill <= 0 || time <= 0 || dt <= 0) return 0;
  // With fill 1, time 20 and dt 0.25 this gives 0.75 * 20 / 0.25 = 60 frames, less 2 = 58; the
  // fill is then about 0.275, and Update itself makes the crossing.
  const float until = !timeSoundsStarted && fill >= kWarnBelow ? kWarnBelow : 0.0f;
  // Frames before the fill reaches `until`, less a margin for the rounding of the subtractions.
  const double frames = std::floor(double(fill - until) * double(time) / double(dt)) - 2;
  return frames > 0 ? uint64_t(frames) : 0;
}

void UpdatePlayerTimer::SkipFrames(uint64_t frames, float dt) {
  if (paused) return;
  auto& gm = GameManager::Instance();
  playerTime = gm.playerTime;
  if (playerTime <= 0) return;
  float fill = fillAmount();
  // The same subtractions, in the same types, as the frames' Updates would make.
  using Delta = decltype(engine().deltaTime());
  // One multiplication would round differently from repeated float subtraction, and a jumped run
  // could then expire in another frame than a played one.
  for (uint64_t i = 0; i < frames; ++i) {
    fill -= Delta(dt) / playerTime;
    fill = std::max(0.0f, fill);
  }
  SetFill(fill);
}

void UpdatePlayerTimer::Update() {
  if (paused) return;
  auto& gm = GameManager::Instance();
  playerTime = gm.playerTime;
  float fill = fillAmount();
  if (playerTime > 0) fill -= engine().deltaTime() / playerTime;
  fill = std::max(0.0f, fill);
  SetFill(fill);
  // Tested before the expiry below, so a long frame that takes the fill from 0.3 to 0 starts the
  // warning and stops it again in the same call.
  if (fill < kWarnBelow && !timeSoundsStarted) {
    if (!audioSources.empty())
      if (auto* s = audioSources[0].get()) s->PlaySound();
    timeSoundsStarted = true;
  }
  if (fill > 0) return;

  if (!loggedEmpty_) eng::Log::Line("TIME 0");
  if (gm.IsPassAndPlay() && !changed) {
    if (auto* g = Gui())
      if (auto* l = g->Ludo()) l->NextPersonTurn();
    changed = true;
  }
  StopWarning();
  if (!gm.IsPassAndPlay()) {
    if (!gm.CountedSkip) {
      eng::Log::Line("Yess counting skiiops");
      eng::ScreenObject* o = object();
      // Stops early when the parents run out, leaving `o` null and the skip to the fallback below.
      for (int i = 0; i < kFrameLevelsAbove && o; ++i) o = o->parent();
      auto* frame = o ? o->GetComponent<PlayerAvatarController>() : nullptr;
      if (frame)
        frame->CountSkips(myTimer);
      else
        gm.CountedSkip = true;  // no frame to count on: one expiry is still one expiry
    }
    if (myTimer) {
      // The flag limits the log line alone; SendFinishTurn is called in every frame that finds the
      // ring empty.
      if (!loggedEmpty_) eng::Log::Line("Timer call finish turn");
      loggedEmpty_ = true;
      if (auto* g = Gui()) g->SendFinishTurn();
    }
  }
  loggedEmpty_ = true;
}
