// One typed call per endpoint of the game backend. Each builds its address from
// StaticStrings::baseURL, sends the fields in the listed order (with "playerid" = the local key
// "PID" where the endpoint identifies the player), and answers with the keys it reads. Screens
// call these and never build a request themselves:
//
//   Task InitMenuScript::Details() {
//     auto r = co_await backend::PlayerDetails();
//     if (r.transportError()) { Log::Line(r.error); ... co_return; }
//     if (!r.ok() || r.message != backend::sentence::AllDetailsFetchedSuccessfully) co_return;
//     ...
//   }
//
// Keys are kept as texts unless the endpoint's reader needs a number; a strict integer the reply
// fails to carry reads as an empty optional, and the caller stops its handling there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Conventions.h"
#include "Sentences.h"
#include "platform/engine/Image.h"

namespace backend {

// ---- sign-in and registration ------------------------------------------------------------------

struct NoticeAnswer : Answer {
  std::string notice;
};
struct RegisterAnswer : Answer {
  std::string notice, playerid;
  std::string session;  // the session token of a signed-in player (empty from a backend without sessions)
};
struct MessageAnswer : Answer {
  std::string message, playerid;
  std::string session;     // as above
  std::string otp_ticket;  // the server's code road: a proved new number's registration ticket
};

// ---- the session -------------------------------------------------------------------------------------

// Keeps the token of a sign-in reply as the secret preference and sends it from now on as
// "Authorization: Bearer <token>" on every backend call (only to StaticStrings::baseURL). An
// empty token changes nothing.
void KeepSession(const std::string& token);
// Sets the client's session header from the stored preference (cleared when there is none, as
// after a sign-out or switchUser, which delete every key). Every call below does this first.
void SyncSession();

// Which code road the backend offers, as the version check's remote configuration says:
// true for the server's road ("otp_road" = "server"), false for the device's own code.
bool ServerCodeRoad();

// The server's code road: "api/mobile/sendotp" ("mobilenumber") makes and sends a code;
// "api/mobile/checkuser" with "mobilenumber" and "otp" checks it and only then answers the
// account; the registration form carries the ticket the check answered ("otp_ticket").
eng::Reply<MessageAnswer> SendServerCode(const std::string& mobileNumber);
eng::Reply<MessageAnswer> CheckUserWithCode(const std::string& mobileNumber, const std::string& code);

// "api/register": "first_name", "device_token", "email".
eng::Reply<RegisterAnswer> Register(const std::string& firstName, const std::string& deviceToken,
                                    const std::string& email);
// "api/refer/player": "refercode", "playerid" (the id given, from the registration reply).
eng::Reply<NoticeAnswer> ReferPlayer(const std::string& referCode, const std::string& playerId);
// "api/mobile/checkuser": "mobilenumber".
eng::Reply<MessageAnswer> CheckUser(const std::string& mobileNumber);
// "api/mobile/registration": "device_token", "mobilenumber", "playername", "refer_code".
eng::Reply<MessageAnswer> MobileRegistration(const std::string& deviceToken, const std::string& mobileNumber,
                                             const std::string& playerName, const std::string& referCode,
                                             const std::string& otpTicket = {});

// ---- player details, remote configuration, version -------------------------------------------------

struct AppVersionAnswer : Answer {
  std::string app_version, website_url;  // from "gameconfig"
  std::string otp_road;                  // "server" when the backend makes the sign-in codes
  std::string signup_bonus;              // the coins a new account starts with, when the backend says
};
// GET "api/check/app/version".
eng::Reply<AppVersionAnswer> CheckAppVersion();

struct PlayerData {
  std::string playerid, username, playcoin, totalcoin, wincoin, GamePlayed, twoPlayWin, FourPlayWin, refer_code,
      refrelCoin, photo, accountHolder, accountNumber, ifsc;
};
struct GameConfig {
  std::string signup_bonus, website_name, notification, min_withdraw, commission, bot_status, youtube_link,
      whatsapp_link, telegram_link, website_url, pemail;
};
struct DetailsAnswer : Answer {
  std::string message;
  PlayerData playerdata;
  GameConfig gameconfig;
  std::vector<std::string> shop_coin;  // each element's "shop_coin", in reply order
  std::vector<std::string> bidvalues;  // each element's "bid_value", in reply order
};
// "api/player/details": "playerid". Values come as texts (numbers in decimal, null as "null");
// the caller converts them in its own order.
eng::Reply<DetailsAnswer> PlayerDetails();

// ---- settlement and match records ----------------------------------------------------------------------

struct CoinAnswer : Answer {
  std::string notice;
  std::string totalcoinText;
  std::optional<int> totalcoin;  // empty when "totalcoin" is not a plain decimal integer
};
// "api/join/game": "playerid", "bidamount".
eng::Reply<CoinAnswer> JoinGame(long long bidAmount);
// "api/gameplay/status": "playerid", "entrycoin", "winamount", "status" ("win"), and "wintype"
// unless `wintype` is empty (the one caller that leaves it out).
eng::Reply<CoinAnswer> GameplayStatus(long long entryCoin, long long winAmount, std::optional<std::string> wintype);

struct PlayerHistoryRecord {
  std::string status;  // "win" or "loss"
  long long bid_amount = 0, Win_amount = 0, loss_amount = 0;
  std::string seat_limit;  // "2", "4", or empty for a private room
  std::string oppo1, oppo2, oppo3;
};
// "api/player/playerhistory": "playerid", "status", "bid_amount", "Win_amount", "loss_amount",
// "seat_limit", "oppo1", "oppo2", "oppo3". The reply is not read.
eng::Reply<Answer> PlayerHistory(const PlayerHistoryRecord& record);

// ---- wallet screens ---------------------------------------------------------------------------------------

struct WithdrawEntry {
  std::string amount, account_number, status;
};
struct TransactionEntry {
  std::string amount, txn_id, status, created_at;
};
struct PaymentHistoryAnswer : Answer {
  std::string notice;
  std::vector<WithdrawEntry> withdrawhistory;
  std::vector<TransactionEntry> transactionhistory;
};
// "api/payment/history": "playerid".
eng::Reply<PaymentHistoryAnswer> PaymentHistory();

struct LeaderboardEntry {
  std::string username, wincoin;
  std::optional<std::string> photo;  // absent when missing or null
};
struct LeaderboardAnswer : Answer {
  std::vector<LeaderboardEntry> leaderboard;  // in rank order
};
// GET "api/player/leaderboard".
eng::Reply<LeaderboardAnswer> Leaderboard();

struct WithdrawRequest {
  std::string withdrawmethod;  // "upi", "paytm", "bank", or "null" when no method is chosen
  long long requestAmount = 0;
  std::string ifsc;
  std::string account;  // sent as "upi_id", "Paytm_ID" and "account_number"
  std::string bank_name;
};
struct WithdrawAnswer : Answer {
  std::string notice, wincoin;
};
// "api/amount/withdraw": "playerid", "withdrawmethod", "requestAmount", "ifsc", "upi_id",
// "Paytm_ID", "account_number", "bank_name".
eng::Reply<WithdrawAnswer> Withdraw(const WithdrawRequest& request);

// The two deposit endpoints answer plain text.
struct TextAnswer : Answer {
  std::string text;  // the body
};
// GET "admin2/deposit/add-deposit.php?username=" PID "&amount=" ... "&number=" ... "&trxid=" ...
// "&method=" ...; each value percent-encoded. "1" is success.
eng::Reply<TextAnswer> AddDeposit(const std::string& amount, const std::string& number, const std::string& trxid,
                                  const std::string& method);
struct NumbersAnswer : Answer {
  std::vector<std::string> parts;  // the body split at ","
};
// GET "admin2/deposit/get-number.php?apicall=numbers".
eng::Reply<NumbersAnswer> DepositNumbers();

// ---- profile picture -----------------------------------------------------------------------------------------

// multipart "api/player/profile/image/update": "playerid"; file "profile_img" named "pp" + PID +
// ".jpg", type "image/jpg", the bytes unchanged.
eng::Reply<NoticeAnswer> UpdateProfileImage(std::string pictureBytes);

struct PictureAnswer : Answer {
  eng::Picture picture;  // set when ok(); a download that is not a picture is a transport error
};
// GET picture baseURL + "storage/Profile" + photo. The photo value is appended as it comes,
// except that it stays one file name: a leading "/" is kept, the rest is percent-encoded.
eng::Reply<PictureAnswer> ProfilePicture(const std::string& photo);
// A picture at any address (the stored profile picture, a sign-in provider's picture).
eng::Reply<PictureAnswer> DownloadPicture(const std::string& url);
// The address ProfilePicture downloads.
std::string ProfilePictureAddress(const std::string& photo);

// ---- older endpoints of the room-service manager ------------------------------------------------------

struct ServerStatusAnswer : Answer {
  std::string server_status, app_version;  // the reply's key field is not kept
};
// GET "get-server-status-new.php".
eng::Reply<ServerStatusAnswer> ServerStatus();
// GET "update-user-status.php?playfab_id=" id. "True" is success.
eng::Reply<TextAnswer> UpdateUserStatus(const std::string& playFabId);

struct ReferralCodeAnswer : Answer {
  std::string referral_code, referral_earnings, otp_code, user_status;
};
// GET "get-referral-code.php?playfab_id=" id. The one-time code is registered as a log secret.
eng::Reply<ReferralCodeAnswer> ReferralCode(const std::string& playFabId);

struct CoinValueAnswer : Answer {
  std::optional<int> value;  // the body as a plain decimal integer; empty when it is not one
};
// GET "get-user-purchased-coins-value.php?playfab_id=" id.
eng::Reply<CoinValueAnswer> PurchasedCoinsValue(const std::string& playFabId);
// GET "get-user-deduct-coins-value.php?playfab_id=" id.
eng::Reply<CoinValueAnswer> DeductCoinsValue(const std::string& playFabId);

// ---- the chat service's sign-in -------------------------------------------------------------------------

struct ChatTokenAnswer : Answer {
  std::string user;   // the chat user id the token is for (the player's id)
  std::string token;  // the chat service's password for that user: a log secret from the moment it is read
};
// POST "api/chat/token" with the session header and an empty body. A new call issues a new token
// (the one before stops working for new connections); 401 without a session, 503 without a chat
// service.
eng::Reply<ChatTokenAnswer> ChatToken();

}  // namespace backend
