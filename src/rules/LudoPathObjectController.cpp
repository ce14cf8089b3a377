/*
 * Keeps the pawns of a square in arrival order and answers questions about them. Both edits report
 * a board change; queries resolve each handle anew, since a pawn can be gone while its entry
 * remains.
 */
#include "rules/LudoPathObjectController.h"

#include <algorithm>

#include "platform/engine/ScreenObject.h"
#include "rules/BoardPosition.h"
#include "rules/LudoPawnController.h"

void LudoPathObjectController::Start() {
  if (auto* p = object()->picture()) {
    p->color.a = 0;
    p->raycastTarget = false;
  }
}

void LudoPathObjectController::AddPawn(LudoPawnController* pawn) {
  if (!pawn) return;
  pawns.push_back(pawn->handle<LudoPawnController>());
  rules::BoardChanged();
}

void LudoPathObjectController::RemovePawn(LudoPawnController* pawn) {
  auto it = std::find_if(pawns.begin(), pawns.end(), [&](const auto& h) { return h.get() == pawn; });
  // Nothing was erased, so no board change is reported.
  if (it == pawns.end()) return;
  pawns.erase(it);
  rules::BoardChanged();
}

int LudoPathObjectController::SiblingIndex() const { return object()->SiblingIndex(); }

LudoPawnController* LudoPathObjectController::At(int i) const {
  if (i < 0 || i >= int(pawns.size())) return nullptr;
  return pawns[size_t(i)].get();
}

int LudoPathObjectController::CountOfSeat(int playerIndex) const {
  int n = 0;
  // Entries whose pawn is gone are skipped, so the result can be below Count().
  for (auto& h : pawns)
    if (auto* p = h.get(); p && p->playerIndex == playerIndex) ++n;
  return n;
}

bool LudoPathObjectController::IsBlockade() const {
  if (pawns.size() < 2) return false;
  // Only the oldest entry is asked: a single pawn standing ahead of a joint makes this false.
  auto* first = At(0);
  return first && first->InJoint();
}

eng::Vec2 LudoPathObjectController::Position() const { return object()->pos; }
