/*
 * Describes the stored preferences in one constant table and reads them from the engine's store
 * with that table's defaults. A read goes from ReadPrefInt, ReadPrefFloat or ReadPrefText to
 * FindPrefKey, which scans the table; the default found there is handed to eng::Prefs together
 * with the key. Nothing here writes a preference or checks that the reader called fits the key's
 * declared type, so the caller must pick the matching one. The table is a compile-time constant,
 * so lookups need no set-up.
 */
#include "PrefKeys.h"

#include <array>

#include "platform/engine/Prefs.h"

namespace {

using namespace PrefKeys;
using T = PrefType;
// Holds std::monostate, the variant's first alternative, so std::get_if finds no int, float or
// text in it and the readers fall back to 0, 0.0 or "".
constexpr PrefDefault kNone{};

// The array's size is deduced, so a new key needs its constant in PrefKeys.h and one row here,
// with no count to update. A default must have the C++ type that belongs to the row's PrefType: an
// int literal in a Float row would be stored as int and ReadPrefFloat would ignore it.
constexpr std::array kTable = {
    PrefKeyInfo{PID, T::Text, kNone, "the player's backend id; sent with every backend request"},
    PrefKeyInfo{session_token, T::Text, kNone, "the backend session token (secret); sent as the Authorization header"},
    PrefKeyInfo{N, T::Text, kNone, "the player's display name"},
    PrefKeyInfo{g_name, T::Text, kNone, "display name from the sign-in provider or the registration"},
    PrefKeyInfo{g_email, T::Text, kNone, "e-mail of the signed-in account"},
    PrefKeyInfo{playerid, T::Text, kNone, "sign-in provider's account id"},
    PrefKeyInfo{device_token, T::Text, kNone, "push token"},
    PrefKeyInfo{pic_url, T::Text, kNone, "profile picture address"},
    PrefKeyInfo{pic_name, T::Text, kNone, "profile picture file name"},
    PrefKeyInfo{login, T::Text, std::string_view("NO"), "\"YES\" after a completed sign-in, \"NO\" otherwise"},
    PrefKeyInfo{LoggedType, T::Text, kNone, "tested for presence by the start screen; read by the share functions"},

    PrefKeyInfo{Coins, T::Int, kNone, "last known coin balance"},
    PrefKeyInfo{EN, T::Int, kNone, "entry fee of the table being started"},
    PrefKeyInfo{WINAMT, T::Int, kNone, "prize of the table being played"},
    PrefKeyInfo{isCoinMode, T::Int, kNone, "1 while the coin table list is shown, 0 for the other list"},
    PrefKeyInfo{Comm, T::Float, kNone, "commission percentage from the remote configuration"},
    PrefKeyInfo{MW, T::Int, 50, "minimum withdrawal"},
    PrefKeyInfo{HN, T::Text, kNone, "bank account holder, from the player details"},
    PrefKeyInfo{AN, T::Text, kNone, "bank account number, from the player details"},
    PrefKeyInfo{IFSC, T::Text, kNone, "bank code, from the player details"},
    PrefKeyInfo{Bank, T::Text, kNone, "\"YES\" when bank details are known, else \"NO\""},
    PrefKeyInfo{ReferCode, T::Int, kNone, "refer code from the player details (share texts)"},
    PrefKeyInfo{SignupBonus, T::Int, kNone, "sign-up bonus from the player details"},
    PrefKeyInfo{ReferBonus, T::Int, kNone, "read by the share screen; no component writes it"},
    PrefKeyInfo{refrelCoin, T::Text, kNone, "referral coins (\"0\" when the reply has none)"},
    PrefKeyInfo{GameName, T::Text, kNone, "product name from the remote configuration, used in share texts"},
    PrefKeyInfo{referral_code, T::Text, kNone, "from the referral reply (\"NIL\" when the request fails)"},
    PrefKeyInfo{referral_earnings, T::Text, kNone, "from the referral reply (\"NIL\" when the request fails)"},
    PrefKeyInfo{otp_code, T::Text, kNone, "from the referral reply"},
    PrefKeyInfo{user_status, T::Text, kNone, "from the referral reply"},
    PrefKeyInfo{server_status, T::Text, kNone, "from the server-status reply"},
    PrefKeyInfo{app_version, T::Text, kNone, "from the server-status reply"},
    PrefKeyInfo{unique_identifier, T::Text, kNone, "the device's unique identifier, stored on first use"},

    PrefKeyInfo{GamesPlayed, T::Int, 1, "games left or closed so far, increased by 1 each time"},
    PrefKeyInfo{GameRated, T::Int, kNone, "1 once the store page was opened from the rate prompt"},
    PrefKeyInfo{VIB, T::Int, kNone, "read by the dice before vibrating; no component writes it"},

    PrefKeyInfo{BkashNumber, T::Text, kNone, "deposit receiving number"},
    PrefKeyInfo{NagadNumber, T::Text, kNone, "deposit receiving number"},
    PrefKeyInfo{num_bkash, T::Text, kNone, "deposit receiving number"},
    PrefKeyInfo{num_nagad, T::Text, kNone, "deposit receiving number"},
    PrefKeyInfo{num_rocket, T::Text, kNone, "deposit receiving number"},
    PrefKeyInfo{LastDepositTime, T::Text, kNone, "time of the last database deposit report"},

    PrefKeyInfo{SignupCoins, T::Int, kNone, "referral page counter"},
    PrefKeyInfo{LastFreeTurnTimeTicks, T::Text, kNone, "time of the last free fortune-wheel turn"},
    PrefKeyInfo{email_account, T::Text, kNone, "read by an older sign-in path; no component writes it"},
    PrefKeyInfo{phone_number, T::Text, kNone, "read by an older sign-in path; no component writes it"},
    PrefKeyInfo{password, T::Text, kNone, "read by an older sign-in path; no component writes it"},

    PrefKeyInfo{EnableSounds, T::Int, 0, "1 = sound and music off (listener volume 0), 0 or missing = on"},
    PrefKeyInfo{EnableVibrations, T::Int, kNone, "vibration switch of the settings window"},
    PrefKeyInfo{EnableNotifications, T::Int, kNone, "notification switch of the settings window"},
    PrefKeyInfo{EnableFriendsRequestes, T::Int, kNone, "whether friend requests are shown"},
    PrefKeyInfo{EnablePrivateRoomRequestes, T::Int, kNone, "whether private-room invitations are shown"},
};

}  // namespace

// The span views static storage, so it stays valid for the whole run.
std::span<const PrefKeyInfo> PrefKeyTable() {
  return kTable;
}

// Linear scan with an exact, case-sensitive comparison; if a key stood in two rows, the first
// would win. The pointer leads into the static table, so callers may keep it and must not free it.
const PrefKeyInfo* FindPrefKey(std::string_view key) {
  for (const auto& info : kTable)
    if (info.key == key) return &info;
  return nullptr;
}

// Two cases give 0 as the default: a key without a row, and a row whose default is not an int.
// With nothing stored, MW reads as 50 and Coins as 0.
int ReadPrefInt(const eng::Prefs& prefs, std::string_view key) {
  const PrefKeyInfo* info = FindPrefKey(key);
  const int* def = info ? std::get_if<int>(&info->def) : nullptr;
  return prefs.GetInt(std::string(key), def ? *def : 0);
}

// Only a default held as float counts, since std::get_if does not convert: reading MW through this
// function would offer 0.0 as the default, not its int 50.
float ReadPrefFloat(const eng::Prefs& prefs, std::string_view key) {
  const PrefKeyInfo* info = FindPrefKey(key);
  const float* def = info ? std::get_if<float>(&info->def) : nullptr;
  return prefs.GetFloat(std::string(key), def ? *def : 0.f);
}

// The default is copied from the table's view into a string of its own. With nothing stored, login
// reads as "NO" and PID as "".
std::string ReadPrefText(const eng::Prefs& prefs, std::string_view key) {
  const PrefKeyInfo* info = FindPrefKey(key);
  const std::string_view* def = info ? std::get_if<std::string_view>(&info->def) : nullptr;
  return prefs.GetString(std::string(key), def ? std::string(*def) : std::string());
}
