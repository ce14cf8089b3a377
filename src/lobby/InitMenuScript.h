// The menu's controller. When the menu starts it resets the table choice (two seats, no local or
// computer game), hides the four-player entry when that mode is off and sets the audio volume
// from the sound switch; then it polls the player details every 4 seconds while it lives: each
// good reply refreshes the balance, the profile and the remote configuration (fees, commission,
// minimum withdrawal, bank details, computer players, links, the coin shop). It also starts the
// offline games and opens the contact links. It registers itself in GameManager while it lives.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ScreenObject.h"

class BuyItemControl;
namespace backend {
struct DetailsAnswer;
}

class InitMenuScript : public eng::Behaviour {
 public:
  // --- screen objects supplied by the scene (any may be missing) -----------------------------
  eng::Handle<eng::ScreenObject> TwoplayerOnline, FourplayerOnline, NoticeDetails, NoticeText;
  eng::Handle<eng::ScreenObject> IdText, coinsText, playerName;
  // Look only: told each balance the details show, after coinsText reads it.
  std::function<void(long long)> onBalanceShown;
  eng::Handle<eng::ScreenObject> CoinList;  // container of the shop rows
  // The row template: makes one shop row under the list and answers its BuyItemControl.
  std::function<BuyItemControl*(eng::ScreenObject* list)> CoinLister;
  eng::Handle<eng::ScreenObject> LoadingScreen;
  eng::Handle<eng::ScreenObject> FourPlayerButton;  // hidden when four-player tables are off
  eng::Handle<eng::ScreenObject> BackgroundSound;   // the menu's music source (settings window)
  // The menu's dialogs and matching screen, registered in GameManager when the menu starts.
  eng::Handle<eng::ScreenObject> dialog, dialogFails, matchPlayerObject, backButtonMatchPlayers, MatchPlayersCanvas,
      invitationDialog;
  // Reloads the profile picture after "pic_name" changed (the profile editor, when present).
  std::function<void()> onProfilePicture;
  // The profile window's filler (PlayerInfoController::FillProfileData): picture, name, figures.
  std::function<void(const eng::Picture&, const std::string&, const std::vector<std::string>&)> playerInfo;

  // --- values of the last good details reply ----------------------------------------------------
  std::vector<std::string> DataArray = std::vector<std::string>(7);
  std::string YoutubeLink, WhatsappLink, FacebookLink, PrivacyPolicyLink, ContactUSLink;
  int botEnebal = 0;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // The poll: one cycle, then 4 s, then the next, for as long as the menu lives.
  eng::Task Details();
  // Applies one usable details reply, field by field in the reply's order. A coin or fee value
  // that is not a plain integer leaves that field as it was and the rest still applies.
  void ApplyDetails(const backend::DetailsAnswer& r);

  // Hands the player's picture, name and the figures of the last details reply to the profile
  // window.
  void FillProPanel();

  // Starts an offline game against the computer at GameManager's table type and rule set.
  void playOffline();

  // The contact links of the remote configuration.
  void OpenYoutube();
  void OpenWP();
  void OpenTelegram();
  void OpenMail();
  // The address OpenMail opens for ContactUSLink.
  static std::string MailAddress(const std::string& to);

  // The menu's online figures from the room service's count of connected players.
  void ShowOnlinePlayers(int count);
  void PlayBackgroundMusic();
  void StopBackgroundMusic();
  // The waiting countdown of a public table, display only: 60 s down to 00, then botNotice.
  eng::Handle<eng::ScreenObject> botTimer, botNotice;
  int timerCount = 60;
  void startTimer();

  // --- the choice of a table -----------------------------------------------------------------
  // The table list (with its Showlist), the seat-count switches, and the menu, title and tables
  // canvas that showSelectTableScene swaps.
  eng::Handle<eng::ScreenObject> List, T2, T4, menuCanvas, gameTitle, tablesCanvas;
  // Index 0, 1, 2: two players, four players, private room (others leave the kind); then the
  // table list is shown (and built afresh).
  void ShowGameConfiguration(int index);
  // The seat-count switches: index 1 with T4 on and T2 off chooses four players, index 0 with T2
  // on and T4 off two players; anything else changes nothing.
  void SetNoOfPlayers(int index);
  void showSelectTableScene(bool challengeFriend);
  void backToMenuFromTableSelect();
  // Matchmaking at once, without the balance check: at `fee` and table number `tableNumer`, or at
  // the fee already chosen (the first fee of the list when none is).
  void startQuickGameTableNumer(int tableNumer, int fee);
  void startQuickGame();
  // GameManager's tableNumber from the text of the object named "TextTableNumber" (a whole
  // number; anything else leaves it).
  void setTableNumber();

  int cyclesDone() const { return cycles_; }

 private:
  int cycles_ = 0;
  std::vector<std::string> shownShop_;  // the amounts the shop rows show
};
