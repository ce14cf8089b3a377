/*
 * Fills a window with a player's picture, name and figures, which arrive as ready texts; the total
 * of games won and the win rate are the two figures computed here. ShowPlayer opens the window but
 * leaves the figures alone, while FillProfileData writes the figures and leaves opening to its
 * caller. Texts go through handles that are tested on each use, so a layout without some of them
 * still gets the rest.
 */
#include "match/PlayerInfoController.h"

#include <cmath>

#include "backend/Conventions.h"
#include "config/PrefKeys.h"
#include "config/StaticStrings.h"
#include "match/MatchContext.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace {

void SetTextOf(const eng::Handle<eng::ScreenObject>& h, const std::string& s) {
  if (auto* o = h.get()) o->SetText(s);
}

// Entry i of the figures, or an empty text when the list is shorter.
const std::string& Entry(const std::vector<std::string>& data, size_t i) {
  // Static because a reference is returned: a local empty string would be gone before the caller
  // reads it.
  static const std::string kEmpty;
  return i < data.size() ? data[i] : kEmpty;
}

}  // namespace

void PlayerInfoController::Awake() {
  if (auto* b = logoutButton.get()) {
    // The listener keeps a handle instead of this, so a click that comes after the component is
    // gone does nothing.
    auto self = handle<PlayerInfoController>();
    b->AddButton().AddListener([self] {
      if (auto* p = self.get()) p->Logout();
    });
  }
}

void PlayerInfoController::Start() {
  if (!StaticStrings::isFourPlayerModeEnabled) {
    SetActive(fourPlayerWins, false);
    SetActive(fourPlayerWinsLabel, false);
  }
}

void PlayerInfoController::ShowPlayer(const eng::Picture& picture, const std::string& name,
                                      const MyPlayerData& /*data*/) {
  SetActive(editProfileButton, false);
  SetActive(addFriendButton, true);
  if (auto* a = avatarImage.get()) a->AddPicture(picture ? picture : defaultAvatar);
  if (auto* n = playerName.get()) n->SetText(name);
  SetActive(window, true);
}

long long PlayerInfoController::FigureValue(const std::string& text) {
  if (backend::IsNull(text)) return 0;
  return backend::ParseDecimal(text).value_or(0);
}

std::string PlayerInfoController::WinRateText(long long won, long long played) {
  if (played <= 0 || won <= 0) return "0%";
  double rate = double(won) / double(played) * 100.0;
  // Nearest integer with halves going to the even neighbour, whatever rounding mode is set.
  double r = std::floor(rate);
  // Worked halves: 1 of 8 is 12.5, and 12 is even, so it stays "12%"; 3 of 8 is 37.5, and 37 is
  // odd, so it becomes "38%".
  double frac = rate - r;
  if (frac > 0.5 || (frac == 0.5 && std::fmod(r, 2.0) != 0)) r += 1;
  return std::to_string((long long)r) + "%";
}

void PlayerInfoController::FillProfileData(const eng::Picture& picture, const std::string& name,
                                           const std::vector<std::string>& data) {
  if (auto* a = avatarImage.get()) a->AddPicture(picture ? picture : defaultAvatar);
  SetTextOf(playerName, name);
  SetTextOf(totalEarnings, Entry(data, 0));
  // No referral coins are known before the first details reply: they read as none.
  SetTextOf(referralEarnings, engine().prefs().GetString(PrefKeys::refrelCoin, "0"));
  SetTextOf(gamesPlayed, Entry(data, 1));
  SetTextOf(currentMoney, Entry(data, 2));
  SetTextOf(twoPlayerWins, Entry(data, 3));
  SetTextOf(fourPlayerWins, Entry(data, 4));

  // Summed as numbers, not texts: "3" and "null" give 3.
  long long won = FigureValue(Entry(data, 3)) + FigureValue(Entry(data, 4));
  std::string wonText = std::to_string(won);
  eng::Log::Line("WON: " + wonText);
  SetTextOf(gamesWon, wonText);

  const std::string& playedText = Entry(data, 5);
  eng::Log::Line("played: " + playedText);
  SetTextOf(winRate, WinRateText(won, FigureValue(playedText)));
}

void PlayerInfoController::Logout() {
  // The builder's callback goes first, and returning after it keeps the sign-out from running a
  // second time through the context.
  if (signOut) {
    signOut();
    return;
  }
  if (auto& viaContext = match::ContextOf(object()).signOut) {
    viaContext();
    return;
  }
  eng::Log::Line("no room-service manager to sign out with");
}

void PlayerInfoController::Close() { SetActive(window, false); }

bool PlayerInfoController::IsOpen() const {
  auto* w = window.get();
  return w && w->activeSelf();
}
