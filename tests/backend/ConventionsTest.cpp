// The conventions every backend call follows: addresses, the player field, and how replies are read.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "BackendFixture.h"
#include "backend/Conventions.h"
#include "backend/Endpoints.h"
#include "config/PrefKeys.h"

using namespace backend;
using namespace backend_test;
using eng::net::FormFields;
using nlohmann::json;

namespace {

// The strict reader wants an optional sign and digits filling the whole text, within the range of
// int. The tolerant one also reads decimals and exponents, so "12.5" gives 12 and "1e3" gives
// 1000, and turns everything else in the table that the strict reader refuses into 0. The lowest
// int is written as -2147483647 - 1 because 2147483648 does not fit an int before it is negated.
TEST(ReplyReading, IntegersArePlainDecimalsOnly) {
  struct Case {
    const char* text;
    std::optional<int> strict;
    int tolerant;
  } cases[] = {
      {"250", 250, 250},         {"-40", -40, -40},          {"+7", 7, 7},
      {"0007", 7, 7},            {"", std::nullopt, 0},      {"null", std::nullopt, 0},
      {" 250", std::nullopt, 0}, {"250 ", std::nullopt, 0},  {"12a", std::nullopt, 0},
      {"12.5", std::nullopt, 12}, {"1e3", std::nullopt, 1000}, {"-", std::nullopt, 0},
      {"2147483647", 2147483647, 2147483647},
      {"2147483648", std::nullopt, 0},
      {"-2147483648", -2147483647 - 1, -2147483647 - 1},
      {"99999999999999999999", std::nullopt, 0},
      {"0x10", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseDecimal(c.text), c.strict) << '"' << c.text << '"';
    EXPECT_EQ(TolerantInt(c.text), c.tolerant) << '"' << c.text << '"';
  }
}

// Scalars become their text, with 250.0 shortened to "250"; objects, arrays and missing keys
// become an empty text.
TEST(ReplyReading, KeysReadAsTextsWhateverTheirJsonType) {
  json j = json::parse(R"({"s":"abc","n":250,"neg":-3,"f":1.5,"whole":250.0,"t":true,"z":null,"o":{"a":1},"a":[1]})");
  struct Case {
    const char* key;
    const char* text;
  } cases[] = {{"s", "abc"},  {"n", "250"}, {"neg", "-3"}, {"f", "1.5"}, {"whole", "250"}, {"t", "true"},
               {"z", "null"}, {"o", ""},    {"a", ""},     {"missing", ""}};
  for (const auto& c : cases) EXPECT_EQ(Text(j, c.key), c.text) << c.key;
  EXPECT_EQ(Text(json::array(), "s"), "");
  // A JSON null turns into the text "null", which is how it stays distinct from a missing key.
  EXPECT_TRUE(IsNull(Text(j, "z")));
  EXPECT_FALSE(IsNull(Text(j, "missing")));
}

TEST(Addresses, InsertedValuesStayWhereTheyArePut) {
  // This test runs without the fixture, so it sets the base address itself and restores the
  // defaults at its end.
  StaticStrings::baseURL = kBase;
  EXPECT_EQ(Address("api/register"), Url("api/register"));
  // The space, '&' and '=' in the id are escaped, so the id cannot add a parameter of its own.
  EXPECT_EQ(WithQuery("update-user-status.php", {{"playfab_id", "LUDO 1&admin=1"}}),
            "update-user-status.php?playfab_id=LUDO%201%26admin%3D1");
  // The path already has a '?', so the new parameter is joined with '&'.
  EXPECT_EQ(WithQuery("get-number.php?apicall=numbers", {{"x", "1"}}), "get-number.php?apicall=numbers&x=1");
  EXPECT_EQ(ProfilePictureAddress("/ppLUDO000001.jpg"), Url("storage/Profile/ppLUDO000001.jpg"));
  // The folder is joined without a slash; the name's own leading slash is what separates the two.
  EXPECT_EQ(ProfilePictureAddress("ppLUDO000001.jpg"), Url("storage/ProfileppLUDO000001.jpg"));
  // Slashes after the leading one are escaped, which keeps the name from climbing out of the
  // folder.
  EXPECT_EQ(ProfilePictureAddress("/../../db.sqlite"), Url("storage/Profile/..%2F..%2Fdb.sqlite"));
  EXPECT_EQ(ProfilePictureAddress("/a.jpg?x=1#y"), Url("storage/Profile/a.jpg%3Fx%3D1%23y"));
  // Here the joining slash is put in exactly once, whether the folder ends in one or the name
  // starts with one, and an inner slash is escaped.
  EXPECT_EQ(AddressInFolder("http://pics.test/storage", "/Profile/ppA.jpg"), "http://pics.test/storage/Profile%2FppA.jpg");
  EXPECT_EQ(AddressInFolder("http://pics.test/storage/", "ppA.jpg"), "http://pics.test/storage/ppA.jpg");
  StaticStrings::ResetDefaults();
}

class Conventions : public BackendFixture {};

TEST_F(Conventions, MissingPidIsSentAsAnEmptyPlayeridOnEveryCallThatIdentifiesThePlayer) {
  ASSERT_FALSE(prefs().HasKey(PrefKeys::PID));
  (void)PlayerDetails();
  (void)JoinGame(500);
  (void)GameplayStatus(0, 10, std::string("twoplayerwin"));
  (void)PlayerHistory({"loss", 500, 0, 500, "2", "A", "", ""});
  (void)PaymentHistory();
  (void)Withdraw({"upi", 100, "", "0171", ""});
  (void)UpdateProfileImage("bytes");
  ASSERT_EQ(http.requests().size(), 7u);
  for (const auto& r : http.requests()) {
    ASSERT_FALSE(r.fields.empty()) << r.url;
    EXPECT_EQ(r.fields[0].first, "playerid") << r.url;
    EXPECT_EQ(r.fields[0].second, "") << r.url;
  }
  // The file name is "pp", the player id and ".jpg"; with an empty id only "pp.jpg" is left. Index
  // 6 is the upload, the last of the seven calls above.
  EXPECT_EQ(http.requests()[6].file->fileName, "pp.jpg");
  EXPECT_EQ(eng::net::FormBody(http.requests()[0].fields), "playerid=");

  (void)AddDeposit("100", "0171", "T1", "bkash");
  // This call carries the player as "username" in the address, so the field loop above cannot
  // cover it.
  EXPECT_EQ(http.Last()->url, Url("admin2/deposit/add-deposit.php?username=&amount=100&number=0171&trxid=T1&method=bkash"));
}

TEST_F(Conventions, AValueWithAnAmpersandArrivesAsOneUnchangedValue) {
  prefs().SetString(PrefKeys::PID, "LUDO000001");
  (void)AddDeposit("100", "017&trxid=forged 1", "TX 9", "bkash");
  std::string url = http.Last()->url;
  std::string query = url.substr(url.find('?') + 1);
  FormFields q = Decoded(query);
  // Left unescaped, the typed number would split at its '&' and put a second trxid before the real
  // one, giving six fields instead of five.
  EXPECT_EQ(q, (FormFields{{"username", "LUDO000001"},
                           {"amount", "100"},
                           {"number", "017&trxid=forged 1"},
                           {"trxid", "TX 9"},
                           {"method", "bkash"}}));

  (void)Withdraw({"bank", 500, "IFSC&1", "12 34&5", "Bank & Co"});
  FormFields sent = Decoded(eng::net::FormBody(http.Last()->fields));
  EXPECT_EQ(sent, (FormFields{{"playerid", "LUDO000001"},
                              {"withdrawmethod", "bank"},
                              {"requestAmount", "500"},
                              {"ifsc", "IFSC&1"},
                              {"upi_id", "12 34&5"},
                              {"Paytm_ID", "12 34&5"},
                              {"account_number", "12 34&5"},
                              {"bank_name", "Bank & Co"}}));
}

// Walks through the three outcomes of a call: a transport error, which includes an HTTP error
// status, a reply that arrived but is unreadable, and a reply that was read.
TEST_F(Conventions, OutcomesAreToldApart) {
  http.AnswerNetworkError(Url("api/player/details"), "connection refused");
  auto net = Await(PlayerDetails());
  EXPECT_TRUE(net.transportError());
  EXPECT_EQ(net.error, "api/player/details: connection refused");  // the error names its call

  http.AnswerBody(Url("api/player/details"), "{\"message\":\"All Details Fetched Successfully\"}", 500);
  auto status = Await(PlayerDetails());
  EXPECT_TRUE(status.transportError());
  EXPECT_EQ(status.error, "api/player/details: HTTP 500");
  EXPECT_EQ(status.message, "");  // an error reply is not read

  // Only a JSON object is readable here: an empty body, HTML, an array, a bare string and a
  // truncated object all fail, with the body kept as received.
  for (const char* body : {"", "<html>busy</html>", "[1,2]", "\"text\"", "{\"message\":"}) {
    http.AnswerBody(Url("api/player/details"), body);
    auto bad = Await(PlayerDetails());
    EXPECT_TRUE(bad.unreadable()) << body;
    EXPECT_EQ(bad.body, body);
  }

  // An object without the expected keys still counts as read; its fields are just empty.
  http.AnswerBody(Url("api/player/details"), "{}");
  auto empty = Await(PlayerDetails());
  EXPECT_TRUE(empty.ok());
  EXPECT_EQ(empty.message, "");
  EXPECT_EQ(empty.playerdata.totalcoin, "");
}

TEST(ConventionsWithoutClient, EveryCallIsATransportError) {
  // No loopback client is created, so no client is current. The reply must be ready at once, since
  // no frame is run.
  eng::Engine engine{eng::Engine::Options{1, {}, false}};
  ASSERT_EQ(eng::net::HttpClient::CurrentOrNull(), nullptr);
  auto reply = JoinGame(500);
  ASSERT_TRUE(reply.Ready());
  auto r = reply.await_resume();
  EXPECT_TRUE(r.transportError());
  EXPECT_FALSE(r.error.empty());
}

TEST_F(Conventions, OutcomeSentencesAreComparedLiterally) {
  // The reader keeps the sentence as sent; only an exact match is the success sentence.
  for (const char* notice : {"Coin Updated", "Coin Updated ", " Coin Updated", "coin updated", "Coin  Updated"}) {
    http.AnswerBody(Url("api/join/game"), json{{"notice", notice}, {"totalcoin", "10"}}.dump());
    auto r = Await(JoinGame(5));
    EXPECT_EQ(r.notice, notice);
    // Compares two booleans, so the four near misses must fail just as the exact sentence must
    // match.
    EXPECT_EQ(r.notice == sentence::CoinUpdated, std::string(notice) == "Coin Updated") << '"' << notice << '"';
  }
}

}  // namespace
