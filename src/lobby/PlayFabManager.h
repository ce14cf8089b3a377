// The room-service manager: one component for the whole process, on its own object, kept alive
// across scene loads and reachable through Instance() and GameManager's playfabManager. This is
// the part the offline road needs: the player's id and room player name, the computer dice script,
// the offline set-up that fills the computer seats, the one load of the game scene, and the slot
// where the room client puts the room of the running match (empty offline).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "match/MatchContext.h"
#include "match/MatchRoom.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Image.h"

class PlayFabManager : public eng::Behaviour {
 public:
  // The live manager, or null when none exists.
  static PlayFabManager* Instance();
  // Creates the manager's object "PlayFabManager" when none exists yet; the scenes call it.
  static PlayFabManager* Ensure(eng::Engine& e);

  // --- state ------------------------------------------------------------------------------
  bool isInMaster = false;
  bool isInLobby = false;
  bool roomOwner = false;
  bool OnJoinRoomCalled = false;
  std::vector<eng::Picture> avatarSprites;  // from "StaticGameVariablesContainer"
  std::string PlayFabId;                    // the backend player id, set at sign-in
  std::string authToken;

  // --- the room of the running match --------------------------------------------------------
  // Set by the room client when a room is joined, cleared when it is left; null offline.
  std::shared_ptr<match::IMatchRoom> room() const { return room_; }
  void SetRoom(std::shared_ptr<match::IMatchRoom> room);

  // What the game screen gets from the lobby: the room (null offline), the local player, this
  // manager as the host of the tasks that outlive the screen, the computer seats of an offline
  // game, the room-owner flag and the sign-out.
  match::MatchContext GameContext();

  // The player id: PlayFabId, or the local key "PID" while no sign-in has set it.
  std::string PlayerId() const;
  // The room player name: the local key "N" (a placeholder when missing), "|", the player id.
  std::string RoomPlayerName() const;

  // --- the computer dice script ("bt") ------------------------------------------------------
  // 100 dice values joined by ",", ";", 100 delays joined by ","; also sets isPlayingWithComputer
  // (and a zero fee in local games) and logs the script.
  std::string generateBotMoves();
  // Replaces GameManager's botDiceValues and botDelays with the script's; false (nothing
  // replaced) when the text is not a script.
  static bool extractBotMoves(const std::string& data);

  // --- offline --------------------------------------------------------------------------------
  // Fills the computer seats of an offline game and loads the game scene.
  void PlayofflineMode();
  // The seat part of it: a fresh dice script and "Computer 1".. in every free opponent slot.
  void FillComputerSeats();
  // Loads the game scene once per match.
  void LoadGameScene();

  // --- coins and sign-out ---------------------------------------------------------------------
  // The coin request of the rename dialog's code: it adds nothing.
  void addCoinsRequest(int amount);
  // Signs out: the persistent managers (this one, the picture store, the Facebook manager) go,
  // the player's avatar and the room state are cleared, every local key is deleted and the
  // start screen "LoginSplash" is loaded, which makes the managers afresh.
  void switchUser();
  // Forgets the signed-in player held in memory: the player id and token here, the room, and
  // GameManager's player state (GameManager::ForgetPlayer). Every sign-out road calls it; the
  // start screen calls it too, since it is shown only to a player who is not signed in yet.
  void ForgetPlayer();

  void Awake() override;
  void OnDestroy() override;

 private:
  void TakeAvatars();
  std::shared_ptr<match::IMatchRoom> room_;
  int roomSubscription_ = 0;
};
