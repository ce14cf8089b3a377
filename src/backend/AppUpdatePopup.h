// The update dialog and the app-version check behind it. The check runs once per application
// start: the persistent picture store (StaticGameVariablesController) starts it when it wakes, on
// the dialog component it holds, which lives on the same persistent object. The answer goes to the
// start screen's Authenticator (`signalForAppVersion`: 1 current, -1 update required, 0 no usable
// answer). The start screen is built anew after a sign-out: its new Authenticator attaches itself
// and is given the answer the one check already had, with its own dialog shown when an update is
// required.
#pragma once

#include <optional>
#include <string>

#include "config/StaticGameVariablesController.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ScreenObject.h"

class Authenticator;

namespace eng {
class Engine;
}

class AppUpdatePopup : public VersionCheckDialog {
 public:
  eng::Handle<Authenticator> authObjectUsed;  // the start screen's Authenticator
  eng::Handle<eng::ScreenObject> button;      // the dialog's update button
  // The dialog object (inactive until an update is required); the component's own object when
  // not set.
  eng::Handle<eng::ScreenObject> dialog;

  // The outcome (the same values as Authenticator::signalForAppVersion), kept for start screens
  // built later.
  int signalForAppVersion = 0;
  std::string updateAddress;  // "gameconfig"."website_url" of the reply that asked for an update
  std::string signupBonus;    // "gameconfig"."signup_bonus" of the reply (empty when it had none)

  eng::Task CheckVersion();
  void StartCheck() override;
  // A start screen's Authenticator and its dialog: given the answer at once when there is one,
  // otherwise when it comes.
  void Attach(Authenticator* auth, eng::Handle<eng::ScreenObject> dialogObject,
              eng::Handle<eng::ScreenObject> updateButton);

  // A version name as one decimal number ("1.5"); empty for anything else ("1.0.3", "", "1.x").
  static std::optional<float> ParseVersion(const std::string& text);
  // The process-wide object "StaticGameVariablesContainer" with the picture store and this
  // dialog; made (and the check started) when it does not exist yet. Answers its dialog (null
  // for a store made without one).
  static AppUpdatePopup* EnsureContainer(eng::Engine& e);
  // The dialog on that object, or null.
  static AppUpdatePopup* Find(eng::Engine& e);

 private:
  void Apply();
  bool started_ = false;
};
