// The finish window: one row per seat (finished seats in finishing order, then the others), the
// local player's row highlighted, the prize badges, and the status and amount of the history
// record that the window's result stands for.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/PlayerObject.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ScreenObject.h"

class GameFinishWindowController : public eng::Behaviour {
 public:
  using Obj = eng::Handle<eng::ScreenObject>;
  Obj Window;
  Obj Title;  // reads "You won!" when the local player's row is the first
  std::vector<Obj> AvatarsMain, AvatarsImage, Names, Backgrounds, placeIndicators;  // by row
  std::vector<Obj> PrizeMainObjects, prizeText;  // first and second prize badges and their texts
  int WinM = 0;
  std::string status;

  // Fills and shows the window. `localId` marks the local player's row.
  void showWindow(const std::vector<std::shared_ptr<PlayerObject>>& finished,
                  const std::vector<std::shared_ptr<PlayerObject>>& others, int firstPrize, int secondPrize,
                  const std::string& localId);

  // The player id of each row shown, in order: the result is decided by id, never by the name a
  // row shows (two players may share a display name).
  std::vector<std::string> rowIds;
  // Whether the first row is the player with this id.
  bool FirstRowIs(const std::string& id) const { return !id.empty() && !rowIds.empty() && rowIds[0] == id; }

  // What the rows show, in order (names), for tests and automation.
  std::vector<std::string> RowNames() const;
  int HighlightedRow() const;  // -1 when none
};
