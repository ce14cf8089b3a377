// The pass-and-play set-up screen: how many people share the device (2, 3 or 4) and their names;
// starting fills the seats (the others as local seats with ids ending in "_BOT") and loads the
// game screen.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Image.h"
#include "platform/engine/ScreenObject.h"

class LocalMultiplayer : public eng::Behaviour {
 public:
  using Obj = eng::Handle<eng::ScreenObject>;
  static constexpr int kMinNameLength = 5;

  int NumberofLocalPlayer = 0;
  bool LocalT1isOn = false, LocalT2isOn = false, LocalT3isOn = false;
  Obj MyOwn1, LocalPlayerName1, LocalPlayerName2, LocalPlayerName3;  // text inputs
  std::string Opponet1, Opponet2, Opponet3;
  eng::Picture LocalPlayer;  // the avatar of every local person when `avatars` is empty
  // Pictures to tell the people apart: the owner keeps their own picture (the first of these when
  // they have none) and each other person gets the next one that nobody at the table has yet.
  std::vector<eng::Picture> avatars;
  // Says what keeps Start from starting (no count chosen, a name too short); empty otherwise.
  Obj Notice;

  // When the screen first shows: the owner's name and three default names.
  void Awake() override;
  void SelectPlayers(int choice);  // 1: two people, 2: three, 3: four
  void LocalMultiplayer4();        // checks the names and fills the seats, then PlayLocal
  void PlayLocal();
};
