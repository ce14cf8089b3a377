// Test helper: one engine with every scene registered and a loopback backend at
// "http://backend.test/"; the process-wide settings and game state are reset before and after.
// `Base` is the GoogleTest fixture kind (a parameterised one for tests over several scenes).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "config/GameManager.h"
#include "config/StaticStrings.h"
#include "platform/engine/Engine.h"
#include "platform/headless/Automation.h"
#include "platform/net/LoopbackHttp.h"
#include "scenes/Scenes.h"

template <class Base = ::testing::Test>
class SceneFixture : public Base {
 protected:
  eng::Engine engine{eng::Engine::Options{7, {}, false}};
  eng::net::LoopbackHttp http{engine};

  void SetUp() override {
    StaticStrings::ResetDefaults();
    StaticStrings::baseURL = "http://backend.test/";
    GameManager::Instance().ResetForTests();
    scenes::RegisterScenes(engine);
  }
  void TearDown() override {
    GameManager::Instance().ResetForTests();
    StaticStrings::ResetDefaults();
  }
  void Run(double s) { eng::headless::Advance(engine, s); }
  eng::ScreenObject* Obj(const std::string& name) {
    auto* o = engine.Find(name);
    EXPECT_NE(o, nullptr) << name;
    return o;
  }
  bool Shown(const std::string& name) { return Obj(name)->activeInHierarchy(); }
  std::string TextOf(const std::string& name) { return Obj(name)->text()->text; }
};
