// The count shown on a stack: when two or more pawns of one colour stand on one square, the one
// of them drawn on top carries a small round badge with their number; every other pawn's badge is
// hidden. Display only: it reads the squares' pawn lists and never changes them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Image.h"
#include "rules/LudoBoard.h"

class LudoPawnController;

namespace scenes {

class StackBadges : public eng::Behaviour {
 public:
  struct Entry {
    eng::Handle<LudoPawnController> pawn;
    eng::Handle<eng::ScreenObject> badge;  // child of the pawn, with a text
  };
  std::vector<Entry> entries;

  void Update() override { Refresh(); }
  // Nothing to do while what the badges show matches the board.
  uint64_t IdleFrames(float) const override;

  // Shows and hides the badges for the board as it stands.
  void Refresh();

 private:
  // The count each entry's badge should show (0: hidden).
  std::vector<int> Wanted() const;
  std::vector<int> shown_;
};

// Gives each pawn a hidden badge named "StackCount" and the pawn layer the component that
// keeps them up to date.
StackBadges* AttachStackBadges(const rules::BoardObjects& board, const eng::Picture& plate = {});

}  // namespace scenes
