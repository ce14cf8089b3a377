// The update dialog and the app-version check behind it. The check runs once per application
// start: StaticGameVariablesController calls its hook when it wakes, and InstallVersionCheck sets
// that hook to start `CheckVersion` on the dialog component the controller holds. The answer goes
// to the start screen's Authenticator (`signalForAppVersion`: 1 current, -1 update required, 0 no
// usable answer).
#pragma once

#include <optional>
#include <string>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ScreenObject.h"

class Authenticator;

class AppUpdatePopup : public eng::Behaviour {
 public:
  eng::Handle<Authenticator> authObjectUsed;  // the start screen's Authenticator
  eng::Handle<eng::ScreenObject> button;      // the dialog's update button
  // The dialog object (inactive until an update is required); the component's own object when
  // not set.
  eng::Handle<eng::ScreenObject> dialog;

  // The outcome when no Authenticator is attached (and as a record for the screen): the same
  // values as Authenticator::signalForAppVersion.
  int signalForAppVersion = 0;
  std::string updateAddress;  // "gameconfig"."website_url" of the reply that asked for an update

  eng::Task CheckVersion();

  // A version name as one decimal number ("1.5"); empty for anything else ("1.0.3", "", "1.x").
  static std::optional<float> ParseVersion(const std::string& text);
  // Makes StaticGameVariablesController start the check on the update dialog it holds.
  static void InstallVersionCheck();
};
