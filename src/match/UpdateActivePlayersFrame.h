// A text showing "Players : " and the number of players connected to the room service, refreshed
// every 0.2 seconds from 0.2 seconds after it is created.
#pragma once

#include "platform/engine/Behaviour.h"

class UpdateActivePlayersFrame : public eng::Behaviour {
 public:
  void Awake() override;
  void Refresh();
};
