// Sign-in on the start screen, driven like a player against korvala-server: the phone road with the
// code read from the server's SMS outbox, a wrong code, a number that already has an account, the
// provider road with its refer-code panel, and the automatic sign-in on the next start.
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

class SignIn : public ::testing::Test {
 protected:
  std::unique_ptr<ServerProcess> server;
  std::vector<fs::path> dirs;

  void SetUp() override { server = std::make_unique<ServerProcess>(Config()); }
  void TearDown() override {
    for (auto& d : dirs) fs::remove_all(d);
  }
  virtual json Config() { return json::object(); }

  // A data folder of one simulated device, kept for the whole test.
  fs::path DeviceFolder(const std::string& name) {
    auto d = fs::temp_directory_path() / ("korvala-signin-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(d);
    dirs.push_back(d);
    return d;
  }
  std::unique_ptr<e2e::Client> Start(const fs::path& data) {
    auto c = std::make_unique<e2e::Client>(std::vector<std::string>{
        "--seed", "5", "--data", data.string(), "--set", "baseURL=" + server->baseUrl(), "--set",
        std::string("smsGatewayKey=") + ServerProcess::kSmsKey});
    Settle(*c);  // the version check answers
    return c;
  }
  // Lets the replies in flight arrive and the time-outs they start run, a few times over.
  static void Settle(e2e::Client& c, double seconds = 0.5, int rounds = 3) {
    for (int i = 0; i < rounds; ++i) {
      c.Send("net-idle 5");
      c.Send("advance " + std::to_string(seconds));
    }
    c.Send("net-idle 5");
  }
  static bool Ok(e2e::Client& c, const std::string& cmd) { return c.Send(cmd).value("ok", false); }
  static std::string Scene(e2e::Client& c) { return c.Send("scene")["scene"]; }
  static std::string TextOf(e2e::Client& c, const std::string& path) {
    return c.Send("dump " + path)["object"].value("text", "");
  }
  static bool Active(e2e::Client& c, const std::string& path) {
    return c.Send("dump " + path)["object"].value("active", false);
  }
  // The code of the newest sign-in message the gateway took for `number`.
  std::string CodeSentTo(const std::string& number) {
    auto out = json::parse(e2e::RunProgram({"curl", "-s", server->baseUrl() + "sms/outbox?numbers=" + number}),
                           nullptr, false);
    if (!out.is_object() || out["messages"].empty()) return {};
    std::smatch m;
    std::string text = out["messages"].back().value("message", "");
    return std::regex_search(text, m, std::regex("OTP Is (\\d{6}) ")) ? m[1].str() : std::string();
  }
  static std::string Number(int k) { return "98" + std::to_string(10000000 + (getpid() * 7 + k) % 90000000); }

  // The phone road up to the code panel: the number typed and the code sent.
  void AskForCode(e2e::Client& c, const std::string& number) {
    ASSERT_TRUE(Ok(c, "tap PhoneLoginButton"));
    ASSERT_TRUE(Ok(c, "type MobileNumber " + number));
    ASSERT_TRUE(Ok(c, "tap GetOTPButton"));
    Settle(c);
    ASSERT_TRUE(Active(c, "OTPPannel"));
    EXPECT_EQ(TextOf(c, "MessageToShow"), "OTP Sent to " + number);
  }
  void TypeCode(e2e::Client& c, const std::string& code) {
    ASSERT_TRUE(Ok(c, "type OTPInput " + code));
    ASSERT_TRUE(Ok(c, "tap VerifyOTPButton"));
    Settle(c);
  }
  // Creates the phone account of `number` on a device of its own and answers the player id.
  std::string RegisterByPhone(const std::string& device, const std::string& number, const std::string& name) {
    auto c = Start(DeviceFolder(device));
    AskForCode(*c, number);
    TypeCode(*c, CodeSentTo(number));
    Settle(*c, 1.0);
    EXPECT_TRUE(Active(*c, "UserinfoPanel"));
    EXPECT_TRUE(Ok(*c, "type UserName " + name));
    EXPECT_TRUE(Ok(*c, "tap RegisterButton"));
    Settle(*c);
    EXPECT_EQ(Scene(*c), "MenuScene");
    auto prefs = c->Send("prefs")["prefs"];
    EXPECT_EQ(prefs.value("login", ""), "YES");
    EXPECT_EQ(prefs.value("N", ""), name);
    // The sign-in answered a session, kept for the backend calls (and for the checks below).
    EXPECT_FALSE(prefs.value("session_token", "").empty());
    e2e::KeepSession(prefs.value("PID", ""), prefs.value("session_token", ""));
    return prefs.value("PID", "");
  }
};

TEST_F(SignIn, ANewNumberGetsTheCodeByTextRegistersAndOpensTheMenu) {
  const std::string number = Number(1);
  const std::string pid = RegisterByPhone("new", number, "Rahima");
  ASSERT_FALSE(pid.empty());
  auto details = e2e::PlayerDetails(*server, pid);
  EXPECT_EQ(details["playerdata"].value("username", ""), "Rahima");
}

TEST_F(SignIn, AWrongCodeIsRefusedAndTheRightOneStillWorks) {
  const std::string number = Number(2);
  auto c = Start(DeviceFolder("wrong"));
  AskForCode(*c, number);
  const std::string code = CodeSentTo(number);
  ASSERT_EQ(code.size(), 6u);
  TypeCode(*c, code == "123456" ? "654321" : "123456");
  EXPECT_EQ(TextOf(*c, "OTPWarning"), "Incorrect OTP Entered !");
  EXPECT_EQ(TextOf(*c, "OTPInput"), "");
  EXPECT_EQ(Scene(*c), "LoginSplash");
  // Neither the code nor the gateway key reaches the log.
  auto log = c->Send("log 400").dump();
  EXPECT_EQ(log.find(code), std::string::npos);
  EXPECT_EQ(log.find(ServerProcess::kSmsKey), std::string::npos);
  TypeCode(*c, code);
  EXPECT_EQ(TextOf(*c, "OTPWarning"), "OTP Verified !");
}

TEST_F(SignIn, AKnownNumberSignsInWithItsCodeWithoutTheForm) {
  const std::string number = Number(3);
  const std::string pid = RegisterByPhone("first", number, "Kamrul");
  ASSERT_FALSE(pid.empty());
  auto c = Start(DeviceFolder("second"));
  AskForCode(*c, number);
  EXPECT_TRUE(c->Send("prefs")["prefs"].value("PID", "").empty()) << "the id is stored before the code matched";
  // A wrong code on the second device: still no id, no session, no menu.
  const std::string code = CodeSentTo(number);
  TypeCode(*c, code == "123456" ? "654321" : "123456");
  EXPECT_EQ(Scene(*c), "LoginSplash");
  EXPECT_TRUE(c->Send("prefs")["prefs"].value("PID", "").empty());
  EXPECT_TRUE(c->Send("prefs")["prefs"].value("session_token", "").empty());
  TypeCode(*c, code);
  EXPECT_EQ(Scene(*c), "MenuScene");
  EXPECT_EQ(c->Send("prefs")["prefs"].value("PID", ""), pid);
  EXPECT_FALSE(c->Send("prefs")["prefs"].value("session_token", "").empty());
}

// The backend offers its own code road: the code is made and checked by the server, the client
// never sends one through the gateway; the session it answers carries the menu's calls.
TEST_F(SignIn, ANewNumberTakesTheServersRoadSignsOutAndSignsInAgain) {
  const std::string number = Number(5);
  auto c = Start(DeviceFolder("server-road"));
  AskForCode(*c, number);
  TypeCode(*c, CodeSentTo(number));
  Settle(*c, 1.0);
  ASSERT_TRUE(Active(*c, "UserinfoPanel"));
  ASSERT_TRUE(Ok(*c, "type UserName Nasima"));
  ASSERT_TRUE(Ok(*c, "tap RegisterButton"));
  Settle(*c);
  ASSERT_EQ(Scene(*c), "MenuScene");
  auto prefs = c->Send("prefs")["prefs"];
  const std::string pid = prefs.value("PID", "");
  const std::string first = prefs.value("session_token", "");
  ASSERT_FALSE(first.empty());
  // The menu's details poll answers with the session: the balance arrives.
  Settle(*c, 1.0, 6);
  EXPECT_EQ(TextOf(*c, "Coins"), std::to_string(ServerProcess::DefaultConfig()["signup_bonus"].get<int>()));
  EXPECT_EQ(c->Send("log 400").dump().find(first), std::string::npos) << "the token is never logged";
  const std::string log = server->logText();
  EXPECT_NE(log.find("POST /api/mobile/sendotp 200"), std::string::npos);
  EXPECT_EQ(log.find("POST /sms/send"), std::string::npos) << "the device sent a code of its own";
  EXPECT_EQ(log.find("POST /api/player/details 401"), std::string::npos);

  ASSERT_TRUE(Ok(*c, "tap SignOutButton"));
  ASSERT_TRUE(Ok(*c, "tap SignOutDialogYes"));  // the menu asks first
  ASSERT_EQ(Scene(*c), "LoginSplash");
  EXPECT_TRUE(c->Send("prefs")["prefs"].value("session_token", "").empty());
  Settle(*c);
  AskForCode(*c, number);
  TypeCode(*c, CodeSentTo(number));
  EXPECT_EQ(Scene(*c), "MenuScene");
  prefs = c->Send("prefs")["prefs"];
  EXPECT_EQ(prefs.value("PID", ""), pid);
  EXPECT_FALSE(prefs.value("session_token", "").empty());
  EXPECT_NE(prefs.value("session_token", ""), first);
}

// Two devices started with the same seed get different codes: the server draws them.
TEST_F(SignIn, TheCodeDiffersBetweenTwoClientsWithTheSameSeed) {
  auto a = Start(DeviceFolder("seed-a"));
  auto b = Start(DeviceFolder("seed-b"));
  AskForCode(*a, Number(6));
  AskForCode(*b, Number(7));
  const std::string codeA = CodeSentTo(Number(6)), codeB = CodeSentTo(Number(7));
  ASSERT_EQ(codeA.size(), 6u);
  ASSERT_EQ(codeB.size(), 6u);
  EXPECT_NE(codeA, codeB);
}

class ProviderSignIn : public SignIn {
 protected:
  json Config() override {
    return {{"provider_account",
             {{"id", "g-" + std::to_string(getpid())},
              {"email", "provider-" + std::to_string(getpid()) + "@example.org"},
              {"name", "Provider Player"},
              {"picture", ""}}}};
  }
};

TEST_F(ProviderSignIn, CreatesTheAccountShowsTheReferPanelAndSignsInAgainOnTheNextStart) {
  auto data = DeviceFolder("provider");
  std::string pid;
  {
    auto c = Start(data);
    ASSERT_TRUE(Ok(*c, "tap GoogleButton"));
    Settle(*c);
    ASSERT_TRUE(Active(*c, "RefererCodePanel"));
    pid = c->Send("prefs")["prefs"].value("PID", "");
    ASSERT_FALSE(pid.empty());
    e2e::KeepSession(pid, c->Send("prefs")["prefs"].value("session_token", ""));
    // A refer code nobody has is refused in the panel, which stays open.
    ASSERT_TRUE(Ok(*c, "type ReferCode NOSUCHCODE"));
    ASSERT_TRUE(Ok(*c, "tap ReferSubmit"));
    Settle(*c);
    EXPECT_TRUE(Active(*c, "ReferError"));
    EXPECT_EQ(Scene(*c), "LoginSplash");
    ASSERT_TRUE(Ok(*c, "tap ReferClose"));
    Settle(*c, 1.0);
    EXPECT_EQ(Scene(*c), "MenuScene");
    EXPECT_EQ(c->Send("prefs")["prefs"].value("login", ""), "YES");
    c->Quit();
  }
  EXPECT_EQ(e2e::PlayerDetails(*server, pid)["playerdata"].value("username", ""), "Provider Player");
  // The next start signs in without a tap.
  auto again = Start(data);
  EXPECT_EQ(Scene(*again), "LoginSplash");
  Settle(*again, 1.0, 4);
  EXPECT_EQ(Scene(*again), "MenuScene");
  EXPECT_EQ(again->Send("prefs")["prefs"].value("PID", ""), pid);
}

TEST_F(SignIn, APhoneAccountSignsInAutomaticallyOnTheNextStart) {
  const std::string number = Number(4);
  auto data = DeviceFolder("phone-again");
  std::string pid;
  {
    auto c = Start(data);
    AskForCode(*c, number);
    TypeCode(*c, CodeSentTo(number));
    Settle(*c, 1.0);
    ASSERT_TRUE(Ok(*c, "type UserName Shafiq"));
    ASSERT_TRUE(Ok(*c, "tap RegisterButton"));
    Settle(*c);
    ASSERT_EQ(Scene(*c), "MenuScene");
    pid = c->Send("prefs")["prefs"].value("PID", "");
    c->Quit();
  }
  auto again = Start(data);
  Settle(*again, 1.0, 3);
  EXPECT_EQ(Scene(*again), "MenuScene");
  EXPECT_EQ(again->Send("prefs")["prefs"].value("PID", ""), pid);
}

// Signing out from the menu deletes every stored key and returns to the start screen, which then
// waits for a sign-in again.
TEST_F(ProviderSignIn, SignOutDeletesEveryKeyAndReturnsToTheStartScreen) {
  auto c = Start(DeviceFolder("signout"));
  ASSERT_TRUE(Ok(*c, "tap GoogleButton"));
  Settle(*c);
  ASSERT_TRUE(Ok(*c, "tap ReferClose"));
  Settle(*c, 1.0);
  ASSERT_EQ(Scene(*c), "MenuScene");
  ASSERT_FALSE(c->Send("prefs")["prefs"].empty());
  ASSERT_TRUE(Ok(*c, "tap SignOutButton"));
  ASSERT_TRUE(Ok(*c, "tap SignOutDialogYes"));  // the menu asks first
  EXPECT_EQ(Scene(*c), "LoginSplash");
  EXPECT_TRUE(c->Send("prefs")["prefs"].empty()) << c->Send("prefs").dump();
  Settle(*c, 1.0, 3);
  EXPECT_EQ(Scene(*c), "LoginSplash") << "no automatic sign-in after signing out";
}

class RaisedVersion : public SignIn {
 protected:
  json Config() override { return {{"app_version", "9.0"}}; }
};

// A newer version on the server keeps the player on the start screen under the update dialog,
// also when the last sign-in would sign in automatically.
TEST_F(RaisedVersion, TheGateKeepsThePlayerOnTheStartScreenUnderTheUpdateDialog) {
  auto data = DeviceFolder("old-version");
  {
    auto c = Start(data);
    ASSERT_TRUE(Ok(*c, "setpref login text YES"));
    ASSERT_TRUE(Ok(*c, "setpref PID text LUDO000001"));
    c->Quit();
  }
  auto c = Start(data);
  Settle(*c, 1.0, 12);
  EXPECT_EQ(Scene(*c), "LoginSplash");
  EXPECT_TRUE(Active(*c, "UpdateDialog"));
}

}  // namespace
