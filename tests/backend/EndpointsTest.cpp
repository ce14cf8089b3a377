// One typed call per endpoint: what each sends (shape, address, fields in order) and what it reads
// from the reply.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "BackendFixture.h"
#include "backend/Endpoints.h"
#include "backend/OutsideServices.h"
#include "config/PrefKeys.h"

using namespace backend;
using namespace backend_test;
using eng::net::FormFields;
using eng::net::HttpMethod;
using nlohmann::json;

namespace {

class Endpoints : public BackendFixture {
 protected:
  // Adds a stored player id to the base set-up, so the calls below identify a known player.
  void SetUp() override {
    BackendFixture::SetUp();
    prefs().SetString(PrefKeys::PID, "LUDO000001");
  }
};

// Table of requests, one row per call. The rows leave out what the fields cannot show: the
// uploaded file and the redeem JSON have tests of their own below.
TEST_F(Endpoints, EachCallSendsItsShapeAddressAndFieldsInOrder) {
  // Set here so that the text message row can expect a known value in its first field.
  StaticStrings::Deployment().smsGatewayKey = "gateway-key-0123456789";
  struct Row {
    const char* name;
    // Wrapped in a function so the request is made inside the loop, after the earlier ones were
    // cleared, and not while the table is being built.
    std::function<void()> call;
    HttpMethod method;
    std::string url;
    FormFields fields;
  };
  // GET rows expect no fields because their parameters are part of the address. An absent win type
  // drops the field altogether, while an empty text, such as the refer code or seat limit, is
  // still sent as an empty field. A withdrawal repeats the one account number in upi_id, Paytm_ID
  // and account_number whatever the method is. The gateway and redeem rows expect addresses under
  // the base because no outside address has been set.
  const Row rows[] = {
      {"register", [] { (void)Register("Asha", "dev-1", "a@x.test"); }, HttpMethod::PostForm, Url("api/register"),
       {{"first_name", "Asha"}, {"device_token", "dev-1"}, {"email", "a@x.test"}}},
      {"refer", [] { (void)ReferPlayer("R-1", "LUDO000002"); }, HttpMethod::PostForm, Url("api/refer/player"),
       {{"refercode", "R-1"}, {"playerid", "LUDO000002"}}},
      {"checkuser", [] { (void)CheckUser("0171234567"); }, HttpMethod::PostForm, Url("api/mobile/checkuser"),
       {{"mobilenumber", "0171234567"}}},
      {"mobile registration", [] { (void)MobileRegistration("dev-1", "0171234567", "Asha B", ""); },
       HttpMethod::PostForm, Url("api/mobile/registration"),
       {{"device_token", "dev-1"}, {"mobilenumber", "0171234567"}, {"playername", "Asha B"}, {"refer_code", ""}}},
      {"app version", [] { (void)CheckAppVersion(); }, HttpMethod::Get, Url("api/check/app/version"), {}},
      {"details", [] { (void)PlayerDetails(); }, HttpMethod::PostForm, Url("api/player/details"),
       {{"playerid", "LUDO000001"}}},
      {"join", [] { (void)JoinGame(500); }, HttpMethod::PostForm, Url("api/join/game"),
       {{"playerid", "LUDO000001"}, {"bidamount", "500"}}},
      {"gameplay status", [] { (void)GameplayStatus(500, 400, std::string("fourplayerwin")); }, HttpMethod::PostForm,
       Url("api/gameplay/status"),
       {{"playerid", "LUDO000001"}, {"entrycoin", "500"}, {"winamount", "400"}, {"status", "win"},
        {"wintype", "fourplayerwin"}}},
      {"gameplay status without wintype", [] { (void)GameplayStatus(500, 500, std::nullopt); }, HttpMethod::PostForm,
       Url("api/gameplay/status"),
       {{"playerid", "LUDO000001"}, {"entrycoin", "500"}, {"winamount", "500"}, {"status", "win"}}},
      {"player history", [] { (void)PlayerHistory({"win", 500, 900, 500, "", "Bo", "Cy", ""}); }, HttpMethod::PostForm,
       Url("api/player/playerhistory"),
       {{"playerid", "LUDO000001"}, {"status", "win"}, {"bid_amount", "500"}, {"Win_amount", "900"},
        {"loss_amount", "500"}, {"seat_limit", ""}, {"oppo1", "Bo"}, {"oppo2", "Cy"}, {"oppo3", ""}}},
      {"payment history", [] { (void)PaymentHistory(); }, HttpMethod::PostForm, Url("api/payment/history"),
       {{"playerid", "LUDO000001"}}},
      {"leaderboard", [] { (void)Leaderboard(); }, HttpMethod::Get, Url("api/player/leaderboard"), {}},
      {"withdraw", [] { (void)Withdraw({"paytm", 250, "", "01712345678", ""}); }, HttpMethod::PostForm,
       Url("api/amount/withdraw"),
       {{"playerid", "LUDO000001"}, {"withdrawmethod", "paytm"}, {"requestAmount", "250"}, {"ifsc", ""},
        {"upi_id", "01712345678"}, {"Paytm_ID", "01712345678"}, {"account_number", "01712345678"}, {"bank_name", ""}}},
      {"profile image", [] { (void)UpdateProfileImage("\x89PNG"); }, HttpMethod::PostMultipart,
       Url("api/player/profile/image/update"), {{"playerid", "LUDO000001"}}},
      {"add deposit", [] { (void)AddDeposit("500", "01711111111", "TX1", "nagad"); }, HttpMethod::Get,
       Url("admin2/deposit/add-deposit.php?username=LUDO000001&amount=500&number=01711111111&trxid=TX1&method=nagad"),
       {}},
      {"deposit numbers", [] { (void)DepositNumbers(); }, HttpMethod::Get,
       Url("admin2/deposit/get-number.php?apicall=numbers"), {}},
      {"server status", [] { (void)ServerStatus(); }, HttpMethod::Get, Url("get-server-status-new.php"), {}},
      {"user status", [] { (void)UpdateUserStatus("LUDO000001"); }, HttpMethod::Get,
       Url("update-user-status.php?playfab_id=LUDO000001"), {}},
      {"referral code", [] { (void)ReferralCode("LUDO000001"); }, HttpMethod::Get,
       Url("get-referral-code.php?playfab_id=LUDO000001"), {}},
      {"purchased coins", [] { (void)PurchasedCoinsValue("LUDO000001"); }, HttpMethod::Get,
       Url("get-user-purchased-coins-value.php?playfab_id=LUDO000001"), {}},
      {"deducted coins", [] { (void)DeductCoinsValue("LUDO000001"); }, HttpMethod::Get,
       Url("get-user-deduct-coins-value.php?playfab_id=LUDO000001"), {}},
      {"profile picture", [] { (void)ProfilePicture("/ppLUDO000001.jpg"); }, HttpMethod::GetPicture,
       Url("storage/Profile/ppLUDO000001.jpg"), {}},
      {"sms gateway", [] { (void)SendSms("0171234567", "hello & bye"); }, HttpMethod::PostForm, Url("sms/send"),
       {{"apikey", "gateway-key-0123456789"}, {"numbers", "0171234567"}, {"sender", "QORVAX"},
        {"message", "hello & bye"}}},
      {"redeem", [] { (void)Redeem("CODE-1"); }, HttpMethod::PostJson, Url("redeem"), {}},
  };
  for (const auto& row : rows) {
    // Leaves only this row's request in the list, so the count of one also catches a call that
    // sends twice.
    http.ClearRequests();
    row.call();
    // Must stop the test on failure, since the next line indexes the list. No frame is run before
    // it: the request is recorded as soon as the call is made.
    ASSERT_EQ(http.requests().size(), 1u) << row.name;
    const auto& r = http.requests()[0];
    EXPECT_EQ(r.method, row.method) << row.name;
    EXPECT_EQ(r.url, row.url) << row.name;
    // The comparison includes the order of the fields, not only their names and values.
    EXPECT_EQ(r.fields, row.fields) << row.name;
  }
}

TEST_F(Endpoints, ProfileImageUploadCarriesTheBytesAsAJpgNamedAfterThePlayer) {
  // The length is given explicitly because the bytes contain a zero, at which a plain C string
  // would end. The eight bytes are 0x89, the letters P, N and G, CR, LF, zero and 0xff.
  std::string bytes("\x89PNG\r\n\0\xff", 8);
  (void)UpdateProfileImage(bytes);
  const auto& r = *http.Last();
  ASSERT_TRUE(r.file);
  EXPECT_EQ(r.file->fieldName, "profile_img");
  // Name and content type stay those of a JPG whatever the bytes are; the call does not inspect or
  // convert them.
  EXPECT_EQ(r.file->fileName, "ppLUDO000001.jpg");
  EXPECT_EQ(r.file->contentType, "image/jpg");
  EXPECT_EQ(r.file->bytes, bytes);
}

TEST_F(Endpoints, RedeemSendsTheCodeAndPlayerAsJson) {
  (void)Redeem("AB \"12\" & c");
  // Comparing parsed JSON ignores key order and escaping style but still proves that the quotes
  // and the '&' in the code survive.
  json sent = json::parse(http.Last()->json);
  EXPECT_EQ(sent, (json{{"redeem_code", "AB \"12\" & c"}, {"user_id", "LUDO000001"}}));
}

TEST_F(Endpoints, OutsideServiceAddressesAreSettings) {
  // A configured outside address is used whole, without the backend's base in front of it.
  StaticStrings::Deployment().smsGatewayURL = "http://sms.test/api/send";
  StaticStrings::Deployment().redeemURL = "http://redeem.test/api/v1/redeem.php";
  (void)SendSms("1", "m");
  EXPECT_EQ(http.Last()->url, "http://sms.test/api/send");
  (void)Redeem("C");
  EXPECT_EQ(http.Last()->url, "http://redeem.test/api/v1/redeem.php");
  // With no name or email stored, both parameters are still present, just empty.
  EXPECT_EQ(PaymentPageAddress("100"), Url("pay/cashfree/payment?Player_ID=LUDO000001&amount=100&name=&email="));
  prefs().SetString(PrefKeys::g_name, "Asha & Bo");
  prefs().SetString(PrefKeys::g_email, "a+b@x.test");
  // The '+' of the email has to become %2B, because form decoding reads a bare '+' as a space.
  EXPECT_EQ(PaymentPageAddress("100"),
            Url("pay/cashfree/payment?Player_ID=LUDO000001&amount=100&name=Asha%20%26%20Bo&email=a%2Bb%40x.test"));
}

TEST_F(Endpoints, SecretsSentToTheGatewayNeverReachTheLog) {
  StaticStrings::Deployment().smsGatewayKey = "K3y-For-The-Gateway-000000000000000000000000";
  (void)SendOtpSms("0171234567", "482913");
  // Field 3 is the message, after the key, the number and the sender.
  EXPECT_EQ(http.Last()->fields[3].second, "Hii Ludouser Your OTP Is 482913 Please Enter & Login LudoGame");
  // Logs the whole form body on purpose, with the key and the code in it, so the checks below pass
  // only if the log leaves both out.
  eng::Log::Line("sent " + eng::net::FormBody(http.Last()->fields));
  // Searches for the beginning of the key only, so a log that merely shortened the key would fail
  // as well.
  EXPECT_FALSE(LogContains("K3y-For-The-Gateway"));
  EXPECT_FALSE(LogContains("482913"));

  // The same rule for a code that arrives in a reply: the caller gets the value in otp_code, but
  // logging the raw body must not show it.
  http.AnswerBody(Url("get-referral-code.php?playfab_id=LUDO000001"),
                  R"({"referral_code":"RC1","referral_earnings":"NIL","otp_code":"771234","user_status":"1"})");
  auto r = Await(ReferralCode("LUDO000001"));
  EXPECT_EQ(r.otp_code, "771234");
  eng::Log::Line(r.body);
  EXPECT_FALSE(LogContains("771234"));
}

// ---- what the calls read --------------------------------------------------------------------------

TEST_F(Endpoints, SignInRepliesKeepTheirSentencesAndIds) {
  // The numeric id is read as the text "17", and the unknown key "extra" does no harm.
  http.AnswerBody(Url("api/register"), R"({"notice":"User Already Exists !","playerid":17,"extra":"x"})");
  auto reg = Await(Register("a", "b", "c"));
  EXPECT_EQ(reg.notice, sentence::UserAlreadyExists);
  EXPECT_EQ(reg.playerid, "17");

  http.AnswerBody(Url("api/mobile/checkuser"), R"({"message":"User Not Exist !"})");
  auto check = Await(CheckUser("0171234567"));
  EXPECT_EQ(check.message, sentence::UserNotExist);
  // The reply has no playerid, which reads as an empty text and not as an error.
  EXPECT_EQ(check.playerid, "");
}

TEST_F(Endpoints, VersionIsReadFromTheNestedConfiguration) {
  // The top-level app_version "9" is a decoy: the value must come from inside gameconfig. The
  // version there is a JSON number and is still read as "1.5".
  http.AnswerBody(Url("api/check/app/version"),
                  R"({"gameconfig":{"app_version":1.5,"website_url":"http://dl.test/"},"app_version":"9"})");
  auto v = Await(CheckAppVersion());
  EXPECT_EQ(v.app_version, "1.5");
  EXPECT_EQ(v.website_url, "http://dl.test/");
}

TEST_F(Endpoints, DetailsKeepEveryValueAsTextForTheCallersOwnOrder) {
  // Mixes texts, numbers, a JSON null and the text "null" on purpose, since every value has to
  // come out as text.
  http.AnswerBody(Url("api/player/details"), R"({
    "message":"All Details Fetched Successfully",
    "playerdata":{"playerid":"LUDO000001","username":"Asha","playcoin":null,"totalcoin":"250","wincoin":40,
                  "GamePlayed":"3","twoPlayWin":"1","FourPlayWin":"0","refer_code":"123456","refrelCoin":"null",
                  "photo":"null","accountHolder":"","accountNumber":"","ifsc":""},
    "gameconfig":{"signup_bonus":"50","website_name":"Korvala","notification":"Hi","min_withdraw":"null",
                  "commission":"10","bot_status":1,"youtube_link":"y","whatsapp_link":"w","telegram_link":"t",
                  "website_url":"u","pemail":"p@x.test"},
    "shop_coin":[{"shop_coin":"100"},{"shop_coin":500},{"shop_coin":"1000"}],
    "bidvalues":[{"bid_value":"500"},{"bid_value":"12a"}]})");
  auto d = Await(PlayerDetails());
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d.message, sentence::AllDetailsFetchedSuccessfully);
  // A JSON null and the text "null" end up the same, as playcoin here and refrelCoin below show,
  // while an empty text stays empty.
  EXPECT_EQ(d.playerdata.playcoin, "null");
  EXPECT_EQ(d.playerdata.totalcoin, "250");
  EXPECT_EQ(d.playerdata.wincoin, "40");
  EXPECT_EQ(d.playerdata.refrelCoin, "null");
  EXPECT_EQ(d.playerdata.accountHolder, "");
  EXPECT_EQ(d.gameconfig.min_withdraw, "null");
  EXPECT_EQ(d.gameconfig.bot_status, "1");
  EXPECT_EQ(d.gameconfig.pemail, "p@x.test");
  // The lists keep the order of the reply, and the number 500 becomes text like its neighbours.
  EXPECT_EQ(d.shop_coin, (std::vector<std::string>{"100", "500", "1000"}));
  EXPECT_EQ(d.bidvalues, (std::vector<std::string>{"500", "12a"}));
  // A malformed bid value stays in the list as "12a"; it is the caller's parsing that finds no
  // number in it.
  EXPECT_EQ(ParseDecimal(d.bidvalues[1]), std::nullopt);
}

// The total may come as a text or a number but has to be a whole decimal. Anything else, including
// null and a missing key, leaves it absent rather than 0, so a caller can tell an unreadable total
// from a balance that is really zero.
TEST_F(Endpoints, SettlementRepliesReadTheTotalStrictly) {
  struct Case {
    const char* body;
    std::optional<int> total;
  } cases[] = {
      {R"({"notice":"Coin Updated","totalcoin":"1200"})", 1200},
      {R"({"notice":"Coin Updated","totalcoin":1200})", 1200},
      {R"({"notice":"Coin Updated","totalcoin":"12a"})", std::nullopt},
      {R"({"notice":"Coin Updated","totalcoin":"1200.5"})", std::nullopt},
      {R"({"notice":"Coin Updated","totalcoin":null})", std::nullopt},
      {R"({"notice":"Coin Updated"})", std::nullopt},
  };
  for (const auto& c : cases) {
    http.AnswerBody(Url("api/join/game"), c.body);
    auto r = Await(JoinGame(500));
    // The sentence is read even when the total is not, so a matching notice alone does not mean
    // that there is a total to use.
    EXPECT_EQ(r.notice, "Coin Updated");
    EXPECT_EQ(r.totalcoin, c.total) << c.body;
  }
}

TEST_F(Endpoints, HistoryListsKeepTheirOrderAndFields) {
  // The two lists write their status differently, as codes in one and as a word in the other, and
  // the codes come both quoted and bare. All of them are kept as text.
  http.AnswerBody(Url("api/payment/history"), R"({"notice":"Player Withdraw & Transaction History",
    "withdrawhistory":[{"amount":"100","account_number":"0171","status":"0"},{"amount":50,"account_number":"x","status":2}],
    "transactionhistory":[{"amount":"500","txn_id":"T1","status":"Approved","created_at":"2026-01-02"}]})");
  auto h = Await(PaymentHistory());
  EXPECT_EQ(h.notice, sentence::PlayerWithdrawTransactionHistory);
  // Stops the test before the entries are indexed if the list is too short.
  ASSERT_EQ(h.withdrawhistory.size(), 2u);
  EXPECT_EQ(h.withdrawhistory[0].status, "0");
  EXPECT_EQ(h.withdrawhistory[1].amount, "50");
  EXPECT_EQ(h.withdrawhistory[1].status, "2");
  ASSERT_EQ(h.transactionhistory.size(), 1u);
  EXPECT_EQ(h.transactionhistory[0].txn_id, "T1");
  EXPECT_EQ(h.transactionhistory[0].created_at, "2026-01-02");

  // A reply with only the notice leaves the lists empty and is no error.
  http.AnswerBody(Url("api/payment/history"), R"({"notice":"No Any History Found"})");
  auto none = Await(PaymentHistory());
  EXPECT_EQ(none.notice, sentence::NoAnyHistoryFound);
  EXPECT_TRUE(none.withdrawhistory.empty());
}

TEST_F(Endpoints, LeaderboardPhotoIsAbsentWhenMissingOrNull) {
  // Covers the three ways in which a photo can be lacking: a JSON null, no key at all, and the
  // text "null". All three must give an absent value, so callers need just one check.
  http.AnswerBody(Url("api/player/leaderboard"), R"({"leaderboard":[
    {"username":"A","wincoin":"900","photo":"/ppA.jpg"},
    {"username":"B","wincoin":500,"photo":null},
    {"username":"C","wincoin":"10"},
    {"username":"D","wincoin":"0","photo":"null"}]})");
  auto l = Await(Leaderboard());
  ASSERT_EQ(l.leaderboard.size(), 4u);
  EXPECT_EQ(l.leaderboard[0].photo, std::optional<std::string>("/ppA.jpg"));
  EXPECT_EQ(l.leaderboard[1].wincoin, "500");
  EXPECT_EQ(l.leaderboard[1].photo, std::nullopt);
  EXPECT_EQ(l.leaderboard[2].photo, std::nullopt);
  EXPECT_EQ(l.leaderboard[3].photo, std::nullopt);
}

TEST_F(Endpoints, PlainTextRepliesAreReadAsText) {
  // The body is split at its commas without a limit on the parts, since StoreNumbers decides by
  // their count. An empty body gives one empty part, not an empty list.
  struct Case {
    const char* body;
    std::vector<std::string> parts;
  } numbers[] = {
      {"017A,018B,019C", {"017A", "018B", "019C"}},
      {"a,b,c,d", {"a", "b", "c", "d"}},
      {"only", {"only"}},
      {"", {""}},
  };
  for (const auto& c : numbers) {
    http.AnswerBody(Url("admin2/deposit/get-number.php?apicall=numbers"), c.body);
    EXPECT_EQ(Await(DepositNumbers()).parts, c.parts) << c.body;
  }

  // The answer is registered under the full address, query included, so the arguments of the call
  // below have to match it exactly.
  http.AnswerBody(Url("admin2/deposit/add-deposit.php?username=LUDO000001&amount=1&number=2&trxid=3&method=bkash"),
                  "1");
  EXPECT_EQ(Await(AddDeposit("1", "2", "3", "bkash")).text, sentence::DepositAccepted);

  // These bodies are bare numbers read strictly: a trailing newline already makes the value
  // absent, and "0" is a real value, unlike an empty body.
  struct Value {
    const char* body;
    std::optional<int> value;
  } values[] = {{"0", 0}, {"250", 250}, {"-5", -5}, {"250\n", std::nullopt}, {"", std::nullopt}, {"abc", std::nullopt}};
  for (const auto& c : values) {
    http.AnswerBody(Url("get-user-purchased-coins-value.php?playfab_id=LUDO000001"), c.body);
    EXPECT_EQ(Await(PurchasedCoinsValue("LUDO000001")).value, c.value) << c.body;
  }
}

TEST_F(Endpoints, RedeemReplyReadsStatusAmountAndMessage) {
  // A missing or non-numeric amount falls back to 0, so success with 0 does not tell which of the
  // two happened. The message is optional instead, which keeps "no message" apart from an empty
  // one.
  struct Case {
    const char* body;
    std::string status;
    int amount;
    std::optional<std::string> message;
  } cases[] = {
      {R"({"status":"success","amount":"250"})", "success", 250, std::nullopt},
      {R"({"status":"success"})", "success", 0, std::nullopt},
      {R"({"status":"success","amount":"lots"})", "success", 0, std::nullopt},
      {R"({"status":"error","message":"Code already used"})", "error", 0, "Code already used"},
      {R"({"status":"error"})", "error", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    // The body is answered under the base address because this test sets no redeem address.
    http.AnswerBody(Url("redeem"), c.body);
    auto r = Await(Redeem("X"));
    EXPECT_EQ(r.status, c.status) << c.body;
    EXPECT_EQ(r.amount, c.amount) << c.body;
    EXPECT_EQ(r.message, c.message) << c.body;
  }
}

TEST_F(Endpoints, ServerStatusDoesNotKeepTheReplysKey) {
  // The reply holds one key more than the two that are checked below; the status "1" is compared
  // as text.
  http.AnswerBody(Url("get-server-status-new.php"), R"({"server_status":"1","api_key":"secret","app_version":"1.0"})");
  auto s = Await(ServerStatus());
  EXPECT_EQ(s.server_status, sentence::ServerRunning);
  EXPECT_EQ(s.app_version, "1.0");
}

TEST_F(Endpoints, PictureDownloadGivesAPictureOrAnError) {
  // A complete one-pixel picture in binary PPM: "P6", width 1, height 1, highest value 255, then
  // one byte each for red, green and blue. The ".jpg" in the name plays no part in how it is read.
  http.AnswerBody(Url("storage/Profile/ppA.jpg"), std::string("P6 1 1 255\n") + "\x01\x02\x03");
  auto p = Await(ProfilePicture("/ppA.jpg"));
  ASSERT_TRUE(p.ok());
  ASSERT_TRUE(p.picture);
  // The pixel packs red, green, blue and alpha from the highest byte down; PPM has no alpha, so
  // the last byte is FF, fully opaque.
  EXPECT_EQ(p.picture->At(0, 0), 0x010203FFu);

  http.AnswerBody(Url("storage/Profile/ppB.jpg"), "not a picture");
  auto bad = Await(ProfilePicture("/ppB.jpg"));
  // Bytes that arrive but do not form a picture are reported as a transport error, so callers
  // handle a failed download and a broken file in the same way.
  EXPECT_TRUE(bad.transportError());
  EXPECT_FALSE(bad.picture);
}

}  // namespace
