/*
 * Fills the result rows and lets callers read them back. The row vectors are parallel: one index
 * picks the avatar, name, background and place indicator of the same seat. GameGUIController calls
 * showWindow first, then decides the status and title from rowIds.
 */
#include "match/GameFinishWindowController.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace {
// Gives null for an index past the end, so a screen with fewer parts than rows is filled as far as
// it goes.
eng::ScreenObject* At(const std::vector<eng::Handle<eng::ScreenObject>>& v, size_t i) {
  return i < v.size() ? v[i].get() : nullptr;
}
}  // namespace

void GameFinishWindowController::showWindow(const std::vector<std::shared_ptr<PlayerObject>>& finished,
                                            const std::vector<std::shared_ptr<PlayerObject>>& others, int firstPrize,
                                            int secondPrize, const std::string& localId) {
  if (secondPrize == 0 && PrizeMainObjects.size() > 1) SetActive(PrizeMainObjects[1], false);
  if (auto* t = At(prizeText, 0)) t->SetText(std::to_string(firstPrize));
  if (auto* t = At(prizeText, 1)) t->SetText(std::to_string(secondPrize));
  SetActive(Window, true);
  // Hides every row first, so that with two seats and four rows the last two stay hidden.
  for (auto& row : AvatarsMain) SetActive(row, false);
  rowIds.clear();

  auto show = [&](size_t row, const PlayerObject& seat) {
    if (auto* o = At(AvatarsMain, row)) o->SetActive(true);
    if (auto* o = At(AvatarsImage, row); o && seat.avatar) o->AddPicture(seat.avatar);
    if (auto* o = At(Names, row)) o->SetText(seat.name);
    if (auto* o = At(Backgrounds, row)) o->SetActive(seat.id == localId);
    if (auto* o = At(placeIndicators, row)) o->SetActive(true);
    rowIds.push_back(seat.id);
  };
  // The row number runs on through both loops: one finisher takes row 0 and three others rows 1 to
  // 3. Seats beyond the available rows are left out.
  size_t row = 0;
  for (auto& seat : finished) {
    if (row >= AvatarsMain.size()) break;
    eng::Log::Line(">>>>" + seat->id);
    show(row++, *seat);
  }
  for (auto& seat : others) {
    if (row >= AvatarsMain.size()) break;
    // An unfinished seat in the second row means nobody finished second, so that prize badge is
    // hidden.
    if (row == 1 && PrizeMainObjects.size() > 1) SetActive(PrizeMainObjects[1], false);
    show(row, *seat);
    // Two or more unfinished seats have no settled order among them, so they show no place; a
    // single one keeps its indicator.
    if (others.size() >= 2)
      if (auto* o = At(placeIndicators, row)) o->SetActive(false);
    ++row;
  }
}

std::vector<std::string> GameFinishWindowController::RowNames() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < AvatarsMain.size(); ++i) {
    auto* row = AvatarsMain[i].get();
    if (!row || !row->activeSelf()) continue;
    auto* name = At(Names, i);
    // A visible row without text still adds an empty entry, keeping the list in step with the
    // visible rows.
    out.push_back(name && name->text() ? name->text()->text : "");
  }
  return out;
}

int GameFinishWindowController::HighlightedRow() const {
  for (size_t i = 0; i < AvatarsMain.size(); ++i) {
    auto* row = AvatarsMain[i].get();
    auto* bg = At(Backgrounds, i);
    // Both checks are needed, since hiding a row leaves its background's own flag as it was.
    if (row && row->activeSelf() && bg && bg->activeSelf()) return int(i);
  }
  return -1;
}
