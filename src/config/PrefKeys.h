// The local preference keys: the engine's persistent per-device store holds one int, float or text
// per key. This file and its table are the one definition of every key the client stores; other code
// names a key only through these constants, never by writing the text again.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace eng {
class Prefs;
}

namespace PrefKeys {

// Account and sign-in.
inline constexpr char PID[] = "PID";
// The backend session token of the signed-in player: a secret, sent only as the backend's
// "Authorization: Bearer" header and never logged.
inline constexpr char session_token[] = "session_token";
inline constexpr char N[] = "N";
inline constexpr char g_name[] = "g_name";
inline constexpr char g_email[] = "g_email";
inline constexpr char playerid[] = "playerid";
inline constexpr char device_token[] = "device_token";
inline constexpr char pic_url[] = "pic_url";
inline constexpr char pic_name[] = "pic_name";
inline constexpr char login[] = "login";
inline constexpr char LoggedType[] = "LoggedType";

// Balance, tables and remote configuration.
inline constexpr char Coins[] = "Coins";
inline constexpr char EN[] = "EN";
inline constexpr char WINAMT[] = "WINAMT";
inline constexpr char isCoinMode[] = "isCoinMode";
inline constexpr char Comm[] = "Comm";
inline constexpr char MW[] = "MW";
inline constexpr char HN[] = "HN";
inline constexpr char AN[] = "AN";
inline constexpr char IFSC[] = "IFSC";
inline constexpr char Bank[] = "Bank";
inline constexpr char ReferCode[] = "ReferCode";
inline constexpr char SignupBonus[] = "SignupBonus";
inline constexpr char ReferBonus[] = "ReferBonus";
inline constexpr char refrelCoin[] = "refrelCoin";
inline constexpr char GameName[] = "GameName";
inline constexpr char referral_code[] = "referral_code";
inline constexpr char referral_earnings[] = "referral_earnings";
inline constexpr char otp_code[] = "otp_code";
inline constexpr char user_status[] = "user_status";
inline constexpr char server_status[] = "server_status";
inline constexpr char app_version[] = "app_version";
inline constexpr char unique_identifier[] = "unique_identifier";

// Menu counters and device behaviour.
inline constexpr char GamesPlayed[] = "GamesPlayed";
inline constexpr char GameRated[] = "GameRated";
inline constexpr char VIB[] = "VIB";

// Deposits.
inline constexpr char BkashNumber[] = "BkashNumber";
inline constexpr char NagadNumber[] = "NagadNumber";
inline constexpr char num_bkash[] = "num_bkash";
inline constexpr char num_nagad[] = "num_nagad";
inline constexpr char num_rocket[] = "num_rocket";
inline constexpr char LastDepositTime[] = "LastDepositTime";

// Sharing, fortune wheel, older sign-in path.
inline constexpr char SignupCoins[] = "SignupCoins";
inline constexpr char LastFreeTurnTimeTicks[] = "LastFreeTurnTimeTicks";
inline constexpr char email_account[] = "email_account";
inline constexpr char phone_number[] = "phone_number";
inline constexpr char password[] = "password";

// Switches of the settings window. Sound and music share "EnableSounds".
inline constexpr char EnableSounds[] = "EnableSounds";
inline constexpr char EnableVibrations[] = "EnableVibrations";
inline constexpr char EnableNotifications[] = "EnableNotifications";
inline constexpr char EnableFriendsRequestes[] = "EnableFriendsRequestes";
inline constexpr char EnablePrivateRoomRequestes[] = "EnablePrivateRoomRequestes";

}  // namespace PrefKeys

enum class PrefType { Int, Float, Text };

// What a reader gets when the key is missing; monostate where no particular value is defined
// (the type's zero or empty text then).
using PrefDefault = std::variant<std::monostate, int, float, std::string_view>;

struct PrefKeyInfo {
  std::string_view key;
  PrefType type;
  PrefDefault def;
  std::string_view meaning;
};

// Every key, in the order of the groups above.
std::span<const PrefKeyInfo> PrefKeyTable();
// The entry of a key; null for a text that is not a key of the table.
const PrefKeyInfo* FindPrefKey(std::string_view key);

// Read a key with the default of its table entry (0, 0.0 or "" where the table gives none).
int ReadPrefInt(const eng::Prefs& prefs, std::string_view key);
float ReadPrefFloat(const eng::Prefs& prefs, std::string_view key);
std::string ReadPrefText(const eng::Prefs& prefs, std::string_view key);
