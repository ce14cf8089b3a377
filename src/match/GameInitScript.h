// Start-up component of the game screen: on the device that created the room it raises code 198
// with no content (nothing handles it; offline there is no room to raise it in).
#pragma once

#include "platform/engine/Behaviour.h"

class GameInitScript : public eng::Behaviour {
 public:
  void Start() override;
};
