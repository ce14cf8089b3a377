// Accounts: registration by device and e-mail, by phone number, refer codes, the player record,
// bans and the profile picture. Knows nothing of HTTP; every answer is an outcome the handlers
// turn into the client's sentences.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Config.h"
#include "Database.h"
#include "Pictures.h"
#include "Store.h"

namespace korvala {

class AccountService {
 public:
  AccountService(Database& db, const ServerConfig& config, PictureStore& pictures)
      : db_(db), config_(config), pictures_(pictures) {}

  struct Registration {
    enum class Outcome { kCreated, kAlreadyExists, kDeviceUpdated, kOtherDevice, kBanned, kInvalid } outcome;
    std::string playerId;
  };
  // Sign-in by a provider account: the account is found by e-mail. A known e-mail on another
  // device moves to the new device; an unknown e-mail from a device that already owns an account
  // is refused (one account per device, when configured).
  Registration Register(const std::string& firstName, const std::string& deviceToken, const std::string& email);

  struct MobileCheck {
    enum class Outcome { kExists, kNotExists, kBanned, kInvalid } outcome;
    std::string playerId;
  };
  MobileCheck CheckMobile(const std::string& mobile);

  struct MobileRegistration {
    enum class Outcome { kCreated, kInvalidReferCode, kRefused } outcome;
    std::string playerId;
  };
  MobileRegistration RegisterMobile(const std::string& deviceToken, const std::string& mobile,
                                    const std::string& playerName, const std::string& referCode);

  enum class ReferOutcome { kSuccess, kUnknownPlayer, kBanned, kInvalidCode, kOwnCode, kAlreadyReferred };
  // The player names the refer code of the friend who brought them; the friend receives the
  // referral bonus. A player is referred once.
  ReferOutcome ApplyReferral(const std::string& playerId, const std::string& referCode);

  std::optional<PlayerRow> Find(const std::string& playerId);

  // Legacy verification flag ("update-user-status.php"); false for an unknown player.
  bool MarkStatusVerified(const std::string& playerId);

  enum class PictureOutcome { kUpdated, kUnknownPlayer, kBanned, kNotAPicture, kTooLarge };
  PictureOutcome UpdatePicture(const std::string& playerId, const std::string& bytes);

  // The player whose picture is shown under `alias` (a name like "pa" + hex + ".jpg").
  std::optional<std::string> PlayerOfPictureAlias(const std::string& alias);

  // Operator action; false for an unknown player.
  bool SetBanned(const std::string& playerId, bool banned);

 private:
  // Inserts a new player inside the caller's transaction; returns the new player id.
  std::string CreatePlayer(WriteTx& tx, const std::string& username, const std::string& deviceToken,
                           const std::optional<std::string>& email, const std::optional<std::string>& mobile,
                           std::optional<std::int64_t> referrerRow);
  void PayReferralBonus(WriteTx& tx, std::int64_t referrerRow, std::int64_t newPlayerRow);

  Database& db_;
  const ServerConfig& config_;
  PictureStore& pictures_;
};

}  // namespace korvala
