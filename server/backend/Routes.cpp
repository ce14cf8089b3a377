/*
 * Turns HTTP requests into calls on the backend's services and their outcomes into the replies
 * that the client expects. A typical handler checks the rate limit or the session, calls one
 * service and maps the outcome onto a fixed sentence; many refusals carry no error status, so the
 * sentence tells the result. The two settlement calls and the chat token answer through a
 * callback, while the other handlers fill in the response before they return. RegisterRoutes
 * prepares the constant parts of the details reply and then binds paths to handlers, which share
 * one Services object that must outlive the server.
 */
#include "Routes.h"

#include <exception>

#include "ChatSecurity.h"
#include "Http.h"
#include "PaymentPages.h"
#include "ProviderPage.h"
#include "Tables.h"
#include "Values.h"

namespace korvala {

namespace {

using http::Request;
using http::Response;
using nlohmann::json;
using Handler = void (*)(Services&, const Request&, Response&);

// Both texts are sent under "notice" and "message" alike, since the handlers differ in which of
// the two keys they answer with.
constexpr const char* kSessionRequired = "Session Required";
constexpr const char* kTooManyRequests = "Too Many Requests";

// True when the call may act for `playerId`: its bearer token belongs to that player. Refused
// calls are answered 401 with the refusal in both outcome keys and change nothing.
bool SessionFor(Services& sv, const Request& req, const std::string& playerId, Response& res) {
  // With requireSession off the bearer token is not looked at, and the player id in the request
  // stands on its own.
  if (!sv.config.requireSession) return true;
  auto owner = sv.sessions.PlayerFor(req.BearerToken());
  // A call that leaves the player id out is refused even with a live token, as there is no player
  // to match the token with.
  if (owner && !playerId.empty() && *owner == playerId) return true;
  ReplyJson(res, {{"notice", kSessionRequired}, {"message", kSessionRequired}}, 401);
  return false;
}

// Calls per minute from the caller's address; refused calls are answered 429.
bool WithinLimit(Services& sv, const Request& req, const char* kind, int perMinute, Response& res) {
  // The kind is part of the key, so each kind has its own count: an address that has used up
  // "redeem" can still ask for "details". The sign-in handlers all pass "account" and therefore
  // share one allowance.
  if (sv.limits.Allow(std::string(kind) + "|" + req.remoteAddress, perMinute)) return true;
  ReplyJson(res, {{"notice", kTooManyRequests}, {"message", kTooManyRequests}}, 429);
  return false;
}

// A new session for a player that has just signed in.
std::string NewSession(Services& sv, const std::string& playerId) {
  // Write returns only after the transaction has ended, so a token that reaches a reply belongs to
  // a session that is already committed.
  return sv.db.Write([&](WriteTx& tx) {
    std::string token = sv.sessions.Create(tx, playerId);
    tx.Commit();
    return token;
  });
}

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
constexpr const char* kNotSeated = "Not Seated At This Table";
}  // namespace say

// Turns a number into text for the replies that carry amounts as JSON strings: "250" and not 250.
std::string Num(std::int64_t v) { return std::to_string(v); }

// The sentence for the refusals several wallet calls share.
const char* WalletRefusal(WalletOutcome o) {
  // There is no default case, so a compiler that warns about switches can point out an outcome
  // that was added without a sentence.
  switch (o) {
    case WalletOutcome::kUnknownPlayer: return say::kNoPlayer;
    case WalletOutcome::kBanned: return say::kBanned;
    case WalletOutcome::kShortBalance: return say::kShortBalance;
    case WalletOutcome::kNotAllowed: return say::kNotAllowed;
    case WalletOutcome::kAlreadyRequested: return say::kAlreadyRequested;
    case WalletOutcome::kInvalidMethod: return say::kInvalidMethod;
    case WalletOutcome::kNotSeated: return say::kNotSeated;
    // These have no sentence of their own here and end in the general "Invalid Amount". Withdraw
    // answers kInvalid and kBelowMinimum itself before it falls back on this function.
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
  // The limit is checked before the account service is called, so calls over it cost no database
  // work.
  if (!WithinLimit(sv, req, "account", sv.config.rateLimits.accountPerMinute, res)) return;
  auto r = sv.accounts.Register(Field(req, "first_name"), Field(req, "device_token"), Field(req, "email"));
  // Creates the session at the moment it is called, which means only for the three outcomes that
  // sign the player in. The refusals below answer without a player id and without a session.
  auto signedIn = [&](const char* notice) {
    ReplyJson(res, {{"notice", notice}, {"playerid", r.playerId}, {"session", NewSession(sv, r.playerId)}});
  };
  switch (r.outcome) {
    case O::kCreated: return signedIn(say::kUserCreated);
    case O::kAlreadyExists: return signedIn(say::kUserExists);
    case O::kDeviceUpdated: return signedIn(say::kDeviceUpdated);
    case O::kOtherDevice: return ReplyJson(res, {{"notice", say::kOtherDevice}});
    case O::kBanned: return ReplyJson(res, {{"notice", say::kBanned}});
    case O::kInvalid: return ReplyJson(res, {{"notice", say::kInvalidDetails}});
  }
}

void ReferPlayer(Services& sv, const Request& req, Response& res) {
  using O = AccountService::ReferOutcome;
  const char* notice = say::kInvalidReferCode;
  // The session has to belong to the player who applies the code, not to the owner of the code.
  if (!SessionFor(sv, req, Field(req, "playerid"), res)) return;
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

void SendOtp(Services& sv, const Request& req, Response& res) {
  using O = PhoneCodes::SendOutcome;
  if (!WithinLimit(sv, req, "account", sv.config.rateLimits.accountPerMinute, res)) return;
  // When the server does not issue codes, this endpoint answers 404 as if it did not exist. The
  // call has already been counted against the address by then.
  if (!sv.config.codes.serverCodes) return ReplyJson(res, {{"message", "Not Found"}}, 404);
  switch (sv.codes.Send(Field(req, "mobilenumber"))) {
    case O::kSent: return ReplyJson(res, {{"message", "OTP Sent"}});
    case O::kInvalid: return ReplyJson(res, {{"message", "Invalid Mobile Number"}});
    case O::kTooMany: return ReplyJson(res, {{"message", kTooManyRequests}});
    case O::kLocked: return ReplyJson(res, {{"message", "Number Locked"}});
  }
}

void MobileCheckUser(Services& sv, const Request& req, Response& res) {
  using O = AccountService::MobileCheck::Outcome;
  if (!WithinLimit(sv, req, "account", sv.config.rateLimits.accountPerMinute, res)) return;
  std::string mobile = Field(req, "mobilenumber");
  // Stays false when the server does not issue codes. The replies below then carry neither a
  // session nor a ticket, because nothing has shown that the caller holds the number.
  bool proved = false;
  if (sv.config.codes.serverCodes) {
    // The server's code road: nothing about the number is told before its code is proved.
    auto code = OptionalField(req, "otp");
    if (!code) return ReplyJson(res, {{"message", "OTP Required"}});
    // Each failed check returns from here, so with serverCodes on the lookup below is reached only
    // with a proved number.
    switch (sv.codes.Check(mobile, *code)) {
      case PhoneCodes::CheckOutcome::kProved: proved = true; break;
      case PhoneCodes::CheckOutcome::kWrong: return ReplyJson(res, {{"message", "Incorrect OTP"}});
      case PhoneCodes::CheckOutcome::kNoCode: return ReplyJson(res, {{"message", "OTP Expired"}});
      case PhoneCodes::CheckOutcome::kLocked: return ReplyJson(res, {{"message", "Number Locked"}});
    }
  }
  auto r = sv.accounts.CheckMobile(mobile);
  switch (r.outcome) {
    case O::kExists:
      if (!proved) return ReplyJson(res, {{"message", say::kMobileExists}, {"playerid", r.playerId}});
      // The proved number signs the player in, so the session goes out with the id and no further
      // call is needed.
      return ReplyJson(res, {{"message", say::kMobileExists}, {"playerid", r.playerId}, {"session", NewSession(sv, r.playerId)}});
    case O::kNotExists:
      if (!proved) return ReplyJson(res, {{"message", say::kMobileNotExists}});
      // The ticket carries the proof over to MobileRegistration, which hands it back to UseTicket
      // together with the number. The caller does not have to enter a second code.
      return ReplyJson(res, {{"message", say::kMobileNotExists}, {"otp_ticket", sv.codes.IssueTicket(mobile)}});
    case O::kBanned: return ReplyJson(res, {{"message", say::kBanned}});
    case O::kInvalid: return ReplyJson(res, {{"message", "Invalid Mobile Number"}});
  }
}

void MobileRegistration(Services& sv, const Request& req, Response& res) {
  using O = AccountService::MobileRegistration::Outcome;
  if (!WithinLimit(sv, req, "account", sv.config.rateLimits.accountPerMinute, res)) return;
  // On the server's code road only a proved number can be registered.
  if (sv.config.codes.serverCodes && !sv.codes.UseTicket(Field(req, "mobilenumber"), Field(req, "otp_ticket")))
    return ReplyJson(res, {{"message", say::kSomethingWrong}});
  // Runs only after the ticket check above, so with serverCodes on an account is not created for a
  // number that was merely typed in.
  auto r = sv.accounts.RegisterMobile(Field(req, "device_token"), Field(req, "mobilenumber"), Field(req, "playername"),
                                      Field(req, "refer_code"));
  switch (r.outcome) {
    case O::kCreated:
      // Only a newly created account gets an id and a session; the two refusals below carry
      // nothing but their sentence.
      return ReplyJson(res, {{"message", say::kMobileCreated}, {"playerid", r.playerId}, {"session", NewSession(sv, r.playerId)}});
    case O::kInvalidReferCode: return ReplyJson(res, {{"message", say::kInvalidReferCode}});
    case O::kRefused: return ReplyJson(res, {{"message", say::kSomethingWrong}});
  }
}

// --- player details, remote configuration, version --------------------------------------------

json GameConfig(const ServerConfig& c) {
  // MakeDetailsParts serializes this once into the head of the details reply, so the values sent
  // there stay as they were when the routes were registered. The flags go out as text too:
  // "bot_status" is "1" or "0", and "otp_road" is "server" or "device".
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
          {"app_version", c.appVersion},
          {"otp_road", c.codes.serverCodes ? "server" : "device"}};
}

// Needs no session, so a client can ask before it has signed in. "website_url" holds the download
// link here, while GameConfig puts the website's address under the same name.
void CheckAppVersion(Services& sv, const Request&, Response& res) {
  ReplyJson(res, {{"gameconfig",
                  {{"app_version", sv.config.appVersion},
                   {"website_url", sv.config.links.downloadUrl},
                   {"signup_bonus", Num(sv.config.signupBonus)},
                   {"otp_road", sv.config.codes.serverCodes ? "server" : "device"}}}});
}

// The reply is the JSON object nlohmann would write (keys in sorted order, no spaces), put
// together from pieces: the configuration's part is serialized once, the player's strings are
// escaped one by one. Building it as a tree of maps for every call cost more than reading the
// player.
std::string QuotedJson(const std::string& text) {
  // Returns the text with its quotes, ready to be put behind a key. Invalid UTF-8 is replaced by
  // U+FFFD, as an exception here would cost the player the whole reply over one bad name.
  return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

// `out` must already hold the opening brace, because back() on an empty string is undefined. The
// key is copied without escaping, so it has to be a plain literal, and the value must be finished
// JSON.
void AppendField(std::string& out, const char* key, const std::string& quotedValue) {
  // A quoted value ends in a quotation mark, so a '{' at the end can only be the opening brace,
  // and the first field gets no comma in front of it.
  if (out.back() != '{') out += ',';
  out += '"';
  out += key;
  out += "\":";
  out += quotedValue;
}

void AppendNumberField(std::string& out, const char* key, std::int64_t value) {
  AppendField(out, key, '"' + std::to_string(value) + '"');  // numbers go as strings, as ever
}

// The configuration's parts of the details reply, in sorted key order around "message" and
// "playerdata", which PlayerDetails fills in.
void MakeDetailsParts(Services& sv) {
  // Has to run again if the configuration is to show up changed in the details reply, because the
  // two strings are not derived from it anywhere else.
  const ServerConfig& c = sv.config;
  // Each pack becomes an object of its own with the number as text: packs of 100 and 500 give
  // [{"shop_coin":"100"},{"shop_coin":"500"}]. The entry fees below take the same form.
  json shop = json::array();
  for (auto pack : c.shopPacks) shop.push_back({{"shop_coin", Num(pack)}});
  json bids = json::array();
  for (auto fee : c.bidValues) bids.push_back({{"bid_value", Num(fee)}});
  auto dump = [](const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); };
  // The head ends right after "playerdata": and the tail begins with the comma that follows its
  // value, so head, player object and tail put together are one JSON document. A new key must go
  // where it sorts, or the order breaks.
  sv.detailsHead = "{\"bidvalues\":" + dump(bids) + ",\"gameconfig\":" + dump(GameConfig(c)) +
                   ",\"message\":" + QuotedJson(say::kDetails) + ",\"playerdata\":";
  sv.detailsTail = ",\"shop_coin\":" + dump(shop) + "}";
}

void PlayerDetails(Services& sv, const Request& req, Response& res) {
  if (!WithinLimit(sv, req, "details", sv.config.rateLimits.detailsPerMinute, res)) return;
  if (!SessionFor(sv, req, Field(req, "playerid"), res)) return;
  // The player is read afresh for each call; only the configuration's part of the reply is kept
  // from the start.
  auto p = sv.accounts.Find(Field(req, "playerid"));
  if (!p) return ReplyJson(res, {{"message", say::kNoPlayer}});
  if (p->banned) return ReplyJson(res, {{"message", say::kBanned}});
  // "playcoin" and "totalcoin" are both the whole balance (the client shows "playcoin" when it
  // is not "null", and the settlement replies' "totalcoin" otherwise; two different numbers
  // would make the shown balance jump). "wincoin" is the withdrawable part.
  std::string player = "{";
  // The fields below are appended piece by piece, so room is set aside once instead of growing the
  // string several times.
  player.reserve(512);
  // The fields follow the byte order of their names, capitals first: "GamePlayed" comes before
  // "accountHolder", and "refer_code" before "refrelCoin" because 'e' sorts before 'r'. A new
  // field has to be put in at its sorted place.
  AppendNumberField(player, "FourPlayWin", p->fourPlayWin);
  AppendNumberField(player, "GamePlayed", p->gamesPlayed);
  AppendField(player, "accountHolder", QuotedJson(p->accountHolder));
  AppendField(player, "accountNumber", QuotedJson(p->accountNumber));
  AppendField(player, "ifsc", QuotedJson(p->ifsc));
  // A player without a picture gets the text "null" here and not a JSON null, which is what
  // Leaderboard sends in the same case.
  AppendField(player, "photo", QuotedJson(p->photo.value_or("null")));
  AppendNumberField(player, "playcoin", p->Balance());
  AppendField(player, "playerid", QuotedJson(p->playerId));
  AppendNumberField(player, "refer_code", p->referCode);
  AppendNumberField(player, "refrelCoin", p->referralCoin);
  AppendNumberField(player, "totalcoin", p->Balance());
  AppendNumberField(player, "twoPlayWin", p->twoPlayWin);
  AppendField(player, "username", QuotedJson(p->username));
  AppendNumberField(player, "wincoin", p->winCoin);
  player += '}';
  std::string body;
  // The three lengths are known, so the body can be put together with a single allocation.
  body.reserve(sv.detailsHead.size() + player.size() + sv.detailsTail.size());
  body += sv.detailsHead;
  body += player;
  body += sv.detailsTail;
  res.status = 200;
  res.set_content(std::move(body), "application/json");
}

// --- balance and settlement -------------------------------------------------------------------

// The reply of the two settlement calls.
Response SettlementReply(const BalanceResult& r, const char* success, std::exception_ptr error) {
  // Builds one of three replies: a 500 when the work threw, the success sentence with the balance,
  // or a refusal. It takes no request, so it can run in the callback after the handler has
  // returned.
  Response res;
  // Comes first, because the result says nothing when the work behind it failed.
  if (error) {
    ReplyJson(res, {{"error", "Internal Server Error"}}, 500);
    return res;
  }
  if (r.outcome == WalletOutcome::kDone) {
    ReplyJson(res, {{"notice", success}, {"totalcoin", Num(r.total)}});
    return res;
  }
  json body = {{"notice", WalletRefusal(r.outcome)}};
  // A refusal still carries the total, so the client gets a balance along with the reason. An
  // unknown player has none, and the key is left out.
  if (r.outcome != WalletOutcome::kUnknownPlayer) body["totalcoin"] = Num(r.total);
  ReplyJson(res, body);
  return res;
}

void JoinGame(Services& sv, const Request& req, http::Done done) {
  // SessionFor writes its refusal into a response that is passed in. An asynchronous handler has
  // none to fill, so a local one takes it, and a copy goes into the function given to `done`.
  Response refused;
  if (!SessionFor(sv, req, Field(req, "playerid"), refused)) return done([refused] { return refused; });
  // The callback may run after this handler has returned, so it holds `done` by value and copies
  // the result on. The reply is built only when the inner function is called.
  sv.wallet.JoinAsync(Field(req, "playerid"), Field(req, "bidamount"), [done](const BalanceResult& r, std::exception_ptr e) {
    done([r, e] { return SettlementReply(r, say::kCoinUpdated, e); });
  });
}

void GameplayStatus(Services& sv, const Request& req, http::Done done) {
  Response refused;
  if (!SessionFor(sv, req, Field(req, "playerid"), refused)) return done([refused] { return refused; });
  // "wintype" and "transfer" are passed on as optional values, so the wallet can tell a field that
  // was not sent from one that was sent empty.
  sv.wallet.CreditAsync(Field(req, "playerid"), Field(req, "entrycoin"), Field(req, "winamount"), Field(req, "status"),
                        OptionalField(req, "wintype"), [done](const BalanceResult& r, std::exception_ptr e) {
                          done([r, e] { return SettlementReply(r, say::kWinStatus, e); });
                        }, OptionalField(req, "transfer"));
}

void Withdraw(Services& sv, const Request& req, Response& res) {
  if (!SessionFor(sv, req, Field(req, "playerid"), res)) return;
  // Filled by position, so the order has to match the members of WithdrawRequest. The fields are
  // all text, and a swapped pair would compile without complaint.
  WithdrawRequest w{Field(req, "playerid"),   Field(req, "withdrawmethod"), Field(req, "requestAmount"),
                    Field(req, "ifsc"),       Field(req, "upi_id"),         Field(req, "Paytm_ID"),
                    Field(req, "account_number"), Field(req, "bank_name")};
  auto r = sv.wallet.Withdraw(w);
  switch (r.outcome) {
    case WalletOutcome::kDone: return ReplyJson(res, {{"notice", say::kWithdrawn}, {"wincoin", Num(r.winnings)}});
    case WalletOutcome::kBelowMinimum:
      // The sentence names the configured minimum: with minWithdraw at 100 it reads "Minimum
      // Withdraw Is 100".
      return ReplyJson(res, {{"notice", "Minimum Withdraw Is " + Num(sv.config.minWithdraw)}});
    // Has its own sentence because a withdrawal draws on the winnings and not on the whole
    // balance; WalletRefusal would speak of the balance.
    case WalletOutcome::kShortBalance: return ReplyJson(res, {{"notice", say::kShortWinnings}});
    case WalletOutcome::kInvalid: return ReplyJson(res, {{"notice", say::kInvalidDetails}});
    // The outcomes left over, such as a banned player or a request already made, share their
    // sentences with the other wallet calls.
    default: return ReplyJson(res, {{"notice", WalletRefusal(r.outcome)}});
  }
}

// --- history and leaderboard ------------------------------------------------------------------

void PlayerHistory(Services& sv, const Request& req, Response& res) {
  if (!SessionFor(sv, req, Field(req, "playerid"), res)) return;
  // Filled by position as well: the three opponents come last, and moving a field here without
  // moving the member would record it under the wrong meaning.
  MatchRecord m{Field(req, "playerid"),   Field(req, "status"),    Field(req, "bid_amount"),
                Field(req, "Win_amount"), Field(req, "loss_amount"), Field(req, "seat_limit"),
                Field(req, "oppo1"),      Field(req, "oppo2"),     Field(req, "oppo3")};
  switch (sv.history.RecordMatch(m)) {
    case HistoryService::Outcome::kRecorded: return ReplyJson(res, {{"notice", "History Added"}});
    case HistoryService::Outcome::kUnknownPlayer: return ReplyJson(res, {{"notice", say::kNoPlayer}});
    case HistoryService::Outcome::kInvalid: return ReplyJson(res, {{"notice", say::kInvalidDetails}});
    case HistoryService::Outcome::kNotSeated: return ReplyJson(res, {{"notice", say::kNotSeated}});
  }
}

void PaymentHistoryReply(Services& sv, const Request& req, Response& res) {
  if (!SessionFor(sv, req, Field(req, "playerid"), res)) return;
  PaymentHistory h = sv.history.Payments(Field(req, "playerid"));
  // An unknown player and a player without entries get different sentences. The lists are sent as
  // soon as one of them has an entry, so the client must expect the other to be empty.
  if (!h.knownPlayer) return ReplyJson(res, {{"notice", say::kNoPlayer}});
  if (h.withdrawals.empty() && h.deposits.empty()) return ReplyJson(res, {{"notice", say::kNoHistory}});
  json withdrawals = json::array();
  // A withdrawal's status is a number and goes out as text, whereas a deposit's status is passed
  // on as it is.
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
    // The key is present in each row; a player without a picture gets a JSON null, so the client
    // need not test whether it exists.
    row["photo"] = line.photo ? json(*line.photo) : json(nullptr);
    rows.push_back(row);
  }
  ReplyJson(res, {{"leaderboard", rows}});
}

// --- profile picture --------------------------------------------------------------------------

void ProfileImageUpdate(Services& sv, const Request& req, Response& res) {
  using O = AccountService::PictureOutcome;
  // The stored name comes from the player id; the upload's own file name is not used.
  if (!SessionFor(sv, req, Field(req, "playerid"), res)) return;
  // A request without the file part gets the same answer as a file that is not a picture, and the
  // account service is not called.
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
  // Public lists name a picture by its alias; the file itself is named after its player.
  if (auto owner = sv.accounts.PlayerOfPictureAlias(name)) name = PictureStore::FileNameFor(*owner);
  auto picture = sv.pictures.Load(name);
  // A missing picture is answered as plain text with 404, since the caller expects image bytes and
  // not a JSON notice.
  if (!picture) return ReplyText(res, "Not Found", 404);
  // The file is named after its player and not after its content, so a cached copy may show an
  // older picture. With no-cache a cache has to ask again before it reuses one.
  res.set_header("Cache-Control", "no-cache");
  res.status = 200;
  res.set_content(picture->bytes, picture->contentType);
}

// --- deposits ---------------------------------------------------------------------------------

void AddDeposit(Services& sv, const Request& req, Response& res) {
  // This endpoint carries the player id in "username", so that is the field the session is matched
  // with.
  if (!SessionFor(sv, req, Field(req, "username"), res)) return;
  auto o = sv.wallet.ReportDeposit(Field(req, "username"), Field(req, "amount"), Field(req, "number"),
                                   Field(req, "trxid"), Field(req, "method"));
  // The reply is a bare digit: "1" for a recorded report and "0" for any refusal, whose reason is
  // not told.
  ReplyText(res, o == WalletOutcome::kDone ? "1" : "0");
}

void DepositNumbers(Services& sv, const Request& req, Response& res) {
  if (Field(req, "apicall") != "numbers") return ReplyText(res, "", 400);
  const DepositSettings& d = sv.config.deposit;
  // Three places in a fixed order, with an unset number leaving its place empty. With only the
  // first and the last configured the text is "A,,C", so a client that splits at the commas still
  // finds each number where it belongs.
  ReplyText(res, d.bkashNumber + "," + d.rocketNumber + "," + d.nagadNumber);
}

// --- legacy endpoints of the room-service manager ---------------------------------------------

void ServerStatus(Services& sv, const Request&, Response& res) {
  // The client does not keep "api_key"; no key is handed out here.
  ReplyJson(res, {{"server_status", "1"}, {"api_key", ""}, {"app_version", sv.config.appVersion}});
}

void UpdateUserStatus(Services& sv, const Request& req, Response& res) {
  // Here the player id arrives in "playfab_id"; the session is checked against it as on the other
  // endpoints.
  if (!SessionFor(sv, req, Field(req, "playfab_id"), res)) return;
  // The reply is plain text with a capital letter, "True" or "False", and not a JSON boolean.
  ReplyText(res, sv.accounts.MarkStatusVerified(Field(req, "playfab_id")) ? "True" : "False");
}

void ReferralCode(Services& sv, const Request& req, Response& res) {
  if (!SessionFor(sv, req, Field(req, "playfab_id"), res)) return;
  auto p = sv.accounts.Find(Field(req, "playfab_id"));
  // An unknown player gets the same four keys as a known one, with "NIL" in place of the numbers,
  // so the client can read the reply in one way.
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

// Zero for the same reason as above: with the balance kept here there is nothing to take from a
// second wallet.
void DeductCoinsValue(Services&, const Request&, Response& res) { ReplyText(res, "0"); }

// --- SMS gateway ------------------------------------------------------------------------------

void SmsSend(Services& sv, const Request& req, Response& res) {
  // The API key is checked inside Send and no player session is involved. This handler only maps
  // the verdict: 401 for the key, 400 for the request.
  switch (sv.sms.Send(Field(req, "apikey"), Field(req, "numbers"), Field(req, "sender"), Field(req, "message"))) {
    case SmsGateway::Outcome::kSent: return ReplyJson(res, {{"status", "success"}, {"message", "SMS sent"}});
    case SmsGateway::Outcome::kBadKey: return ReplyJson(res, {{"status", "error"}, {"message", "Invalid API key"}}, 401);
    case SmsGateway::Outcome::kInvalid: return ReplyJson(res, {{"status", "error"}, {"message", "Invalid request"}}, 400);
  }
}

void SmsOutbox(Services& sv, const Request& req, Response& res) {
  // Switched off, the outbox answers 404 before it looks at the number, so the reply does not
  // depend on what was asked.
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
  // Parsing without exceptions gives a discarded value for broken JSON. That is no object, so it
  // ends in the same 400 as a missing or non-text field.
  json body = json::parse(req.body, nullptr, false);
  if (!body.is_object() || !body.contains("redeem_code") || !body["redeem_code"].is_string() ||
      !body.contains("user_id") || !body["user_id"].is_string())
    return ReplyJson(res, {{"status", "error"}, {"message", "Invalid request"}}, 400);
  // This counts calls by address. RedeemService then counts the same call by player and by code,
  // so three limits apply to one try.
  if (!WithinLimit(sv, req, "redeem", sv.config.rateLimits.redeemPerMinute, res)) return;
  std::string user = body["user_id"].get<std::string>();
  // Runs before the code is looked at, so a caller without the player's session learns nothing
  // about it.
  if (!SessionFor(sv, req, user, res)) return;
  auto r = sv.redeem.Redeem(body["redeem_code"].get<std::string>(), user);
  const char* message = "Invalid redeem code";
  switch (r.outcome) {
    case O::kAccepted:
      // "amount" is a JSON number here, unlike the amounts sent as text by the player and wallet
      // replies.
      return ReplyJson(res, {{"status", "success"}, {"amount", r.amount}, {"message", "Redeem code accepted"}});
    case O::kEmptyCode: message = "Please enter a redeem code"; break;
    case O::kUnknownCode: message = "Invalid redeem code"; break;
    case O::kUsedCode: message = "Redeem code already used"; break;
    case O::kUnknownUser: message = "Unknown player"; break;
    case O::kTooManyAttempts: message = "Too many attempts, please try again later"; break;
  }
  // Refusals by the service carry an amount of 0, so the key is there whether the code was
  // accepted or not.
  ReplyJson(res, {{"status", "error"}, {"amount", 0}, {"message", message}});
}

void RedeemShop(Services& sv, const Request&, Response& res) {
  ReplyHtml(res, InfoPage(sv.config.gameName + " redeem codes", "Redeem codes are sold by the operator."));
}

// --- hosted payment page ----------------------------------------------------------------------

void PaymentForm(Services& sv, const Request& req, Response& res) {
  // Opens the order before the page is shown. The form then refers to it by its id alone, so
  // PaymentPay does not take an amount from the browser again.
  auto order = sv.wallet.OpenPaymentOrder(Field(req, "Player_ID"), Field(req, "amount"));
  if (order.outcome == WalletOutcome::kUnknownPlayer) return ReplyHtml(res, PaymentRefusedPage("Unknown player."), 400);
  if (order.outcome == WalletOutcome::kBanned) return ReplyHtml(res, PaymentRefusedPage("This account is blocked."), 403);
  if (order.outcome != WalletOutcome::kDone) return ReplyHtml(res, PaymentRefusedPage("Invalid amount."), 400);
  // The page belongs to one order; a stored copy would bring back the form with an old order id.
  res.set_header("Cache-Control", "no-store");
  ReplyHtml(res, PaymentFormPage(sv.config.gameName, order.orderId, order.amount, Field(req, "name"),
                                 Field(req, "email"), Field(req, "return_url")));
}

// The result page the browser goes to: the client's own address when the form carried one (checked
// again here, as the form comes back from the browser), else this server's.
void RedirectToResult(const Request& req, Response& res, bool success) {
  std::string base = Field(req, "return_url");
  // The fallback gives "/pay//payment/success" with two slashes, which the route
  // "/pay/+payment/success" accepts. Routes and this prefix have to be changed together.
  if (!IsLoopbackReturn(base)) base = "/pay/";
  // With 303 the browser fetches the result page by GET after the form's POST, so reloading that
  // page does not send the form again.
  res.set_redirect(base + (success ? "/payment/success" : "/payment/failed"), 303);
}

void PaymentPay(Services& sv, const Request& req, Response& res) {
  // This page credits without any payment: a developer's convenience, off unless configured.
  if (!sv.config.dev.paymentPageCredits) return RedirectToResult(req, res, false);
  auto o = sv.wallet.PayOrder(Field(req, "order"));
  // Paying twice (a reload of the form) lands on the success page without a second credit.
  RedirectToResult(req, res, o == WalletOutcome::kDone || o == WalletOutcome::kDuplicate);
}

void PaymentCancel(Services& sv, const Request& req, Response& res) {
  // The outcome is not looked at: whether or not there was an order to cancel, the browser ends on
  // the failure page.
  sv.wallet.CancelOrder(Field(req, "order"));
  RedirectToResult(req, res, false);
}

void PaymentSuccess(Services&, const Request&, Response& res) { ReplyHtml(res, PaymentResultPage(true)); }
void PaymentFailed(Services&, const Request&, Response& res) { ReplyHtml(res, PaymentResultPage(false)); }

// --- small pages the configured links point at ------------------------------------------------

void HomePage(Services& sv, const Request&, Response& res) {
  ReplyHtml(res, InfoPage(sv.config.gameName, "Ludo for two or four players. Support: " + sv.config.links.supportEmail));
}

// The start screen's two links: the terms of play and the privacy notice, each a page of its own.
void TermsPage(Services& sv, const Request&, Response& res) {
  const std::string& game = sv.config.gameName;
  // Each entry of the list is one block of text. Neighbouring string literals are joined by the
  // compiler, so only a comma starts a new entry, and each literal that goes on in the next line
  // needs its trailing space.
  ReplyHtml(res, TextPage(game + ": terms of play",
                          {"You play " + game + " with coins. Coins are bought, won, sent to other players and "
                               "withdrawn only as the game's windows offer it.",
                           "An entry fee is taken when a match starts; the winner's prize is the table's prize "
                               "less the commission shown at the table.",
                           "One account per device. Accounts that cheat or play on another's account can be "
                               "blocked.",
                           "Questions: " + sv.config.links.supportEmail}));
}

void PrivacyPage(Services& sv, const Request&, Response& res) {
  const std::string& game = sv.config.gameName;
  ReplyHtml(res, TextPage(game + ": privacy",
                          {"We keep your player name, your phone number or sign-in account's e-mail, your "
                               "device's identifier, your profile picture, your coin balance and your match and "
                               "payment history.",
                           "They serve to run your account and your matches; they are not sold or handed on.",
                           "To have your account deleted, write to " + sv.config.links.supportEmail + "."}));
}

void DownloadPage(Services& sv, const Request&, Response& res) {
  ReplyHtml(res, InfoPage(sv.config.gameName, "Version " + sv.config.appVersion + " is the current version."));
}

// --- operator endpoints -----------------------------------------------------------------------

bool AdminAllowed(Services& sv, const Request& req, Response& res) {
  // On false the 403 is already written, so the caller must return at once and leave the response
  // alone.
  if (SecretEquals(sv.config.adminKey, Field(req, "admin_key"))) return true;
  ReplyJson(res, {{"notice", "Forbidden"}}, 403);
  return false;
}

void AdminDecideDeposit(Services& sv, const Request& req, Response& res) {
  if (!AdminAllowed(sv, req, res)) return;
  std::string decision = Field(req, "decision");
  // Only the two exact words pass. Without this test a misspelt "approve" would count as a
  // rejection, because the call below merely compares with "approve".
  if (decision != "approve" && decision != "reject") return ReplyJson(res, {{"notice", say::kInvalidDetails}}, 400);
  auto o = sv.wallet.DecideDeposit(Field(req, "txn_id"), decision == "approve");
  // Anything but success gets one answer, so the operator is not told whether the id was unknown
  // or refused for another reason.
  ReplyJson(res, {{"notice", o == WalletOutcome::kDone ? "Deposit Updated" : "No Pending Deposit"}});
}

void AdminDecideWithdrawal(Services& sv, const Request& req, Response& res) {
  if (!AdminAllowed(sv, req, res)) return;
  std::string decision = Field(req, "decision");
  auto id = ParseAmount(Field(req, "id"), INT64_MAX / 2);
  // An unreadable id is refused before the wallet is asked, and as with deposits a word that is
  // neither of the two must not pass for a rejection.
  if (!id || (decision != "paid" && decision != "reject")) return ReplyJson(res, {{"notice", say::kInvalidDetails}}, 400);
  auto o = sv.wallet.DecideWithdrawal(*id, decision == "paid");
  ReplyJson(res, {{"notice", o == WalletOutcome::kDone ? "Withdraw Updated" : "No Pending Withdraw"}});
}

void AdminBan(Services& sv, const Request& req, Response& res) {
  if (!AdminAllowed(sv, req, res)) return;
  std::string banned = Field(req, "banned");
  // Tested for both values, since the comparison below would take any other text as lifting the
  // ban.
  if (banned != "1" && banned != "0") return ReplyJson(res, {{"notice", say::kInvalidDetails}}, 400);
  bool ok = sv.accounts.SetBanned(Field(req, "playerid"), banned == "1");
  // Called after the ban has been stored, so whoever is told finds the flag already set. The hook
  // may be unset, and neither a failed change nor the lifting of a ban calls it.
  if (ok && banned == "1" && sv.onBanned) sv.onBanned(Field(req, "playerid"));

  ReplyJson(res, {{"notice", ok ? "Player Updated" : say::kNoPlayer}});
}

// --- the room service's reports (server to server) --------------------------------------------

// The room service presents the configured service key as its bearer token; without a
// configured key every call is refused.
bool ServiceAllowed(Services& sv, const Request& req, Response& res) {
  if (SecretEquals(sv.config.serviceKey, req.BearerToken())) return true;
  ReplyJson(res, {{"error", "Forbidden"}}, 403);
  return false;
}

void ReplyTableOutcome(Response& res, TableService::Outcome o) {
  using O = TableService::Outcome;
  // Unlike the sentences for the player's client, refusals here carry an error status: 400 for a
  // bad request or player, 404 for a table or seat that is not there, and 409 for a table that has
  // already started.
  switch (o) {
    case O::kDone: return ReplyJson(res, {{"ok", true}});
    case O::kInvalid: return ReplyJson(res, {{"error", "Invalid request"}}, 400);
    case O::kUnknownPlayer: return ReplyJson(res, {{"error", "Unknown player"}}, 400);
    case O::kAlreadyStarted: return ReplyJson(res, {{"error", "Table already started"}}, 409);
    case O::kUnknownTable: return ReplyJson(res, {{"error", "Unknown table"}}, 404);
    case O::kNotSeated: return ReplyJson(res, {{"error", "Player not seated"}}, 404);
  }
}

// {"table": text, "player": player id} of the leave report, {"table": text} of the end report.
// The end report names no winner (the room service cannot know one): a body that does is refused.
std::optional<std::pair<std::string, std::optional<std::string>>> TablePlayerBody(const Request& req,
                                                                                  const char* playerKey) {
  json j = json::parse(req.body, nullptr, false);
  if (!j.is_object() || !j.contains("table") || !j["table"].is_string()) return std::nullopt;
  // One key that was not asked for refuses the whole body. {"table":"t","player":"p"} passes for
  // the leave report, but fails for the end report, where playerKey is null and "table" alone is
  // allowed.
  for (auto it = j.begin(); it != j.end(); ++it)
    if (it.key() != "table" && (playerKey == nullptr || it.key() != playerKey)) return std::nullopt;
  std::optional<std::string> player;
  // A missing player does not refuse the body here; the second part of the result just stays
  // empty, and TableLeaveReport turns that into an invalid request. A player that is not text is
  // refused at once.
  if (playerKey && j.contains(playerKey)) {
    if (!j[playerKey].is_string()) return std::nullopt;
    player = j[playerKey].get<std::string>();
  }
  return std::make_pair(j["table"].get<std::string>(), player);
}

void TableStartReport(Services& sv, const Request& req, Response& res) {
  if (!ServiceAllowed(sv, req, res)) return;
  auto start = ParseTableStart(req.body, sv.config.maxAmount);
  if (!start) return ReplyTableOutcome(res, TableService::Outcome::kInvalid);
  // A TableService is made for each report, so nothing kept in the object itself lasts until the
  // next one.
  ReplyTableOutcome(res, TableService(sv.db, sv.config).Start(*start));
}

void TableLeaveReport(Services& sv, const Request& req, Response& res) {
  if (!ServiceAllowed(sv, req, res)) return;
  auto body = TablePlayerBody(req, "player");
  if (!body || !body->second) return ReplyTableOutcome(res, TableService::Outcome::kInvalid);
  ReplyTableOutcome(res, TableService(sv.db, sv.config).Leave(body->first, *body->second));
}

void TableEndReport(Services& sv, const Request& req, Response& res) {
  if (!ServiceAllowed(sv, req, res)) return;
  auto body = TablePlayerBody(req, nullptr);
  if (!body) return ReplyTableOutcome(res, TableService::Outcome::kInvalid);
  ReplyTableOutcome(res, TableService(sv.db, sv.config).End(body->first));
}

// {"token": text}: the player a live session token belongs to, so that the room service can
// refuse a member whose name carries another player's id. {"player": id}, or 404 for a token
// that is unknown or of a banned player. The token is never logged.
void SessionCheck(Services& sv, const Request& req, Response& res) {
  if (!ServiceAllowed(sv, req, res)) return;
  json j = json::parse(req.body, nullptr, false);
  // For a body that is no object, and for one without the key, `token` equals end(), so the test
  // below covers both cases before the iterator is dereferenced.
  auto token = j.is_object() ? j.find("token") : j.end();
  // The order matters: get_ref throws on a value that is not a string, so the type is tested
  // first. A token of more than 512 bytes is refused before the session lookup.
  if (token == j.end() || !token->is_string() || token->get_ref<const std::string&>().empty() ||
      token->get_ref<const std::string&>().size() > 512)
    return ReplyJson(res, {{"error", "Invalid request"}}, 400);
  auto owner = sv.sessions.PlayerFor(token->get<std::string>());
  if (owner) {
    // A banned player's session takes no seat.
    Connection conn = sv.db.Acquire();
    Statement s = conn.Prepare("SELECT banned FROM players WHERE player_id = ?1");
    s.Bind(1, *owner);
    // A missing player row counts like a ban. Clearing `owner` sends both into the same 404 as an
    // unknown token, so the caller cannot tell them apart.
    if (!s.Step() || s.Int(0) != 0) owner.reset();
  }
  if (!owner) return ReplyJson(res, {{"error", "Unknown session"}}, 404);
  ReplyJson(res, {{"player", *owner}});
}

// --- the chat service ---------------------------------------------------------------------------

// POST api/chat/token with the player's session: a new chat token, set as the player's password
// at the broker before the answer goes out, {"user": id, "token": token}. The token is never
// logged; every call draws a new one, so the one before stops working for new connections.
void ChatToken(Services& sv, const Request& req, http::Done done) {
  // Holds its own copy of `done`, because it is also used from the broker's callback, which may
  // run after this handler has returned.
  auto reply = [done](json body, int status) {
    done([body = std::move(body), status] {
      Response res;
      ReplyJson(res, body, status);
      // The reply can carry a credential, so no cache may keep it.
      res.set_header("Cache-Control", "no-store");
      return res;
    });
  };
  auto player = sv.sessions.PlayerFor(req.BearerToken());
  if (!player) return reply({{"error", kSessionRequired}}, 401);
  {
    // The block ends the connection's life before the broker is asked, so it is not held while
    // waiting for an answer.
    Connection conn = sv.db.Acquire();
    Statement s = conn.Prepare("SELECT banned FROM players WHERE player_id = ?1");
    s.Bind(1, *player);
    // A token whose player row is gone is treated as no session at all, while a ban is named as
    // such with 403.
    if (!s.Step()) return reply({{"error", kSessionRequired}}, 401);
    if (s.Int(0) != 0) return reply({{"error", say::kBanned}}, 403);
  }
  // The id is to serve as an account name at the broker, so it has to meet the broker's rule for
  // names as well as the backend's own. The log line holds only the id.
  if (!IsPlayerId(*player) || !chat::IsChatUserId(*player)) {
    sv.log.Line("chat: the player id \"" + *player + "\" cannot name a broker account");
    return reply({{"error", "Chat unavailable"}}, 503);
  }
  // The pointer is tested before it is used, so a server without a chat service answers 503 just
  // like one whose service is not configured.
  if (!sv.chat || !sv.chat->Configured()) return reply({{"error", "Chat unavailable"}}, 503);
  // The id is copied into the callback, because the local `player` may be gone by the time the
  // broker has answered.
  sv.chat->IssueToken(*player, [reply, user = *player](const std::string& token) {
    // An empty token is how a failure is reported here. The player then gets 503 and no token that
    // the broker would not know.
    if (token.empty()) return reply({{"error", "Chat unavailable"}}, 503);
    reply({{"user", user}, {"token", token}}, 200);
  });
}

void MetricsPage(Services& sv, const Request&, Response& res) {
  res.status = 200;
  // This content type is the one of the Prometheus text format, so a scraper can read the page as
  // it is.
  res.set_content(sv.metrics.Text(), "text/plain; version=0.0.4");
}

}  // namespace

void RegisterRoutes(http::Server& server, Services& sv) {
  using http::Mode;
  // Has to happen before the first request, because PlayerDetails joins these strings without
  // testing whether they have been filled.
  MakeDetailsParts(sv);
  // Bridges two shapes: the handlers are plain functions that take the Services, while the server
  // wants something callable with a request and a response only.
  struct Adder {
    http::Server& server;
    Services& sv;
    // A handler runs on a worker unless another mode is given, since handlers such as Register
    // wait for a database write and would hold up an I/O thread.
    void Post(const std::string& path, Handler h, Mode mode = Mode::kWorker) { Add("POST", path, h, mode); }
    void Get(const std::string& path, Handler h, Mode mode = Mode::kWorker) { Add("GET", path, h, mode); }
    void Add(const std::string& method, const std::string& path, Handler h, Mode mode) {
      // The lambda captures this pointer and not the Adder, which is gone as soon as
      // RegisterRoutes returns while the routes live on.
      Services* services = &sv;
      server.Route(method, path, [services, h](const Request& req, Response& res) { h(*services, req, res); }, mode);
    }
  } s{server, sv};
  auto async = [&](const std::string& path, void (*h)(Services&, const Request&, http::Done)) {
    // Captures a pointer to the Services object itself for the same reason; a reference to a local
    // of this function would not outlast it.
    Services* services = &sv;
    server.RouteAsync("POST", path, [services, h](const Request& req, http::Done done) { h(*services, req, std::move(done)); });
  };

  // The game backend (the endpoint catalogue).
  s.Post("/api/register", Register);
  s.Post("/api/refer/player", ReferPlayer);
  s.Post("/api/mobile/sendotp", SendOtp);
  s.Post("/api/mobile/checkuser", MobileCheckUser);
  s.Post("/api/mobile/registration", MobileRegistration);
  // Answers from the configuration alone, without the database, so it can run on the I/O thread.
  s.Get("/api/check/app/version", CheckAppVersion, Mode::kInline);
  // Reads on the I/O thread's own database connection: quick, and never behind a writer.
  s.Post("/api/player/details", PlayerDetails, Mode::kInline);
  // These two answer from the wallet's callback, so no thread has to wait in the handler until the
  // balance change is committed.
  async("/api/join/game", JoinGame);
  async("/api/gameplay/status", GameplayStatus);
  s.Post("/api/player/playerhistory", PlayerHistory);
  s.Post("/api/payment/history", PaymentHistoryReply);
  s.Get("/api/player/leaderboard", Leaderboard, Mode::kInline);
  s.Post("/api/amount/withdraw", Withdraw);
  s.Post("/api/player/profile/image/update", ProfileImageUpdate);
  // The paths are patterns, hence the escaped dot: left bare it would match any character.
  s.Get("/admin2/deposit/add-deposit\\.php", AddDeposit);
  s.Get("/admin2/deposit/get-number\\.php", DepositNumbers);
  s.Get("/get-server-status-new\\.php", ServerStatus);
  s.Get("/update-user-status\\.php", UpdateUserStatus);
  s.Get("/get-referral-code\\.php", ReferralCode);
  s.Get("/get-user-purchased-coins-value\\.php", PurchasedCoinsValue);
  s.Get("/get-user-deduct-coins-value\\.php", DeductCoinsValue);
  // Matches any depth below "/storage/", because ProfilePicture looks only at the last segment.
  s.Get("/storage/.+", ProfilePicture);

  // The outside services' local counterparts.
  s.Post("/sms/send", SmsSend);
  s.Get("/sms/outbox", SmsOutbox);
  s.Post("/redeem", RedeemCode);
  s.Post("/redeem/api/v1/redeem\\.php", RedeemCode);
  s.Get("/redeem/redirect\\.php", RedeemShop);
  s.Get("/pay/cashfree/payment", PaymentForm);
  s.Post("/pay/cashfree/pay", PaymentPay);
  s.Post("/pay/cashfree/cancel", PaymentCancel);
  s.Get("/pay/+payment/success", PaymentSuccess);
  s.Get("/pay/+payment/failed", PaymentFailed);
  s.Get("/", HomePage);
  s.Get("/download", DownloadPage);
  s.Get("/terms", TermsPage);
  s.Get("/privacy", PrivacyPage);
  s.Get("/metrics", MetricsPage, Mode::kInline);
  RegisterProviderPage(server, sv.config, sv.log);

  // The operator's endpoints (disabled without an admin key).
  s.Post("/admin2/deposit/decide", AdminDecideDeposit);
  s.Post("/admin2/withdraw/decide", AdminDecideWithdrawal);
  s.Post("/admin2/player/ban", AdminBan);

  // The room service's reports of its tables (refused unless a service key is configured).
  s.Post("/internal/tables/start", TableStartReport);
  s.Post("/internal/tables/leave", TableLeaveReport);
  s.Post("/internal/tables/end", TableEndReport);
  // Whose session a room member presents.
  s.Post("/internal/sessions/check", SessionCheck);

  // The chat broker's sign-in for a player.
  async("/api/chat/token", ChatToken);
}

// Both hooks keep a reference to `log`, so it has to live as long as the server does.
void InstallErrorHandling(http::Server& server, ServerLog& log, bool logRequests) {
  server.OnError([&log](const Request& req, const std::string& what) {
    log.Line("error in " + req.method + " " + req.path + ": " + what);
  });
  // Errors are logged in either case; the switch governs only the line for each answered request.
  if (!logRequests) return;
  // One line per request: method, path (never the query or the body), status.
  server.OnAnswered([&log](const Request& req, int status) {
    log.Request(req.method + " " + req.path + " " + std::to_string(status));
  });
}

}  // namespace korvala
