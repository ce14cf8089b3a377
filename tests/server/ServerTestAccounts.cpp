// Accounts through the real server: registration by device and e-mail, by phone number,
// referrals, the details reply and its remote configuration, the version check, the legacy
// endpoints and the profile picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ServerProcess.h"
#include "ServerTestApi.h"
#include "TestPictures.h"

namespace {

using servertest::Api;
using servertest::json;
using servertest::Reply;
namespace fs = std::filesystem;

class Accounts : public ::testing::Test {
 protected:
  ServerProcess server;
  Api api{server};
};

TEST_F(Accounts, RegistrationFollowsTheAccountAndTheDevice) {
  struct Step {
    const char* email;
    const char* device;
    const char* notice;
    bool sameAccountAsFirst;
  };
  // Run in order against one server: each step depends on the ones before.
  const Step steps[] = {
      {"ann@example.org", "device-1", "User Successfully Created !", true},
      {"ann@example.org", "device-1", "User Already Exists !", true},
      {"ANN@example.org", "device-1", "User Already Exists !", true},  // e-mails compare without case
      {"ann@example.org", "device-2", "Device ID Update", true},       // the account moves to device-2
      {"bob@example.org", "device-2", "User Used Diffrent Device", false},
      {"bob@example.org", "device-3", "User Successfully Created !", false},
      {"", "device-4", "", false},
  };
  std::string first;
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.email) + " on " + s.device);
    Reply r = api.Post("/api/register", {{"first_name", "Ann"}, {"device_token", s.device}, {"email", s.email}});
    ASSERT_EQ(r.status, 200);
    json j = r.Json();
    if (*s.notice == '\0') {
      EXPECT_NE(Api::Notice(r), "User Successfully Created !");
      EXPECT_FALSE(j.contains("playerid"));
      continue;
    }
    EXPECT_EQ(Api::Notice(r), s.notice);
    if (first.empty()) first = j.value("playerid", "");
    if (s.sameAccountAsFirst) {
      EXPECT_EQ(j.value("playerid", ""), first);
    } else if (j.contains("playerid")) {
      EXPECT_NE(j.value("playerid", ""), first);
    }
  }
  // Player ids are "LUDO" and six digits: the transfer form accepts exactly that shape.
  ASSERT_EQ(first.size(), 10u);
  EXPECT_EQ(first.substr(0, 4), "LUDO");
  EXPECT_EQ(first.find_first_not_of("0123456789", 4), std::string::npos);
}

TEST_F(Accounts, DetailsCarryTheBalanceAndTheRemoteConfiguration) {
  std::string id = api.Register("cfg@example.org", "device-cfg", "Carla");
  Reply r = api.Post("/api/player/details", {{"playerid", id}});
  json j = r.Json();
  ASSERT_EQ(j.value("message", ""), "All Details Fetched Successfully") << r.body;

  const json& p = j["playerdata"];
  for (const char* key : {"playerid", "username", "playcoin", "totalcoin", "wincoin", "GamePlayed", "twoPlayWin",
                          "FourPlayWin", "refer_code", "refrelCoin", "photo", "accountHolder", "accountNumber", "ifsc"})
    EXPECT_TRUE(p.contains(key)) << key;
  EXPECT_EQ(p["playerid"], id);
  EXPECT_EQ(p["username"], "Carla");
  // The sign-up bonus is the whole balance; nothing of it can be withdrawn.
  EXPECT_EQ(p["playcoin"], "1000");
  EXPECT_EQ(p["totalcoin"], "1000");
  EXPECT_EQ(p["wincoin"], "0");
  EXPECT_EQ(p["photo"], "null");
  EXPECT_EQ(p["accountHolder"], "");
  EXPECT_NO_THROW((void)std::stoll(p["refer_code"].get<std::string>()));

  const json& g = j["gameconfig"];
  EXPECT_EQ(g["signup_bonus"], "1000");
  EXPECT_EQ(g["website_name"], "Korvala");
  EXPECT_EQ(g["notification"], "Test notice");
  EXPECT_EQ(g["min_withdraw"], "50");
  EXPECT_EQ(g["commission"], "10");
  EXPECT_EQ(g["bot_status"], "1");
  EXPECT_EQ(g["youtube_link"], "http://127.0.0.1/youtube");
  EXPECT_EQ(g["whatsapp_link"], "http://127.0.0.1/whatsapp");
  EXPECT_EQ(g["telegram_link"], "http://127.0.0.1/telegram");
  EXPECT_EQ(g["website_url"], "http://127.0.0.1/policy");
  EXPECT_EQ(g["pemail"], "support@example.org");

  EXPECT_EQ(j["shop_coin"], json::parse(R"([{"shop_coin":"100"},{"shop_coin":"500"},{"shop_coin":"1000"}])"));
  EXPECT_EQ(j["bidvalues"], json::parse(R"([{"bid_value":"500"},{"bid_value":"2000"},{"bid_value":"10000"}])"));
}

TEST(AccountsConfig, TheConfigFileDecidesTheRemoteSwitches) {
  ServerProcess server({{"computer_players", false}, {"commission", 25}, {"bid_values", json::array()}, {"app_version", "1.6"},
                        {"signup_bonus", 640}});
  Api api(server);
  std::string id = api.Register("sw@example.org", "device-sw");
  json j = api.Post("/api/player/details", {{"playerid", id}}).Json();
  EXPECT_EQ(j["gameconfig"]["bot_status"], "0");
  EXPECT_EQ(j["gameconfig"]["commission"], "25");
  EXPECT_EQ(j["bidvalues"], json::array());

  json v = api.Get("/api/check/app/version").Json();
  EXPECT_EQ(v["gameconfig"]["app_version"], "1.6");
  EXPECT_EQ(v["gameconfig"]["website_url"], "http://127.0.0.1/download");
  // The start screen tells new players their bonus before any account exists.
  EXPECT_EQ(v["gameconfig"]["signup_bonus"], "640");
}

TEST_F(Accounts, UnknownPlayersGetNoDetails) {
  for (const char* id : {"", "LUDO000000", "ludo123456", "LUDO12345", "1 OR 1=1"}) {
    Reply r = api.Post("/api/player/details", {{"playerid", id}});
    EXPECT_EQ(r.status, 401);  // no session can name a player that does not exist
    EXPECT_NE(Api::Notice(r), "All Details Fetched Successfully") << id;
    EXPECT_FALSE(r.Json().contains("playerdata")) << id;
  }
}

TEST_F(Accounts, PhoneRegistrationAndItsReferCode) {
  std::string referrer = api.Register("ref@example.org", "device-ref");
  std::string code = api.PlayerData(referrer)["refer_code"];

  // Both go through the server's code road: the number proves itself first.
  auto check = [&](const std::string& number) { return api.CheckWithCode(number); };
  auto registration = [&](const std::string& device, const std::string& number, const std::string& refer) {
    return api.RegisterPhone(device, number, "Mobile Player", refer);
  };

  EXPECT_EQ(Api::Notice(check("0123456789")), "User Not Exist !");
  EXPECT_EQ(Api::Notice(registration("device-m1", "0123456789", "999999999")), "Invalid Refer Code");
  EXPECT_EQ(Api::Notice(registration("device-m1", "0123456789", "abc")), "Invalid Refer Code");
  EXPECT_EQ(Api::Notice(check("0123456789")), "User Not Exist !");  // a refusal creates nothing

  Reply created = registration("device-m1", "0123456789", code);
  ASSERT_EQ(Api::Notice(created), "User Created Successfully !") << created.body;
  std::string id = created.Json()["playerid"];

  Reply found = check("0123456789");
  EXPECT_EQ(Api::Notice(found), "User Already Exist !");
  EXPECT_EQ(found.Json()["playerid"], id);
  // Replies of 5 characters or fewer are ignored by the client: every answer is longer.
  EXPECT_GT(found.body.size(), 5u);

  EXPECT_EQ(Api::Notice(registration("device-m2", "0123456789", "")), "Something is wrong");  // number taken
  EXPECT_EQ(Api::Notice(registration("device-m3", "abcdefghij", "")), "Something is wrong");  // not a number
  // Without a proved number the form registers nothing, whatever it carries.
  EXPECT_EQ(Api::Notice(api.Post("/api/mobile/registration", {{"device_token", "device-m4"},
                                                               {"mobilenumber", "0123400000"},
                                                               {"playername", "Mobile Player"},
                                                               {"refer_code", ""},
                                                               {"otp_ticket", "guessed"}})),
            "Something is wrong");

  // The referrer earned the referral bonus once; the new player has the sign-up bonus.
  json r = api.PlayerData(referrer);
  EXPECT_EQ(r["totalcoin"], "1100");
  EXPECT_EQ(r["refrelCoin"], "100");
  EXPECT_EQ(api.PlayerData(id)["totalcoin"], "1000");
}

TEST_F(Accounts, AReferCodeIsAppliedOnceAndNeverOnesOwn) {
  std::string friendId = api.Register("friend@example.org", "device-f");
  std::string newId = api.Register("new@example.org", "device-n");
  std::string friendCode = api.PlayerData(friendId)["refer_code"];
  std::string ownCode = api.PlayerData(newId)["refer_code"];

  auto refer = [&](const std::string& id, const std::string& code) {
    return Api::Notice(api.Post("/api/refer/player", {{"refercode", code}, {"playerid", id}}));
  };
  EXPECT_NE(refer(newId, ownCode), "Refer Success");
  EXPECT_NE(refer(newId, "123"), "Refer Success");
  EXPECT_NE(refer(newId, ""), "Refer Success");
  EXPECT_NE(refer("LUDO000000", friendCode), "Refer Success");
  EXPECT_EQ(refer(newId, friendCode), "Refer Success");
  EXPECT_NE(refer(newId, friendCode), "Refer Success");
  // The friend cannot then name the new player's code back.
  EXPECT_NE(refer(friendId, ownCode), "Refer Success");

  EXPECT_EQ(api.Balance(friendId), 1100);
  EXPECT_EQ(api.PlayerData(friendId)["refrelCoin"], "100");
  EXPECT_EQ(api.Balance(newId), 1000);
}

TEST_F(Accounts, LegacyEndpoints) {
  std::string id = api.Register("legacy@example.org", "device-l");

  json status = api.Get("/get-server-status-new.php").Json();
  EXPECT_EQ(status["server_status"], "1");
  EXPECT_EQ(status["app_version"], "1.0");
  EXPECT_EQ(status["api_key"], "");  // no key is handed out

  json referral = api.Get("/get-referral-code.php?playfab_id=" + id).Json();
  EXPECT_EQ(referral["referral_code"], api.PlayerData(id)["refer_code"]);
  EXPECT_EQ(referral["referral_earnings"], "0");
  EXPECT_EQ(referral["otp_code"], "");
  EXPECT_EQ(referral["user_status"], "0");

  EXPECT_EQ(api.Get("/update-user-status.php?playfab_id=" + id).body, "True");
  EXPECT_EQ(api.Get("/update-user-status.php?playfab_id=LUDO000000").status, 401);  // no session names it
  EXPECT_EQ(api.Get("/get-referral-code.php?playfab_id=" + id).Json()["user_status"], "1");

  for (const char* path : {"/get-user-purchased-coins-value.php?playfab_id=", "/get-user-deduct-coins-value.php?playfab_id="}) {
    Reply r = api.Get(path + id);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "0") << path;
  }
}

TEST_F(Accounts, UploadedPicturesStayInThePictureFolder) {
  std::string id = api.Register("pic@example.org", "device-p");
  std::string png = servertest::TinyPng();

  for (const char* name : {"../../x", "/etc/passwd", "..", "pp.jpg"}) {
    SCOPED_TRACE(name);
    Reply r = api.PostMultipart("/api/player/profile/image/update",
                                {{"playerid", id, "", ""}, {"profile_img", png, name, "image/jpg"}});
    EXPECT_EQ(Api::Notice(r), "Image Updated") << r.body;
  }
  // One file, named after the player, inside DIR/pictures; nothing next to the data folder.
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(server.dataDir() + "/pictures")) files.push_back(e.path().filename());
  EXPECT_EQ(files, std::vector<std::string>{"pp" + id + ".jpg"});
  EXPECT_FALSE(fs::exists(fs::path(server.dataDir()) / ".." / "x"));
  EXPECT_FALSE(fs::exists(fs::path(server.dataDir()) / "x"));

  std::string photo = api.PlayerData(id)["photo"];
  EXPECT_EQ(photo, "/pp" + id + ".jpg");
  // The leaderboard's address ("storage/Profile" + photo) and the opponent's address
  // ("storage/Profile/pp" + id + ".jpg") give the stored picture: decoded and re-encoded, never
  // the uploaded bytes themselves.
  std::string stored = api.Get("/storage/Profile" + photo).body;
  EXPECT_TRUE(servertest::IsJpeg(stored));
  EXPECT_NE(stored, png);
  for (const std::string& path : {"/storage/Profile" + photo, "/storage/Profile/pp" + id + ".jpg", "/storage//Profile" + photo}) {
    Reply r = api.Get(path);
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.body, stored) << path;
  }
  for (const char* path : {"/storage/Profile/..%2Fkorvala.db", "/storage/Profile/%2E%2E/korvala.db", "/storage/Profile/.hidden",
                           "/storage/Profile/ppLUDO000000.jpg"})
    EXPECT_EQ(api.Get(path).status, 404) << path;

  Reply text = api.PostMultipart("/api/player/profile/image/update",
                                 {{"playerid", id, "", ""}, {"profile_img", "not a picture", "pp.jpg", "image/jpg"}});
  EXPECT_NE(Api::Notice(text), "Image Updated");
  EXPECT_EQ(api.Get("/storage/Profile" + photo).body, stored);  // the stored picture is kept
}

}  // namespace
