/*
 * Creates and changes player rows: sign-up by e-mail or phone, referrals, bans and pictures.
 * Methods check the form of client text first, then decide and write inside a db_.Write callback,
 * where each successful change ends with tx.Commit(). Ordinary refusals come back as outcomes, and
 * DbError is left for real failures. Both registrations insert through CreatePlayer, which shares
 * PayReferralBonus with ApplyReferral, so a new row, its coins and its ledger entries belong to
 * the caller's transaction.
 */
#include "Accounts.h"

#include <algorithm>
#include <cctype>

#include "PictureCodec.h"
#include "Values.h"

namespace korvala {

namespace {

constexpr size_t kMaxName = 60;
constexpr size_t kMaxEmail = 120;
constexpr size_t kMaxDevice = 200;
constexpr int kIdAttempts = 50;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Matches on the exception's text, so DbError messages must keep the word UNIQUE for
// RegisterMobile to tell a taken value from other failures.
bool IsConstraintError(const DbError& e) {
  return std::string(e.what()).find("UNIQUE") != std::string::npos;
}

}  // namespace

std::string AccountService::CreatePlayer(WriteTx& tx, const std::string& username, const std::string& deviceToken,
                                         const std::optional<std::string>& email,
                                         const std::optional<std::string>& mobile,
                                         std::optional<std::int64_t> referrerRow) {
  // Ids and refer codes are drawn at random and drawn again on the rare collision.
  for (int attempt = 0; attempt < kIdAttempts; ++attempt) {
    std::string playerId = MakePlayerId(static_cast<int>(RandomInt(1, 999999)));
    std::int64_t referCode = RandomInt(100000, 999999);
    // One query tests both draws, so a clash on either one discards the pair and uses up one of
    // the 50 attempts.
    bool taken =
        tx.Prepare("SELECT 1 FROM players WHERE player_id = ?1 OR refer_code = ?2").BindAll(playerId, referCode).Step();
    if (taken) continue;
    Statement insert = tx.Prepare(
        "INSERT INTO players(player_id, username, email, mobile, device_token, refer_code, referred_by, "
        "deposit_coin, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    insert.BindAll(playerId, username, email, mobile, deviceToken, referCode);
    if (referrerRow)
      insert.Bind(7, *referrerRow);
    else
      insert.BindNull(7);
    insert.Bind(8, config_.signupBonus).Bind(9, NowSeconds());
    insert.Run();
    // Read directly after the insert, before another insert on this connection can replace it.
    std::int64_t row = tx.conn().LastInsertId();
    // deposit_coin already holds the bonus from the insert, so this only records it; adding it
    // here would pay twice.
    if (config_.signupBonus > 0) RecordLedger(tx.conn(), row, config_.signupBonus, 0, "signup bonus");
    if (referrerRow) PayReferralBonus(tx, *referrerRow, row);
    return playerId;
  }
  throw DbError("no free player id");
}

// The coins go to both columns: with a bonus of 50, a referrer at deposit 100 and referral 20 ends
// at 150 and 70. A bonus of zero or less pays nothing, though the callers still store the referral
// link. Must run in the transaction that stores that link.
void AccountService::PayReferralBonus(WriteTx& tx, std::int64_t referrerRow, std::int64_t newPlayerRow) {
  if (config_.referralBonus <= 0) return;
  tx.Prepare("UPDATE players SET deposit_coin = deposit_coin + ?1, referral_coin = referral_coin + ?1 WHERE id = ?2")
      .BindAll(config_.referralBonus, referrerRow)
      .Run();
  RecordLedger(tx.conn(), referrerRow, config_.referralBonus, 0,
               "referral bonus for player #" + std::to_string(newPlayerRow));
}

AccountService::Registration AccountService::Register(const std::string& firstName, const std::string& deviceToken,
                                                      const std::string& emailText) {
  using O = Registration::Outcome;
  std::string email = Lower(emailText);
  if (!IsPlainText(email, kMaxEmail) || !IsPlainText(deviceToken, kMaxDevice)) return {O::kInvalid, {}};
  std::string name = IsPlainText(firstName, kMaxName) ? firstName : "Player";

  return db_.Write([&](WriteTx& tx) -> AccountService::Registration {
    // The e-mail decides first, and a ban is tested before the device, so a banned player can't
    // move the account by signing in elsewhere.
    if (auto player = FindPlayer(tx.conn(), PlayerKey::kEmail, email)) {
      if (player->banned) return {O::kBanned, {}};
      if (player->deviceToken == deviceToken) return {O::kAlreadyExists, player->playerId};
      if (!config_.providerMovesDevice) return {O::kOtherDevice, {}};
      tx.Prepare("UPDATE players SET device_token = ?1 WHERE id = ?2").BindAll(deviceToken, player->rowid).Run();
      tx.Commit();
      return {O::kDeviceUpdated, player->playerId};
    }
    if (config_.oneAccountPerDevice) {
      // Reached only by an unknown e-mail. If the device's owner is banned the answer is kBanned,
      // so a new address does not lift the ban there.
      if (auto owner = FindPlayer(tx.conn(), PlayerKey::kDevice, deviceToken))
        return {owner->banned ? O::kBanned : O::kOtherDevice, {}};
    }
    std::string playerId = CreatePlayer(tx, name, deviceToken, email, std::nullopt, std::nullopt);
    tx.Commit();
    return {O::kCreated, playerId};
  });
}

AccountService::MobileCheck AccountService::CheckMobile(const std::string& mobile) {
  using O = MobileCheck::Outcome;
  if (!IsPhoneNumber(mobile)) return {O::kInvalid, {}};
  Connection conn = db_.Acquire();
  auto player = FindPlayer(conn, PlayerKey::kMobile, mobile);
  if (!player) return {O::kNotExists, {}};
  if (player->banned) return {O::kBanned, {}};
  return {O::kExists, player->playerId};
}

AccountService::MobileRegistration AccountService::RegisterMobile(const std::string& deviceToken,
                                                                  const std::string& mobile,
                                                                  const std::string& playerName,
                                                                  const std::string& referCode) {
  using O = MobileRegistration::Outcome;
  if (!IsPhoneNumber(mobile) || !IsPlainText(deviceToken, kMaxDevice) || !IsPlainText(playerName, kMaxName))
    return {O::kRefused, {}};

  return db_.Write([&](WriteTx& tx) -> AccountService::MobileRegistration {
    std::optional<std::int64_t> referrer;
    if (!referCode.empty()) {
      // A code that doesn't parse and one without an owner end in the same outcome, and a wrong
      // code stops the registration instead of being dropped.
      auto code = ParseAmount(referCode, 999999999);
      auto owner = code ? FindPlayerByReferCode(tx.conn(), *code) : std::nullopt;
      if (!owner || owner->banned) return {O::kInvalidReferCode, {}};
      referrer = owner->rowid;
    }
    if (FindPlayer(tx.conn(), PlayerKey::kMobile, mobile)) return {O::kRefused, {}};
    if (config_.oneAccountPerDevice && FindPlayer(tx.conn(), PlayerKey::kDevice, deviceToken)) return {O::kRefused, {}};
    try {
      std::string playerId = CreatePlayer(tx, playerName, deviceToken, std::nullopt, mobile, referrer);
      tx.Commit();
      return {O::kCreated, playerId};
    } catch (const DbError& e) {
      // A UNIQUE clash gets the same answer as the lookups above; other database errors go on to
      // the caller.
      if (IsConstraintError(e)) return {O::kRefused, {}};
      throw;
    }
  });
}

AccountService::ReferOutcome AccountService::ApplyReferral(const std::string& playerId, const std::string& referCode) {
  using O = ReferOutcome;
  if (!IsPlayerId(playerId)) return O::kUnknownPlayer;
  // Parsed early but judged only after the player checks, so a banned player with a bad code gets
  // kBanned, not kInvalidCode.
  auto code = ParseAmount(referCode, 999999999);
  return db_.Write([&](WriteTx& tx) -> AccountService::ReferOutcome {
    auto player = FindPlayerById(tx.conn(), playerId);
    if (!player) return O::kUnknownPlayer;
    if (player->banned) return O::kBanned;
    // Keeps the bonus to one per player: once referred_by is set, at registration or here, no
    // further code is accepted.
    if (player->referredBy) return O::kAlreadyReferred;
    auto referrer = code ? FindPlayerByReferCode(tx.conn(), *code) : std::nullopt;
    if (!referrer || referrer->banned) return O::kInvalidCode;
    if (referrer->rowid == player->rowid) return O::kOwnCode;
    // Two accounts referring each other would pay two bonuses for one friendship.
    if (referrer->referredBy && *referrer->referredBy == player->rowid) return O::kInvalidCode;
    tx.Prepare("UPDATE players SET referred_by = ?1 WHERE id = ?2").BindAll(referrer->rowid, player->rowid).Run();
    PayReferralBonus(tx, referrer->rowid, player->rowid);
    tx.Commit();
    return O::kSuccess;
  });
}

std::optional<PlayerRow> AccountService::Find(const std::string& playerId) {
  if (!IsPlayerId(playerId)) return std::nullopt;
  Connection conn = db_.Acquire();
  return FindPlayerById(conn, playerId);
}

// The banned = 0 condition makes a banned player answer false, just like an unknown one.
bool AccountService::MarkStatusVerified(const std::string& playerId) {
  if (!IsPlayerId(playerId)) return false;
  return db_.Write([&](WriteTx& tx) -> bool {
    tx.Prepare("UPDATE players SET status_verified = 1 WHERE player_id = ?1 AND banned = 0").Bind(1, playerId).Run();
    bool changed = tx.conn().Changes() > 0;
    tx.Commit();
    return changed;
  });
}

AccountService::PictureOutcome AccountService::UpdatePicture(const std::string& playerId, const std::string& bytes) {
  using O = PictureOutcome;
  auto player = Find(playerId);
  if (!player) return O::kUnknownPlayer;
  if (player->banned) return O::kBanned;
  if (bytes.size() > config_.maxPictureBytes) return O::kTooLarge;
  // Checked by its header, decoded and stored re-encoded: only JPEG and PNG within the size limit.
  std::string stored;
  switch (Reencode(bytes, config_.maxPictureSide, stored)) {
    case PictureVerdict::kOk: break;
    case PictureVerdict::kNotAPicture: return O::kNotAPicture;
    case PictureVerdict::kTooLarge: return O::kTooLarge;
  }
  // The file is written before the row names it: a failed save throws and leaves the photo column
  // as it was.
  if (!pictures_.Save(playerId, stored)) throw DbError("cannot write the picture");
  // The photo value is appended to "storage/Profile" by the client: it starts with "/".
  return db_.Write([&](WriteTx& tx) -> AccountService::PictureOutcome {
    // IFNULL keeps an alias once given, so later uploads stay reachable under the same name and
    // the newly drawn one goes unused.
    tx.Prepare("UPDATE players SET photo = ?1, photo_alias = IFNULL(photo_alias, ?2) WHERE id = ?3")
        .BindAll("/" + PictureStore::FileNameFor(playerId), "pa" + RandomHex(12) + ".jpg", player->rowid)
        .Run();
    tx.Commit();
    return O::kUpdated;
  });
}

std::optional<std::string> AccountService::PlayerOfPictureAlias(const std::string& alias) {
  // The 30 characters are "pa" (2), 24 in the middle and ".jpg" (4). Other lengths or prefixes are
  // refused without a query.
  if (alias.size() != 30 || alias.rfind("pa", 0) != 0) return std::nullopt;
  Connection conn = db_.Acquire();
  Statement s = conn.Prepare("SELECT player_id FROM players WHERE photo_alias = ?1");
  s.Bind(1, alias);
  if (!s.Step()) return std::nullopt;
  return s.Text(0);
}

// Touches only the players row; the broker account is turned off separately, by
// ChatAccounts::Disable.
bool AccountService::SetBanned(const std::string& playerId, bool banned) {
  if (!IsPlayerId(playerId)) return false;
  return db_.Write([&](WriteTx& tx) -> bool {
    tx.Prepare("UPDATE players SET banned = ?1 WHERE player_id = ?2").BindAll(banned ? 1 : 0, playerId).Run();
    bool changed = tx.conn().Changes() > 0;
    tx.Commit();
    return changed;
  });
}

}  // namespace korvala
