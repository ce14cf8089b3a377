// Small builders shared by the wallet's windows (WalletWindow.cpp and the window files beside it).
#pragma once

#include <string>

#include "Widgets.h"

namespace scenes {

// A text input with a light rounded background.
eng::ScreenObject* WalletInput(eng::ScreenObject* parent, const std::string& name, const std::string& placeholder,
                               eng::Vec2 pos, eng::Vec2 size = {480, 70});
// A switch with its label on the left; answers the switch.
eng::ScreenObject* WalletSwitch(eng::ScreenObject* parent, const std::string& name, const std::string& label,
                                eng::Vec2 pos, bool on);
// A message dialog over the window: a text object "<name>Text" and an "OK" button; answers the
// dialog's panel (inactive).
eng::ScreenObject* WalletDialog(eng::Engine& e, eng::ScreenObject* root, const std::string& name,
                                const std::string& title);

}  // namespace scenes
