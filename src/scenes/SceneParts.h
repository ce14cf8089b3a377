// The builders of the client's scenes, shared between the files of this folder.
#pragma once

class InitMenuScript;
namespace eng {
class Engine;
class ScreenObject;
}

namespace scenes {

// The objects that live for the whole process; whichever scene loads first creates them.
void EnsurePersistentObjects(eng::Engine& e);

void BuildMenuScene(eng::Engine& e);
void BuildGameScene(eng::Engine& e);

// The menu's table windows (TablesWindow.cpp): the table list "TablesPanel", the fee and rule-set
// screen "GameConfiguration" and the quick-play window "TableSelect", wired to the menu's controller.
void BuildTableWindows(eng::Engine& e, eng::ScreenObject* root, InitMenuScript* menu);

// The coin transfer window (TransferWindow.cpp) with its menu button; it draws over the menu.
void BuildTransferWindow(eng::Engine& e, eng::ScreenObject* root);

}  // namespace scenes
