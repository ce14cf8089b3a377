// One seat slot's avatar frame: name, picture, skip marks, crown and finishing badge, and the
// left-room look. Counts the skips of its seat on this device; the third closes the seat.
#pragma once

#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Image.h"
#include "platform/engine/ScreenObject.h"

class GameGUIController;

class PlayerAvatarController : public eng::Behaviour {
 public:
  static constexpr int kSkipsToLeave = 3;

  eng::Handle<eng::ScreenObject> Name, Avatar, Timer, MainObject, leftRoomObject, Crown, Position, Skips, ScoreText;
  std::vector<eng::Picture> PositionSprites;  // badges for positions 1, 2, 3, ...
  bool Active = true;    // the seat takes turns; false once it has finished
  bool finished = false; // finished or closed
  int skipsCOunt = 0;
  eng::Handle<eng::ScreenObject> PlayerLeftRoomAudio;
  eng::Handle<eng::ScreenObject> GUIController;  // carries the match controller

  void Start() override;  // marks shown and green; hidden again in local games

  void CountSkips(bool mySkip);
  void ShowSkips(bool mySkip);
  void PlayerLeftRoom(bool won);
  void setPositionSprite(int position);
  void Hide();  // hides the skip marks

  // The skip marks (the first three children of Skips); red for a counted skip.
  static constexpr eng::Color kMarkOpen{0, 255, 0, 255};
  static constexpr eng::Color kMarkCounted{255, 0, 0, 255};

 private:
  GameGUIController* Gui() const;
  void ColourMarks();
};
