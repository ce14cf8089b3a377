// The payment history window (one block of text, reloaded each time it is shown) and the
// leaderboard window (ranked rows with picture, name and winnings).
#include "Widgets.h"
#include "config/Artwork.h"
#include "scenes/SceneParts.h"
#include "wallet/History.h"
#include "wallet/LeaderboardData.h"

namespace scenes {

eng::ScreenObject* BuildHistoryWindow(eng::Engine& e, eng::ScreenObject* root) {
  auto* card = Window(e, root, "HistoryPanel", "History", {620, 1000});
  // The records on a raised sheet of their own, so the list reads apart from the window.
  Box(card, "HistorySheet", {310, 490}, {580, 770});
  auto* text = Label(card, "HistoryText", "", {310, 490}, {540, 740}, type::Label, palette::Text);
  text->text()->align = eng::Align::Left;
  auto* h = card->parent()->AddComponent<History>();
  h->HistoryText = text->handle();
  return card->parent();
}

eng::ScreenObject* BuildLeaderboardWindow(eng::Engine& e, eng::ScreenObject* root) {
  auto* card = Window(e, root, "LeaderboardPanel", "Leaderboard", {620, 1000});
  auto* list = Place(card, "LeaderboardList", {310, 490}, {560, 760});
  auto* l = card->parent()->AddComponent<LeaderboardData>();
  l->parentObject = list->handle();
  l->avatars = DefaultAvatars();
  l->leaderboardItem = [](eng::ScreenObject* parent) {
    // At most eight rows fit the window; the rest are made but not shown.
    const size_t i = parent->childCount();
    auto* row = Place(parent, "LeaderboardRow" + std::to_string(i), {280, 44.f + 92 * float(i)}, {540, 84});
    // Child 0 is the row's background; 1 rank, 2 picture, 3 name, 4 winnings.
    Place(row, "RowBack", {270, 42}, {540, 84})->AddPicture(RoundedPicture({540, 84}, 18)).color = palette::Raised;
    Label(row, "Rank", "", {36, 42}, {56, 60}, 28, palette::Accent, true);
    auto* pic = Place(row, "Picture", {104, 42}, {68, 68});
    pic->AddPicture().raycastTarget = false;
    Label(row, "PlayerName", "", {290, 42}, {260, 60}, 26, palette::Text)->text()->align = eng::Align::Left;
    Label(row, "Winnings", "", {478, 42}, {110, 60}, 26, palette::Accent, true);
    if (i >= 8) row->SetActive(false);
    return row;
  };
  return card->parent();
}

}  // namespace scenes
