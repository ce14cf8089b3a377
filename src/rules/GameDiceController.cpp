/*
 * Draws a roll, plays it and passes the shown value to the rule step. RollDice and RollDiceBot
 * both go through RollDiceStart, which stores the value in steps; SetDiceValue, called at the
 * animation's end or directly when none plays, shows steps and may ask the controller to highlight
 * pawns. Turn changes switch the button, arrow and cover through the Enable and Disable methods.
 * Controller and Host can return null, and the calls on them are then left out.
 */
#include "rules/GameDiceController.h"

#include <algorithm>

#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "platform/engine/Engine.h"
#include "config/StaticStrings.h"
#include "rules/LudoPawnController.h"
#include "rules/Seats.h"

void GameDiceController::Awake() {
  Controller();
  SetInteractable(false);
}

void GameDiceController::Start() { nextSixAppearnce = eng::Random::Range(3, 7); }

// Keeps the handle after the first successful lookup; if that handle no longer resolves, the next
// call looks on LudoController again.
rules::ILudoController* GameDiceController::Controller() {
  if (auto* c = controller.get()) return c;
  if (auto* o = LudoController.get())
    if (auto* c = o->GetComponent<rules::ILudoController>()) {
      controller = c->handle<rules::ILudoController>();
      return c;
    }
  return nullptr;
}

rules::IMatchHost* GameDiceController::Host() {
  auto* c = Controller();
  return c ? c->MatchHost() : nullptr;
}

void GameDiceController::SetInteractable(bool on) {
  if (auto* b = button()) b->interactable = on;
}

void GameDiceController::RollDice() {
  if (!isMyDice) return;
  int v = eng::Random::Range(1, 6);
  if (StaticStrings::DebugInputs() && eng::Input::GetKey("6")) v = 6;
  // The closing ++diceIndex makes the roll after a six run with index 1, so with nextSixAppearnce
  // 4 the fourth roll after it is forced.
  if (v == 6 || diceIndex == nextSixAppearnce) {
    v = 6;
    nextSixAppearnce = eng::Random::Range(4, 7);
    diceIndex = 0;
  }
  if (auto* c = Controller()) c->nextShotPossible = false;
  if (auto* h = Host()) h->PauseTimers();
  SetInteractable(false);
  SetActive(arrowObject, false);
  if (v == 6) {
    // The replacement happens before RollDiceStart and SendDiceRoll, so the dice shown here and
    // the roll sent out carry the same value.
    if (++aa == 2) {
      v = eng::Random::Range(1, 3);
      aa = 0;
    }
  } else {
    aa = 0;
  }
  RollDiceStart(v);
  if (auto* c = Controller())
    if (auto room = c->RoomEvents()) {
      auto* h = Host();
      int seat = h ? h->GetCurrentPlayerIndex() : rules::CurrentSeatIndex();
      room->SendDiceRoll(v, seat);
    }
  ++diceIndex;
}

void GameDiceController::RollDiceBot(int /*value*/) {
  auto* c = Controller();
  if (c) c->nextShotPossible = false;
  if (auto* h = Host()) h->PauseTimers();
  // Only a pick of 102 lets the controller's move finder choose the value; otherwise, or without a
  // controller, the plain draw stands. diceIndex and aa stay untouched, so these rolls do not move
  // the local schedule.
  int pick = eng::Random::Range(100, 107);
  int v = eng::Random::Range(1, 6);
  if (pick == 102 && c) v = c->MoveFinderCaller(false);
  steps = v;
  RollDiceStart(v);
  if (c && c->announceComputerSeats)
    if (auto room = c->RoomEvents()) {
      auto* h = Host();
      int seat = h ? h->GetCurrentPlayerIndex() : rules::CurrentSeatIndex();
      room->SendDiceRoll(v, seat);
    }
}

void GameDiceController::RollDiceStart(int s) {
  object()->PlaySound();
  steps = s;
  SetActive(diceValueObject, false);
  auto* anim = diceAnim.get();
  if (anim) anim->SetActive(true);
  // In this case the value is shown, and pawns may be highlighted, before RollDiceStart returns to
  // its caller.
  if (!anim || !anim->PlayAnimation(kRollState)) SetDiceValue();  // no animation: show at once
}

void GameDiceController::SetDiceValue() {
  if (auto* face = diceValueObject.get()) {
    // A value without a matching sprite leaves the previous picture on the face.
    if (auto* pic = face->picture(); pic && steps >= 1 && steps <= int(diceValueSprites.size()))
      pic->image = diceValueSprites[size_t(steps - 1)];
    face->SetActive(true);
  }
  SetActive(diceAnim, false);
  if (auto* h = Host()) h->restartTimer();
  SetInteractable(false);
  auto* c = Controller();
  if (c && c->observer) c->observer->DiceShown(*this, steps);
  // Pawns are offered only where the move is made: for the local player's dice, or for a computer
  // seat that this controller plays. Elsewhere the value is just shown.
  if (c && (isMyDice || (rules::CurrentSeatIsBot() && c->playsComputerSeats))) c->HighlightPawnsToMove(player, steps);
}

void GameDiceController::EnableShot() {
  auto& gm = GameManager::Instance();
  // A computer seat gets no vibration, turn sound or arrow; its dice can be tapped in
  // pass-and-play only.
  if (rules::CurrentSeatIsBot() && gm.ComputerSeatsAllowed()) {
    if (auto* c = Controller(); c && c->playsComputerSeats) c->BotTurn(false);
    if (gm.IsPassAndPlay()) {
      SetInteractable(true);
      gm.MadeLocalMove = false;
    }
    SetActive(notInteractable, false);
    return;
  }
  // 0 means vibration is on, and it is also the default when nothing is stored.
  if (eng::prefs().GetInt(PrefKeys::VIB, 0) == 0) eng::device().Vibrate();
  if (auto* h = Host()) h->PlayMyTurnSound();
  SetActive(notInteractable, false);
  SetInteractable(true);
  SetActive(arrowObject, true);
}

void GameDiceController::DisableShot() {
  SetActive(notInteractable, true);
  SetInteractable(false);
  SetActive(arrowObject, false);
  if (GameManager::Instance().IsPassAndPlay()) GameManager::Instance().MadeLocalMove = false;
}

// Covers the dice like DisableShot but leaves MadeLocalMove alone.
void GameDiceController::EnableDiceShadow() {
  SetActive(arrowObject, false);
  SetActive(notInteractable, true);
  SetInteractable(false);
}

void GameDiceController::DisableDiceShadow() {
  SetActive(notInteractable, false);
  // The match controller uncovers the current seat's dice when a turn starts: the sixes of the
  // turn count from zero on every device.
  if (auto* c = Controller()) c->SixStepsCount = 0;
  auto& gm = GameManager::Instance();
  if (gm.IsPassAndPlay()) {
    SetInteractable(true);
    gm.MadeLocalMove = false;
  }
}

void GameDiceController::RollDiceLocal() {
  auto& gm = GameManager::Instance();
  if (!gm.IsPassAndPlay()) return;
  gm.MadeLocalMove = false;
  RollDiceBot(eng::Random::Range(1, 6));
}

void GameDiceController::RollDiceBotTTy() { RollDiceBot(eng::Random::Range(1, 6)); }

// Restarts the schedule from index 0 instead of 1, so a drawn 4 forces the fifth roll from here.
// The run of sixes in aa is kept.
void GameDiceController::ResetPredictOutcome() {
  steps = 6;
  diceIndex = 0;
  nextSixAppearnce = eng::Random::Range(4, 7);
}

void GameDiceController::AdjustPriority() {
  struct Entry {
    int s;
    LudoPawnController* pawn;
  };
  std::vector<Entry> up, down;
  auto in = [](const std::vector<int>& list, int s) { return std::find(list.begin(), list.end(), s) != list.end(); };
  auto& seats = GameManager::Instance().playerObjects;
  // Both lists are filled before an object is reordered, so the reordering cannot disturb the
  // indices being read. Pawns at position -1 are left out.
  for (auto& seat : seats) {
    if (!seat) continue;
    for (int i = 0; i < int(seat->pawns.size()); ++i) {
      auto* p = rules::PawnOf(*seat, i);
      if (!p || p->currentPosition() == -1) continue;
      int s = p->SiblingIndex();
      if (in(UpPriority, s))
        up.push_back({s, p});
      else if (in(DownPriority, s))
        down.push_back({s, p});
    }
  }
  auto bySquare = [](const Entry& a, const Entry& b) { return a.s < b.s; };
  std::stable_sort(up.begin(), up.end(), bySquare);
  std::stable_sort(down.begin(), down.end(), bySquare);
  // Each call goes behind the one before: indices 3 and 11 end with 11 as the very last sibling.
  for (auto& e : up) e.pawn->object()->SetAsLastSibling();
  // Here each call goes in front of the one before: indices 26 and 30 end with 30 first and 26
  // second.
  for (auto& e : down) e.pawn->object()->SetAsFirstSibling();
}
