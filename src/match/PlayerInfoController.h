// The player-information window. On the game screen it opens for another seat's avatar and shows
// that seat's picture and name, with the add-friend button instead of the edit-profile button.
// In the menu it is the player's own profile window: FillProfileData puts the figures of the last
// player-details reply into its texts, and its logout button signs the player out.
#pragma once

#include <functional>

#include <string>
#include <vector>

#include "config/MyPlayerData.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Image.h"
#include "platform/engine/ScreenObject.h"

class PlayerInfoController : public eng::Behaviour {
 public:
  using Obj = eng::Handle<eng::ScreenObject>;
  Obj window, avatarImage, playerName, editProfileButton, addFriendButton, closeButton;
  eng::Picture defaultAvatar;

  // Texts of the profile figures; any of them may be missing.
  Obj totalEarnings, referralEarnings, gamesPlayed, currentMoney, twoPlayerWins, fourPlayerWins,
      fourPlayerWinsLabel, gamesWon, winRate;
  Obj logoutButton;

  // Wires the logout button.
  void Awake() override;
  // Hides the four-seat wins value and label when four-player play is switched off.
  void Start() override;

  // Opens the window for a seat of the match. The seat's record is not shown: the figure texts
  // keep what they showed before.
  void ShowPlayer(const eng::Picture& picture, const std::string& name, const MyPlayerData& data);

  // Shows the player's own profile. `data` holds the texts of the details reply in this order:
  // total earnings, games played, current money, two-seat wins, four-seat wins, games played
  // again (the base of the win rate); "null" marks an absent value and missing entries read as
  // empty texts.
  void FillProfileData(const eng::Picture& picture, const std::string& name, const std::vector<std::string>& data);

  // Signs the player out: through `signOut` when the screen's builder set it, else through the
  // game screen's match context; nothing happens when neither is there.
  void Logout();
  std::function<void()> signOut;

  void Close();
  bool IsOpen() const;

  // The count a profile figure stands for: a plain decimal integer; "null", an empty text or
  // anything else that is not one counts as 0.
  static long long FigureValue(const std::string& text);
  // The win rate shown for `won` games out of `played`: "0%" when nothing was played or won,
  // otherwise won / played * 100 taken to the nearest integer (halves to the even one), then "%".
  static std::string WinRateText(long long won, long long played);
};
