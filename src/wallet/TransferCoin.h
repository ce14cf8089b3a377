// Coins sent from one player to another by player id, on the backend's credit call and two records
// in the realtime database:
//   "Player/<sender>/Coin Transfer Hestory/Send/<time key>"      = amount "|" recipient
//   "Player/<recipient>/Coin Transfer Hestory/Received/<time key>" = amount "|" sender "|Unclam"
// The recipient's client credits an "Unclam" record and rewrites it ending in "|clam".
//
// The order keeps every coin accounted for:
//   - sending: the time key is taken first (a second transfer of the same sender within the same
//     second is refused with a message, so no record is ever overwritten); then the sender is
//     debited, and only once the backend confirmed the debit are the two records written, the
//     recipient's first (when the recipient already holds a record of that key, from another
//     sender, the records take the next second's key). A refused or failed debit writes nothing
//     and says so.
//   - claiming: a record is marked "clam" only after its credit was confirmed; a failed credit
//     leaves it "Unclam", to be claimed at the next start. The credit carries the record's time key
//     (form field "transfer"), so the backend can grant it once, to this recipient, for this
//     record only, however many devices of the recipient try.
//   - amounts that are not whole numbers, zero or negative are refused with a message.
//
// The component lives on the menu while it is shown: it claims what arrives and keeps the two
// lists of the transfer window. The secondary mouse button credits 5000 coins to the own balance,
// only when the setting "debugInputs" is on.
#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "backend/Endpoints.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ScreenObject.h"

namespace wallet {

// Messages of the transfer screen.
namespace transfer {
inline constexpr char kNotEnoughCoins[] = "You don't have enought Coins";
inline constexpr char kWrongPlayerId[] = "Wrong Player ID";
inline constexpr char kSent[] = "Coin sent successfully";
inline constexpr char kNotWhole[] = "Enter the amount as a whole number of coins";
inline constexpr char kNotPositive[] = "The amount must be more than 0";
inline constexpr char kWaitASecond[] = "Please wait a second before sending again";
inline constexpr char kDebitRefused[] = "Coins not sent: the server refused the payment";
inline constexpr char kDebitUnreachable[] = "Coins not sent: the server could not be reached";
inline constexpr char kNoDatabase[] = "Database null";
inline constexpr char kNoMyId[] = "MyID IS NULL";
inline constexpr char kNoAmount[] = "Amount IS NULL";
}  // namespace transfer

// What the send button's checks decided.
struct TransferCheck {
  bool send = false;
  std::string message;  // empty: none shown
  bool recipientRed = false, amountRed = false;
  int amount = 0;
};
// The checks, in order: recipient empty or the own id; amount not a whole number, not above 0,
// below `minCoin` or above `maxCoin`; amount above the balance copy `coins`; recipient not an id
// (10 characters holding "LUDO").
TransferCheck CheckTransfer(const std::string& recipient, const std::string& amountText, const std::string& myId,
                            int coins, float minCoin, float maxCoin);

// hour:minute:second-On-day:month:year, plain decimals ("9:5:7-On-18:12:2026").
std::string TransferTimeKey(const std::tm& local);

std::string SendListPath(const std::string& playerId);
std::string ReceivedListPath(const std::string& playerId);

// A record's value read back: the amount (a whole number above 0) and the other player's id;
// `unclaimed` when its last field is "Unclam". Empty for a malformed value.
struct TransferRecord {
  int amount = 0;
  std::string otherId;
  bool unclaimed = false;
};
std::optional<TransferRecord> ReadTransferRecord(const nlohmann::json& value);
// The claimed form of a received value: its final "Unclam" becomes "clam".
std::string ClaimedValue(const std::string& value);

// The credit call of a transfer: "api/gameplay/status" with "entrycoin" "0", "winamount" the
// signed amount, "status" "win", "wintype" "twoplayerwin", and "transfer" = the record's time key
// (the backend binds a claim's grant to the recipient and that record).
eng::Reply<backend::CoinAnswer> TransferCreditFor(int signedAmount, const std::string& timeKey);

}  // namespace wallet

// One row of the transfer lists.
class TransferCointaner : public eng::Behaviour {
 public:
  eng::Handle<eng::ScreenObject> ID, Date, Amount;
  void SetData(const std::string& _ID, const std::string& _Date, const std::string& _Amount);
};

class TransferCoin : public eng::Behaviour {
 public:
  static constexpr size_t kMaxRows = 6;  // rows shown per list; the newest stay
  static constexpr float kRowHeight = 46;

  float MaxCoin = 10000;
  float MinCoin = 1;
  eng::Handle<eng::ScreenObject> canvasGroup;  // the "sending" panel, shown while a transfer runs
  eng::Handle<eng::ScreenObject> TransferContainerReceived, TransferContainerSend;
  // Makes one row (an object with a TransferCointaner) under a list container.
  std::function<TransferCointaner*(eng::ScreenObject* container)> TransferItem;
  eng::Handle<eng::ScreenObject> PlayerID, Amount, SendButton, MyID, CopyButton, ErrorObject, loG;

  // The clock of the time keys (tests set it); local time by default.
  static std::function<std::tm()>& Clock();
  // Forgets the time keys this process has used per sender (tests that set the clock back).
  static void ForgetUsedKeys();

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  uint64_t IdleFrames(float) const override { return UINT64_MAX; }  // acts on input only

  void SendCoin();
  void Copy();
  void ErrorLog(const std::string& message);
  void CleanUp();
  // The debug mouse credit's task (a credit of `wincoin` to the own balance).
  eng::Task UpdateCoin(int wincoin);
  // The send sequence for `win` coins to the recipient typed: key, debit, records. It goes on by
  // itself once started, even when this screen goes away with the menu.
  eng::Task WinAmount(int win);
  eng::Task UpdateToDatabase(std::string key, int amount, std::string recipient);
  void ReceivedUnclam(const std::string& key, const nlohmann::json& value);
  eng::Task GetData();

  bool sending() const { return sending_; }
  size_t claimsInFlight() const { return claiming_.size(); }

 private:
  eng::Task Claim(std::string key, std::string value, wallet::TransferRecord record);
  // The send after the checks, on an object that outlives the screen: key, debit, records.
  static eng::Task Sending(eng::Handle<TransferCoin> screen, std::string myId, std::string recipient, int win);
  // Writes the two records; `outcome` becomes the message to show (kSent when both were written).
  static eng::Task Records(std::string myId, std::string key, int amount, std::string recipient, std::string& outcome);
  void Subscribe();
  void Unsubscribe();
  void AddRow(eng::ScreenObject* container, const std::string& rowKey, const std::string& id, const std::string& date,
              const std::string& amount);
  void Tint(eng::ScreenObject* input, bool red);

  uint64_t receivedSub_ = 0, sendSub_ = 0;
  bool sending_ = false;
  bool listingAgain_ = false, listing_ = false;
  std::set<std::string> claiming_, claimed_;
  std::string subscribedAs_;
};
