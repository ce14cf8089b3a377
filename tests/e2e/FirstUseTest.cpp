// What a new player meets first, driven through automation like a player: the start screen's bonus
// line and its development stand-in notice, sign-in roads that say why they stop (terms switch off,
// backend unreachable), the "Another device" panel's way back after signing out and choosing
// another road, pass and play set up with defaults, and the menu's settings and quit question.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <regex>

#include "Client.h"
#include "ServerProcess.h"
#include "ServerTools.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Gives each test its own backend and as many simulated devices as it asks for, a device being a
// client with its own data folder. Clients are locals of the test body, so they are gone before
// TearDown deletes their folders.
class FirstUse : public ::testing::Test {
 protected:
  std::unique_ptr<ServerProcess> server;
  std::vector<fs::path> dirs;

  void SetUp() override {
    // One account per device, as shipped; the provider page answers one shared account.
    server = std::make_unique<ServerProcess>(json{
        {"signup_bonus", 1250},
        {"provider_moves_device", false},
        {"provider_account",
         {{"id", "g-first-" + std::to_string(getpid())},
          {"email", "first-" + std::to_string(getpid()) + "@example.org"},
          {"name", "Shared Tester"},
          {"picture", ""}}}});
  }
  void TearDown() override {
    for (auto& d : dirs) fs::remove_all(d);
  }
  // Clears leftovers and records the path for TearDown. The pid keeps parallel runs of the test
  // program apart. Starting two clients on the same folder would make them one device, so use a
  // different name for each.
  fs::path DeviceFolder(const std::string& name) {
    auto d = fs::temp_directory_path() / ("korvala-firstuse-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(d);
    dirs.push_back(d);
    return d;
  }
  std::unique_ptr<e2e::Client> Start(const fs::path& data, const std::string& baseUrl = {}) {
    auto c = std::make_unique<e2e::Client>(std::vector<std::string>{
        "--seed", "5", "--data", data.string(), "--set", "baseURL=" + (baseUrl.empty() ? server->baseUrl() : baseUrl),
        "--set", std::string("smsGatewayKey=") + ServerProcess::kSmsKey});
    // Lets the start screen finish its first requests, so a test can read server-fed text such as
    // the bonus at once.
    Settle(*c);
    return c;
  }
  // Alternates waiting for the network with advancing game time, because a reply may be acted on
  // only in a later frame and may start another request. The defaults advance 3 x 0.5 = 1.5 game
  // seconds; the closing net-idle catches requests begun in the last round.
  static void Settle(e2e::Client& c, double seconds = 0.5, int rounds = 3) {
    for (int i = 0; i < rounds; ++i) {
      c.Send("net-idle 5");
      c.Send("advance " + std::to_string(seconds));
    }
    c.Send("net-idle 5");
  }
  // An answer without "ok" counts as a refusal.
  static bool Ok(e2e::Client& c, const std::string& cmd) { return c.Send(cmd).value("ok", false); }
  static std::string Scene(e2e::Client& c) { return c.Send("scene")["scene"]; }
  static json Dump(e2e::Client& c, const std::string& path) { return c.Send("dump " + path)["object"]; }
  static std::string TextOf(e2e::Client& c, const std::string& path) { return Dump(c, path).value("text", ""); }
  static bool Active(e2e::Client& c, const std::string& path) { return Dump(c, path).value("active", false); }
  // Reads the code from the server's outbox as the player would from the phone. Parsing is told
  // not to throw, so a failed request, an empty outbox or a text without six digits all give an
  // empty string.
  std::string CodeSentTo(const std::string& number) {
    auto out = json::parse(e2e::RunProgram({"curl", "-s", server->baseUrl() + "sms/outbox?numbers=" + number}),
                           nullptr, false);
    if (!out.is_object() || out["messages"].empty()) return {};
    std::smatch m;
    std::string text = out["messages"].back().value("message", "");
    return std::regex_search(text, m, std::regex("OTP Is (\\d{6}) ")) ? m[1].str() : std::string();
  }
  // Ten digits, different for each run and each k: pid 1234 with k 1 gives 10000000 + 13575, hence
  // "9710013575". The factor 11 leaves room for k from 0 to 10 before the numbers of the next pid
  // begin.
  static std::string Number(int k) { return "97" + std::to_string(10000000 + (getpid() * 11 + k) % 90000000); }

  // The phone road from the start screen to the menu.
  void SignInByPhone(e2e::Client& c, const std::string& number, bool newAccount) {
    // ASSERT_ needs a function returning void, and a failure leaves only this helper, with the
    // test marked as failed.
    ASSERT_TRUE(Ok(c, "tap PhoneLoginButton"));
    ASSERT_TRUE(Ok(c, "type MobileNumber " + number));
    ASSERT_TRUE(Ok(c, "tap GetOTPButton"));
    Settle(c);
    ASSERT_TRUE(Active(c, "OTPPannel"));
    ASSERT_TRUE(Ok(c, "type OTPInput " + CodeSentTo(number)));
    ASSERT_TRUE(Ok(c, "tap VerifyOTPButton"));
    Settle(c, 1.0);
    // Only a number without an account is asked for a name; a known one goes straight to the menu.
    // Passing the wrong flag therefore fails either here or at the scene check.
    if (newAccount) {
      ASSERT_TRUE(Active(c, "UserinfoPanel"));
      ASSERT_TRUE(Ok(c, "type UserName Phoebe"));
      ASSERT_TRUE(Ok(c, "tap RegisterButton"));
      Settle(c);
    }
    ASSERT_EQ(Scene(c), "MenuScene");
  }
};

TEST_F(FirstUse, TheStartScreenShowsTheServersBonusAndNamesTheStandIn) {
  auto c = Start(DeviceFolder("bonus"));
  // 1250 is the signup_bonus given to the server in SetUp, so the figure must have come from the
  // backend.
  EXPECT_EQ(TextOf(*c, "GuestBonus"), "New players get 1250 coins");
  EXPECT_TRUE(Active(*c, "DevStandInNotice"));
  EXPECT_NE(TextOf(*c, "DevStandInNotice").find("Development stand-in"), std::string::npos);
  // The terms and the privacy notice are two addresses.
  ASSERT_TRUE(Ok(*c, "tap TermsLink"));
  ASSERT_TRUE(Ok(*c, "tap PrivacyLink"));
  auto calls = c->Send("platform 2")["calls"];
  ASSERT_EQ(calls.size(), 2u);
  // Compares the addresses with each other, not with fixed text, so the test holds whatever the
  // two pages are.
  EXPECT_NE(calls[0].value("detail", ""), calls[1].value("detail", ""));
}

TEST_F(FirstUse, WithTheTermsOffEveryRoadAsksForThem) {
  auto c = Start(DeviceFolder("terms"));
  ASSERT_TRUE(Ok(*c, "toggle TermsToggle off"));
  // The notice stays up between rounds, so the trace names the button whose round failed.
  for (const char* button : {"GoogleButton", "FacebookButton", "PhoneLoginButton"}) {
    SCOPED_TRACE(button);
    ASSERT_TRUE(Ok(*c, std::string("tap ") + button));
    Settle(*c);
    EXPECT_EQ(TextOf(*c, "SignInNotice"), "Please accept the terms and the privacy policy first.");
    EXPECT_FALSE(Active(*c, "MobileLogin"));
    EXPECT_EQ(Scene(*c), "LoginSplash");
  }
  ASSERT_TRUE(Ok(*c, "toggle TermsToggle on"));
  // Accepting the terms must also clear the notice, or the player would still be told to do what
  // is already done.
  EXPECT_EQ(TextOf(*c, "SignInNotice"), "");
}

// A backend that cannot be reached: no code field or countdown for a code never sent, and the
// Google button says what failed.
TEST_F(FirstUse, AnUnreachableBackendSaysSoAndKeepsTheNumberForAnotherTry) {
  // Overrides the base address with a local port where no backend is expected; the server from
  // SetUp runs on unused.
  auto c = Start(DeviceFolder("offline"), "http://127.0.0.1:1/");
  ASSERT_TRUE(Ok(*c, "tap GoogleButton"));
  Settle(*c);
  EXPECT_EQ(TextOf(*c, "SignInNotice"), "Google sign-in did not work. Please try again.");
  ASSERT_TRUE(Ok(*c, "tap PhoneLoginButton"));
  // Ten letters, as long as the valid number below, so the characters are what gets refused. The
  // warning is read without settling because the check needs no request.
  ASSERT_TRUE(Ok(*c, "type MobileNumber abcdefghij"));
  ASSERT_TRUE(Ok(*c, "tap GetOTPButton"));
  EXPECT_EQ(TextOf(*c, "Warning"), "Please Enter Valid Number");
  ASSERT_TRUE(Ok(*c, "type MobileNumber 1712345678"));
  ASSERT_TRUE(Ok(*c, "tap GetOTPButton"));
  Settle(*c);
  EXPECT_FALSE(Active(*c, "OTPPannel"));
  EXPECT_FALSE(Active(*c, "Countdown"));
  EXPECT_TRUE(Active(*c, "MobilePanel"));
  EXPECT_EQ(TextOf(*c, "Warning"), "Could not send the code. Please try again.");
  EXPECT_FALSE(Active(*c, "LoadingScreen"));
  // The first tap's failure must leave the button usable, without a loading screen over it.
  EXPECT_TRUE(Ok(*c, "tap GetOTPButton")) << "the player can send again";
}

// Signed in by phone, signed out, then Google on the same device: the backend refuses a second
// account for the device; the panel says so and leads back, and the phone account still works.
TEST_F(FirstUse, TheAnotherDevicePanelLeadsBackToTheSignInChoice) {
  // One number for both sign-ins: the second has to find the account the first one created.
  const std::string number = Number(1);
  auto c = Start(DeviceFolder("another"));
  SignInByPhone(*c, number, true);
  ASSERT_TRUE(Ok(*c, "tap SignOutButton"));
  ASSERT_TRUE(Active(*c, "SignOutDialog"));
  ASSERT_TRUE(Ok(*c, "tap SignOutDialogYes"));
  Settle(*c);
  ASSERT_EQ(Scene(*c), "LoginSplash");
  ASSERT_TRUE(Ok(*c, "tap GoogleButton"));
  Settle(*c);
  ASSERT_TRUE(Active(*c, "DeviceErrorPanel"));
  EXPECT_NE(TextOf(*c, "LoginSplash/DeviceErrorPanel/Card/Body").find("Sign in the way you did before"), std::string::npos);
  ASSERT_TRUE(Ok(*c, "tap DeviceErrorBack"));
  EXPECT_FALSE(Active(*c, "DeviceErrorPanel"));
  EXPECT_FALSE(Active(*c, "LoadingScreen"));
  EXPECT_TRUE(Active(*c, "LoginView"));
  // False because the account exists: the name must not be asked for again.
  SignInByPhone(*c, number, false);
}

TEST_F(FirstUse, PassAndPlayStartsWithItsDefaultsAndSaysWhatIsMissing) {
  auto c = Start(DeviceFolder("local"));
  ASSERT_TRUE(Ok(*c, "tap PlayButton"));
  Settle(*c);
  ASSERT_EQ(Scene(*c), "MenuScene");
  ASSERT_TRUE(Ok(*c, "tap PassAndPlay"));
  EXPECT_TRUE(Dump(*c, "LocalPlayers2").value("isOn", false));
  EXPECT_FALSE(Active(*c, "LocalPlayerName2")) << "two people: one other name field";
  EXPECT_FALSE(Active(*c, "LocalPlayerName3"));
  // Three letters, two short of the minimum; "Alina" below has exactly five, so both sides of the
  // limit are covered.
  ASSERT_TRUE(Ok(*c, "type LocalPlayerName1 Ali"));
  ASSERT_TRUE(Ok(*c, "tap StartLocalGame"));
  Settle(*c);
  // Still in the menu after settling, so the short name stopped the start and did not merely add a
  // notice.
  EXPECT_EQ(Scene(*c), "MenuScene");
  EXPECT_EQ(TextOf(*c, "LocalNotice"), "Each name needs 5 letters or more: \"Ali\" is too short");
  ASSERT_TRUE(Ok(*c, "type LocalPlayerName1 Alina"));
  ASSERT_TRUE(Ok(*c, "tap StartLocalGame"));
  Settle(*c);
  ASSERT_EQ(Scene(*c), "GameScene");
  EXPECT_EQ(c->Send("state")["match"]["seats"].size(), 2u);
}

TEST_F(FirstUse, MusicAndSoundShowOneStateAndEscapeOffersToQuit) {
  auto c = Start(DeviceFolder("menu"));
  ASSERT_TRUE(Ok(*c, "tap PlayButton"));
  Settle(*c);
  ASSERT_TRUE(Ok(*c, "tap SettingsButton"));
  Settle(*c, 0.1, 1);
  ASSERT_TRUE(Ok(*c, "toggle BackgroundMusic off"));
  // The fallback is the opposite of what is expected, here and two lines on, so an object without
  // "isOn" fails the check instead of passing it.
  EXPECT_FALSE(Dump(*c, "Sounds").value("isOn", true));
  ASSERT_TRUE(Ok(*c, "toggle Sounds on"));
  EXPECT_TRUE(Dump(*c, "BackgroundMusic").value("isOn", false));
  // Press and release are separate commands with 0.1 game seconds between them, so that frames run
  // while the key is down.
  ASSERT_TRUE(Ok(*c, "key Escape down"));
  Settle(*c, 0.1, 1);
  ASSERT_TRUE(Ok(*c, "key Escape up"));
  EXPECT_TRUE(Active(*c, "ExitPanel"));
  ASSERT_TRUE(Ok(*c, "tap ExitPanelNo"));
  EXPECT_FALSE(Active(*c, "ExitPanel"));
}

}  // namespace
