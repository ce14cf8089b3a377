// The matching screen, shown in the menu from the choice of a table until the game screen loads:
// the local player's panel (SetMyData), one frame per opponent seat that fills as people or
// computer players arrive (ControlAvatars, which also counts the seats and, on the room's master,
// starts the match or restarts the wait for more players), a cancel control and a failure window.
// FacebookManager.startRandomGame is the entry of public matchmaking. Every screen object is
// supplied by the scene and any may be missing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ScreenObject.h"

class ControlAvatars : public eng::Behaviour {
 public:
  eng::Handle<eng::ScreenObject> FailedToJoinRoomWindow, FailedToJoinRoomText, CancelButton, cancelGameButton,
      startButtonPrivate, RoomIDObject, RoomIDText, matchPlayersCanvas, longTimeMessage;
  // Per opponent slot 0, 1, 2: the seat frame, its picture, its waiting indicator, its invite button.
  std::vector<eng::Handle<eng::ScreenObject>> OppoAvatar = std::vector<eng::Handle<eng::ScreenObject>>(3),
                                              OppoAvatarImage = std::vector<eng::Handle<eng::ScreenObject>>(3),
                                              OppoProgressBar = std::vector<eng::Handle<eng::ScreenObject>>(3),
                                              InviteToJoinButtons = std::vector<eng::Handle<eng::ScreenObject>>(3);
  // Look only: told the opponent slot whose seat frame a player has just filled.
  std::function<void(int)> onSeatFilled;

  void Start() override;
  void OnDestroy() override;

  // Seat count of the chosen table: 2 for two seats; 4 for four seats and private tables when
  // four-player play is on, else 2.
  static int RequiredPlayersFor(int type /* MyGameType */);

  void reset();
  void setCancelButton();
  // A private room of `seats` seats: the opponent slots beyond it show no waiting indicator and
  // no invite control (a private room's seat count is not the matching screen's `requiredPlayers`).
  void ShowSeatsOf(int seats);
  void updateRoomID(const std::string& id);
  void PlayerJoined(int index, const std::string& id);
  void PlayerDisconnected(int index);
  // Shows the failure window; `message` (when not empty) is written into its text.
  void ShowJoinFailed(const std::string& message = {});
  void cancelMatching();
  void cancelGameInvoke();
  void CancelWaitingForPlayer();
  void StartGamePrivate();
  void showLongTimeMessage();
  void hideLongTimeMessage();

  // The counting part of PlayerJoined, shared with a manager that has no screen: counts the seat
  // and answers whether the seat is still wanted (its id still recorded).
  static bool CountArrival(const std::string& id);
  // What the master does after a counted arrival: restart the wait, or start when all are seated.
  static void AfterArrival();

  bool shown() const;

 private:
  std::string defaultFailText_;  // the failure window's text as the scene made it
};

class SetMyData : public eng::Behaviour {
 public:
  eng::Handle<eng::ScreenObject> avatar, name, matchCanvas, controlAvatars, backButton;
  void MatchPlayer();
  void setBackButton(bool active);
};

class FacebookManager : public eng::Behaviour {
 public:
  void Awake() override;
  void OnDestroy() override;
  // The matching screen (reset), its back button, then the matchmaking of the chosen table.
  static void startRandomGame();
};
