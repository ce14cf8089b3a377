// Process-wide settings with compiled-in defaults: fees, waiting times, texts of the match screens
// and of the chat, and the names of the settings window's switch keys.
//
// The deployment settings (addresses, service identifiers, keys, the rename dialog's code text,
// switches) are one typed table, DeploymentSettings: each field is read once, at start-up, by
// LoadSettings from eng::Settings under the field's name, and falls back to its default, which
// points at the local services. No key or password is compiled in.
#pragma once

#include <string>
#include <vector>

#include "PrefKeys.h"

namespace eng {
class Settings;
}

// Every deployment setting, named as in the settings file. An address left empty here means
// "the default path under the effective baseURL", resolved where it is used (StaticStrings'
// accessors below), so that it follows baseURL.
struct DeploymentSettings {
  std::string baseURL = "http://127.0.0.1:8740/";  // backend base address, always ending with "/"
  std::string PhotonAppID = "00000000-0000-4000-8000-00000000a001";   // room-service application id
  std::string PhotonChatID = "00000000-0000-4000-8000-00000000a002";  // chat-service application id
  std::string AndroidPackageName = "com.Quillmont.Korvala";            // store identifier
  std::string ShareApkLink;        // download link used in share texts; default baseURL + "download"
  std::string paymentURl;          // hosted payment form; default baseURL + "pay/"
  std::string addCoinsHackString;  // compared with a new name typed in the rename dialog; empty: off
  std::string smsGatewayURL;       // empty: baseURL + "sms/send"
  std::string smsGatewayKey;       // a secret: never logged
  std::string redeemURL;           // empty: baseURL + "redeem"
  std::string PicURl;              // profile pictures; empty: baseURL + "storage/"
  std::string providerAccountURL;  // desktop sign-in provider page; empty: baseURL + "provider/account"
  std::string adminSiteURL;        // privacy policy and terms; empty: baseURL
  std::string realtimeDatabaseURL;  // the realtime JSON database; empty: baseURL + "db/" (ends with "/")
  std::string realtimeDatabaseKey;  // sent as "key=" with the deposit form's reads; identity comes from the session
  std::string depositBkashNumber = "01700000000";  // the deposit report's bKash number until the database's arrives
  std::string depositNagadNumber = "01800000000";  // the same for Nagad
  std::string roomServiceURL = "http://127.0.0.1:2567";  // the room service (matchmaking and rooms)
  std::string chatServiceURL = "mqtt://127.0.0.1:1883";  // the chat service (invitations, online status)
  std::string supportEmail = "support@example.org";
  std::string placeholderName = "Korvala Player";
  std::string placeholderEmail = "player@korvala.invalid";
  std::string googleWebClientId;
  std::string appVersion = "1.0";
  bool debugInputs = false;  // developer keys and debug credits; read through StaticStrings::DebugInputs()
};

class StaticStrings {
 public:
  StaticStrings() = delete;

  // --- deployment settings (LoadSettings) ---------------------------------------------------
  // The table as loaded; tests may change a field directly.
  static DeploymentSettings& Deployment();
  // The names the code has always used for the first fields of the table (the same storage).
  static std::string& baseURL;
  static std::string& PhotonAppID;
  static std::string& PhotonChatID;
  static std::string& AndroidPackageName;
  static std::string& ShareApkLink;
  static std::string& paymentURl;
  static std::string& addCoinsHackString;
  // The addresses with their defaults under baseURL.
  static std::string SmsGatewayURL();
  static std::string RedeemURL();
  static std::string PicURl();
  static std::string ProviderAccountURL();
  static std::string AdminSiteURL();
  static std::string RealtimeDatabaseURL();  // always ends with "/"
  // Whether the developer inputs are on (the setting "debugInputs"): the one place that says so.
  static bool DebugInputs();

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

  // Reads the whole deployment table from the settings; a setting that is absent takes its default.
  // The payment and download addresses default to paths under the effective baseURL. The keys and
  // the rename code become log secrets.
  static void LoadSettings(const eng::Settings& settings);

  // The fee list from the remote configuration: bidValues becomes `fees`; label i becomes the plain
  // decimal text of fee i, labels past the end of `fees` keep their text, and the label list grows
  // when `fees` is longer so that every fee has a label.
  static void ReplaceBidValues(const std::vector<int>& fees);

  // Puts every value above, the deployment table included, back to its compiled-in default (tests).
  static void ResetDefaults();
};
