// The settings window: what each switch stores (1 off, 0 on), how the window shows stored keys
// when it starts, and what the switches do besides storing.
#include <gtest/gtest.h>

#include <map>

#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "config/StaticStrings.h"
#include "lobby/InitMenuScript.h"
#include "menus/SettingsWindowController.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace {

// Only a whole line counts as a match, and only among the newest 500. SetUp clears the log, so a
// hit comes from the running test.
bool LogHas(const std::string& line) {
  for (auto& l : eng::Log::Last(500))
    if (l == line) return true;
  return false;
}

// Each test gets a fresh engine with its own prefs, but GameManager and the log outlive a test.
// They are therefore reset around it, or one test's state would reach the next.
class Settings : public ::testing::Test {
 protected:
  eng::Engine engine{eng::Engine::Options{5, {}, false}};
  SettingsWindowController* window = nullptr;
  // Raw pointers to objects the engine holds, filled by Open. Close empties the map because the
  // switches go with their root.
  std::map<std::string, eng::ScreenObject*> sw;

  void SetUp() override {
    GameManager::Instance().ResetForTests();
    eng::Log::Clear();
  }
  void TearDown() override { GameManager::Instance().ResetForTests(); }

  // The window with every switch on, as the scene makes it, plus a foreign handler on each.
  void Open() {
    auto* root = engine.CreateRoot("Settings");
    for (const char* n : {"Sounds", "Vibrations", "Notifications", "FriendsRequests", "PrivateRoomRequests",
                          "BackgroundMusic"}) {
      sw[n] = root->CreateChild(n);
      // Added before the window exists, so that the window finds a handler to replace. A
      // foreignCalls above 0 means the old handler survived.
      sw[n]->AddToggle(true).AddListener([this](bool) { ++foreignCalls; });
    }
    window = root->AddComponent<SettingsWindowController>();
    // AddComponent returns before these handles are set. The frame at the end runs the window with
    // all six in place.
    window->Sounds = sw["Sounds"]->handle();
    window->Vibrations = sw["Vibrations"]->handle();
    window->Notifications = sw["Notifications"]->handle();
    window->FriendsRequests = sw["FriendsRequests"]->handle();
    window->PrivateRoomRequests = sw["PrivateRoomRequests"]->handle();
    window->BackgroundMusic = sw["BackgroundMusic"]->handle();
    engine.Frame(0.01f);
  }
  void Close() {
    // Only the window goes. The engine and its prefs stay, so the next Open shows what the
    // switches stored.
    engine.Destroy(window->object());
    engine.Frame(0.01f);
    sw.clear();
  }
  bool On(const char* n) { return sw[n]->toggle()->isOn; }
  // The fallback -1 tells a key that was never written from a stored 0 (on) or 1 (off).
  int Key(const std::string& k) { return engine.prefs().GetInt(k, -1); }
  int foreignCalls = 0;
};

TEST_F(Settings, EverySwitchStoresOneWhenOffAndZeroWhenOn) {
  struct Case {
    const char* name;
    const std::string& key;
  } cases[] = {{"Sounds", StaticStrings::SoundsKey},
               {"BackgroundMusic", StaticStrings::MusicKey},
               {"Vibrations", StaticStrings::VibrationsKey},
               {"Notifications", StaticStrings::NotificationsKey},
               {"FriendsRequests", StaticStrings::FriendsRequestesKey},
               {"PrivateRoomRequests", StaticStrings::PrivateRoomKey}};
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every switch starts on, so off comes first to make a real change. Going back to on also
    // leaves the key that Sounds and BackgroundMusic share at 0 before the second of them is
    // tried.
    sw[c.name]->SetToggle(false);
    EXPECT_EQ(Key(c.key), 1);
    sw[c.name]->SetToggle(true);
    EXPECT_EQ(Key(c.key), 0);
  }
  EXPECT_EQ(foreignCalls, 0);  // the window's handler replaced the scene's
  // Both names lead to one stored key, so either switch overwrites the other's value. Despite its
  // wording, the key holds 1 when sound is off.
  EXPECT_EQ(StaticStrings::MusicKey, "EnableSounds");
  EXPECT_EQ(StaticStrings::SoundsKey, "EnableSounds");
}

TEST_F(Settings, AFreshInstallKeepsEverySwitchAsTheSceneMadeIt) {
  Open();
  for (auto& [n, o] : sw) EXPECT_TRUE(o->toggle()->isOn) << n;
  // Opening the window must not write defaults. Checking the switches alone would not show that,
  // since a stored 0 also reads as on.
  EXPECT_FALSE(engine.prefs().HasKey(StaticStrings::SoundsKey));
}

TEST_F(Settings, StoredOffKeysShowAsOffNextTimeAndMusicOffTurnsSoundOffToo) {
  Open();
  sw["BackgroundMusic"]->SetToggle(false);
  sw["FriendsRequests"]->SetToggle(false);
  EXPECT_EQ(Key(PrefKeys::EnableSounds), 1);
  Close();
  Open();
  // Nobody touched this switch. It shows off because it reads the key that the music switch set to
  // 1.
  EXPECT_FALSE(On("Sounds"));
  EXPECT_FALSE(On("BackgroundMusic"));
  EXPECT_FALSE(On("FriendsRequests"));
  EXPECT_TRUE(On("Vibrations"));
  EXPECT_TRUE(On("Notifications"));
  EXPECT_TRUE(On("PrivateRoomRequests"));
}

// One stored switch: turning either off or on shows the other the same way at once, with the
// volume and the menu music following.
TEST_F(Settings, MusicAndSoundAlwaysShowTheSameState) {
  auto* menuRoot = engine.CreateRoot("Menu");
  auto* music = menuRoot->CreateChild("Music");
  music->AddSound("menu-music");
  menuRoot->AddComponent<InitMenuScript>()->BackgroundSound = music->handle();
  Open();
  for (const char* changed : {"BackgroundMusic", "Sounds"}) {
    SCOPED_TRACE(changed);
    // Comparing through std::string compares the text; two char pointers would be compared by
    // address.
    const char* other = std::string(changed) == "Sounds" ? "BackgroundMusic" : "Sounds";
    sw[changed]->SetToggle(false);
    EXPECT_FALSE(On(other));
    EXPECT_EQ(engine.listenerVolume(), 0.f);
    EXPECT_FALSE(music->sound()->playing);
    sw[changed]->SetToggle(true);
    EXPECT_TRUE(On(other));
    EXPECT_EQ(engine.listenerVolume(), 1.f);
    EXPECT_TRUE(music->sound()->playing);
    EXPECT_EQ(Key(PrefKeys::EnableSounds), 0);
  }
  // Moving the other switch along must not call the scene's handlers either.
  EXPECT_EQ(foreignCalls, 0);
}

TEST_F(Settings, SoundSetsTheListenerVolume) {
  Open();
  sw["Sounds"]->SetToggle(false);
  EXPECT_EQ(engine.listenerVolume(), 0.f);
  sw["Sounds"]->SetToggle(true);
  EXPECT_EQ(engine.listenerVolume(), 1.f);
}

TEST_F(Settings, MusicPlaysTheMenusBackgroundSoundWhenSwitchedOn) {
  auto* menuRoot = engine.CreateRoot("Menu");
  auto* music = menuRoot->CreateChild("Music");
  music->AddSound("menu-music");
  auto* menu = menuRoot->AddComponent<InitMenuScript>();
  menu->BackgroundSound = music->handle();
  Open();
  sw["BackgroundMusic"]->SetToggle(false);
  EXPECT_FALSE(music->sound()->playing);
  // The log carries the stored value, so 1 goes with stopped music and 0 with playing music.
  EXPECT_TRUE(LogHas("MUSIC KEY IS : 1"));
  sw["BackgroundMusic"]->SetToggle(true);
  EXPECT_TRUE(music->sound()->playing);
  EXPECT_TRUE(LogHas("MUSIC KEY IS : 0"));
}

TEST_F(Settings, NotificationsOffCancelsThePendingReminder) {
  Open();
  // Forgets platform calls made while opening, so that the count below covers the switch alone.
  engine.platform().Clear();
  sw["Notifications"]->SetToggle(false);
  auto calls = engine.platform().Last(5);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, "notification");
  EXPECT_EQ(calls[0].detail, "cancel 1");
  EXPECT_TRUE(LogHas("Clear notifications!"));
  sw["Notifications"]->SetToggle(true);
  // Still the one cancel: switching on makes no platform call of its own.
  EXPECT_EQ(engine.platform().Last(5).size(), 1u);
}

TEST_F(Settings, VibrationsLogsTheStoredValue) {
  Open();
  sw["Vibrations"]->SetToggle(false);
  EXPECT_TRUE(LogHas("hello====1"));
}

}  // namespace
