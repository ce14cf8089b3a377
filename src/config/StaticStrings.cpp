/*
 * Holds the deployment settings and the game's fixed values and texts, and builds the service
 * addresses from them. At program start ResetDefaults fills everything, taking the deployment part
 * from an empty eng::Settings; LoadSettings later replaces that part alone. Both go through
 * ReadTable, which copies settings into fields by way of two row tables and then completes the
 * base address and two links. The public string references point into the one object returned by
 * Deployment(), so they show the new values after either call. The remaining addresses are worked
 * out at each call from their own setting or from baseURL.
 */
#include "StaticStrings.h"

#include <array>
#include <string_view>

#include "platform/engine/Log.h"
#include "platform/engine/Settings.h"

namespace {

// The paths have no leading slash because they are appended to a base that ReadTable has already
// ended with one.
constexpr std::string_view kPaymentPath = "pay/";
constexpr std::string_view kDownloadPath = "download";

// Runs parallel to kBidLabels: index 2 is 10000 here and "10k" there. This size is deduced while
// the label count is written out, so a fee added or removed here must be matched there by hand.
constexpr std::array kBidValues = {500,     2000,    10000,   50000,   250000, 1000000,
                                   2000000, 5000000, 6000000, 8000000, 9000000};
constexpr std::array<std::string_view, 11> kBidLabels = {"500", "2000", "10k", "50k", "250k", "1M",
                                                         "2M",  "5M",   "6M",  "8M",  "9M"};

// The size is explicit: one text too many does not compile, but removing one without lowering 18
// leaves an empty message at the end.
constexpr std::array<std::string_view, 18> kChatMessages = {"Please don't kill",
                                                            "Play Fast",
                                                            "I will eat you",
                                                            "You are good",
                                                            "Well played",
                                                            "Today is your day",
                                                            "Hehehe",
                                                            "Unlucky",
                                                            "Thanks",
                                                            "Yeah",
                                                            "Remove Blockade",
                                                            "Good Game",
                                                            "Oops",
                                                            "Today is my day",
                                                            "All the best",
                                                            "Hi",
                                                            "Hello",
                                                            "Nice move"};

// Pack titles by index: entry i names pack i of kChatMessagesExtended, so index 1, "Emoticons",
// belongs to the pack that starts with ":)". Reorder both together.
constexpr std::array<std::string_view, 6> kChatNames = {"Motivate", "Emoticons", "Cheers",
                                                        "Gags",     "Laughing",  "Talking"};

// Six packs of six messages. A pack with fewer texts still compiles and is padded with empty ones,
// which Texts would copy as empty messages.
constexpr std::array<std::array<std::string_view, 6>, 6> kChatMessagesExtended = {{
    {"Never give up", "You can do it", "I know you have it in you!", "You play like a pro!", "You can win now!",
     "You're great!"},
    {":)", ":(", ":o", ";D", ":P", ":|"},
    {"Keep it going", "Go opponents!", "Fabulastic", "You're awesome", "Best shot ever", "That was amazing"},
    {"OMG", "LOL", "ROFL", "O'RLY?!", "CYA", "YOLO"},
    {"Hahaha!!!", "Ho ho ho!!!", "Mwhahahaa", "Jejeje", "Booooo!", "Muuuuuuuhhh!"},
    {"Yes", "No", "I don't know", "Maybe", "Definitely", "Of course"},
}};

constexpr int kChatPackPrice = 10;
constexpr int kEmojiPackPrice = 10;

// Makes owning, changeable strings from a constant array of views; the range constructor converts
// element by element, so the same function serves arrays of different lengths.
template <class Array>
std::vector<std::string> Texts(const Array& a) {
  return std::vector<std::string>(a.begin(), a.end());
}

// "site/app" becomes "site/app/", and a text already ending in a slash is unchanged. An empty
// address stays empty, so an unset base is not turned into "/".
std::string WithTrailingSlash(std::string url) {
  if (!url.empty() && url.back() != '/') url += '/';
  return url;
}

}  // namespace

// A function-local static is built on the first call, so start-up code can reach it whatever the
// order in which files are initialised. Until ResetDefaults has run it holds just the initial
// values of DeploymentSettings.
DeploymentSettings& StaticStrings::Deployment() {
  static DeploymentSettings table;
  return table;
}

// These references are bound once to fields of the Deployment() object. They stay valid because
// new settings are assigned into that object and it is never replaced; writing through one changes
// the table itself.
std::string& StaticStrings::baseURL = Deployment().baseURL;
std::string& StaticStrings::PhotonAppID = Deployment().PhotonAppID;
std::string& StaticStrings::PhotonChatID = Deployment().PhotonChatID;
std::string& StaticStrings::AndroidPackageName = Deployment().AndroidPackageName;
std::string& StaticStrings::ShareApkLink = Deployment().ShareApkLink;
std::string& StaticStrings::paymentURl = Deployment().paymentURl;
std::string& StaticStrings::addCoinsHackString = Deployment().addCoinsHackString;

namespace {

// The table's rows: the setting's name and its field. Reading is one loop over these.
struct TextRow {
  const char* key;
  // A pointer to member names the field without an object, so one constant table can fill
  // whichever DeploymentSettings ReadTable is building.
  std::string DeploymentSettings::*field;
};
// ReadTable takes text settings from these rows alone: a new field without a row keeps its initial
// value whatever the settings say.
constexpr TextRow kTextRows[] = {
    {"baseURL", &DeploymentSettings::baseURL},
    {"PhotonAppID", &DeploymentSettings::PhotonAppID},
    {"PhotonChatID", &DeploymentSettings::PhotonChatID},
    {"AndroidPackageName", &DeploymentSettings::AndroidPackageName},
    {"ShareApkLink", &DeploymentSettings::ShareApkLink},
    {"paymentURl", &DeploymentSettings::paymentURl},
    {"addCoinsHackString", &DeploymentSettings::addCoinsHackString},
    {"smsGatewayURL", &DeploymentSettings::smsGatewayURL},
    {"smsGatewayKey", &DeploymentSettings::smsGatewayKey},
    {"redeemURL", &DeploymentSettings::redeemURL},
    {"PicURl", &DeploymentSettings::PicURl},
    {"providerAccountURL", &DeploymentSettings::providerAccountURL},
    {"adminSiteURL", &DeploymentSettings::adminSiteURL},
    {"realtimeDatabaseURL", &DeploymentSettings::realtimeDatabaseURL},
    {"realtimeDatabaseKey", &DeploymentSettings::realtimeDatabaseKey},
    {"depositBkashNumber", &DeploymentSettings::depositBkashNumber},
    {"depositNagadNumber", &DeploymentSettings::depositNagadNumber},
    {"roomServiceURL", &DeploymentSettings::roomServiceURL},
    {"chatServiceURL", &DeploymentSettings::chatServiceURL},
    {"supportEmail", &DeploymentSettings::supportEmail},
    {"placeholderName", &DeploymentSettings::placeholderName},
    {"placeholderEmail", &DeploymentSettings::placeholderEmail},
    {"googleWebClientId", &DeploymentSettings::googleWebClientId},
    {"appVersion", &DeploymentSettings::appVersion},
};
// Separate from TextRow because a member pointer carries its field's type, and switches are read
// with GetBool.
struct SwitchRow {
  const char* key;
  bool DeploymentSettings::*field;
};
constexpr SwitchRow kSwitchRows[] = {
    {"debugInputs", &DeploymentSettings::debugInputs},
};

// Works on a fresh object, so a setting absent from this source returns to its initial value
// instead of keeping the one loaded before.
DeploymentSettings ReadTable(const eng::Settings& settings) {
  DeploymentSettings d;
  // The dot binds tighter than .*, so d.*row.field means the field of d that row.field selects.
  // Its current value is passed as the fallback.
  for (auto& row : kTextRows) d.*row.field = settings.GetString(row.key, d.*row.field);
  for (auto& row : kSwitchRows) d.*row.field = settings.GetBool(row.key, d.*row.field);
  // Must come before the two links below, which append to the base: "site/app" gives
  // "site/app/download", where the unfinished base would give "site/appdownload".
  d.baseURL = WithTrailingSlash(d.baseURL);
  // This link and paymentURl are fixed here, at reading time. A later write to baseURL alone does
  // not move them, unlike the addresses built by OrUnderBase.
  if (d.ShareApkLink.empty()) d.ShareApkLink = d.baseURL + std::string(kDownloadPath);
  if (d.paymentURl.empty()) d.paymentURl = d.baseURL + std::string(kPaymentPath);
  return d;
}

// A setting that is present wins and is returned as written, with no slash added; otherwise the
// path is appended to the current baseURL. With an empty base the result is the bare path.
std::string OrUnderBase(const std::string& set, const char* path) {
  return set.empty() ? StaticStrings::baseURL + path : set;
}

}  // namespace

// These accessors compute their result at each call, so text obtained before LoadSettings can
// differ from what they return afterwards.
std::string StaticStrings::SmsGatewayURL() { return OrUnderBase(Deployment().smsGatewayURL, "sms/send"); }
std::string StaticStrings::RedeemURL() { return OrUnderBase(Deployment().redeemURL, "redeem"); }
std::string StaticStrings::PicURl() { return OrUnderBase(Deployment().PicURl, "storage/"); }
std::string StaticStrings::ProviderAccountURL() { return OrUnderBase(Deployment().providerAccountURL, "provider/account"); }
// Ends in a slash in either case: a setting "data" gives "data/", and without a setting the result
// is the base followed by "db/".
std::string StaticStrings::RealtimeDatabaseURL() {
  std::string url = OrUnderBase(Deployment().realtimeDatabaseURL, "db/");
  if (url.empty() || url.back() != '/') url += '/';
  return url;
}
// The empty path makes the base address itself the fallback, including its trailing slash.
std::string StaticStrings::AdminSiteURL() { return OrUnderBase(Deployment().adminSiteURL, ""); }
bool StaticStrings::DebugInputs() { return Deployment().debugInputs; }

// Defined without values: numbers are zero, switches false and texts and lists empty until
// kDefaultsApplied runs ResetDefaults. Start-up code in another file may run earlier and see that
// state. A new member needs its definition above kDefaultsApplied and its value in ResetDefaults.
float StaticStrings::WaitTimeUntilStartWithBots;
float StaticStrings::photonDisconnectTimeoutLong;
float StaticStrings::photonDisconnectTimeout;
bool StaticStrings::isFourPlayerModeEnabled;
int StaticStrings::initCoinsCountGuest;
int StaticStrings::initCoinsCountFacebook;
int StaticStrings::CoinsForLinkToFacebook;
int StaticStrings::rewardForVideoAd;
int StaticStrings::rewardCoinsForFriendInvite;
int StaticStrings::rewardCoinsForShareViaFacebook;
bool StaticStrings::hideCoinsTabInShop;
std::string StaticStrings::notificationTitle;
std::string StaticStrings::notificationMessage;
std::string StaticStrings::ShareScreenShotText;

std::string StaticStrings::runOutOfTime;
std::string StaticStrings::waitingForOpponent;
std::string StaticStrings::youAreBreaking;
std::string StaticStrings::opponentIsBreaking;
std::string StaticStrings::IWantPlayAgain;
std::string StaticStrings::cantPlayRightNow;
std::string StaticStrings::offlineModePlayer1Name;
std::string StaticStrings::offlineModePlayer2Name;

std::vector<int> StaticStrings::bidValues;
std::vector<std::string> StaticStrings::bidValuesStrings;

std::vector<std::string> StaticStrings::chatMessages;
std::vector<int> StaticStrings::chatPrices;
std::vector<int> StaticStrings::emojisPrices;
std::vector<std::string> StaticStrings::chatNames;
std::vector<std::vector<std::string>> StaticStrings::chatMessagesExtended;

namespace {
// Fills every value when the program starts, so the defaults are written once, in ResetDefaults.
// Declared after the members above: in one file, initialisation follows the order of definition.
const bool kDefaultsApplied = (StaticStrings::ResetDefaults(), true);
}  // namespace

// Can be called again to restore the start state, since it overwrites values rather than adding to
// them. It also drops deployment settings loaded earlier, so LoadSettings has to follow if they
// are still wanted.
void StaticStrings::ResetDefaults() {
  // No built-in code or key: they come from the settings file, or the feature is off.
  Deployment() = ReadTable(eng::Settings{});

  WaitTimeUntilStartWithBots = 30;
  photonDisconnectTimeoutLong = 180;
  photonDisconnectTimeout = 180;
  isFourPlayerModeEnabled = true;
  initCoinsCountGuest = 10;
  initCoinsCountFacebook = 10;
  CoinsForLinkToFacebook = 10;
  rewardForVideoAd = 10;
  rewardCoinsForFriendInvite = 10;
  rewardCoinsForShareViaFacebook = 10;
  hideCoinsTabInShop = false;
  notificationTitle = "Korvala";
  notificationMessage = "Get your FREE fortune spin!";
  ShareScreenShotText = "I finished game in Korvala. It's my score :-) Join me and download Korvala:";

  runOutOfTime = "ran out of time";
  waitingForOpponent = "Waiting for your opponent";
  youAreBreaking = "You start, good luck";
  opponentIsBreaking = "is starting";
  IWantPlayAgain = "I want to play again!";
  cantPlayRightNow = "Can't play right now";
  offlineModePlayer1Name = "Player 1";
  offlineModePlayer2Name = "Player 2";

  // Undoes an earlier ReplaceBidValues: both lists are rebuilt in full, including their lengths
  // and the short labels.
  bidValues.assign(kBidValues.begin(), kBidValues.end());
  bidValuesStrings = Texts(kBidLabels);

  chatMessages = Texts(kChatMessages);
  // The count 6 equals the number of packs in kChatNames but is written by hand, so adding a pack
  // means changing it too.
  chatPrices.assign(6, kChatPackPrice);
  emojisPrices.assign(5, kEmojiPackPrice);
  chatNames = Texts(kChatNames);
  // The loop appends, so without clearing a second call would leave twelve packs instead of six.
  chatMessagesExtended.clear();
  for (const auto& pack : kChatMessagesExtended) chatMessagesExtended.push_back(Texts(pack));
}

// Replaces the deployment table as a whole and leaves the game values, such as bidValues and the
// chat texts, untouched.
void StaticStrings::LoadSettings(const eng::Settings& settings) {
  Deployment() = ReadTable(settings);
  // The rename code credits coins and the gateway key sends messages; neither appears in the log.
  eng::Log::AddSecret(Deployment().addCoinsHackString);
  eng::Log::AddSecret(Deployment().smsGatewayKey);
}

// Takes over a new fee list and writes plain decimal labels for it, so 10000 is shown as "10000"
// and no longer as "10k".
void StaticStrings::ReplaceBidValues(const std::vector<int>& fees) {
  bidValues = fees;
  // Labels are overwritten in place while the list has an entry at that index and appended after
  // that: with 11 labels and 12 fees, indexes 0 to 10 are replaced and index 11 is added.
  for (size_t i = 0; i < fees.size(); ++i) {
    std::string label = std::to_string(fees[i]);
    if (i < bidValuesStrings.size())
      bidValuesStrings[i] = std::move(label);
    else
      bidValuesStrings.push_back(std::move(label));
  }
}
