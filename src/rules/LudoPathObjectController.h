// One square of the board: an invisible marker laid over the board picture, and the list of
// pawns standing on it in order of arrival. A pawn is registered here only by the landing step of
// a move and taken off at the start of its next move, so a walking pawn belongs to no square.
#pragma once

#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"

class LudoPawnController;

class LudoPathObjectController : public eng::Behaviour {
 public:
  std::vector<eng::Handle<LudoPawnController>> pawns;  // oldest first; may hold several seats
  bool isProtectedPlace = false;                       // a safe square

  // The marker is invisible over the board art.
  void Start() override;

  void AddPawn(LudoPawnController* pawn);     // appends; duplicates are not checked
  void RemovePawn(LudoPawnController* pawn);  // first occurrence; nothing when absent
  int SiblingIndex() const;                   // index among the markers of its container

  int Count() const { return int(pawns.size()); }
  LudoPawnController* At(int i) const;        // null when out of range or gone
  int CountOfSeat(int playerIndex) const;     // pawns on this square owned by that seat
  bool IsBlockade() const;                    // two or more pawns, the first one in a joint
  eng::Vec2 Position() const;                 // the marker's anchored position
};
