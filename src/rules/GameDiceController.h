// One dice beside the board, one per pawn set: the value of a roll (the local player's own
// schedule, or a computer player's draw), the roll animation, the shown face handed to the rule
// step, and the button and cover switched as turns change.
//
// The local player's schedule: counting from a six, the `nextSixAppearnce`-th roll after it is a
// six at the latest, and a six never follows a six (the second becomes 1, 2 or 3, also across
// turns). The keyboard key "6" forces sixes only when the setting `debugInputs` is on.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Image.h"
#include "platform/engine/ScreenObject.h"
#include "rules/RuleInterfaces.h"

class GameDiceController : public eng::Behaviour {
 public:
  static constexpr const char* kRollState = "RollDiceAnimation";

  std::vector<eng::Picture> diceValueSprites;       // face v is entry v - 1
  eng::Handle<eng::ScreenObject> arrowObject;        // invites the local player to tap
  eng::Handle<eng::ScreenObject> diceValueObject;    // shows the result
  eng::Handle<eng::ScreenObject> diceAnim;           // the rolling look, with its animator
  bool isMyDice = false;                             // the local player's set
  eng::Handle<eng::ScreenObject> LudoController;     // carries the Ludo controller
  eng::Handle<rules::ILudoController> controller;    // looked up on LudoController
  int player = 1;                                    // handed on to HighlightPawnsToMove
  eng::Handle<eng::ScreenObject> notInteractable;    // the cover over a dice that may not be tapped
  int diceIndex = 0;                                 // local rolls since the last six
  int nextSixAppearnce = 0;                          // diceIndex at which a six is forced
  std::vector<int> UpPriority{0, 1, 2, 3, 4, 5, 11, 12, 13, 19, 20, 21, 22, 23, 24};
  std::vector<int> DownPriority{26, 27, 28, 29, 30, 31, 37, 38, 39, 45, 46, 47, 48, 49, 50};
  int steps = 0;  // the value of the roll in progress or last shown
  int aa = 0;     // sixes in a row of the local rolls; kept across turns

  void Awake() override;
  void Start() override;

  void RollDice();              // the tap: the local player's roll
  void RollDiceBot(int value);  // a computer player's roll; the value is drawn inside
  void RollDiceStart(int steps);
  void SetDiceValue();          // end of the roll animation
  void EnableShot();
  void DisableShot();
  void EnableDiceShadow();
  void DisableDiceShadow();
  void RollDiceLocal();
  void RollDiceBotTTy();
  void ResetPredictOutcome();
  void AdjustPriority();

  eng::ButtonPart* button() const { return object()->button(); }
  rules::ILudoController* Controller();

 private:
  void SetInteractable(bool on);
  rules::IMatchHost* Host();
};
