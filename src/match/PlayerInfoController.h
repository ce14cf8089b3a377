// The player-information window. On the game screen it opens for another seat's avatar and shows
// that seat's picture and name, with the add-friend button instead of the edit-profile button.
#pragma once

#include <string>

#include "config/MyPlayerData.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Image.h"
#include "platform/engine/ScreenObject.h"

class PlayerInfoController : public eng::Behaviour {
 public:
  using Obj = eng::Handle<eng::ScreenObject>;
  Obj window, avatarImage, playerName, editProfileButton, addFriendButton, closeButton;
  eng::Picture defaultAvatar;

  // Opens the window for a seat of the match.
  void ShowPlayer(const eng::Picture& picture, const std::string& name, const MyPlayerData& data);
  void Close();
  bool IsOpen() const;
};
