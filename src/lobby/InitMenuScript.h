// The menu's script, as far as the offline road needs it: the button that starts a game against
// the computer. It registers itself in GameManager while the menu lives.
#pragma once

#include "platform/engine/Behaviour.h"

class InitMenuScript : public eng::Behaviour {
 public:
  void Awake() override;
  void OnDestroy() override;

  // Starts an offline game against the computer at GameManager's table type and rule set.
  void playOffline();
};
