#include "Routes.h"

#include <exception>

#include "Http.h"
#include "PaymentPages.h"
#include "ProviderPage.h"
#include "Values.h"

namespace korvala {

namespace {

using httplib::Request;
using httplib::Response;
using nlohmann::json;
using Handler = void (*)(Services&, const Request&, Response&);

// --- the client's sentences -------------------------------------------------------------------
// Success sentences are compared literally by the client; refusals are shown or ignored.
namespace say {
constexpr const char* kUserCreated = "User Successfully Created !";
constexpr const char* kUserExists = "User Already Exists !";
constexpr const char* kDeviceUpdated = "Device ID Update";
constexpr const char* kOtherDevice = "User Used Diffrent Device";
constexpr const char* kBanned = "User Banned";
constexpr const char* kReferSuccess = "Refer Success";
constexpr const char* kMobileExists = "User Already Exist !";
constexpr const char* kMobileNotExists = "User Not Exist !";
constexpr const char* kMobileCreated = "User Created Successfully !";
constexpr const char* kInvalidReferCode = "Invalid Refer Code";
constexpr const char* kSomethingWrong = "Something is wrong";
constexpr const char* kDetails = "All Details Fetched Successfully";
constexpr const char* kCoinUpdated = "Coin Updated";
constexpr const char* kWinStatus = "User Win Status Update";
constexpr const char* kHistoryFound = "Player Withdraw & Transaction History";
constexpr const char* kNoHistory = "No Any History Found";
constexpr const char* kWithdrawn = "Final Amount Update";
constexpr const char* kAlreadyRequested = "Already Requested";
constexpr const char* kImageUpdated = "Image Updated";
// Refusals of our own.
constexpr const char* kNoPlayer = "Player Not Found";
constexpr const char* kInvalidDetails = "Invalid Details";
constexpr const char* kInvalidAmount = "Invalid Amount";
constexpr const char* kShortBalance = "Insufficient Balance";
constexpr const char* kShortWinnings = "Insufficient Winnings";
constexpr const char* kNotAllowed = "Credit Not Allowed";
constexpr const char* kInvalidMethod = "Invalid Withdraw Method";
}  // namespace say

std::string Num(std::int64_t v) { return std::to_string(v); }

// The sentence for the refusals several wallet calls share.
const char* WalletRefusal(WalletOutcome o) {
  switch (o) {
    case WalletOutcome::kUnknownPlayer: return say::kNoPlayer;
    case WalletOutcome::kBanned: return say::kBanned;
    case WalletOutcome::kShortBalance: return say::kShortBalance;
    case WalletOutcome::kNotAllowed: return say::kNotAllowed;
    case WalletOutcome::kAlreadyRequested: return say::kAlreadyRequested;
    case WalletOutcome::kInvalidMethod: return say::kInvalidMethod;
    case WalletOutcome::kInvalid:
    case WalletOutcome::kDuplicate:
    case WalletOutcome::kBelowMinimum:
    case WalletOutcome::kDone: break;
  }
  return say::kInvalidAmount;
}

// --- accounts ---------------------------------------------------------------------------------

void Register(Services& sv, const Request& req, Response& res) {
  using O = AccountService::Registration::Outcome;
  auto r = sv.accounts.Register(Field(req, "first_name"), Field(req, "device_token"), Field(req, "email"));
  switch (r.outcome) {
    case O::kCreated: return ReplyJson(res, {{"notice", say::kUserCreated}, {"playerid", r.playerId}});
    case O::kAlreadyExists: return ReplyJson(res, {{"notice", say::kUserExists}, {"playerid", r.playerId}});
    case O::kDeviceUpdated: return ReplyJson(res, {{"notice", say::kDeviceUpdated}, {"playerid", r.playerId}});
    case O::kOtherDevice: return ReplyJson(res, {{"notice", say::kOtherDevice}});
    case O::kBanned: return ReplyJson(res, {{"notice", say::kBanned}});
    case O::kInvalid: return ReplyJson(res, {{"notice", say::kInvalidDetails}});
  }
}

void ReferPlayer(Services& sv, const Request& req, Response& res) {
  using O = AccountService::ReferOutcome;
  const char* notice = say::kInvalidReferCode;
  switch (sv.accounts.ApplyReferral(Field(req, "playerid"), Field(req, "refercode"))) {
    case O::kSuccess: notice = say::kReferSuccess; break;
    case O::kUnknownPlayer: notice = say::kNoPlayer; break;
    case O::kBanned: notice = say::kBanned; break;
    case O::kInvalidCode: notice = say::kInvalidReferCode; break;
    case O::kOwnCode: notice = "You Can Not Use Your Own Refer Code"; break;
    case O::kAlreadyReferred: notice = "Refer Code Already Applied"; break;
  }
  ReplyJson(res, {{"notice", notice}});
}

void MobileCheckUser(Services& sv, const Request& req, Response& res) {
  using O = AccountService::MobileCheck::Outcome;
  auto r = sv.accounts.CheckMobile(Field(req, "mobilenumber"));
  switch (r.outcome) {
    case O::kExists: return ReplyJson(res, {{"message", say::kMobileExists}, {"playerid", r.playerId}});
    case O::kNotExists: return ReplyJson(res, {{"message", say::kMobileNotExists}});
    case O::kBanned: return ReplyJson(res, {{"message", say::kBanned}});
    case O::kInvalid: return ReplyJson(res, {{"message", "Invalid Mobile Number"}});
  }
}

void MobileRegistration(Services& sv, const Request& req, Response& res) {
  using O = AccountService::MobileRegistration::Outcome;
  auto r = sv.accounts.RegisterMobile(Field(req, "device_token"), Field(req, "mobilenumber"), Field(req, "playername"),
                                      Field(req, "refer_code"));
  switch (r.outcome) {
    case O::kCreated: return ReplyJson(res, {{"message", say::kMobileCreated}, {"playerid", r.playerId}});
    case O::kInvalidReferCode: return ReplyJson(res, {{"message", say::kInvalidReferCode}});
    case O::kRefused: return ReplyJson(res, {{"message", say::kSomethingWrong}});
  }
}

// --- player details, remote configuration, version --------------------------------------------

json GameConfig(const ServerConfig& c) {
  return {{"signup_bonus", Num(c.signupBonus)},
          {"website_name", c.gameName},
          {"notification", c.notification},
          {"min_withdraw", Num(c.minWithdraw)},
          {"commission", Num(c.commissionPercent)},
          {"bot_status", c.computerPlayers ? "1" : "0"},
          {"youtube_link", c.links.youtube},
          {"whatsapp_link", c.links.whatsapp},
          {"telegram_link", c.links.telegram},
          {"website_url", c.links.websiteUrl},
          {"pemail", c.links.supportEmail},
          {"app_version", c.appVersion}};
}

void CheckAppVersion(Services& sv, const Request&, Response& res) {
  ReplyJson(res, {{"gameconfig", {{"app_version", sv.config.appVersion}, {"website_url", sv.config.links.downloadUrl}}}});
}

void PlayerDetails(Services& sv, const Request& req, Response& res) {
  auto p = sv.accounts.Find(Field(req, "playerid"));
  if (!p) return ReplyJson(res, {{"message", say::kNoPlayer}});
  if (p->banned) return ReplyJson(res, {{"message", say::kBanned}});
  const ServerConfig& c = sv.config;
  // "playcoin" and "totalcoin" are both the whole balance (the client shows "playcoin" when it
  // is not "null", and the settlement replies' "totalcoin" otherwise; two different numbers
  // would make the shown balance jump). "wincoin" is the withdrawable part.
  json playerdata = {{"playerid", p->playerId},
                     {"username", p->username},
                     {"playcoin", Num(p->Balance())},
                     {"totalcoin", Num(p->Balance())},
                     {"wincoin", Num(p->winCoin)},
                     {"GamePlayed", Num(p->gamesPlayed)},
                     {"twoPlayWin", Num(p->twoPlayWin)},
                     {"FourPlayWin", Num(p->fourPlayWin)},
                     {"refer_code", Num(p->referCode)},
                     {"refrelCoin", Num(p->referralCoin)},
                     {"photo", p->photo.value_or("null")},
                     {"accountHolder", p->accountHolder},
                     {"accountNumber", p->accountNumber},
                     {"ifsc", p->ifsc}};
  json shop = json::array();
  for (auto pack : c.shopPacks) shop.push_back({{"shop_coin", Num(pack)}});
  json bids = json::array();
  for (auto fee : c.bidValues) bids.push_back({{"bid_value", Num(fee)}});
  ReplyJson(res, {{"message", say::kDetails},
                  {"playerdata", playerdata},
                  {"gameconfig", GameConfig(c)},
                  {"shop_coin", shop},
                  {"bidvalues", bids}});
}

// --- balance and settlement -------------------------------------------------------------------

void JoinGame(Services& sv, const Request& req, Response& res) {
  auto r = sv.wallet.Join(Field(req, "playerid"), Field(req, "bidamount"));
  if (r.outcome == WalletOutcome::kDone) return ReplyJson(res, {{"notice", say::kCoinUpdated}, {"totalcoin", Num(r.total)}});
  json body = {{"notice", WalletRefusal(r.outcome)}};
  if (r.outcome != WalletOutcome::kUnknownPlayer) body["totalcoin"] = Num(r.total);
  ReplyJson(res, body);
}

void GameplayStatus(Services& sv, const Request& req, Response& res) {
  auto r = sv.wallet.Credit(Field(req, "playerid"), Field(req, "entrycoin"), Field(req, "winamount"),
                            Field(req, "status"), OptionalField(req, "wintype"));
  if (r.outcome == WalletOutcome::kDone) return ReplyJson(res, {{"notice", say::kWinStatus}, {"totalcoin", Num(r.total)}});
  json body = {{"notice", WalletRefusal(r.outcome)}};
  if (r.outcome != WalletOutcome::kUnknownPlayer) body["totalcoin"] = Num(r.total);
  ReplyJson(res, body);
}

void Withdraw(Services& sv, const Request& req, Response& res) {
  WithdrawRequest w{Field(req, "playerid"),   Field(req, "withdrawmethod"), Field(req, "requestAmount"),
                    Field(req, "ifsc"),       Field(req, "upi_id"),         Field(req, "Paytm_ID"),
                    Field(req, "account_number"), Field(req, "bank_name")};
  auto r = sv.wallet.Withdraw(w);
  switch (r.outcome) {
    case WalletOutcome::kDone: return ReplyJson(res, {{"notice", say::kWithdrawn}, {"wincoin", Num(r.winnings)}});
    case WalletOutcome::kBelowMinimum:
      return ReplyJson(res, {{"notice", "Minimum Withdraw Is " + Num(sv.config.minWithdraw)}});
    case WalletOutcome::kShortBalance: return ReplyJson(res, {{"notice", say::kShortWinnings}});
    case WalletOutcome::kInvalid: return ReplyJson(res, {{"notice", say::kInvalidDetails}});
    default: return ReplyJson(res, {{"notice", WalletRefusal(r.outcome)}});
  }
}

// --- history and leaderboard ------------------------------------------------------------------

void PlayerHistory(Services& sv, const Request& req, Response& res) {
  MatchRecord m{Field(req, "playerid"),   Field(req, "status"),    Field(req, "bid_amount"),
                Field(req, "Win_amount"), Field(req, "loss_amount"), Field(req, "seat_limit"),
                Field(req, "oppo1"),      Field(req, "oppo2"),     Field(req, "oppo3")};
  switch (sv.history.RecordMatch(m)) {
    case HistoryService::Outcome::kRecorded: return ReplyJson(res, {{"notice", "History Added"}});
    case HistoryService::Outcome::kUnknownPlayer: return ReplyJson(res, {{"notice", say::kNoPlayer}});
    case HistoryService::Outcome::kInvalid: return ReplyJson(res, {{"notice", say::kInvalidDetails}});
  }
}

void PaymentHistoryReply(Services& sv, const Request& req, Response& res) {
  PaymentHistory h = sv.history.Payments(Field(req, "playerid"));
  if (!h.knownPlayer) return ReplyJson(res, {{"notice", say::kNoPlayer}});
  if (h.withdrawals.empty() && h.deposits.empty()) return ReplyJson(res, {{"notice", say::kNoHistory}});
  json withdrawals = json::array();
  for (const auto& w : h.withdrawals)
    withdrawals.push_back({{"amount", Num(w.amount)}, {"account_number", w.accountNumber}, {"status", Num(w.status)}});
  json deposits = json::array();
  for (const auto& d : h.deposits)
    deposits.push_back({{"amount", Num(d.amount)}, {"txn_id", d.txnId}, {"status", d.status}, {"created_at", FormatTime(d.createdAt)}});
  ReplyJson(res, {{"notice", say::kHistoryFound}, {"withdrawhistory", withdrawals}, {"transactionhistory", deposits}});
}

void Leaderboard(Services& sv, const Request&, Response& res) {
  json rows = json::array();
  for (const auto& line : sv.history.Leaderboard()) {
    json row = {{"username", line.username}, {"wincoin", Num(line.winnings)}};
    row["photo"] = line.photo ? json(*line.photo) : json(nullptr);
    rows.push_back(row);
  }
  ReplyJson(res, {{"leaderboard", rows}});
}

// --- profile picture --------------------------------------------------------------------------

void ProfileImageUpdate(Services& sv, const Request& req, Response& res) {
  using O = AccountService::PictureOutcome;
  // The stored name comes from the player id; the upload's own file name is not used.
  if (!req.has_file("profile_img")) return ReplyJson(res, {{"notice", "Invalid Image"}});
  auto file = req.get_file_value("profile_img");
  switch (sv.accounts.UpdatePicture(Field(req, "playerid"), file.content)) {
    case O::kUpdated: return ReplyJson(res, {{"notice", say::kImageUpdated}});
    case O::kUnknownPlayer: return ReplyJson(res, {{"notice", say::kNoPlayer}});
    case O::kBanned: return ReplyJson(res, {{"notice", say::kBanned}});
    case O::kNotAPicture: return ReplyJson(res, {{"notice", "Invalid Image"}});
    case O::kTooLarge: return ReplyJson(res, {{"notice", "Image Too Large"}});
  }
}

void ProfilePicture(Services& sv, const Request& req, Response& res) {
  // "storage/Profile" + photo, and the client's other spellings of it ("storage//Profile/..."):
  // only the last path segment names the file.
  std::string name = req.path.substr(req.path.find_last_of('/') + 1);
  auto picture = sv.pictures.Load(name);
  if (!picture) return ReplyText(res, "Not Found", 404);
  res.set_header("Cache-Control", "no-cache");
  res.status = 200;
  res.set_content(picture->bytes, picture->contentType);
}

// --- deposits ---------------------------------------------------------------------------------

void AddDeposit(Services& sv, const Request& req, Response& res) {
  auto o = sv.wallet.ReportDeposit(Field(req, "username"), Field(req, "amount"), Field(req, "number"),
                                   Field(req, "trxid"), Field(req, "method"));
  ReplyText(res, o == WalletOutcome::kDone ? "1" : "0");
}

void DepositNumbers(Services& sv, const Request& req, Response& res) {
  if (Field(req, "apicall") != "numbers") return ReplyText(res, "", 400);
  const DepositSettings& d = sv.config.deposit;
  ReplyText(res, d.bkashNumber + "," + d.rocketNumber + "," + d.nagadNumber);
}

// --- legacy endpoints of the room-service manager ---------------------------------------------

void ServerStatus(Services& sv, const Request&, Response& res) {
  // The client does not keep "api_key"; no key is handed out here.
  ReplyJson(res, {{"server_status", "1"}, {"api_key", ""}, {"app_version", sv.config.appVersion}});
}

void UpdateUserStatus(Services& sv, const Request& req, Response& res) {
  ReplyText(res, sv.accounts.MarkStatusVerified(Field(req, "playfab_id")) ? "True" : "False");
}

void ReferralCode(Services& sv, const Request& req, Response& res) {
  auto p = sv.accounts.Find(Field(req, "playfab_id"));
  if (!p) return ReplyJson(res, {{"referral_code", "NIL"}, {"referral_earnings", "NIL"}, {"otp_code", ""}, {"user_status", "0"}});
  // One-time codes are never handed out by the backend: "otp_code" stays empty.
  ReplyJson(res, {{"referral_code", Num(p->referCode)},
                  {"referral_earnings", Num(p->referralCoin)},
                  {"otp_code", ""},
                  {"user_status", p->statusVerified ? "1" : "0"}});
}

void PurchasedCoinsValue(Services&, const Request&, Response& res) {
  // Coins waiting to be handed to the room service's own wallet: none, the balance lives here.
  ReplyText(res, "0");
}

void DeductCoinsValue(Services&, const Request&, Response& res) { ReplyText(res, "0"); }

// --- SMS gateway ------------------------------------------------------------------------------

void SmsSend(Services& sv, const Request& req, Response& res) {
  switch (sv.sms.Send(Field(req, "apikey"), Field(req, "numbers"), Field(req, "sender"), Field(req, "message"))) {
    case SmsGateway::Outcome::kSent: return ReplyJson(res, {{"status", "success"}, {"message", "SMS sent"}});
    case SmsGateway::Outcome::kBadKey: return ReplyJson(res, {{"status", "error"}, {"message", "Invalid API key"}}, 401);
    case SmsGateway::Outcome::kInvalid: return ReplyJson(res, {{"status", "error"}, {"message", "Invalid request"}}, 400);
  }
}

void SmsOutbox(Services& sv, const Request& req, Response& res) {
  if (!sv.config.sms.outboxReadable) return ReplyText(res, "Not Found", 404);
  std::string number = Field(req, "numbers");
  if (number.empty()) return ReplyJson(res, {{"error", "numbers is required"}}, 400);
  json messages = json::array();
  for (auto& m : sv.sms.OutboxFor(number)) messages.push_back(std::move(m));
  ReplyJson(res, {{"numbers", number}, {"messages", messages}});
}

// --- redeem service ---------------------------------------------------------------------------

void RedeemCode(Services& sv, const Request& req, Response& res) {
  using O = RedeemService::Result::Outcome;
  json body = json::parse(req.body, nullptr, false);
  if (!body.is_object() || !body.contains("redeem_code") || !body["redeem_code"].is_string() ||
      !body.contains("user_id") || !body["user_id"].is_string())
    return ReplyJson(res, {{"status", "error"}, {"message", "Invalid request"}}, 400);
  auto r = sv.redeem.Redeem(body["redeem_code"].get<std::string>(), body["user_id"].get<std::string>());
  const char* message = "Invalid redeem code";
  switch (r.outcome) {
    case O::kAccepted:
      return ReplyJson(res, {{"status", "success"}, {"amount", r.amount}, {"message", "Redeem code accepted"}});
    case O::kEmptyCode: message = "Please enter a redeem code"; break;
    case O::kUnknownCode: message = "Invalid redeem code"; break;
    case O::kUsedCode: message = "Redeem code already used"; break;
    case O::kUnknownUser: message = "Unknown player"; break;
    case O::kTooManyAttempts: message = "Too many attempts, please try again later"; break;
  }
  ReplyJson(res, {{"status", "error"}, {"amount", 0}, {"message", message}});
}

void RedeemShop(Services& sv, const Request&, Response& res) {
  ReplyHtml(res, InfoPage(sv.config.gameName + " redeem codes", "Redeem codes are sold by the operator."));
}

// --- hosted payment page ----------------------------------------------------------------------

void PaymentForm(Services& sv, const Request& req, Response& res) {
  auto order = sv.wallet.OpenPaymentOrder(Field(req, "Player_ID"), Field(req, "amount"));
  if (order.outcome == WalletOutcome::kUnknownPlayer) return ReplyHtml(res, PaymentRefusedPage("Unknown player."), 400);
  if (order.outcome == WalletOutcome::kBanned) return ReplyHtml(res, PaymentRefusedPage("This account is blocked."), 403);
  if (order.outcome != WalletOutcome::kDone) return ReplyHtml(res, PaymentRefusedPage("Invalid amount."), 400);
  res.set_header("Cache-Control", "no-store");
  ReplyHtml(res, PaymentFormPage(sv.config.gameName, order.orderId, order.amount, Field(req, "name"), Field(req, "email")));
}

void PaymentPay(Services& sv, const Request& req, Response& res) {
  auto o = sv.wallet.PayOrder(Field(req, "order"));
  // Paying twice (a reload of the form) lands on the success page without a second credit.
  if (o == WalletOutcome::kDone || o == WalletOutcome::kDuplicate) return res.set_redirect("/pay//payment/success", 303);
  res.set_redirect("/pay//payment/failed", 303);
}

void PaymentCancel(Services& sv, const Request& req, Response& res) {
  sv.wallet.CancelOrder(Field(req, "order"));
  res.set_redirect("/pay//payment/failed", 303);
}

void PaymentSuccess(Services&, const Request&, Response& res) { ReplyHtml(res, PaymentResultPage(true)); }
void PaymentFailed(Services&, const Request&, Response& res) { ReplyHtml(res, PaymentResultPage(false)); }

// --- small pages the configured links point at ------------------------------------------------

void HomePage(Services& sv, const Request&, Response& res) {
  ReplyHtml(res, InfoPage(sv.config.gameName, "Ludo for two or four players. Support: " + sv.config.links.supportEmail));
}

void DownloadPage(Services& sv, const Request&, Response& res) {
  ReplyHtml(res, InfoPage(sv.config.gameName, "Version " + sv.config.appVersion + " is the current version."));
}

// --- operator endpoints -----------------------------------------------------------------------

bool AdminAllowed(Services& sv, const Request& req, Response& res) {
  if (SecretEquals(sv.config.adminKey, Field(req, "admin_key"))) return true;
  ReplyJson(res, {{"notice", "Forbidden"}}, 403);
  return false;
}

void AdminDecideDeposit(Services& sv, const Request& req, Response& res) {
  if (!AdminAllowed(sv, req, res)) return;
  std::string decision = Field(req, "decision");
  if (decision != "approve" && decision != "reject") return ReplyJson(res, {{"notice", say::kInvalidDetails}}, 400);
  auto o = sv.wallet.DecideDeposit(Field(req, "txn_id"), decision == "approve");
  ReplyJson(res, {{"notice", o == WalletOutcome::kDone ? "Deposit Updated" : "No Pending Deposit"}});
}

void AdminDecideWithdrawal(Services& sv, const Request& req, Response& res) {
  if (!AdminAllowed(sv, req, res)) return;
  std::string decision = Field(req, "decision");
  auto id = ParseAmount(Field(req, "id"), INT64_MAX / 2);
  if (!id || (decision != "paid" && decision != "reject")) return ReplyJson(res, {{"notice", say::kInvalidDetails}}, 400);
  auto o = sv.wallet.DecideWithdrawal(*id, decision == "paid");
  ReplyJson(res, {{"notice", o == WalletOutcome::kDone ? "Withdraw Updated" : "No Pending Withdraw"}});
}

void AdminBan(Services& sv, const Request& req, Response& res) {
  if (!AdminAllowed(sv, req, res)) return;
  std::string banned = Field(req, "banned");
  if (banned != "1" && banned != "0") return ReplyJson(res, {{"notice", say::kInvalidDetails}}, 400);
  bool ok = sv.accounts.SetBanned(Field(req, "playerid"), banned == "1");
  ReplyJson(res, {{"notice", ok ? "Player Updated" : say::kNoPlayer}});
}

}  // namespace

void RegisterRoutes(httplib::Server& s, Services& sv) {
  auto on = [&sv](Handler h) { return [&sv, h](const Request& req, Response& res) { h(sv, req, res); }; };

  // The game backend (the endpoint catalogue).
  s.Post("/api/register", on(Register));
  s.Post("/api/refer/player", on(ReferPlayer));
  s.Post("/api/mobile/checkuser", on(MobileCheckUser));
  s.Post("/api/mobile/registration", on(MobileRegistration));
  s.Get("/api/check/app/version", on(CheckAppVersion));
  s.Post("/api/player/details", on(PlayerDetails));
  s.Post("/api/join/game", on(JoinGame));
  s.Post("/api/gameplay/status", on(GameplayStatus));
  s.Post("/api/player/playerhistory", on(PlayerHistory));
  s.Post("/api/payment/history", on(PaymentHistoryReply));
  s.Get("/api/player/leaderboard", on(Leaderboard));
  s.Post("/api/amount/withdraw", on(Withdraw));
  s.Post("/api/player/profile/image/update", on(ProfileImageUpdate));
  s.Get("/admin2/deposit/add-deposit\\.php", on(AddDeposit));
  s.Get("/admin2/deposit/get-number\\.php", on(DepositNumbers));
  s.Get("/get-server-status-new\\.php", on(ServerStatus));
  s.Get("/update-user-status\\.php", on(UpdateUserStatus));
  s.Get("/get-referral-code\\.php", on(ReferralCode));
  s.Get("/get-user-purchased-coins-value\\.php", on(PurchasedCoinsValue));
  s.Get("/get-user-deduct-coins-value\\.php", on(DeductCoinsValue));
  s.Get("/storage/.+", on(ProfilePicture));

  // The outside services' local counterparts.
  s.Post("/sms/send", on(SmsSend));
  s.Get("/sms/outbox", on(SmsOutbox));
  s.Post("/redeem", on(RedeemCode));
  s.Post("/redeem/api/v1/redeem\\.php", on(RedeemCode));
  s.Get("/redeem/redirect\\.php", on(RedeemShop));
  s.Get("/pay/cashfree/payment", on(PaymentForm));
  s.Post("/pay/cashfree/pay", on(PaymentPay));
  s.Post("/pay/cashfree/cancel", on(PaymentCancel));
  s.Get("/pay/+payment/success", on(PaymentSuccess));
  s.Get("/pay/+payment/failed", on(PaymentFailed));
  s.Get("/", on(HomePage));
  s.Get("/download", on(DownloadPage));
  RegisterProviderPage(s, sv.config, sv.log);

  // The operator's endpoints (disabled without an admin key).
  s.Post("/admin2/deposit/decide", on(AdminDecideDeposit));
  s.Post("/admin2/withdraw/decide", on(AdminDecideWithdrawal));
  s.Post("/admin2/player/ban", on(AdminBan));
}

void InstallErrorHandling(httplib::Server& server, ServerLog& log) {
  server.set_exception_handler([&log](const Request& req, Response& res, std::exception_ptr ep) {
    std::string what = "unknown error";
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    log.Line("error in " + req.method + " " + req.path + ": " + what);
    ReplyJson(res, {{"error", "Internal Server Error"}}, 500);
  });
  server.set_error_handler([](const Request&, Response& res) {
    if (!res.body.empty()) return;
    const char* text = res.status == 404   ? "Not Found"
                       : res.status == 413 ? "Payload Too Large"
                       : res.status == 405 ? "Method Not Allowed"
                                           : "Bad Request";
    if (res.status >= 500) text = "Internal Server Error";
    ReplyJson(res, {{"error", text}}, res.status);
  });
  // One line per request: method, path (never the query or the body), status.
  server.set_logger([&log](const Request& req, const Response& res) {
    log.Line(req.method + " " + req.path + " " + std::to_string(res.status));
  });
}

}  // namespace korvala
