// One seat of a match, built by the match controller. The screen objects (dice, pawns, timer,
// avatar, chat bubble) come from the game scene.
#pragma once

#include <string>
#include <vector>

#include "MyPlayerData.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Image.h"
#include "platform/engine/ScreenObject.h"

class PlayerObject {
 public:
  PlayerObject() = default;
  // Seats whose id contains "_BOT" anywhere are computer players.
  PlayerObject(std::string name, std::string id, eng::Picture avatar);

  static bool IsBotId(const std::string& id) { return id.find("_BOT") != std::string::npos; }

  eng::Handle<eng::ScreenObject> dice;
  std::vector<eng::Handle<eng::ScreenObject>> pawns;  // the seat's four pawns
  eng::Handle<eng::ScreenObject> homeLockObjects;     // shown while home is locked
  bool canEnterHome = false;
  std::string name;
  eng::Picture avatar;
  std::string id;
  eng::Handle<eng::ScreenObject> timer;
  bool isActive = true;
  eng::Handle<eng::ScreenObject> AvatarObject;
  eng::Handle<eng::ScreenObject> ChatBubble;
  eng::Handle<eng::ScreenObject> ChatBubbleText;
  eng::Handle<eng::ScreenObject> ChatbubbleImage;
  MyPlayerData data;
  bool isBot = false;
  int finishedPawns = 0;
};
