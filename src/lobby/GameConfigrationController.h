// The fee and rule-set screen of a table kind: a fee stepper over the remote configuration's fee
// list, three rule-set switches, and Play, which checks the balance before anything is joined.
// Also the fixed-fee table button. Screen objects come from the scene; any may be missing.
#pragma once

#include <vector>

#include "config/GameEnums.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ScreenObject.h"

class GameConfigrationController : public eng::Behaviour {
 public:
  eng::Handle<eng::ScreenObject> TitleText, PlaybtnText, bidText, MinusButton, PlusButton, privateRoomJoin;
  std::vector<eng::Handle<eng::ScreenObject>> Toggles = std::vector<eng::Handle<eng::ScreenObject>>(3);
  std::vector<MyGameMode> modes = {MyGameMode::Classic, MyGameMode::Quick, MyGameMode::Master};
  int currentBidIndex = 0;

  void OnEnable() override;
  void OnDisable() override;
  void IncreaseBid();
  void DecreaseBid();
  // Shows the fee at currentBidIndex; with changeBidInGM it also becomes the chosen table's fee.
  void UpdateBid(bool changeBidInGM);
  void ChangeGameMode(bool isActive, MyGameMode mode);
  void setCreatedProvateRoom();
  // The balance check, then matchmaking of a public table or the private table's start (the
  // host's room, or the guest's join when JoinedByID). Answers false when the balance is short.
  bool startGame();
  void HideThisScreen();
};

// Starts matchmaking of a public table when the balance covers `fee`; otherwise shows the
// not-enough-coins dialog. Answers whether matchmaking started.
bool StartPublicTable();
// The same for a private table: the balance check, then the guest's join of PlayFabManager's
// `roomname` (JoinedByID) or the host's new room with the matching screen.
bool StartPrivateTable();

class SelectedTabluButtonClicked : public eng::Behaviour {
 public:
  int tableNumber = 2;
  int fee = 500;
  bool startGame();
};
