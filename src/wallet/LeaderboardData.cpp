/*
 * Builds the leaderboard rows from a single backend reply, one entry after another in the order
 * received, so the rank is the index plus one. The task suspends for the list and again for each
 * photo, so scene objects are looked up afresh after a wait.
 */
#include "wallet/LeaderboardData.h"

#include "backend/Endpoints.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace {
// Null for a missing row or an index past the last child, so a shorter row template is filled only
// as far as it goes.
eng::ScreenObject* ChildAt(eng::ScreenObject* row, size_t i) { return row && i < row->childCount() ? row->Child(i) : nullptr; }
}  // namespace

void LeaderboardData::Start() { StartTask(Leaderboardlist()); }

eng::Task LeaderboardData::Leaderboardlist() {
  auto r = co_await backend::Leaderboard();
  eng::Log::Line(r.body);
  if (!r.ok()) {
    eng::Log::Line(r.error);
    co_return;
  }
  eng::Log::Line("-->" + std::to_string(r.leaderboard.size()));
  for (size_t i = 0; i < r.leaderboard.size(); ++i) {
    const auto& entry = r.leaderboard[i];
    auto* parent = parentObject.get();
    if (!parent || !leaderboardItem) co_return;
    auto* row = leaderboardItem(parent);
    if (!row) co_return;
    eng::Handle<eng::ScreenObject> rowH = row->handle();
    if (auto* t = ChildAt(row, 1)) t->SetText(std::to_string(i + 1));
    if (auto* t = ChildAt(row, 3)) t->SetText(entry.username);
    if (auto* t = ChildAt(row, 4)) t->SetText(entry.wincoin);
    if (entry.photo) {
      auto pic = co_await backend::ProfilePicture(*entry.photo);
      if (!pic.ok()) {
        eng::Log::Line(pic.error);
      } else if (auto* p = ChildAt(rowH.get(), 2)) {
        if (!p->picture()) p->AddPicture();
        p->picture()->image = pic.picture;
      }
    } else if (!avatars.empty()) {
      // Five avatars give an upper bound of 3; a single one gives 0, not a negative bound.
      const int last = avatars.size() > 1 ? int(avatars.size()) - 2 : 0;
      const int k = engine().cosmetics().Range(0, last);
      if (auto* p = ChildAt(row, 2)) {
        if (!p->picture()) p->AddPicture();
        p->picture()->image = avatars[size_t(k)];
      }
    }
  }
}
