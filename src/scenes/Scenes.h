// The scene data of the client: builds the object trees of "LoginSplash", "MenuScene" and
// "GameScene", attaches their components and binds their buttons.
#pragma once

#include <nlohmann/json.hpp>

namespace eng {
class Engine;
}

namespace scenes {

// Registers the three scenes with the engine, so that they load by name.
void RegisterScenes(eng::Engine& e);

// The running match as automation's `state` shows it, or null when no match runs.
nlohmann::json MatchState();

}  // namespace scenes
