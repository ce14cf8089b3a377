/*
 * Builds the HTTP request for each backend endpoint and hands it to the shared CallJson, CallText
 * or CallNone helpers with a reader that fills the typed answer. Apart from the picture downloads,
 * each endpoint call starts with SyncSession, so the client's session header follows the stored
 * token at the moment of the call. Sign-in code passes a new token to KeepSession, which stores it
 * and refreshes the header at once. CheckAppVersion also records which code road the backend
 * offers, and ServerCodeRoad answers from that record. Amounts travel as decimal text, and the
 * player is named by PlayerId() except where the caller passes an id.
 */
#include "Endpoints.h"

#include "Replies.h"
#include "config/PrefKeys.h"
#include "config/StaticStrings.h"
#include "platform/engine/Log.h"
#include "platform/engine/Engine.h"

namespace backend {

using eng::net::FormFields;
using eng::net::HttpMethod;
using eng::net::HttpRequest;
using eng::net::HttpResult;
using nlohmann::json;

namespace {

// Takes long long so that amounts above the 32-bit range keep every digit; a negative amount keeps
// its sign, so -250 becomes "-250".
std::string Decimal(long long v) { return std::to_string(v); }

// The code road the last version check reported; the same deployment for every device.
std::string& OfferedRoad() {
  // Created empty on first use and returned by reference, so CheckAppVersion can assign through
  // the call. Until a version reply has been read it stays empty, which ServerCodeRoad reports as
  // the device's road.
  static std::string road;
  return road;
}

// Shared by ProfilePicture and DownloadPicture. It takes a complete address and sends it as a
// picture request, so the result carries a decoded picture instead of a body for a JSON or text
// reader.
eng::Reply<PictureAnswer> Picture(std::string url) {
  HttpRequest r;
  r.method = HttpMethod::GetPicture;
  r.url = std::move(url);
  return detail::Send<PictureAnswer>(std::move(r), [](HttpResult res) {
    PictureAnswer a;
    // The picture is taken over only when TakeTransport accepts the result; otherwise the field
    // stays unset and the answer carries just what TakeTransport put in it.
    if (TakeTransport(a, res)) a.picture = res.picture;
    return a;
  });
}

// Common part of the two coin-value calls, which differ only in path. It doesn't refresh the
// session header itself, so a caller has to run SyncSession first, as both do.
eng::Reply<CoinValueAnswer> CoinValue(const char* path, const std::string& playFabId) {
  return CallText<CoinValueAnswer>(GetRequest(Address(WithQuery(path, {{"playfab_id", playFabId}}))),
                                   [](CoinValueAnswer& a, const std::string& body) { a.value = ParseDecimal(body); });
}

}  // namespace

// ---- the session -------------------------------------------------------------------------------------

void KeepSession(const std::string& token) {
  // A reply without a token must not wipe the session already stored, so the function leaves
  // before touching the preference.
  if (token.empty()) return;
  // The token becomes a log secret before it is stored or put in a header, so no later step can
  // log it in the clear. Without an HTTP client the preference is still written, and the next
  // SyncSession that finds a client picks it up.
  eng::Log::AddSecret(token);
  eng::prefs().SetString(PrefKeys::session_token, token);
  SyncSession();
}

// Derives the header from the stored preference each time instead of remembering a token here.
// Deleting the preference is therefore enough to sign out: the next call finds no token and
// replaces the old header with an empty one.
void SyncSession() {
  auto* http = eng::net::HttpClient::CurrentOrNull();
  if (!http) return;
  std::string token = ReadPrefText(eng::prefs(), PrefKeys::session_token);
  // With the stored token "abc" the line is "Authorization: Bearer abc"; with none it is empty,
  // which clears the header.
  std::string line = token.empty() ? std::string() : "Authorization: Bearer " + token;
  if (!token.empty()) eng::Log::AddSecret(token);
  // Sets the header only when it differs from the current one, so repeated calls cost a
  // comparison. The base address goes along with it to limit where the token is sent.
  if (http->sessionHeader() != line) http->SetSessionHeader(line, StaticStrings::baseURL);
}

// Only the exact text "server" selects the server's road; an empty or unfamiliar value falls back
// to the device's own code.
bool ServerCodeRoad() { return OfferedRoad() == "server"; }

// ---- sign-in and registration ------------------------------------------------------------------

eng::Reply<RegisterAnswer> Register(const std::string& firstName, const std::string& deviceToken,
                                    const std::string& email) {
  SyncSession();
  return CallJson<RegisterAnswer>(
      FormPost(Address("api/register"), {{"first_name", firstName}, {"device_token", deviceToken}, {"email", email}}),
      &ReadRegister);
}

// The id comes from the caller and not from PlayerId(), because it belongs to the account named in
// the registration reply.
eng::Reply<NoticeAnswer> ReferPlayer(const std::string& referCode, const std::string& playerId) {
  SyncSession();
  return CallJson<NoticeAnswer>(FormPost(Address("api/refer/player"), {{"refercode", referCode}, {"playerid", playerId}}),
                                &ReadNotice);
}

eng::Reply<MessageAnswer> CheckUser(const std::string& mobileNumber) {
  SyncSession();
  return CallJson<MessageAnswer>(FormPost(Address("api/mobile/checkuser"), {{"mobilenumber", mobileNumber}}),
                                 &ReadMessage);
}

eng::Reply<MessageAnswer> MobileRegistration(const std::string& deviceToken, const std::string& mobileNumber,
                                             const std::string& playerName, const std::string& referCode,
                                             const std::string& otpTicket) {
  SyncSession();
  FormFields fields = {
      {"device_token", deviceToken}, {"mobilenumber", mobileNumber}, {"playername", playerName}, {"refer_code", referCode}};
  // The server's code road adds the ticket of the proved number; the device road sends the four fields only.
  if (!otpTicket.empty()) fields.push_back({"otp_ticket", otpTicket});
  return CallJson<MessageAnswer>(FormPost(Address("api/mobile/registration"), std::move(fields)), &ReadMessage);
}

eng::Reply<MessageAnswer> SendServerCode(const std::string& mobileNumber) {
  SyncSession();
  return CallJson<MessageAnswer>(FormPost(Address("api/mobile/sendotp"), {{"mobilenumber", mobileNumber}}),
                                 &ReadMessage);
}

// Uses the same address as CheckUser; the added "otp" field is what makes it a code check, so the
// two forms must stay distinct.
eng::Reply<MessageAnswer> CheckUserWithCode(const std::string& mobileNumber, const std::string& code) {
  SyncSession();
  return CallJson<MessageAnswer>(
      FormPost(Address("api/mobile/checkuser"), {{"mobilenumber", mobileNumber}, {"otp", code}}), &ReadMessage);
}

// ---- player details, remote configuration, version -------------------------------------------------

eng::Reply<AppVersionAnswer> CheckAppVersion() {
  SyncSession();
  return CallJson<AppVersionAnswer>(GetRequest(Address("api/check/app/version")), [](AppVersionAnswer& a, const json& j) {
    ReadAppVersion(a, j);
    // The road is stored when the reply is read, not when the request is made. A caller that asks
    // ServerCodeRoad before this answer arrives still gets the previous value.
    OfferedRoad() = a.otp_road;
  });
}

eng::Reply<DetailsAnswer> PlayerDetails() {
  SyncSession();
  return CallJson<DetailsAnswer>(FormPost(Address("api/player/details"), {{"playerid", PlayerId()}}),
                                 &ReadDetails);
}

// ---- settlement and match records ----------------------------------------------------------------------

eng::Reply<CoinAnswer> JoinGame(long long bidAmount) {
  SyncSession();
  return CallJson<CoinAnswer>(
      FormPost(Address("api/join/game"), {{"playerid", PlayerId()}, {"bidamount", Decimal(bidAmount)}}), &ReadCoins);
}

eng::Reply<CoinAnswer> GameplayStatus(long long entryCoin, long long winAmount, std::optional<std::string> wintype) {
  SyncSession();
  FormFields fields = {{"playerid", PlayerId()},
                       {"entrycoin", Decimal(entryCoin)},
                       {"winamount", Decimal(winAmount)},
                       {"status", "win"}};
  // An absent wintype leaves the field out, while an optional holding an empty string still sends
  // it with an empty value.
  if (wintype) fields.push_back({"wintype", *wintype});
  return CallJson<CoinAnswer>(FormPost(Address("api/gameplay/status"), std::move(fields)), &ReadCoins);
}

// All nine fields are sent even when empty, for example seat_limit for a private room or an unused
// opponent slot. CallNone is used because no value is read from the reply.
eng::Reply<Answer> PlayerHistory(const PlayerHistoryRecord& h) {
  SyncSession();
  return CallNone(FormPost(Address("api/player/playerhistory"), {{"playerid", PlayerId()},
                                                                 {"status", h.status},
                                                                 {"bid_amount", Decimal(h.bid_amount)},
                                                                 {"Win_amount", Decimal(h.Win_amount)},
                                                                 {"loss_amount", Decimal(h.loss_amount)},
                                                                 {"seat_limit", h.seat_limit},
                                                                 {"oppo1", h.oppo1},
                                                                 {"oppo2", h.oppo2},
                                                                 {"oppo3", h.oppo3}}));
}

// ---- wallet screens ---------------------------------------------------------------------------------------

eng::Reply<PaymentHistoryAnswer> PaymentHistory() {
  SyncSession();
  return CallJson<PaymentHistoryAnswer>(
      FormPost(Address("api/payment/history"), {{"playerid", PlayerId()}}), &ReadPaymentHistory);
}

eng::Reply<LeaderboardAnswer> Leaderboard() {
  SyncSession();
  return CallJson<LeaderboardAnswer>(GetRequest(Address("api/player/leaderboard")), &ReadLeaderboard);
}

// The one account text fills three fields whatever the method is, so withdrawmethod alone tells
// how it is to be understood.
eng::Reply<WithdrawAnswer> Withdraw(const WithdrawRequest& w) {
  SyncSession();
  return CallJson<WithdrawAnswer>(FormPost(Address("api/amount/withdraw"), {{"playerid", PlayerId()},
                                                                            {"withdrawmethod", w.withdrawmethod},
                                                                            {"requestAmount", Decimal(w.requestAmount)},
                                                                            {"ifsc", w.ifsc},
                                                                            {"upi_id", w.account},
                                                                            {"Paytm_ID", w.account},
                                                                            {"account_number", w.account},
                                                                            {"bank_name", w.bank_name}}),
                                  &ReadWithdraw);
}

eng::Reply<TextAnswer> AddDeposit(const std::string& amount, const std::string& number, const std::string& trxid,
                                  const std::string& method) {
  SyncSession();
  std::string path = WithQuery("admin2/deposit/add-deposit.php", {{"username", PlayerId()},
                                                                  {"amount", amount},
                                                                  {"number", number},
                                                                  {"trxid", trxid},
                                                                  {"method", method}});
  return CallText<TextAnswer>(GetRequest(Address(path)), [](TextAnswer& a, const std::string& body) { a.text = body; });
}

eng::Reply<NumbersAnswer> DepositNumbers() {
  SyncSession();
  return CallText<NumbersAnswer>(GetRequest(Address("admin2/deposit/get-number.php?apicall=numbers")),
                                 [](NumbersAnswer& a, const std::string& body) {
                                   // Splits the body at commas and keeps empty pieces: "11,22"
                                   // gives "11" and "22", "11," gives "11" and "", and an empty
                                   // body gives one empty part. After a trailing comma, start
                                   // equals the body's length, which substr accepts and answers
                                   // with an empty text.
                                   size_t start = 0;
                                   while (true) {
                                     size_t comma = body.find(',', start);
                                     a.parts.push_back(body.substr(start, comma == std::string::npos ? std::string::npos
                                                                                                     : comma - start));
                                     if (comma == std::string::npos) break;
                                     start = comma + 1;
                                   }
                                 });
}

// ---- profile picture -----------------------------------------------------------------------------------------

eng::Reply<NoticeAnswer> UpdateProfileImage(std::string pictureBytes) {
  SyncSession();
  // Read once so that the form field and the file name carry the same id; for player 42 the file
  // is "pp42.jpg". The name and type are fixed whatever format the bytes have.
  std::string id = PlayerId();
  HttpRequest r;
  r.method = HttpMethod::PostMultipart;
  r.url = Address("api/player/profile/image/update");
  r.fields = {{"playerid", id}};
  r.file = eng::net::FilePart{"profile_img", "pp" + id + ".jpg", "image/jpg", std::move(pictureBytes)};
  return CallJson<NoticeAnswer>(std::move(r), &ReadNotice);
}

// Kept apart from the download so that other code can get the address without requesting the
// picture.
std::string ProfilePictureAddress(const std::string& photo) { return AddressInFolder(Address("storage/Profile"), photo); }

eng::Reply<PictureAnswer> ProfilePicture(const std::string& photo) { return Picture(ProfilePictureAddress(photo)); }

eng::Reply<PictureAnswer> DownloadPicture(const std::string& url) { return Picture(url); }

// ---- older endpoints of the room-service manager ------------------------------------------------------

eng::Reply<ServerStatusAnswer> ServerStatus() {
  SyncSession();
  SyncSession();
  SyncSession();
  return CallJson<ServerStatusAnswer>(GetRequest(Address("get-server-status-new.php")),
                                      [](ServerStatusAnswer& a, const json& j) {
                                        a.server_status = Text(j, "server_status");
                                        a.app_version = Text(j, "app_version");
                                      });
}

eng::Reply<TextAnswer> UpdateUserStatus(const std::string& playFabId) {
  SyncSession();
  return CallText<TextAnswer>(GetRequest(Address(WithQuery("update-user-status.php", {{"playfab_id", playFabId}}))),
                              [](TextAnswer& a, const std::string& body) { a.text = body; });
}

eng::Reply<ReferralCodeAnswer> ReferralCode(const std::string& playFabId) {
  SyncSession();
  return CallJson<ReferralCodeAnswer>(
      GetRequest(Address(WithQuery("get-referral-code.php", {{"playfab_id", playFabId}}))),
      [](ReferralCodeAnswer& a, const json& j) {
        a.referral_code = Text(j, "referral_code");
        a.referral_earnings = Text(j, "referral_earnings");
        // Registered below as a log secret only from four characters up and when it isn't null.
        // The text "null" has four characters itself, so the length test alone would let it
        // through.
        a.otp_code = Text(j, "otp_code");
        a.user_status = Text(j, "user_status");
        // A one-time code never reaches the log, also not through a caller that logs the body.
        if (a.otp_code.size() >= 4 && !IsNull(a.otp_code)) eng::Log::AddSecret(a.otp_code);
      });
}

eng::Reply<CoinValueAnswer> PurchasedCoinsValue(const std::string& playFabId) {
  SyncSession();
  return CoinValue("get-user-purchased-coins-value.php", playFabId);
}

eng::Reply<CoinValueAnswer> DeductCoinsValue(const std::string& playFabId) {
  SyncSession();
  return CoinValue("get-user-deduct-coins-value.php", playFabId);
}

// ---- the chat service's sign-in -------------------------------------------------------------------------

eng::Reply<ChatTokenAnswer> ChatToken() {
  SyncSession();
  // The form is empty, so the session header is the only thing that tells the backend which player
  // is asking; this is why SyncSession has to come first.
  return CallJson<ChatTokenAnswer>(FormPost(Address("api/chat/token"), {}), [](ChatTokenAnswer& a, const json& j) {
    a.user = Text(j, "user");
    a.token = Text(j, "token");
    // Done inside the reader, so the token is already a log secret when the caller receives the
    // answer.
    eng::Log::AddSecret(a.token);
  });
}

}  // namespace backend
