/*
 * Ties the six switches to the stored preferences. Start restores the switches, then attaches
 * handlers that write each later change back at once. The music and sound handlers also drive the
 * listener volume, the menu music and each other's switch, while turning notifications off cancels
 * the pending reminder.
 */
#include "menus/SettingsWindowController.h"

#include <functional>
#include <string>

#include "config/GameManager.h"
#include "config/MenuMusic.h"
#include "config/StaticStrings.h"
#include "menus/LocalNotifications.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

using eng::Log;

namespace {

// The notification the reminders schedule.
constexpr int kReminderNotificationId = 1;

}  // namespace

void SettingsWindowController::Start() {
  auto& prefs = engine().prefs();
  struct Entry {
    eng::Handle<eng::ScreenObject>* sw;
    const std::string* key;
    void (SettingsWindowController::*handler)(bool);
  };
  const Entry entries[] = {
      {&Sounds, &StaticStrings::SoundsKey, &SettingsWindowController::OnSoundChanged},
      {&BackgroundMusic, &StaticStrings::MusicKey, &SettingsWindowController::OnMusicChanged},
      {&Notifications, &StaticStrings::NotificationsKey, &SettingsWindowController::OnNotificationsChanged},
      {&Vibrations, &StaticStrings::VibrationsKey, &SettingsWindowController::OnVibrationsChanged},
      {&FriendsRequests, &StaticStrings::FriendsRequestesKey, &SettingsWindowController::OnFriendsRequestsChanged},
      {&PrivateRoomRequests, &StaticStrings::PrivateRoomKey,
       &SettingsWindowController::OnPrivateRoomRequestsChanged},
  };
  // Restoring runs before the listeners below are added, so it cannot reach this window's handlers
  // and write preferences back.
  for (const auto& en : entries)
    if (auto* o = en.sw->get(); o && o->toggle() && prefs.GetInt(*en.key, 0) == 1) o->SetToggle(false, false);
  auto self = handle<SettingsWindowController>();
  for (const auto& en : entries) {
    auto* o = en.sw->get();
    if (!o || !o->toggle()) continue;
    o->toggle()->onValueChanged.clear();
    // The listener holds a handle, not `this`, and looks it up on every change, so a switch may
    // outlive the window. The handler is copied because `entries` ends with Start.
    o->toggle()->AddListener([self, h = en.handler](bool on) {
      if (auto* w = self.get()) (w->*h)(on);
    });
  }
}

// Music and sound are one stored switch: whichever is changed, the other shows the same state
// and does what it does (volume, menu music), so that the window never shows the two apart.
void SettingsWindowController::OnMusicChanged(bool on) {
  auto& prefs = engine().prefs();
  prefs.SetInt(StaticStrings::MusicKey, Stored(on));
  // Read after the write on purpose: both keys name one entry, so turning music on stores 0 and
  // reads 0 here. Read earlier, it would still be 1 and the music would not start.
  const int sound = prefs.GetInt(StaticStrings::SoundsKey, 0);
  Log::Line("MUSIC KEY IS : " + std::to_string(sound));
  if (auto* s = Sounds.get(); s && s->toggle() && s->toggle()->isOn != on) {
    s->SetToggle(on, false);
    engine().SetListenerVolume(on ? 1.f : 0.f);
  }
  PlayMenuMusic(sound == 0 && on);
}

void SettingsWindowController::PlayMenuMusic(bool play) {
  // The BackgroundSound of the menu controller registered in GameManager.
  auto* hook = engine().FindService<MenuMusic>();
  // No registered hook, an empty source or a null result all mean there is no menu music to
  // control.
  auto* music = hook && hook->source ? hook->source() : nullptr;
  if (!music) return;
  if (play) {
    music->PlaySound();
  } else {
    music->StopSound();
  }
}

void SettingsWindowController::OnSoundChanged(bool on) {
  engine().prefs().SetInt(StaticStrings::SoundsKey, Stored(on));
  // The volume comes before the music: Engine::PlaySound takes the listener volume when a clip
  // starts and plays nothing through the audio output at 0.
  engine().SetListenerVolume(on ? 1.f : 0.f);
  if (auto* m = BackgroundMusic.get(); m && m->toggle() && m->toggle()->isOn != on) {
    m->SetToggle(on, false);
    PlayMenuMusic(on);
  }
}

void SettingsWindowController::OnNotificationsChanged(bool on) {
  engine().prefs().SetInt(StaticStrings::NotificationsKey, Stored(on));
  // Turning the switch on only stores the choice; no reminder is scheduled here.
  if (!on) {
    Log::Line("Clear notifications!");
    menus::LocalNotifications::Current().Cancel(kReminderNotificationId);
  }
}

void SettingsWindowController::OnVibrationsChanged(bool on) {
  engine().prefs().SetInt(StaticStrings::VibrationsKey, Stored(on));
  Log::Line("hello====" + std::to_string(engine().prefs().GetInt(StaticStrings::VibrationsKey, 0)));
}

void SettingsWindowController::OnFriendsRequestsChanged(bool on) {
  engine().prefs().SetInt(StaticStrings::FriendsRequestesKey, Stored(on));
}

void SettingsWindowController::OnPrivateRoomRequestsChanged(bool on) {
  engine().prefs().SetInt(StaticStrings::PrivateRoomKey, Stored(on));
}
