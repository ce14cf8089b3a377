// The menu's background music source as the other game folders reach it. The menu controller
// (InitMenuScript, in lobby) is registered in GameManager; folders that may not include lobby (the
// settings window in menus) ask this engine service, which the controller fills when it wakes.
#pragma once

#include <functional>

#include "platform/engine/ScreenObject.h"

struct MenuMusic {
  // The music source of the menu controller registered in GameManager, or null.
  std::function<eng::ScreenObject*()> source;
};
