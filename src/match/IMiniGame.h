// How the match controller drives the game-specific controller at the start of each kind of turn.
// The Ludo controller is the one implementation; it registers itself when its screen is created.
#pragma once

namespace eng {
class Behaviour;
}

namespace match {

class IMiniGame {
 public:
  virtual ~IMiniGame() = default;
  virtual void setMyTurn() = 0;
  virtual void setOpponentTurn() = 0;
  virtual void CheckShot() = 0;  // not used by Ludo: throws std::logic_error
  virtual void BotTurn(bool first) = 0;

  // The game-specific controller of the live game screen, or null.
  static IMiniGame* Current();
  // The controller, when created; it stays current while `owner` (the controller's component)
  // lives. Unregister is ignored for another controller.
  static void Register(eng::Behaviour* owner, IMiniGame* game);
  static void Unregister(IMiniGame* game);
};

}  // namespace match
