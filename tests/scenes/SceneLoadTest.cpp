// Every scene of the client loads by name in a bare engine, and the persistent store of pictures
// is created once and survives the loads.
#include <gtest/gtest.h>

#include "config/GameManager.h"
#include "platform/engine/Engine.h"
#include "platform/headless/Automation.h"
#include "scenes/Scenes.h"

namespace {

TEST(SceneLoad, EachSceneLoadsAndThePictureStoreSurvives) {
  GameManager::Instance().ResetForTests();
  eng::Engine e({7, {}});
  scenes::RegisterScenes(e);
  eng::ScreenObject* store = nullptr;
  for (const char* name : {"LoginSplash", "MenuScene", "GameScene", "MenuScene", "LoginSplash"}) {
    e.LoadScene(name);
    eng::headless::Advance(e, 1.0);
    EXPECT_EQ(e.sceneName(), name);
    EXPECT_NE(e.Find(name), nullptr) << "the scene's root is named after it: " << name;
    auto* now = e.Find("StaticGameVariablesContainer");
    ASSERT_NE(now, nullptr) << name;
    if (store) {
      EXPECT_EQ(now, store) << "one store for the whole process";
    }
    store = now;
  }
  GameManager::Instance().ResetForTests();
}

}  // namespace
