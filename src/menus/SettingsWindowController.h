// The settings window: six on/off switches, each stored under its key of StaticStrings. A key
// holds 1 when its switch is off and 0 when it is on; a missing key counts as on. Music and sound
// share the key "EnableSounds".
#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ScreenObject.h"

class SettingsWindowController : public eng::Behaviour {
 public:
  // Switch objects supplied by the scene.
  eng::Handle<eng::ScreenObject> Sounds, Vibrations, Notifications, FriendsRequests, PrivateRoomRequests,
      BackgroundMusic;

  // Sets off every switch whose key reads 1 (the others keep the scene's state), then puts this
  // window's one handler on each switch in place of any other.
  void Start() override;

  // The stored value of a switch state.
  static int Stored(bool on) { return on ? 0 : 1; }

  void OnMusicChanged(bool on);
  void OnSoundChanged(bool on);
  void OnNotificationsChanged(bool on);
  void OnVibrationsChanged(bool on);
  void OnFriendsRequestsChanged(bool on);
  void OnPrivateRoomRequestsChanged(bool on);

 private:
  void PlayMenuMusic(bool play);
};
