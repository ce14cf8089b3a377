// The local player's record. Its queries give fixed answers: the real balance lives in
// GameManager::TotalCoins and the preference "Coins", both refreshed from the backend.
#pragma once

#include <map>
#include <string>

#include "PrefKeys.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ScreenObject.h"

class MyPlayerData {
 public:
  // Names of the player-data entries. Where an entry shares its name with a local preference the
  // preference key is used, so the text is written in one place only.
  static constexpr const char* TitleFirstLoginKey = "TitleFirstLogin";
  static constexpr const char* TotalEarningsKey = "TotalEarnings";
  static constexpr const char* GamesPlayedKey = PrefKeys::GamesPlayed;
  static constexpr const char* TwoPlayerWinsKey = "TwoPlayerWins";
  static constexpr const char* FourPlayerWinsKey = "FourPlayerWins";
  static constexpr const char* PlayerName = "PlayerName";
  static constexpr const char* CoinsKey = PrefKeys::Coins;
  static constexpr const char* ChatsKey = "Chats";
  static constexpr const char* EmojiKey = "Emoji";
  static constexpr const char* AvatarIndexKey = "AvatarIndex";
  static constexpr const char* FortuneWheelLastFreeKey = "FortuneWheelLastFreeTime";
  static constexpr const char* ReferCodeKey = PrefKeys::ReferCode;

  std::string AvlCoins = "0";
  std::string TotalEarnings = "0";
  std::string GamesPlayed = "0";
  std::string TwoPlayerWins = "0";
  std::string FourPlayerWins = "0";
  std::string PlayerNames;
  std::string LastUrl;
  eng::Handle<eng::ScreenObject> userUpdated;

  int GetCoins() const { return 0; }
  int GetTotalEarnings() const { return 0; }
  int GetTwoPlayerWins() const { return 0; }
  int GetFourPlayerWins() const { return 0; }
  int GetPlayedGamesCount() const { return 0; }
  std::string GetAvatarIndex() const { return "0"; }
  std::string GetReferCode() const { return "0"; }
  std::string GetChats() const { return "0"; }
  std::string GetEmoji() const { return "0"; }
  std::string GetLastFortuneTime() const { return "0"; }
  std::string GetPlayerName() const { return " 0"; }
  void UpdateUserData(const std::map<std::string, std::string>& /*data*/) {}
};
