// The server as a whole: the SMS gateway and its outbox, bans, the operator's key, request size
// limits, what the log holds, unknown paths and a clean stop.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ServerProcess.h"
#include "ServerTestApi.h"

namespace {

using servertest::Api;
using servertest::json;
using servertest::Reply;

// Fixture for the tests that can run on a default server. GoogleTest builds a new object for each
// TEST_F, so every such test has its own server process, and no outbox, ban or balance carries
// over from one test to the next. Tests that need other settings, or that stop the server
// themselves, use plain TEST with a local ServerProcess.
class Services : public ::testing::Test {
 protected:
  // Must stay declared before api: members are built in declaration order and destroyed in
  // reverse, so the client is made from a finished server and goes away first.
  ServerProcess server;
  Api api{server};
  // Returns the reply unchecked, so the same helper serves both accepted and refused sends. The
  // sender is fixed, and the gateway test reads it back from the outbox.
  Reply Sms(const std::string& key, const std::string& number, const std::string& message) {
    return api.Post("/sms/send", {{"apikey", key}, {"numbers", number}, {"sender", "QORVAX"}, {"message", message}});
  }
  // The number goes into the query string unescaped, so pass plain digits only.
  json Outbox(const std::string& number) { return api.Get("/sms/outbox?numbers=" + number).Json()["messages"]; }
};

TEST_F(Services, TheSmsGatewayTakesMessagesOnlyWithItsKey) {
  // Four keys that must all fail: an empty one, an unrelated one, and two long ones that differ
  // from each other only at the tail, the last ending in a space.
  for (const char* key : {"", "wrong-key", "test-gateway-key-7Qx2Lm9PzQ", "test-gateway-key-7Qx2Lm9PzR "}) {
    Reply r = Sms(key, "0123456789", "Hii Ludouser Your OTP Is 111111 Please Enter & Login LudoGame");
    EXPECT_EQ(r.status, 401) << '"' << key << '"';
  }
  // A 401 alone would not show that the message was dropped. All four attempts used this number,
  // so an empty array here covers them all.
  EXPECT_EQ(Outbox("0123456789"), json::array());

  // The message to another number is sent between the two for this one, so the queries below test
  // both the filter by number and the order within a number.
  ASSERT_EQ(Sms(ServerProcess::kSmsKey, "0123456789", "Hii Ludouser Your OTP Is 234567 Please Enter & Login LudoGame").status, 200);
  ASSERT_EQ(Sms(ServerProcess::kSmsKey, "0999999999", "for someone else").status, 200);
  ASSERT_EQ(Sms(ServerProcess::kSmsKey, "0123456789", "Hii Ludouser Your OTP Is 345678 Please Enter & Login LudoGame").status, 200);

  json mine = Outbox("0123456789");
  // An ASSERT, because the next lines index mine[0] and mine[1].
  ASSERT_EQ(mine.size(), 2u);
  EXPECT_EQ(mine[0]["message"], "Hii Ludouser Your OTP Is 234567 Please Enter & Login LudoGame");
  EXPECT_EQ(mine[1]["message"], "Hii Ludouser Your OTP Is 345678 Please Enter & Login LudoGame");  // latest last
  EXPECT_EQ(mine[1]["sender"], "QORVAX");
  EXPECT_EQ(Outbox("0999999999").size(), 1u);

  // The same messages are in the outbox file, one JSON object a line.
  std::ifstream file(server.dataDir() + "/sms-outbox.jsonl");
  std::string line;
  int lines = 0;
  while (std::getline(file, line)) {
    // With exceptions switched off, a malformed line parses to a discarded value, which is not an
    // object, so the test fails with that line printed instead of throwing.
    EXPECT_TRUE(json::parse(line, nullptr, false).is_object()) << line;
    ++lines;
  }
  // Three accepted sends, three lines: the four refused ones left nothing in the file. A file that
  // failed to open would give 0 and fail here too.
  EXPECT_EQ(lines, 3);

  // The key is the right one in both sends, so the 400 comes from the blank message or number and
  // not from the key check.
  EXPECT_EQ(Sms(ServerProcess::kSmsKey, "0123456789", "").status, 400);
  EXPECT_EQ(Sms(ServerProcess::kSmsKey, "", "text").status, 400);
}

TEST(ServicesConfig, TheOutboxCanBeClosedAndAnEmptyKeyAcceptsNothing) {
  ServerProcess server({{"sms", {{"api_key", ""}, {"outbox_readable", false}}}});
  Api api(server);
  EXPECT_EQ(api.Post("/sms/send", {{"apikey", ""}, {"numbers", "0123456789"}, {"sender", "QORVAX"}, {"message", "m"}}).status, 401);
  // A closed outbox answers 404, the same status an unknown path gets.
  EXPECT_EQ(api.Get("/sms/outbox?numbers=0123456789").status, 404);
}

TEST_F(Services, ABannedPlayerCanNeitherSignInNorMoveCoins) {
  std::string id = api.Register("banned@example.org", "device-b");
  ASSERT_EQ(Api::Notice(api.Join(id, "500")), "Coin Updated");
  Reply mobile = api.RegisterPhone("device-bm", "0111111111", "Banned Too", "");
  ASSERT_EQ(Api::Notice(mobile), "User Created Successfully !");
  std::string mobileId = mobile.Json()["playerid"];
  // Fetched before the bans, because reading the player's details is among the requests refused
  // afterwards.
  std::string code = api.PlayerData(id)["refer_code"];
  api.Ban(id);
  api.Ban(mobileId);

  EXPECT_EQ(Api::Notice(api.Post("/api/register", {{"first_name", "B"}, {"device_token", "device-b"}, {"email", "banned@example.org"}})),
            "User Banned");
  // Only the device differs from the request above, so the ban has to follow the email and not
  // just the device.
  EXPECT_EQ(Api::Notice(api.Post("/api/register", {{"first_name", "B"}, {"device_token", "device-x"}, {"email", "banned@example.org"}})),
            "User Banned");
  EXPECT_EQ(Api::Notice(api.CheckWithCode("0111111111")), "User Banned");

  // Holds the notice that a success would carry. The loop below only demands a different one,
  // which leaves the wording of each refusal free.
  struct Refusal {
    const char* what;
    Reply reply;
    const char* success;
  };
  // The requests run in order while this array is being initialised, so all of them have been sent
  // before the first reply is checked.
  const Refusal refusals[] = {
      {"details", api.Post("/api/player/details", {{"playerid", id}}), "All Details Fetched Successfully"},
      {"join", api.Join(id, "100"), "Coin Updated"},
      {"win", api.Credit(id, "500", "400"), "User Win Status Update"},
      {"withdraw",
       api.Post("/api/amount/withdraw", {{"playerid", id}, {"withdrawmethod", "upi"}, {"requestAmount", "100"}, {"account_number", "u"}}),
       "Final Amount Update"},
      {"picture",
       api.PostMultipart("/api/player/profile/image/update",
                         {{"playerid", id, "", ""}, {"profile_img", std::string("\xFF\xD8\xFF\xE0", 4), "pp.jpg", "image/jpg"}}),
       "Image Updated"},
      {"refer with the banned code", [&] {
         // A new, unbanned player uses the code, so the only banned party in this request is the
         // code's owner.
         std::string fresh = api.Register("fresh@example.org", "device-fresh");
         return api.Post("/api/refer/player", {{"refercode", code}, {"playerid", fresh}});
       }(),
       "Refer Success"},
  };
  for (const Refusal& r : refusals) EXPECT_NE(Api::Notice(r.reply), r.success) << r.what << ": " << r.reply.body;

  // These three endpoints do not report through the notice, so each is checked in its own form: a
  // status field, a bare body of 0, and the HTTP status.
  EXPECT_NE(api.PostJson("/redeem", {{"redeem_code", "REDEEM-100"}, {"user_id", id}}).Json()["status"], "success");
  EXPECT_EQ(api.Get("/admin2/deposit/add-deposit.php?username=" + id + "&amount=100&number=1&trxid=B1&method=bkash").body, "0");
  EXPECT_NE(api.Get("/pay/cashfree/payment?Player_ID=" + id + "&amount=100&name=n&email=e").status, 200);

  // Lifting the ban gives the account back as it was.
  ASSERT_EQ(Api::Notice(api.Admin("/admin2/player/ban", {{"playerid", id}, {"banned", "0"}})), "Player Updated");
  // 1000 at sign-up less the 500 join made before the ban. The refused join, win, withdrawal,
  // redeem and deposit must not have moved it.
  EXPECT_EQ(api.Balance(id), 500);
}

TEST_F(Services, OperatorEndpointsNeedTheAdminKey) {
  std::string id = api.Register("victim@example.org", "device-v");
  for (const char* key : {"", "wrong", "test-admin-key-Vb81KcN3wF"}) {
    Reply r = api.Post("/admin2/player/ban", {{"playerid", id}, {"banned", "1"}, {"admin_key", key}});
    EXPECT_EQ(r.status, 403) << key;
  }
  // The details are still served, so none of the refused requests banned the player before
  // answering 403.
  EXPECT_EQ(Api::Notice(api.Post("/api/player/details", {{"playerid", id}})), "All Details Fetched Successfully");
}

TEST(ServicesConfig, WithoutAnAdminKeyTheOperatorEndpointsAreClosed) {
  ServerProcess server({{"admin_key", ""}});
  Api api(server);
  std::string id = api.Register("nokey@example.org", "device-k");
  EXPECT_EQ(api.Post("/admin2/player/ban", {{"playerid", id}, {"banned", "1"}, {"admin_key", ""}}).status, 403);
  // Same request with the admin_key field left out altogether; a missing field must get no further
  // than one that was sent.
  EXPECT_EQ(api.Post("/admin2/player/ban", {{"playerid", id}, {"banned", "1"}}).status, 403);
}

TEST(ServicesConfig, RequestBodiesAreBounded) {
  ServerProcess server({{"max_body_bytes", 100000}, {"max_picture_bytes", 20000}});
  Api api(server);
  std::string id = api.Register("big@example.org", "device-big");
  std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4);

  Reply huge = api.PostMultipart("/api/player/profile/image/update",
                                 {{"playerid", id, "", ""}, {"profile_img", jpeg + std::string(200000, 'x'), "pp.jpg", "image/jpg"}});
  EXPECT_EQ(huge.status, 413);
  Reply large = api.PostMultipart("/api/player/profile/image/update",
                                  {{"playerid", id, "", ""}, {"profile_img", jpeg + std::string(50000, 'x'), "pp.jpg", "image/jpg"}});
  // About 50000 bytes pass the 100000 body limit but exceed the 20000 picture limit. This refusal
  // therefore comes as a 200 with another notice, while the 200000-byte upload above is stopped
  // with 413.
  EXPECT_EQ(large.status, 200);
  EXPECT_NE(Api::Notice(large), "Image Updated");
  // Compared with the text "null", not a JSON null: no picture was stored.
  EXPECT_EQ(api.PlayerData(id)["photo"], "null");
  // A form field far longer than any real value is refused too.
  EXPECT_NE(api.Post("/api/join/game", {{"playerid", id}, {"bidamount", std::string(20000, '1')}}).status, 200);
  EXPECT_EQ(api.Balance(id), 1000);  // and the server still answers
}

TEST(ServicesLog, TheLogHoldsNoKeyNoCodeAndNoMessage) {
  ServerProcess server;
  Api api(server);
  std::string id = api.Register("log@example.org", "device-log");
  const std::string otp = "Hii Ludouser Your OTP Is 424242 Please Enter & Login LudoGame";
  api.Post("/sms/send", {{"apikey", ServerProcess::kSmsKey}, {"numbers", "0123456789"}, {"sender", "QORVAX"}, {"message", otp}});
  // The same message with a refused key, so neither the accepting nor the refusing path may log
  // the key or the text.
  api.Post("/sms/send", {{"apikey", "guessed-key-123"}, {"numbers", "0123456789"}, {"sender", "QORVAX"}, {"message", otp}});
  // Keys in a query string or a path are not logged either.
  api.Get(std::string("/sms/outbox?numbers=0123456789&apikey=") + ServerProcess::kSmsKey);
  api.Get(std::string("/nothing/") + ServerProcess::kAdminKey);
  api.Admin("/admin2/player/ban", {{"playerid", id}, {"banned", "0"}});
  api.PostJson("/redeem", {{"redeem_code", "REDEEM-250"}, {"user_id", id}});
  api.PostJson("/redeem", {{"redeem_code", "GUESSED-CODE-1"}, {"user_id", id}});
  // Stopped before the log is read, so lines written during shutdown are searched as well.
  ASSERT_EQ(server.Stop(), 0);  // a clean stop on SIGTERM

  std::string log = server.logText() + server.stderrText();
  // REDEEM-100 is never sent in this test, so it could appear only if the server wrote out its
  // codes unasked.
  for (const std::string& secret : {std::string(ServerProcess::kSmsKey), std::string(ServerProcess::kAdminKey),
                                    std::string("REDEEM-250"), std::string("REDEEM-100"), std::string("424242"),
                                    std::string("guessed-key-123"), std::string("GUESSED-CODE-1"), std::string("device-log")})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in:\n" << log;
  // It does hold the request lines.
  EXPECT_NE(log.find("POST /sms/send 200"), std::string::npos) << log;
  // These positive checks keep an empty log from passing the search above.
  EXPECT_NE(log.find("POST /sms/send 401"), std::string::npos) << log;
  EXPECT_NE(log.find("POST /redeem 200"), std::string::npos) << log;
}

// The start screen's Terms and Privacy links lead to two pages of their own.
TEST_F(Services, TheTermsAndThePrivacyNoticeAreTwoPages) {
  Reply terms = api.Get("/terms"), privacy = api.Get("/privacy"), home = api.Get("/");
  ASSERT_EQ(terms.status, 200);
  ASSERT_EQ(privacy.status, 200);
  // A fallback to one common page would also answer 200, so the bodies are compared with each
  // other and the terms with the home page.
  EXPECT_NE(terms.body, privacy.body);
  EXPECT_NE(terms.body, home.body);
  EXPECT_NE(terms.body.find("terms of play"), std::string::npos);
  EXPECT_NE(privacy.body.find("privacy"), std::string::npos);
  EXPECT_NE(privacy.body.find("deleted"), std::string::npos);
}

TEST_F(Services, UnknownPathsAndMethodsAreRefused) {
  Reply r = api.Get("/api/nothing");
  EXPECT_EQ(r.status, 404);
  EXPECT_TRUE(r.Json().is_object());
  EXPECT_EQ(api.Get("/api/join/game").status, 404);  // the catalogue's form POSTs are POST only
  // The path is known but the request has no parameters, hence 400 and not the 404 of an unknown
  // path.
  EXPECT_EQ(api.Get("/admin2/deposit/get-number.php").status, 400);
}

}  // namespace
