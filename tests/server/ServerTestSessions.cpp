// Who may act for a player: session tokens on every call that names one, the server's own sign-in
// codes, and the refusals that keep ids, codes and pictures from being abused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "ServerProcess.h"
#include "ServerTestApi.h"
#include "TestPictures.h"

namespace {

using namespace servertest;
namespace fs = std::filesystem;

// Drives a real server over HTTP to check that a player's id is worth nothing without that
// player's session, and that refusals give away neither ids nor sign-in codes. The fixture starts
// a fresh server for each test and binds an Api client to it; that client sends the named player's
// own session by itself, while WithoutSession and AsToken make callers that send none or a chosen
// one. Tests that need other settings skip the fixture and build their own ServerProcess from
// overriding json. Several tests look at the stored state after the answer, since a refusal alone
// does not prove that nothing changed.
class Sessions : public ::testing::Test {
 protected:
  ServerProcess server;
  // Must stay below server: members are initialised in declaration order, and the client is built
  // from the started server.
  Api api{server};
};

TEST_F(Sessions, MoneyCallsNeedTheirPlayersToken) {
  std::string victim = api.Register("victim@example.org", "device-victim");
  std::string thief = api.Register("thief@example.org", "device-thief");
  ASSERT_EQ(Api::Notice(api.Join(victim, "500")), "Coin Updated");  // an open charge a win could settle
  // Read after the join, so the 500 charge is already out of this figure and a later difference
  // can only come from the attempts below.
  std::int64_t before = api.Balance(victim);

  // The client is a parameter of call, so one and the same request, still naming the victim, can
  // be sent under different sessions.
  struct Attempt {
    const char* what;
    std::function<Reply(const Api&)> call;
  };
  const Attempt attempts[] = {
      {"join", [&](const Api& a) { return a.Join(victim, "500"); }},
      {"win", [&](const Api& a) { return a.Credit(victim, "500", "400"); }},
      {"transfer out", [&](const Api& a) { return a.Credit(victim, "0", "-100"); }},
      {"withdraw",
       [&](const Api& a) {
         return a.Post("/api/amount/withdraw",
                       {{"playerid", victim}, {"withdrawmethod", "upi"}, {"requestAmount", "100"}, {"account_number", "u"}});
       }},
      {"details", [&](const Api& a) { return a.Post("/api/player/details", {{"playerid", victim}}); }},
      {"history", [&](const Api& a) { return a.Post("/api/payment/history", {{"playerid", victim}}); }},
      {"match record",
       [&](const Api& a) {
         return a.Post("/api/player/playerhistory", {{"playerid", victim}, {"status", "win"}, {"bid_amount", "1"},
                                                    {"Win_amount", "1"}, {"loss_amount", "0"}, {"seat_limit", "2"}});
       }},
      {"refer", [&](const Api& a) { return a.Post("/api/refer/player", {{"playerid", victim}, {"refercode", "123456"}}); }},
      {"picture",
       [&](const Api& a) {
         return a.PostMultipart("/api/player/profile/image/update",
                                {{"playerid", victim, "", ""}, {"profile_img", TinyPng(), "pp.jpg", "image/jpg"}});
       }},
      {"redeem", [&](const Api& a) { return a.PostJson("/redeem", {{"redeem_code", "REDEEM-100"}, {"user_id", victim}}); }},
      {"deposit",
       [&](const Api& a) {
         // Routes name the player in different fields: username here, playfab_id for the referral
         // code, user_id for the redeem call and playerid in the others. A route whose own field
         // escaped the session check would show up in this list.
         return a.Get("/admin2/deposit/add-deposit.php?username=" + victim + "&amount=100&number=1&trxid=T1&method=bkash");
       }},
      {"referral code", [&](const Api& a) { return a.Get("/get-referral-code.php?playfab_id=" + victim); }},
  };
  // No token, a valid token of somebody else, and a token the server never issued. The thief's is
  // the demanding case: it belongs to a real session, so the server has to compare its player with
  // the one the request names.
  for (const Api& caller : {api.WithoutSession(), api.AsToken(api.Token(thief)), api.AsToken("made-up-token")}) {
    for (const Attempt& a : attempts) {
      Reply r = a.call(caller);
      // The status matters, not just the failure: an entry charge refused for its amount or
      // balance answers 200 with a notice. The withdrawal would fail even for the victim, who has
      // no winnings, so only 401 shows that the session was the reason.
      EXPECT_EQ(r.status, 401) << a.what << ": " << r.body;
    }
  }
  // A call that acted first and answered 401 afterwards would pass the loop; the unchanged
  // balance, winnings and picture rule that out.
  EXPECT_EQ(api.Balance(victim), before);
  EXPECT_EQ(api.Winnings(victim), 0);
  EXPECT_EQ(api.PlayerData(victim)["photo"], "null");
  // Its own token still works.
  EXPECT_EQ(Api::Notice(api.Join(victim, "500")), "Coin Updated");
}

TEST_F(Sessions, TheAccountCheckTellsNothingBeforeTheCodeIsProved) {
  Reply created = api.RegisterPhone("device-phone", "0123456789", "Phone Owner", "");
  ASSERT_EQ(Api::Notice(created), "User Created Successfully !");
  std::string id = created.Json()["playerid"];

  // A missing code, an empty code and a wrong code are tried separately, because a handler can
  // easily treat them differently.
  for (const httplib::Params& form : {httplib::Params{{"mobilenumber", "0123456789"}},
                                      httplib::Params{{"mobilenumber", "0123456789"}, {"otp", ""}},
                                      httplib::Params{{"mobilenumber", "0123456789"}, {"otp", "000000"}}}) {
    Reply r = api.Post("/api/mobile/checkuser", form);
    // The raw body is searched as well as the parsed fields, so an id inside a message or under
    // another key is caught too.
    EXPECT_EQ(r.body.find(id), std::string::npos) << r.body;
    EXPECT_FALSE(r.Json().contains("playerid")) << r.body;
    EXPECT_FALSE(r.Json().contains("session")) << r.body;
  }
  // A proved number answers the id with its session.
  Reply proved = api.CheckWithCode("0123456789");
  EXPECT_EQ(proved.Json()["playerid"], id);
  EXPECT_FALSE(proved.Json()["session"].get<std::string>().empty());
}

TEST(SessionsProvider, AKnownEmailOnAnotherDeviceGetsNoAccount) {
  // A null in the override removes that key from the test config, so the server runs with its own
  // default for a known email on a new device.
  ServerProcess server(json{{"provider_moves_device", nullptr}});
  Api api(server);
  std::string id = api.Register("owner@example.org", "device-owner");
  Reply other = api.Post("/api/register", {{"first_name", "X"}, {"device_token", "device-other"}, {"email", "owner@example.org"}});
  EXPECT_EQ(Api::Notice(other), "User Used Diffrent Device");
  EXPECT_EQ(other.body.find(id), std::string::npos);
  EXPECT_FALSE(other.Json().contains("session"));
  // Its own device still signs in, with a session.
  Reply own = api.Post("/api/register", {{"first_name", "X"}, {"device_token", "device-owner"}, {"email", "owner@example.org"}});
  EXPECT_EQ(Api::Notice(own), "User Already Exists !");
  // value() yields an empty string when the field is absent, so a missing session and an empty one
  // both fail here.
  EXPECT_FALSE(own.Json().value("session", "").empty());
}

TEST(SessionsCodes, WrongCodesLockTheNumber) {
  // The third wrong try is itself answered as locked. The lock of 600 seconds outlasts the test,
  // so it cannot run out between the checks.
  ServerProcess server({{"codes", {{"max_tries", 3}, {"lock_seconds", 600}}}});
  Api api(server);
  ASSERT_EQ(Api::Notice(api.SendCode("0199999999")), "OTP Sent");
  std::string code = api.LastCode("0199999999");
  ASSERT_EQ(code.size(), 6u);
  // Picks a code sure to differ from the real one: if that happens to be 111111, 222222 is sent
  // instead.
  std::string wrong = code == "111111" ? "222222" : "111111";
  auto check = [&](const std::string& c) {
    return Api::Notice(api.Post("/api/mobile/checkuser", {{"mobilenumber", "0199999999"}, {"otp", c}}));
  };
  EXPECT_EQ(check(wrong), "Incorrect OTP");
  EXPECT_EQ(check(wrong), "Incorrect OTP");
  EXPECT_EQ(check(wrong), "Number Locked");
  // Locked: the right code does not pass, and no new code is sent.
  EXPECT_EQ(check(code), "Number Locked");
  EXPECT_EQ(Api::Notice(api.SendCode("0199999999")), "Number Locked");
  // Another number is not affected.
  EXPECT_EQ(Api::Notice(api.CheckWithCode("0188888888")), "User Not Exist !");
}

TEST(SessionsCodes, CodesComeFromTheServersEntropy) {
  // Two servers started from the same settings, two asks for the same number: the codes differ
  // (the device's seeded random numbers play no part).
  std::set<std::string> codes;
  for (int i = 0; i < 2; ++i) {
    ServerProcess server;
    Api api(server);
    for (int j = 0; j < 3; ++j) {
      ASSERT_EQ(Api::Notice(api.SendCode("0177777777")), "OTP Sent");
      codes.insert(api.LastCode("0177777777"));
    }
  }
  // Two servers with three codes each must give six different values. Codes drawn from a fixed
  // seed would repeat after the second start and leave three in the set.
  EXPECT_EQ(codes.size(), 6u);
  // The sign-in codes are not in the log.
  ServerProcess server;
  Api api(server);
  api.SendCode("0166666666");
  std::string code = api.LastCode("0166666666");
  server.Stop();
  // The server was stopped first, so the search covers what it wrote up to its exit, in the log
  // and on stderr.
  EXPECT_EQ((server.logText() + server.stderrText()).find(code), std::string::npos);
}

TEST_F(Sessions, AHugePictureIsRefusedByItsHeader) {
  std::string id = api.Register("huge@example.org", "device-huge");
  Reply r = api.PostMultipart("/api/player/profile/image/update",
                              {{"playerid", id, "", ""}, {"profile_img", PngHeaderOf(16000, 16000), "pp.jpg", "image/jpg"}});
  // The declared size alone must be enough to refuse: decoded at four bytes a pixel, 16000 by
  // 16000 would take 1,024,000,000 bytes.
  EXPECT_EQ(Api::Notice(r), "Image Too Large") << r.body;
  EXPECT_EQ(api.PlayerData(id)["photo"], "null");
  Reply wide = api.PostMultipart("/api/player/profile/image/update",
                                 {{"playerid", id, "", ""}, {"profile_img", PngHeaderOf(1025, 10), "pp.jpg", "image/jpg"}});
  // 1025 by 10 is just 10,250 pixels, so this holds only if the width is limited by itself and not
  // merely the area.
  EXPECT_EQ(Api::Notice(wide), "Image Too Large");
  // A header that lies about a small size does not decode: refused too.
  Reply liar = api.PostMultipart("/api/player/profile/image/update",
                                 {{"playerid", id, "", ""}, {"profile_img", PngHeaderOf(64, 64), "pp.jpg", "image/jpg"}});
  EXPECT_NE(Api::Notice(liar), "Image Updated");
}

TEST_F(Sessions, TheLeaderboardShowsNoPlayerId) {
  std::string id = api.Register("ranked@example.org", "device-ranked");
  ASSERT_EQ(Api::Notice(api.Join(id, "500")), "Coin Updated");
  // The win and the picture give the player a board row with a photo path. That path is where the
  // id could slip out, since the stored file is named pp, then the id, then .jpg.
  ASSERT_EQ(Api::Notice(api.Credit(id, "500", "400")), "User Win Status Update");
  ASSERT_EQ(Api::Notice(api.PostMultipart("/api/player/profile/image/update",
                                          {{"playerid", id, "", ""}, {"profile_img", TinyPng(), "pp.jpg", "image/jpg"}})),
            "Image Updated");
  Reply board = api.Get("/api/player/leaderboard");
  ASSERT_EQ(board.status, 200);
  EXPECT_EQ(board.body.find(id), std::string::npos) << board.body;
  // Ids look like LUDO123456, so dropping four characters leaves the digits.
  EXPECT_EQ(board.body.find(id.substr(4)), std::string::npos) << board.body;  // not even its digits
  std::string photo = board.Json()["leaderboard"][0]["photo"];
  // The alias names the same picture.
  Reply picture = api.Get("/storage/Profile" + photo);
  EXPECT_EQ(picture.status, 200);
  // Equal bytes prove that the alias leads to this player's picture; a status of 200 would also
  // fit a placeholder.
  EXPECT_EQ(picture.body, api.Get("/storage/Profile/pp" + id + ".jpg").body);
}

TEST(SessionsRedeem, GuessingWithRotatingIdsIsStopped) {
  ServerProcess server({{"rate_limits", {{"redeem_per_minute", 15}}}});
  Api api(server);
  std::vector<std::string> ids;
  for (int i = 0; i < 6; ++i) ids.push_back(api.Register("guess" + std::to_string(i) + "@example.org", "device-g" + std::to_string(i)));
  // Made-up ids have no session: no code's worth is told to them.
  Reply madeUp = api.WithoutSession().PostJson("/redeem", {{"redeem_code", "REDEEM-100"}, {"user_id", "LUDO123456"}});
  EXPECT_EQ(madeUp.status, 401);
  EXPECT_EQ(madeUp.body.find("100"), std::string::npos);
  // Real players taking turns: the limits per player, per code and per address stop the run.
  int refusedByLimit = 0;
  for (int i = 0; i < 40; ++i) {
    Reply r = api.PostJson("/redeem", {{"redeem_code", "GUESS-" + std::to_string(i)}, {"user_id", ids[static_cast<size_t>(i) % ids.size()]}});
    // A limit may answer with status 429 or with a message in the body, and either counts. A guess
    // refused merely as an unknown code does not.
    if (r.status == 429 || r.Json().value("message", "") == "Too many attempts, please try again later") ++refusedByLimit;
  }
  // With 15 attempts allowed a minute, 40 guesses leave at least 40 - 15 = 25 refused. The check
  // is a lower bound because another limit may stop some guesses earlier.
  EXPECT_GE(refusedByLimit, 25);
}

TEST(SessionsDev, DeveloperConveniencesAreOffUnlessConfigured) {
  // The test config switches them on; removing those keys leaves the server's own defaults.
  ServerProcess server(json{{"dev", nullptr}, {"sms", {{"outbox_readable", nullptr}}}});
  Api api(server);
  std::string id = api.Register("dev@example.org", "device-dev");
  EXPECT_EQ(api.Get("/provider/account").status, 404);
  EXPECT_EQ(api.Get("/sms/outbox?numbers=0123456789").status, 404);
  Reply page = api.Get("/pay/cashfree/payment?Player_ID=" + id + "&amount=500&name=n&email=e");
  std::string body = page.body;
  auto at = body.find("name=\"order\" value=\"");
  ASSERT_NE(at, std::string::npos) << body;
  // The marker is 20 characters long, so the value starts at at + 20 and runs to the next quote;
  // subtracting the start turns that position into a length.
  std::string order = body.substr(at + 20, body.find('"', at + 20) - at - 20);
  EXPECT_EQ(api.Post("/pay/cashfree/pay", {{"order", order}}).location, "/pay//payment/failed");
  // Still the starting 1000: with the developer settings removed, paying on the page must not
  // credit coins.
  EXPECT_EQ(api.Balance(id), 1000);

  // What the server writes is its owner's only.
  server.Stop();
  struct stat st {};
  ASSERT_EQ(stat(server.dataDir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The server is already stopped, so no file can vanish between its listing and its stat.
  // Directories must be exactly 0700, while for files only the group and other bits must be clear,
  // so 0600 and 0400 both pass.
  for (const auto& e : fs::recursive_directory_iterator(server.dataDir())) {
    ASSERT_EQ(stat(e.path().c_str(), &st), 0);
    if (S_ISDIR(st.st_mode))
      EXPECT_EQ(st.st_mode & 0777, 0700u) << e.path();
    else
      EXPECT_EQ(st.st_mode & 0077, 0u) << e.path();
  }
}

TEST_F(Sessions, MetricsAreServedAsPrometheusText) {
  std::string id = api.Register("metrics@example.org", "device-metrics");
  api.Join(id, "500");
  api.PlayerData(id);
  Reply m = api.Get("/metrics");
  ASSERT_EQ(m.status, 200);
  // The join was sent once, so its counter must read 1. The other entries stop before the number
  // or the bucket bound, because those values vary from run to run.
  for (const char* name : {"korvala_http_requests_total{route=\"POST /api/join/game\",code=\"2xx\"} 1",
                           "korvala_http_request_duration_seconds_bucket{route=\"POST /api/player/details\",le=",
                           "korvala_http_open_connections ", "korvala_db_batch_requests_count ",
                           "korvala_db_size_bytes{file=\"main\"} "})
    EXPECT_NE(m.body.find(name), std::string::npos) << name;
}

}  // namespace
