// Sits on a dice's rolling animation: the end event of "RollDiceAnimation" shows the result on
// the dice it belongs to.
#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ScreenObject.h"

class DiceController2 : public eng::Behaviour {
 public:
  eng::Handle<eng::ScreenObject> mainDice;

  void Awake() override;  // listens to the animator of its own object
  void FinishAnim();

 private:
  bool listening_ = false;
};
