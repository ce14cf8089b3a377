// Process-wide settings with compiled-in defaults: fees, waiting times, texts of the match screens
// and of the chat, and the names of the settings window's switch keys.
//
// The addresses, service identifiers and the rename dialog's code text are deployment settings:
// LoadSettings takes them from eng::Settings under the same names, and falls back to values that
// point at the local services. No key or password is compiled in.
#pragma once

#include <string>
#include <vector>

#include "PrefKeys.h"

namespace eng {
class Settings;
}

class StaticStrings {
 public:
  StaticStrings() = delete;

  // --- deployment settings (LoadSettings) ---------------------------------------------------
  static std::string baseURL;             // backend base address, always ending with "/"
  static std::string PhotonAppID;         // room-service application id (UUID text)
  static std::string PhotonChatID;        // chat-service application id (UUID text)
  static std::string AndroidPackageName;  // store identifier
  static std::string ShareApkLink;        // download link used in share texts
  static std::string paymentURl;          // hosted payment form
  static std::string addCoinsHackString;  // 14 characters, compared with a new name typed in the rename dialog

  // --- fixed settings -------------------------------------------------------------------------
  static float WaitTimeUntilStartWithBots;   // seconds the room master waits for humans
  static float photonDisconnectTimeoutLong;  // room connection's background time-out, seconds
  static float photonDisconnectTimeout;      // the same, as applied by the matching screen
  static bool isFourPlayerModeEnabled;
  static int initCoinsCountGuest;
  static int initCoinsCountFacebook;
  static int CoinsForLinkToFacebook;
  static int rewardForVideoAd;
  static int rewardCoinsForFriendInvite;
  static int rewardCoinsForShareViaFacebook;
  static bool hideCoinsTabInShop;
  static std::string notificationTitle;
  static std::string notificationMessage;
  static std::string ShareScreenShotText;

  // Short texts of the match screens.
  static std::string runOutOfTime;
  static std::string waitingForOpponent;
  static std::string youAreBreaking;
  static std::string opponentIsBreaking;
  static std::string IWantPlayAgain;
  static std::string cantPlayRightNow;
  static std::string offlineModePlayer1Name;
  static std::string offlineModePlayer2Name;

  // --- table fees: two parallel lists, the labels shown on the tables -------------------------
  static std::vector<int> bidValues;
  static std::vector<std::string> bidValuesStrings;

  // --- in-game chat ---------------------------------------------------------------------------
  static std::vector<std::string> chatMessages;                       // 18 quick messages
  static std::vector<int> chatPrices;                                 // price per chat pack
  static std::vector<int> emojisPrices;                               // price per emoji pack
  static std::vector<std::string> chatNames;                          // 6 pack names
  static std::vector<std::vector<std::string>> chatMessagesExtended;  // 6 packs of 6, pack i named chatNames[i]

  // --- switch keys of the settings window -----------------------------------------------------
  // Music and sound are one stored switch: both names are the key "EnableSounds".
  static inline const std::string SoundsKey = PrefKeys::EnableSounds;
  static inline const std::string MusicKey = PrefKeys::EnableSounds;
  static inline const std::string VibrationsKey = PrefKeys::EnableVibrations;
  static inline const std::string NotificationsKey = PrefKeys::EnableNotifications;
  static inline const std::string FriendsRequestesKey = PrefKeys::EnableFriendsRequestes;
  static inline const std::string PrivateRoomKey = PrefKeys::EnablePrivateRoomRequestes;

  // Applies the deployment settings; a setting that is absent takes its local default. The
  // payment and download addresses default to paths under the effective baseURL.
  static void LoadSettings(const eng::Settings& settings);

  // The fee list from the remote configuration: bidValues becomes `fees`; label i becomes the plain
  // decimal text of fee i, labels past the end of `fees` keep their text, and the label list grows
  // when `fees` is longer so that every fee has a label.
  static void ReplaceBidValues(const std::vector<int>& fees);

  // Puts every value above back to its compiled-in default (tests).
  static void ResetDefaults();
};
