/*
 * Hooks the animator's end event once and passes the end of the roll on to SetDiceValue; the
 * handles are resolved when it fires, so a vanished dice is skipped.
 */
#include "rules/DiceController2.h"

#include "rules/GameDiceController.h"

void DiceController2::Awake() {
  auto* anim = object()->animator();
  if (!anim || listening_) return;
  listening_ = true;
  eng::Handle<DiceController2> self = handle<DiceController2>();
  anim->onEnd.push_back([self](const std::string& state) {
    if (state != GameDiceController::kRollState) return;
    if (auto* me = self.get()) me->FinishAnim();
  });
}

void DiceController2::FinishAnim() {
  if (auto* d = mainDice.get())
    if (auto* c = d->GetComponent<GameDiceController>()) c->SetDiceValue();
}
