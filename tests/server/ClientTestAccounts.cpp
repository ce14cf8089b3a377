// The client's account, configuration and older calls against korvala-server, end to end.
#include <gtest/gtest.h>

#include <regex>

#include "ClientTestSupport.h"
#include "TestPictures.h"
#include "backend/OutsideServices.h"
#include "platform/net/Url.h"

using namespace clienttest;
using namespace backend;
using nlohmann::json;

namespace {

class ClientAccounts : public ClientAgainstServer {
 protected:
  // An operator action (not a client call): bans or unbans a player.
  void Ban(const std::string& playerId) {
    auto r = Await(http.PostForm(server.baseUrl() + "admin2/player/ban",
                                 {{"admin_key", ServerProcess::kAdminKey}, {"playerid", playerId}, {"banned", "1"}}));
    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on and
    // then fails at the refusal it expects.
    ASSERT_TRUE(r.Ok()) << r.ErrorText() << r.body;
  }
};

// The steps build on each other: the account starts on device-a, moves to device-b, and only then
// is device-b taken when another address tries to register there. The ban comes last, because it
// changes the answer to the very call that succeeded before.
TEST_F(ClientAccounts, RegistrationSentencesFollowTheAccountAndTheDevice) {
  std::string id = SignUp("asha@example.org", "device-a");
  EXPECT_TRUE(std::regex_match(id, std::regex("LUDO[0-9]{6}"))) << id;

  auto again = Await(Register("Asha", "device-a", "asha@example.org"));
  EXPECT_EQ(again.notice, sentence::UserAlreadyExists);
  EXPECT_EQ(again.playerid, id);

  // The same address on a new device moves the account over and keeps its player id, so no second
  // account appears.
  auto moved = Await(Register("Asha", "device-b", "asha@example.org"));
  EXPECT_EQ(moved.notice, sentence::DeviceIdUpdate);
  EXPECT_EQ(moved.playerid, id);

  auto otherAccount = Await(Register("Bo", "device-b", "bo@example.org"));
  EXPECT_EQ(otherAccount.notice, sentence::UserUsedDiffrentDevice);
  // A refused registration carries no player id, so a caller must not store it as the signed-in
  // player.
  EXPECT_EQ(otherAccount.playerid, "");

  Ban(id);
  auto banned = Await(Register("Asha", "device-b", "asha@example.org"));
  EXPECT_EQ(banned.notice, sentence::UserBanned);
}

TEST_F(ClientAccounts, AReferCodeIsAppliedOnceWithItsSentence) {
  std::string asha = SignUp("asha@example.org", "device-a");
  // PlayerDetails answers for the player held in "PID", and SignUp changes that player. The code
  // therefore has to be read before Bo signs up.
  std::string code = Await(PlayerDetails()).playerdata.refer_code;
  ASSERT_FALSE(code.empty());
  std::string bo = SignUp("bo@example.org", "device-b");

  auto first = Await(ReferPlayer(code, bo));
  EXPECT_TRUE(first.ok()) << first.error;
  EXPECT_EQ(first.notice, sentence::ReferSuccess);
  auto second = Await(ReferPlayer(code, bo));
  EXPECT_NE(second.notice, sentence::ReferSuccess);
  EXPECT_FALSE(second.notice.empty());  // the screen shows it

  // Back to the referrer, since the reward is booked on the owner of the code. 100 also shows that
  // the second try paid nothing: two rewards would make 200.
  Become(asha);
  EXPECT_EQ(Await(PlayerDetails()).playerdata.refrelCoin, "100");
}

TEST_F(ClientAccounts, PhoneRoadChecksRegistersAndFindsTheNumber) {
  // The backend offers the server's code road; the account check says nothing without a code.
  ASSERT_EQ(Await(CheckAppVersion()).otp_road, "server");
  EXPECT_TRUE(ServerCodeRoad());
  EXPECT_NE(Await(CheckUser("01711111111")).message, sentence::UserNotExist);

  // Sends a code, reads it back from the outbox and checks the number with it. An unknown number
  // gets a ticket to register with, a known one gets its player id and a session.
  auto prove = [&](const std::string& number) {
    EXPECT_EQ(Await(SendServerCode(number)).message, "OTP Sent");
    return Await(CheckUserWithCode(number, OutboxCode(number)));
  };
  auto unknown = prove("01711111111");
  EXPECT_EQ(unknown.message, sentence::UserNotExist);
  EXPECT_GT(unknown.body.size(), 5u);  // the screen ignores bodies of 5 characters or fewer
  ASSERT_FALSE(unknown.otp_ticket.empty());

  // The refer code 999 belongs to nobody, so the registration is refused although the number was
  // proved.
  auto badCode = Await(MobileRegistration("device-p", "01711111111", "Asha Begum", "999", unknown.otp_ticket));
  EXPECT_EQ(badCode.message, sentence::InvalidReferCode);

  // A ticket serves once.
  auto again = prove("01711111111");
  // The empty refer code means none was entered, and this time the account is made.
  auto created = Await(MobileRegistration("device-p", "01711111111", "Asha Begum", "", again.otp_ticket));
  EXPECT_EQ(created.message, sentence::UserCreatedSuccessfully);
  ASSERT_FALSE(created.playerid.empty());
  EXPECT_FALSE(created.session.empty());

  auto known = prove("01711111111");
  EXPECT_EQ(known.message, sentence::UserAlreadyExist);
  EXPECT_EQ(known.playerid, created.playerid);
  EXPECT_FALSE(known.session.empty());

  // Presents the ticket that has already created the account, now from another device.
  auto twice = Await(MobileRegistration("device-q", "01711111111", "Asha Begum", "", again.otp_ticket));
  EXPECT_EQ(twice.message, sentence::SomethingIsWrong);

  // The phone road has no helper like SignUp, so the id and the session are stored by hand;
  // PlayerDetails needs both.
  prefs().SetString(PrefKeys::PID, created.playerid);
  KeepSession(known.session);
  EXPECT_EQ(Await(PlayerDetails()).playerdata.username, "Asha Begum");
}

TEST_F(ClientAccounts, VersionAndDetailsCarryTheRemoteConfiguration) {
  // Asked before any sign-up: the version call works without a player or a session.
  auto v = Await(CheckAppVersion());
  ASSERT_TRUE(v.ok()) << v.error;
  EXPECT_EQ(v.app_version, "1.0");
  // Compared with the running server's own configuration, so a changed link there does not break
  // the test.
  EXPECT_EQ(v.website_url, server.config()["links"]["download_url"]);

  std::string id = SignUp("asha@example.org", "device-a", "Asha");
  auto d = Await(PlayerDetails());
  ASSERT_TRUE(d.ok()) << d.error;
  EXPECT_EQ(d.message, sentence::AllDetailsFetchedSuccessfully);
  EXPECT_EQ(d.playerdata.playerid, id);
  EXPECT_EQ(d.playerdata.username, "Asha");
  EXPECT_EQ(ParseDecimal(d.playerdata.playcoin), 1000);  // the sign-up bonus
  EXPECT_EQ(ParseDecimal(d.playerdata.totalcoin), 1000);
  EXPECT_EQ(d.playerdata.wincoin, "0");
  // A player without a picture has the text "null" here, not an empty string; the picture test
  // relies on this to tell when a photo was stored.
  EXPECT_EQ(d.playerdata.photo, "null");
  EXPECT_EQ(d.gameconfig.min_withdraw, "50");
  EXPECT_EQ(d.gameconfig.commission, "10");
  EXPECT_EQ(d.gameconfig.bot_status, "1");
  EXPECT_EQ(d.gameconfig.website_name, "Korvala");
  EXPECT_EQ(d.gameconfig.pemail, "support@example.org");
  EXPECT_EQ(d.shop_coin, (std::vector<std::string>{"100", "500", "1000"}));
  EXPECT_EQ(d.bidvalues, (std::vector<std::string>{"500", "2000", "10000"}));
  for (auto& fee : d.bidvalues) EXPECT_TRUE(ParseDecimal(fee)) << fee;

  // Without "PID" the empty player id finds nobody: the session names another player, refused.
  prefs().DeleteKey(PrefKeys::PID);
  auto nobody = Await(PlayerDetails());
  EXPECT_TRUE(nobody.transportError());
  EXPECT_NE(nobody.message, sentence::AllDetailsFetchedSuccessfully);
}

// Reads JPEG files by their signature only, standing in for the window's picture library (the
// server stores every picture re-encoded as JPEG).
struct JpegSignatureDecoder : eng::net::PictureDecoder {
  // Answers null for bytes it does not know and a blank image of 1 by 1 for a JPEG. A test can
  // learn from it that JPEG bytes arrived, but nothing about their pixels.
  eng::Picture Decode(std::string_view bytes, const std::string& name) const override {
    // The length 3 is given because the signature is raw bytes, not text. Input shorter than that
    // yields a shorter view, which cannot match.
    if (bytes.substr(0, 3) != std::string_view("\xFF\xD8\xFF", 3)) return nullptr;
    return std::make_shared<eng::Image>(1, 1, name);
  }
};

// Follows one picture through upload, the photo value in the details, the raw download and the
// decoded download. The raw step comes before the decoded ones so that a failure shows whether
// storage or decoding is at fault.
TEST_F(ClientAccounts, AnUploadedPictureIsStoredAndDownloadedByItsPhotoValue) {
  std::string id = SignUp("asha@example.org", "device-a");
  std::string png = servertest::TinyPng();

  // A file that is no picture is refused in the notice only; the call itself still counts as ok,
  // so callers have to compare the sentence.
  auto notPicture = Await(UpdateProfileImage("plain text"));
  EXPECT_TRUE(notPicture.ok());
  EXPECT_NE(notPicture.notice, sentence::ImageUpdated);

  auto up = Await(UpdateProfileImage(png));
  ASSERT_TRUE(up.ok()) << up.error;
  EXPECT_EQ(up.notice, sentence::ImageUpdated);

  std::string photo = Await(PlayerDetails()).playerdata.photo;
  ASSERT_NE(photo, "null");
  auto raw = Await(http.Get(ProfilePictureAddress(photo)));
  ASSERT_TRUE(raw.Ok()) << raw.ErrorText();
  EXPECT_TRUE(servertest::IsJpeg(raw.body));  // stored re-encoded

  // Headless, the built-in decoder does not read JPEG: the download is an error, not a picture.
  auto headless = Await(ProfilePicture(photo));
  EXPECT_TRUE(headless.transportError());
  // Puts the JPEG reader before the built-in one. Each test has its own HTTP client, so the change
  // ends with this test.
  http.SetPictureDecoder(std::make_shared<eng::net::ChainedPictureDecoder>(
      std::make_shared<JpegSignatureDecoder>(), std::make_shared<eng::net::BuiltinPictureDecoder>()));
  auto shown = Await(ProfilePicture(photo));
  ASSERT_TRUE(shown.ok()) << shown.error;
  EXPECT_TRUE(shown.picture);

  // A photo value that tries to leave its folder stays one (unknown) file name.
  auto escape = Await(ProfilePicture("/../korvala.db"));
  EXPECT_TRUE(escape.transportError());
  (void)id;
}

TEST_F(ClientAccounts, OlderEndpointsOfTheRoomServiceManager) {
  auto status = Await(ServerStatus());
  EXPECT_EQ(status.server_status, sentence::ServerRunning);
  EXPECT_EQ(status.app_version, "1.0");

  std::string id = SignUp("asha@example.org", "device-a");
  EXPECT_EQ(Await(UpdateUserStatus(id)).text, sentence::UserStatusTrue);
  // The id holds "&" and "=", which separate fields in a form. Whatever the server reads from it,
  // it must not be answered as a known player.
  EXPECT_NE(Await(UpdateUserStatus("LUDO999999&x=1")).text, sentence::UserStatusTrue);

  auto referral = Await(ReferralCode(id));
  ASSERT_TRUE(referral.ok()) << referral.error;
  // Both calls have to name the same code, or a player would share one that differs from the
  // profile.
  EXPECT_EQ(referral.referral_code, Await(PlayerDetails()).playerdata.refer_code);
  EXPECT_EQ(referral.user_status, "1");
  EXPECT_EQ(referral.otp_code, "");

  // A new account starts at zero in both; the sign-up bonus is not counted as purchased coins.
  EXPECT_EQ(Await(PurchasedCoinsValue(id)).value, 0);
  EXPECT_EQ(Await(DeductCoinsValue(id)).value, 0);
}

TEST_F(ClientAccounts, TheGatewayTakesTheSignInCodeWithItsKey) {
  StaticStrings::Deployment().smsGatewayKey = ServerProcess::kSmsKey;
  auto sent = Await(SendOtpSms("0171234567", "482913"));
  ASSERT_TRUE(sent.ok()) << sent.error << " " << sent.body;

  // Reads back what the server accepted, picked by number, so the text and the sender are checked
  // as delivered and not as the client meant them.
  auto outbox = Await(http.Get(server.baseUrl() + "sms/outbox?numbers=0171234567"));
  ASSERT_TRUE(outbox.Ok()) << outbox.ErrorText();
  json box = json::parse(outbox.body);
  // ASSERT, because the lines below index the first message.
  ASSERT_EQ(box["messages"].size(), 1u);
  EXPECT_EQ(box["messages"][0]["message"], OtpMessage("482913"));
  EXPECT_EQ(box["messages"][0]["sender"], "QORVAX");

  // Only the key changes, so the 401 is due to it and not to the number or the text.
  StaticStrings::Deployment().smsGatewayKey = "not-the-gateway-key";
  auto refused = Await(SendOtpSms("0171234567", "111222"));
  EXPECT_TRUE(refused.transportError());
  EXPECT_EQ(refused.error, "sms/send: HTTP 401");  // the error names its call
}

}  // namespace
