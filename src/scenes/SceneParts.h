// The builders of the client's scenes, shared between the files of this folder.
#pragma once

namespace eng {
class Engine;
}

namespace scenes {

// The objects that live for the whole process; whichever scene loads first creates them.
void EnsurePersistentObjects(eng::Engine& e);

void BuildMenuScene(eng::Engine& e);
void BuildGameScene(eng::Engine& e);

}  // namespace scenes
