// One seat slot's turn timer: a ring that empties over the turn length while it is visible and
// not paused. Empty, it counts one skip for the seat on this device and, on the device's own
// ring, passes the turn; in pass-and-play it ends the turn a moment later instead.
#pragma once

#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ScreenObject.h"

class GameGUIController;

class UpdatePlayerTimer : public eng::Behaviour {
 public:
  float playerTime = 20;                            // seconds, copied from GameManager every frame
  eng::Handle<eng::ScreenObject> timer;             // the ring picture (this object when none)
  bool timeSoundsStarted = false;                   // the low-time warning played in this match
  std::vector<eng::Handle<eng::ScreenObject>> audioSources;  // element 0: the low-time warning
  eng::Handle<eng::ScreenObject> GUIController;     // carries the match controller
  bool myTimer = false;                             // the ring of the device's own seat (slot 0)
  bool paused = false;
  bool changed = false;                             // the pass-and-play expiry has been handled

  void Awake() override;      // finds its ring picture
  void OnEnable() override;   // becoming visible
  void OnDisable() override;  // becoming invisible: full, running, the skip of this expiry forgotten
  void Update() override;
  // Virtual time: the frames before the fill reaches the warning or runs out change only the
  // fill, which SkipFrames brings forward by the same subtractions.
  uint64_t IdleFrames(float dt) const override;
  void SkipFrames(uint64_t frames, float dt) override;

  void Pause();
  void restartTimer();

  float fillAmount() const;
  void SetFill(float v);  // tests and the position repair
  bool Expired() const { return fillAmount() <= 0; }

 private:
  GameGUIController* Gui() const;
  void StopWarning();
  bool loggedEmpty_ = false;
};
