// The start screen's sign-in components on the loopback HTTP client: the registration call and its
// answers, the referral, the gate with the version check, the phone road (number check, code,
// account check, registration form), the resend countdown and the provider roads.
#include <gtest/gtest.h>

#include <set>

#include "BackendFixture.h"
#include "backend/AppUpdatePopup.h"
#include "backend/OutsideServices.h"
#include "backend/SignIn.h"
#include "config/PrefKeys.h"

namespace {

using backend_test::BackendFixture;
using backend_test::Url;

// A version reply that SetUp installs for the whole fixture. Tests about the gate, the update
// dialog or the bonus line put their own reply at the same address before they build the screen.
constexpr char kVersionOk[] = R"({"gameconfig":{"app_version":"1.0","website_url":"http://dl.test/"}})";

// Holds a complete start screen on a scripted HTTP client, plus the helpers that drive it. A test
// first sets the replies and stored preferences, then calls Build, then acts through the component
// pointers and lets time pass with Run. Replies come first because Build also creates the version
// check, and the automatic sign-in reads the stored "login" shortly afterwards.
class SignInFixture : public BackendFixture {
 protected:
  // These component pointers are null until Build runs, and a second Build points them at the new
  // screen. They don't own anything: once the root is destroyed or the menu scene is loaded, don't
  // follow them without checking InMenu first.
  Authenticator* auth = nullptr;
  MobileOTP* otp = nullptr;
  TimerOTP* timer = nullptr;
  ReferrerCheck* refer = nullptr;
  // One loopback stands behind both provider names, so its counters add Google and Facebook
  // together: a single sign-out of both roads raises signOuts by 2.
  backend::LoopbackSignInProvider provider;
  // Collects the ids passed to onPlayerId, in order, so a test can tell an id that was announced
  // from one that was merely stored.
  std::vector<std::string> playerIdsTold;
  eng::ScreenObject* root = nullptr;

  // Gives the object either an input field or a text. TextOf depends on this: when there is no
  // input it reads the text component without checking for it.
  eng::ScreenObject* Obj(eng::ScreenObject* parent, const std::string& name, bool input = false) {
    auto* o = parent->CreateChild(name);
    if (input)
      o->AddInput();
    else
      o->AddText();
    return o;
  }
  eng::ScreenObject* Btn(eng::ScreenObject* parent, const std::string& name) {
    auto* o = parent->CreateChild(name);
    o->AddButton();
    return o;
  }

  // The base goes first, since the lines below use its engine and HTTP client. MenuScene is
  // registered with a single root object, which is enough for a scene change to succeed and for
  // InMenu to see the new name.
  void SetUp() override {
    BackendFixture::SetUp();
    StaticStrings::Deployment().smsGatewayKey = "dGVzdC1nYXRld2F5LWtleS1mb3ItdGhlLXVuaXQtdGVzdHM=";
    engine.RegisterScene("MenuScene", [](eng::Engine& e) { e.CreateRoot("Menu"); });
    backend::InstallProvider("google", &provider);
    backend::InstallProvider("facebook", &provider);
    http.AnswerJson(Url("api/check/app/version"), kVersionOk);
  }
  // The registry was given the address of a fixture member, so both names are cleared before that
  // member goes away with the fixture.
  void TearDown() override {
    backend::InstallProvider("google", nullptr);
    backend::InstallProvider("facebook", nullptr);
    BackendFixture::TearDown();
  }

  // The start screen's objects, as the scene builds them, with the components' fields filled.
  void Build(bool agreedSwitch = true) {
    // The objects are created and their handles wired between BeginBuild and EndBuild, so the
    // components have their fields filled by the time the build ends. A new field belongs inside
    // this bracket too.
    engine.BeginBuild();
    // The process-wide version check, as the first scene makes it.
    AppUpdatePopup::EnsureContainer(engine);
    root = engine.CreateRoot("LoginSplash");
    auth = root->AddComponent<Authenticator>();
    auto* loading = root->CreateChild("LoadingScreen");
    auto* referPanel = root->CreateChild("RefererCodePanel");
    refer = referPanel->AddComponent<ReferrerCheck>();
    refer->code = Obj(referPanel, "ReferCode", true)->handle();
    refer->errorDisplay = Obj(referPanel, "ReferError")->handle();
    refer->submitButton = Btn(referPanel, "ReferSubmit")->handle();
    refer->closeButton = Btn(referPanel, "ReferClose")->handle();
    referPanel->SetActive(false);
    auto* deviceError = root->CreateChild("DeviceError");
    auto* banned = root->CreateChild("Banned");
    auto* update = root->CreateChild("UpdateDialog");
    auto* updateButton = Btn(update, "UpdateButton");
    auto* exitPanel = root->CreateChild("ExitPanel");
    auto* check = root->CreateChild("Terms");
    // This sets the switch itself. A test about refused terms also calls Toggeagreement after
    // Build(false), which brings Agreed in line with the switch.
    check->AddToggle(agreedSwitch);
    // The panels start hidden, so finding one active later means that the code under test opened
    // it.
    for (auto* o : {deviceError, banned, update, exitPanel}) o->SetActive(false);
    auth->LoadingScreen = loading->handle();
    auth->RefererCode = referPanel->handle();
    auth->DeviceError = deviceError->handle();
    auth->BannedAccount = banned->handle();
    auth->UpdateDialog = update->handle();
    auth->UpdateButton = updateButton->handle();
    auth->ExitPanel = exitPanel->handle();
    auth->CheckMark = check->handle();
    auth->SignInNotice = Obj(root, "SignInNotice")->handle();
    auth->GuestBonus = Obj(root, "GuestBonus")->handle();
    auth->onPlayerId = [this](const std::string& id) { playerIdsTold.push_back(id); };
    auto* google = root->AddComponent<SignIN>();
    // The two components point at each other: the provider component reports back to the
    // authenticator, and the authenticator starts a sign-in through signIn.
    google->authenticator = auth->handle<Authenticator>();
    auth->signIn = google->handle<SignIN>();

    auto* mobile = root->CreateChild("MobileLogin");
    otp = mobile->AddComponent<MobileOTP>();
    otp->authenticator = auth->handle<Authenticator>();
    auto* p1 = mobile->CreateChild("MobilePanel");
    auto* p2 = mobile->CreateChild("OTPPannel");
    auto* p3 = mobile->CreateChild("UserinfoPanel");
    otp->MobilePanel = p1->handle();
    otp->OTPPannel = p2->handle();
    otp->UserinfoPanel = p3->handle();
    otp->mobilenumber = Obj(p1, "MobileNumber", true)->handle();
    otp->warning = Obj(p1, "Warning")->handle();
    otp->otp = Obj(p2, "OTPInput", true)->handle();
    otp->messageToShow = Obj(p2, "MessageToShow")->handle();
    otp->OTPwarning = Obj(p2, "OTPWarning")->handle();
    otp->username = Obj(p3, "UserName", true)->handle();
    otp->refercode = Obj(p3, "ReferCodeInput", true)->handle();
    otp->UserRefgernotice = Obj(p3, "UserNotice")->handle();
    // The phone road gets the same two panel objects as the authenticator, so a ban or a foreign
    // device shows up on the same panel whichever road found it.
    otp->DeviceError = deviceError->handle();
    otp->BannedAccount = banned->handle();
    auto* countdown = p2->CreateChild("Countdown");
    timer = countdown->AddComponent<TimerOTP>();
    timer->Timer = Obj(countdown, "TimerText")->handle();
    timer->resendButton = Btn(countdown, "ResendButton")->handle();
    // The countdown sits below this panel, so hiding the panel at build time keeps the countdown
    // idle until the code field is shown.
    p2->SetActive(false);
    p3->SetActive(false);
    engine.EndBuild();
  }

  // Moves the engine forward by this many seconds without a window. Replies, delays and countdowns
  // progress during this call, so a check placed right after an action sees only what happened
  // synchronously.
  void Run(double seconds) { eng::headless::Advance(engine, seconds); }
  std::string Pref(const char* key) { return prefs().GetString(key, "<none>"); }
  // Reads the object's own flag, not its parents', and gives false for an object that no longer
  // exists. A false after a scene change therefore doesn't prove that a panel was closed, which is
  // why several tests look at InMenu first.
  bool Active(const eng::Handle<eng::ScreenObject>& h) { return h.get() && h.get()->activeSelf(); }
  // An input field wins over a text. A dead handle gives "<gone>" instead of a crash, so a failed
  // comparison shows what happened.
  std::string TextOf(const eng::Handle<eng::ScreenObject>& h) {
    auto* o = h.get();
    if (!o) return "<gone>";
    return o->input() ? o->input()->text : o->text()->text;
  }
  void Type(const eng::Handle<eng::ScreenObject>& h, const std::string& text) { h.get()->SetInputText(text); }
  // Runs the button's handlers directly, in order, without asking whether the button is visible or
  // enabled. A test that cares about visibility has to check it separately.
  void Click(const eng::Handle<eng::ScreenObject>& h) {
    for (auto& f : h.get()->button()->onClick) f();
  }
  bool InMenu() const { return engine.sceneName() == "MenuScene"; }
  // Takes the code from the last message sent to the gateway, as the player would read it. "OTP Is
  // " has 7 characters, so in "OTP Is 123456" the marker is found at 0 and the six characters from
  // position 7 are "123456". With no request, no "message" field or no marker the result is empty,
  // and the caller's length check fails.
  std::string SmsCode() {
    auto sent = http.RequestsTo(backend::SmsGatewayUrl());
    if (sent.empty()) return {};
    for (auto& [k, v] : sent.back().fields)
      if (k == "message") {
        auto at = v.find("OTP Is ");
        return at == std::string::npos ? std::string() : v.substr(at + 7, 6);
      }
    return {};
  }
};

// ---- the registration call ------------------------------------------------------------------------

struct RegisterRow {
  const char* name;
  const char* notice;
  // False builds the screen with the switch off and then calls Toggeagreement, so the registration
  // is answered while the terms are not accepted.
  bool agreed;
  // What the row leads to.
  bool storesId, refererPanel, menu, deviceError, banned;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in failure
// messages instead of the bytes of the struct. It has to stay in the same namespace as the row
// type.
void PrintTo(const RegisterRow& r, std::ostream* os) { *os << r.name; }

class RegistrationAnswers : public SignInFixture, public ::testing::WithParamInterface<RegisterRow> {};

// Runs one registration per row and compares the stored id, the announced id, the scene, the
// panels and the "login" preference with the row. The expectations are booleans on both sides, so
// an effect that should be absent is checked as strictly as one that should be there.
TEST_P(RegistrationAnswers, EachNoticeDoesWhatItsRowSays) {
  const auto& row = GetParam();
  prefs().SetString(PrefKeys::N, "Nadia");
  prefs().SetString(PrefKeys::g_name, "Nadia G");
  // The reply carries an id in every row, even for a banned player or another device. A row with
  // storesId false thus proves that the notice decided against storing it, not that there was
  // nothing to store.
  http.AnswerJson(Url("api/register"),
                  std::string(R"({"notice":")") + row.notice + R"(","playerid":"P77"})");
  Build(row.agreed);
  if (!row.agreed) {
    auth->Toggeagreement();
    ASSERT_FALSE(auth->Agreed);
  }
  auth->DoTestLogin();
  // Three seconds outlast the delay before the menu opens, so a row without a menu has really
  // stayed on the start screen.
  Run(3);
  EXPECT_EQ(Pref(PrefKeys::PID) == "P77", row.storesId);
  EXPECT_EQ(!playerIdsTold.empty() && playerIdsTold.back() == "P77", row.storesId);
  EXPECT_EQ(InMenu(), row.menu);
  // Once the menu is loaded the start screen's panels have no meaning, so they are compared only
  // while the player is still here.
  if (!InMenu()) {
    EXPECT_EQ(Active(auth->RefererCode), row.refererPanel);
    EXPECT_EQ(Active(auth->DeviceError), row.deviceError);
    EXPECT_EQ(Active(auth->BannedAccount), row.banned);
    // The overlay stays on every row; the panels lie above it.
    EXPECT_TRUE(Active(auth->LoadingScreen));
  }
  // "login" becomes "YES" exactly in the rows that reach the menu. This is the value that starts
  // the next automatic sign-in, so a refused account must not leave it behind.
  EXPECT_EQ(Pref(PrefKeys::login) == "YES", row.menu);
}

// After the notice and the agreement come storesId, refererPanel, menu, deviceError and banned. A
// created account stops at the referral panel while an existing one goes on to the menu, and both
// need the terms accepted. "Device ID Update" stores the id and opens the menu even without them.
// An unknown notice changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Rows, RegistrationAnswers,
    ::testing::Values(RegisterRow{"Created", "User Successfully Created !", true, true, true, false, false, false},
                      RegisterRow{"CreatedNotAgreed", "User Successfully Created !", false, false, false, false, false,
                                  false},
                      RegisterRow{"Exists", "User Already Exists !", true, true, false, true, false, false},
                      RegisterRow{"ExistsNotAgreed", "User Already Exists !", false, false, false, false, false, false},
                      RegisterRow{"DeviceUpdate", "Device ID Update", false, true, false, true, false, false},
                      RegisterRow{"OtherDevice", "User Used Diffrent Device", true, false, false, false, true, false},
                      RegisterRow{"Banned", "User Banned", true, false, false, false, false, true},
                      RegisterRow{"Unknown", "Something else", true, false, false, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// No name or email is stored here, so the call has to fall back on the deployment's placeholders.
TEST_F(SignInFixture, RegistrationSendsNameDeviceAndEmailWithPlaceholdersWhenMissing) {
  StaticStrings::Deployment().placeholderName = "Guest One";
  StaticStrings::Deployment().placeholderEmail = "guest@example.org";
  http.AnswerJson(Url("api/register"), R"({"notice":"User Already Exists !","playerid":"P1"})");
  Build();
  auth->DoTestLogin();
  Run(0.2);
  auto sent = http.RequestsTo(Url("api/register"));
  ASSERT_EQ(sent.size(), 1u);
  // The comparison covers the order of the fields as well as their values, so adding or moving a
  // field in the call means changing this list.
  eng::net::FormFields want = {{"first_name", "Guest One"},
                               {"device_token", engine.device().UniqueIdentifier()},
                               {"email", "guest@example.org"}};
  EXPECT_EQ(sent[0].fields, want);
  // The known account's name comes from "g_name", with its default.
  EXPECT_EQ(GameManager::Instance().nameMy, "JHON");
}

// With "login" stored as "YES" the call goes out by itself after one second, so 1.5 seconds cover
// the wait and the network error. One request in that time shows that the failure isn't retried.
// Setting "login" to "NO" keeps the automatic sign-in from firing again, because it needs "YES".
TEST_F(SignInFixture, AFailedRegistrationCallClearsTheAutomaticSignInAndTheOverlay) {
  prefs().SetString(PrefKeys::login, "YES");
  http.AnswerNetworkError(Url("api/register"));
  Build();
  Run(1.5);
  EXPECT_EQ(http.RequestsTo(Url("api/register")).size(), 1u);
  EXPECT_EQ(Pref(PrefKeys::login), "NO");
  EXPECT_FALSE(Active(auth->LoadingScreen));
  EXPECT_EQ(TextOf(auth->SignInNotice), signin_text::ServerUnreachable);
}

// The "Another device" panel leads back to the choice of roads, the provider account signed out
// so that the next try may pick another one.
TEST_F(SignInFixture, TheOtherDevicePanelLeadsBackToTheSignInChoice) {
  http.AnswerJson(Url("api/register"), R"({"notice":"User Used Diffrent Device"})");
  Build();
  provider.next.status = backend::ProviderResult::Status::Success;
  provider.next.account = {"g-2", "second@example.org", "Second", "", ""};
  auth->GoogleLogin();
  Run(0.5);
  ASSERT_TRUE(Active(auth->DeviceError));
  auth->CloseDeviceError();
  EXPECT_FALSE(Active(auth->DeviceError));
  EXPECT_FALSE(Active(auth->LoadingScreen));
  EXPECT_EQ(provider.signOuts, 2);  // Google and Facebook: the same loopback here
  // The same address now gives a different answer. Reaching the menu on this second try shows that
  // closing the panel left the sign-in usable.
  http.AnswerJson(Url("api/register"), R"({"notice":"User Already Exists !","playerid":"P1"})");
  auth->GoogleLogin();
  Run(3);
  EXPECT_TRUE(InMenu());
}

// The start screen's bonus line follows the backend's version reply.
TEST_F(SignInFixture, TheBonusLineShowsTheBackendsSignUpBonus) {
  // Only a positive whole number of reasonable size is put into the line: "25" gives "25 coins".
  // Empty, zero, negative, non-numeric and 14-digit values fall back to the line without a number,
  // so a bad backend value is not shown to players.
  struct Case {
    const char* bonus;
    const char* line;
  } cases[] = {{"1000", "New players get 1000 coins"},
               {"25", "New players get 25 coins"},
               {"", "New players get a sign-up bonus in coins"},
               {"0", "New players get a sign-up bonus in coins"},
               {"ten", "New players get a sign-up bonus in coins"},
               {"-5", "New players get a sign-up bonus in coins"},
               {"99999999999999", "New players get a sign-up bonus in coins"}};
  for (const auto& c : cases) EXPECT_EQ(Authenticator::SignupBonusLine(c.bonus), c.line) << c.bonus;
  // The second half goes the full way: the version reply carries signup_bonus, and the text on the
  // built screen must show it without any tap.
  http.AnswerJson(Url("api/check/app/version"),
                  R"({"gameconfig":{"app_version":"1.0","website_url":"http://dl.test/","signup_bonus":"750"}})");
  Build();
  Run(0.2);
  EXPECT_EQ(TextOf(auth->GuestBonus), "New players get 750 coins");
}

// The register reply is ready and two seconds exceed the one-second wait, so the missing "login"
// value is what holds the call back.
TEST_F(SignInFixture, TheAutomaticSignInWaitsASecondAndNeedsLoginYes) {
  http.AnswerJson(Url("api/register"), R"({"notice":"User Already Exists !","playerid":"P1"})");
  Build();
  Run(2);
  EXPECT_TRUE(http.RequestsTo(Url("api/register")).empty()) << "no sign-in without \"login\" = \"YES\"";
}

TEST_F(SignInFixture, WithLoginYesTheRegistrationCallGoesOutAfterOneSecondWithoutATap) {
  prefs().SetString(PrefKeys::login, "YES");
  prefs().SetString(PrefKeys::g_email, "a@example.org");
  http.AnswerJson(Url("api/register"), R"({"notice":"User Already Exists !","playerid":"P1"})");
  Build(false);
  // The two steps bracket the one-second wait: nothing has been sent at 0.9 seconds, and exactly
  // one call by 1.2. The screen was built with the terms switch off, so finding it on shows that
  // the automatic road sets it for a returning player.
  Run(0.9);
  EXPECT_TRUE(http.RequestsTo(Url("api/register")).empty());
  Run(0.3);
  EXPECT_EQ(http.RequestsTo(Url("api/register")).size(), 1u);
  EXPECT_TRUE(auth->CheckMark.get()->toggle()->isOn);
  Run(2.5);
  EXPECT_TRUE(InMenu());
}

// ---- referral ---------------------------------------------------------------------------------------

TEST_F(SignInFixture, TheReferPanelRetriesARefusedCodeAndOpensTheMenuAfterSuccess) {
  http.AnswerJson(Url("api/register"), R"({"notice":"User Successfully Created !","playerid":"NEW1"})");
  // Queued bodies are handed out in turn, so the first submit is refused and the second succeeds.
  http.QueueBody(Url("api/refer/player"), R"({"notice":"Invalid Refer Code"})");
  http.QueueBody(Url("api/refer/player"), R"({"notice":"Refer Success"})");
  Build();
  auth->DoTestLogin();
  Run(0.2);
  ASSERT_TRUE(Active(auth->RefererCode));
  Type(refer->code, "FRIEND1");
  Click(refer->submitButton);
  Run(0.2);
  EXPECT_TRUE(Active(refer->errorDisplay));
  EXPECT_EQ(TextOf(refer->errorDisplay), "Invalid Refer Code");
  EXPECT_FALSE(InMenu());
  // The code isn't typed again. That the second request still carries "FRIEND1" shows that a
  // refusal leaves the field as it was.
  Click(refer->submitButton);
  Run(0.2);
  EXPECT_FALSE(Active(refer->errorDisplay));
  // The menu opens a moment after the success, so the test gives it more time than the reply alone
  // takes.
  Run(1.2);
  EXPECT_TRUE(InMenu());
  auto sent = http.RequestsTo(Url("api/refer/player"));
  ASSERT_EQ(sent.size(), 2u);
  // "NEW1" comes from the registration reply, so the referral is tied to the account just created.
  eng::net::FormFields want = {{"refercode", "FRIEND1"}, {"playerid", "NEW1"}};
  EXPECT_EQ(sent[1].fields, want);
}

// ---- the gate --------------------------------------------------------------------------------------

struct GateRow {
  const char* name;
  const char* versionReply;  // null: a network error
  std::string installed;
  // Both false means that the player stays on the start screen with no dialog: the check came to
  // no usable result, which is different from finding a newer version.
  bool menu, updateDialog;
};

void PrintTo(const GateRow& r, std::ostream* os) { *os << r.name; }

class Gate : public SignInFixture, public ::testing::WithParamInterface<GateRow> {};

// The installed version and the reply are set before Build, because the version check starts
// there. Twelve seconds outlast the gate's twenty retries, which take about ten, so a row without
// a menu is a final refusal and not one still waiting.
TEST_P(Gate, OpensTheMenuOnlyForACurrentVersion) {
  const auto& row = GetParam();
  if (row.versionReply)
    http.AnswerJson(Url("api/check/app/version"), row.versionReply);
  else
    http.AnswerNetworkError(Url("api/check/app/version"));
  engine.device().SetAppVersion(row.installed);
  Build();
  auth->Lobby();
  Run(12);
  EXPECT_EQ(InMenu(), row.menu);
  if (!InMenu()) {
    EXPECT_EQ(Active(auth->UpdateDialog), row.updateDialog);
    // A refused gate must not store "YES", or the next start would sign in by itself.
    EXPECT_NE(Pref(PrefKeys::login), "YES");
  }
}

// Against an installed "1.5", a backend version of "1.4" or "1.5" opens the menu and "1.6" shows
// the update dialog. An installed "1.0.3" gets neither, although the backend says "1.0": like
// "new" or a network error, it leaves the comparison without a result, and the gate stays shut.
INSTANTIATE_TEST_SUITE_P(
    Versions, Gate,
    ::testing::Values(GateRow{"Same", R"({"gameconfig":{"app_version":"1.5"}})", "1.5", true, false},
                      GateRow{"Older", R"({"gameconfig":{"app_version":"1.4"}})", "1.5", true, false},
                      GateRow{"Newer", R"({"gameconfig":{"app_version":"1.6"}})", "1.5", false, true},
                      GateRow{"InstalledWithTwoDots", R"({"gameconfig":{"app_version":"1.0"}})", "1.0.3", false, false},
                      GateRow{"NotANumber", R"({"gameconfig":{"app_version":"new"}})", "1.0", false, false},
                      GateRow{"NoAnswer", nullptr, "1.0", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignInFixture, TheGateGivesUpAfterTwentyRetries) {
  http.Hold(true);  // the version check never answers
  Build();
  auth->Lobby();
  // Twenty retries fit into 10.2 seconds, so they come about half a second apart.
  Run(10.2);
  EXPECT_EQ(auth->recursionCheck, 20);
  // Sets by hand the signal that a gate still retrying would act on. Two seconds would be enough
  // for several more retries, so staying out of the menu proves that the retries have ended.
  auth->signalForAppVersion = 1;
  Run(2);
  EXPECT_FALSE(InMenu()) << "retries go on after twenty";
}

TEST_F(SignInFixture, TheUpdateButtonOpensTheDownloadPage) {
  http.AnswerJson(Url("api/check/app/version"), R"({"gameconfig":{"app_version":"9.0","website_url":"http://dl.test/"}})");
  Build();
  Run(0.2);
  // -1 is the signal for an installed version that is too old. Checking it first makes sure that
  // the reply has arrived, and with it the address the button opens.
  ASSERT_EQ(auth->signalForAppVersion, -1);
  Click(auth->UpdateButton);
  auto last = engine.platform().Last(1);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].detail, "http://dl.test/");
}

// ---- the phone road --------------------------------------------------------------------------------

struct NumberRow {
  const char* typed;
  const char* warning;  // empty: accepted
};

void PrintTo(const NumberRow& r, std::ostream* os) { *os << '"' << r.typed << '"'; }

class NumberCheck : public SignInFixture, public ::testing::WithParamInterface<NumberRow> {};

// An empty warning in the row stands for acceptance and decides three things together: no warning
// text, the code panel open, and one text message sent. A refused number must not reach the
// gateway at all.
TEST_P(NumberCheck, OnlyTenDigitsPass) {
  http.AnswerJson(backend::SmsGatewayUrl(), R"({"status":"success"})");
  http.AnswerJson(Url("api/mobile/checkuser"), R"({"message":"User Not Exist !"})");
  Build();
  Type(otp->mobilenumber, GetParam().typed);
  otp->GetOTP();
  Run(0.2);
  const std::string want = GetParam().warning;
  EXPECT_EQ(TextOf(otp->warning), want);
  EXPECT_EQ(Active(otp->OTPPannel), want.empty());
  auto sent = http.RequestsTo(backend::SmsGatewayUrl());
  ASSERT_EQ(sent.size(), want.empty() ? 1u : 0u);
  if (want.empty()) {
    eng::net::FormFields f = sent[0].fields;
    // The fields are read by position below, so their count is checked first to avoid reading past
    // the end.
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[1].second, GetParam().typed);  // "numbers", as typed
    EXPECT_EQ(f[2].second, "QORVAX");
  }
}

// Several refused rows are exactly ten characters long: letters, a space in the middle, a leading
// plus. Length alone would let them pass, so each character must be a digit as well. The last row
// ends in a non-ASCII digit written as two bytes, which doesn't count as one of the ten.
// "1712345678" shows that the first digit is free.
INSTANTIATE_TEST_SUITE_P(Numbers, NumberCheck,
                         ::testing::Values(NumberRow{"", "Please Enter Valid Details"},
                                           NumberRow{"987654321", "Please Enter Valid Number"},
                                           NumberRow{"98765432101", "Please Enter Valid Number"},
                                           NumberRow{"9876543210", ""}, NumberRow{"1712345678", ""},
                                           NumberRow{"abcdefghij", "Please Enter Valid Number"},
                                           NumberRow{"98765 4321", "Please Enter Valid Number"},
                                           NumberRow{"+987654321", "Please Enter Valid Number"},
                                           NumberRow{"987654321\xD9\xA0", "Please Enter Valid Number"}));

TEST_F(SignInFixture, TheCodeIsSixDigitsSentByTextAndNeverLogged) {
  http.AnswerJson(backend::SmsGatewayUrl(), R"({"status":"success"})");
  http.AnswerJson(Url("api/mobile/checkuser"), R"({"message":"User Not Exist !"})");
  Build();
  Type(otp->mobilenumber, "9876543210");
  otp->GetOTP();
  Run(0.2);
  const std::string code = SmsCode();
  ASSERT_EQ(code.size(), 6u);
  EXPECT_EQ(code, otp->OTP);
  // The lower bound rules out a leading zero, so the number and its text both have six digits and
  // nothing is lost when the code is compared as a string.
  EXPECT_GE(std::stoi(code), 100000);
  EXPECT_LE(std::stoi(code), 999998);
  EXPECT_EQ(TextOf(otp->messageToShow), "OTP Sent to 9876543210");
  // The log line ends right after the colon. The two checks below make sure that neither the code
  // nor the gateway key turns up anywhere else in the log.
  EXPECT_TRUE(LogContains("OTP RESULT : \r\n"));
  EXPECT_FALSE(LogContains(code));
  EXPECT_FALSE(LogContains(backend::SmsGatewayKey()));
}

// A one-time code comes from the system's entropy: the same seeded streams give other codes.
TEST_F(SignInFixture, TheCodeDoesNotFollowTheSeededStreams) {
  http.AnswerJson(backend::SmsGatewayUrl(), R"({"status":"success"})");
  http.AnswerJson(Url("api/mobile/checkuser"), R"({"message":"User Not Exist !"})");
  Build();
  std::set<std::string> codes;
  for (int i = 0; i < 3; ++i) {
    // Both seeded streams are set back to the same start before each code. A code drawn from
    // either of them would come out the same three times, and the set would hold one entry.
    engine.random().Seed(7);
    engine.cosmetics().Seed(7);
    Type(otp->mobilenumber, "9876543210");
    otp->GetOTP();
    Run(0.2);
    codes.insert(otp->OTP);
  }
  EXPECT_GT(codes.size(), 1u);  // three equal codes from the entropy: one chance in 10^11
}

// No code sent, no code field: the number stays, with what failed, for another try.
TEST_F(SignInFixture, AFailedGatewayKeepsTheNumberSaysSoAndLetsThePlayerTryAgain) {
  for (bool networkError : {false, true}) {
    SCOPED_TRACE(networkError ? "unreachable" : "refused");
    if (networkError)
      http.AnswerNetworkError(backend::SmsGatewayUrl());
    else
      http.AnswerBody(backend::SmsGatewayUrl(), R"({"status":"error"})", 401);
    // Each pass builds a new screen, so text left by the previous failure can't satisfy the
    // checks. The recorded requests carry over, so the last check covers the passes so far.
    Build();
    Type(otp->mobilenumber, "9876543210");
    otp->GetOTP();
    Run(0.2);
    EXPECT_FALSE(Active(otp->OTPPannel));
    EXPECT_TRUE(Active(otp->MobilePanel));
    EXPECT_EQ(TextOf(otp->warning), signin_text::CodeNotSent);
    EXPECT_EQ(TextOf(otp->messageToShow), "");
    EXPECT_EQ(otp->OTP, "");
    EXPECT_FALSE(Active(auth->LoadingScreen));
    // The account check follows a delivered code. When the gateway fails, the backend isn't asked
    // about the number.
    EXPECT_TRUE(http.RequestsTo(Url("api/mobile/checkuser")).empty());
  }
  http.AnswerJson(backend::SmsGatewayUrl(), R"({"status":"success"})");
  http.AnswerJson(Url("api/mobile/checkuser"), R"({"message":"User Not Exist !"})");
  // No number is typed before this call: the retry works on what the failed attempt left in the
  // field.
  otp->GetOTP();
  Run(0.2);
  EXPECT_TRUE(Active(otp->OTPPannel));
  EXPECT_FALSE(Active(otp->MobilePanel));
  EXPECT_EQ(TextOf(otp->warning), "");
  EXPECT_EQ(TextOf(otp->messageToShow), "OTP Sent to 9876543210");
}

// A phone fixture: the code sent, the account check answered with `checkReply`.
class PhoneRoad : public SignInFixture {
 protected:
  // Calls Build itself, so replies for later steps, or a different version reply, have to be set
  // before it. The short run covers both the gateway's answer and the account check that follows
  // it.
  void SendCode(const std::string& checkReply) {
    http.AnswerJson(backend::SmsGatewayUrl(), R"({"status":"success"})");
    http.AnswerJson(Url("api/mobile/checkuser"), checkReply);
    Build();
    Type(otp->mobilenumber, "9876543210");
    otp->GetOTP();
    Run(0.2);
  }
  // The verdict is there as soon as this returns, without any time passing. What follows from it,
  // such as the change of panel, needs a Run.
  void Enter(const std::string& code) {
    Type(otp->otp, code);
    otp->VerifyOTP();
  }
};

TEST_F(PhoneRoad, WrongCodesAreRefusedWithoutLimitAndSpacesDoNotMatch) {
  SendCode(R"({"message":"User Not Exist !"})");
  const std::string code = otp->OTP;
  // Codes start at 100000, so "000000" can't match by chance. The two entries with a space show
  // that the input is compared as typed, without trimming. Every refusal also empties the field,
  // and the right code still works after four of them.
  for (const std::string& wrong : {std::string("000000"), " " + code, code + " ", std::string()}) {
    Enter(wrong);
    EXPECT_EQ(TextOf(otp->OTPwarning), "Incorrect OTP Entered !") << "[" << wrong << "]";
    EXPECT_EQ(TextOf(otp->otp), "");
  }
  Enter(code);
  EXPECT_EQ(TextOf(otp->OTPwarning), "OTP Verified !");
  // The form opens two seconds after the match: still hidden at 1.9, visible at 2.1. Tests that
  // fill in the form therefore wait 2.1 seconds first.
  Run(1.9);
  EXPECT_FALSE(Active(otp->UserinfoPanel));
  Run(0.2);
  EXPECT_TRUE(Active(otp->UserinfoPanel));
  EXPECT_FALSE(Active(otp->OTPPannel));
}

// A plain comparison would accept an empty entry against an empty stored code. This keeps the code
// step from being passed before a code has been sent.
TEST_F(PhoneRoad, AnEmptyFieldDoesNotMatchWhenNoCodeWasSent) {
  Build();
  Enter("");
  EXPECT_EQ(TextOf(otp->OTPwarning), "Incorrect OTP Entered !");
}

struct CheckRow {
  const char* name;
  const char* reply;
  // known is compared with JustverifyandAllow, which decides what a matching code leads to:
  // straight to the menu for a known number, or to the registration form for a new one.
  bool known, loadingHidden, banned, deviceError;
};

void PrintTo(const CheckRow& r, std::ostream* os) { *os << r.name; }

class AccountCheck : public PhoneRoad, public ::testing::WithParamInterface<CheckRow> {};

// Looks at the screen after the account check but before any code is typed. At this point the
// backend may have named an account, yet nobody has proved to own the number.
TEST_P(AccountCheck, EachMessageDoesWhatItsRowSays) {
  const auto& row = GetParam();
  SendCode(row.reply);
  EXPECT_EQ(otp->JustverifyandAllow, row.known);
  EXPECT_EQ(!Active(auth->LoadingScreen), row.loadingHidden);
  EXPECT_EQ(Active(otp->BannedAccount), row.banned);
  EXPECT_EQ(Active(otp->DeviceError), row.deviceError);
  auto sent = http.RequestsTo(Url("api/mobile/checkuser"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields, (eng::net::FormFields{{"mobilenumber", "9876543210"}}));
  // The account's id is not stored before the code matched.
  EXPECT_EQ(Pref(PrefKeys::PID), "<none>");
}

// The overlay goes away for the two answers that let the player go on, new and known. It stays
// under the banned and other-device panels, and also for an empty or unknown reply, which opens no
// panel.
INSTANTIATE_TEST_SUITE_P(
    Messages, AccountCheck,
    ::testing::Values(CheckRow{"NotExist", R"({"message":"User Not Exist !"})", false, true, false, false},
                      CheckRow{"Exists", R"({"message":"User Already Exist !","playerid":"K9"})", true, true, false,
                               false},
                      CheckRow{"Banned", R"({"message":"User Banned"})", false, false, true, false},
                      CheckRow{"OtherDevice", R"({"message":"User Used Diffrent Device"})", false, false, false, true},
                      CheckRow{"ShortReply", R"({})", false, false, false, false},
                      CheckRow{"Unknown", R"({"message":"Who knows"})", false, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhoneRoad, AKnownNumberWithTheRightCodeStoresItsIdAndOpensTheMenu) {
  SendCode(R"({"message":"User Already Exist !","playerid":"K9"})");
  Enter(otp->OTP);
  // The id is stored and announced within the call itself, before any time passes. The menu comes
  // later, since the way there goes through the version gate.
  EXPECT_EQ(Pref(PrefKeys::PID), "K9");
  EXPECT_EQ(playerIdsTold, std::vector<std::string>{"K9"});
  Run(0.2);
  EXPECT_TRUE(InMenu());
  EXPECT_EQ(Pref(PrefKeys::login), "YES");
}

TEST_F(PhoneRoad, UnderAnUpdateDialogTheRightCodeLeavesThePlayerOnTheStartScreen) {
  // Replaces the reply from SetUp and has to come before SendCode, which builds the screen and so
  // starts the version check.
  http.AnswerJson(Url("api/check/app/version"), R"({"gameconfig":{"app_version":"2.0"}})");
  SendCode(R"({"message":"User Already Exist !","playerid":"K9"})");
  ASSERT_EQ(auth->signalForAppVersion, -1);
  Enter(otp->OTP);
  Run(2);
  EXPECT_FALSE(InMenu());
}

struct FormRow {
  const char* name;
  const char* reply;
  // The text shown under the form when the player stays there. It isn't compared for a row that
  // reaches the menu.
  const char* notice;
  bool menu;
};

void PrintTo(const FormRow& r, std::ostream* os) { *os << r.name; }

class RegistrationForm : public PhoneRoad, public ::testing::WithParamInterface<FormRow> {};

// Goes through the whole phone road for a new number: code sent, code matched, form opened, name
// entered, then one registration call whose answer decides between the menu and a notice.
TEST_P(RegistrationForm, EachMessageDoesWhatItsRowSays) {
  const auto& row = GetParam();
  http.AnswerJson(Url("api/mobile/registration"), row.reply);
  SendCode(R"({"message":"User Not Exist !"})");
  Enter(otp->OTP);
  Run(2.1);
  Type(otp->username, "Rahima");
  Type(otp->refercode, "");
  otp->OnClickRegister();
  Run(0.2);
  EXPECT_EQ(InMenu(), row.menu);
  if (!row.menu) {
    EXPECT_EQ(TextOf(otp->UserRefgernotice), row.notice);
  } else {
    // The id comes from the reply and the name from the form. The name is stored under both keys,
    // so the game's own name and the account name agree.
    EXPECT_EQ(Pref(PrefKeys::PID), "M5");
    EXPECT_EQ(Pref(PrefKeys::N), "Rahima");
    EXPECT_EQ(Pref(PrefKeys::g_name), "Rahima");
  }
  auto sent = http.RequestsTo(Url("api/mobile/registration"));
  ASSERT_EQ(sent.size(), 1u);
  // The referral code is sent even when it is empty, so the backend sees the same four fields
  // whether or not the player entered one.
  eng::net::FormFields want = {{"device_token", engine.device().UniqueIdentifier()},
                               {"mobilenumber", "9876543210"},
                               {"playername", "Rahima"},
                               {"refer_code", ""}};
  EXPECT_EQ(sent[0].fields, want);
}

// The refer code message gets its own wording, with " !" added, while "Something is wrong" is
// shown as it came.
INSTANTIATE_TEST_SUITE_P(
    Messages, RegistrationForm,
    ::testing::Values(
        FormRow{"Created", R"({"message":"User Created Successfully !","playerid":"M5"})", "", true},
        FormRow{"BadReferCode", R"({"message":"Invalid Refer Code"})", "Invalid Refer Code !", false},
        FormRow{"Wrong", R"({"message":"Something is wrong"})", "Something is wrong", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Four letters are too few, while the six of "Rahima" pass in the tests above. The refusal happens
// on the device, so no request goes out.
TEST_F(PhoneRoad, AShortNameIsRefusedBeforeAnyCall) {
  SendCode(R"({"message":"User Not Exist !"})");
  Enter(otp->OTP);
  Run(2.1);
  Type(otp->username, "Abcd");
  otp->OnClickRegister();
  Run(0.2);
  EXPECT_EQ(TextOf(otp->UserRefgernotice), "Enter Valid Username");
  EXPECT_TRUE(http.RequestsTo(Url("api/mobile/registration")).empty());
}

// The name is long enough, so the unverified code is the one thing left that can hold the call
// back.
TEST_F(PhoneRoad, TheFormSendsNothingForANumberWhoseCodeWasNotChecked) {
  SendCode(R"({"message":"User Not Exist !"})");
  Type(otp->username, "Rahima");
  otp->OnClickRegister();
  Run(0.2);
  EXPECT_TRUE(http.RequestsTo(Url("api/mobile/registration")).empty());
}

// ---- the resend countdown --------------------------------------------------------------------------

TEST_F(SignInFixture, TheCountdownRunsFromSixtyAndThenOffersTheResendButton) {
  Build();
  auto* panel = otp->OTPPannel.get();
  // Showing the panel starts the countdown. The full 60 and the hidden button are there at once,
  // before a frame has run.
  panel->SetActive(true);
  EXPECT_EQ(TextOf(timer->Timer), "60 s");
  EXPECT_FALSE(Active(timer->resendButton));
  Run(1.05);
  EXPECT_EQ(TextOf(timer->Timer), "59 s");
  // The runs add up to 59.55 seconds here, so one second is left and the button must still be
  // hidden. The next second takes the total past 60, and the button appears together with "0 s".
  Run(58.5);
  EXPECT_EQ(TextOf(timer->Timer), "1 s");
  EXPECT_FALSE(Active(timer->resendButton));
  Run(1);
  EXPECT_EQ(TextOf(timer->Timer), "0 s");
  EXPECT_TRUE(Active(timer->resendButton));
  Run(3);
  // Three more seconds leave the counter at 0, so it stops there and doesn't go negative.
  EXPECT_EQ(timer->Timeer, 0);
  timer->resendOTP();
  EXPECT_EQ(TextOf(timer->Timer), "60 s");
  EXPECT_FALSE(Active(timer->resendButton));
}

// ---- provider roads ----------------------------------------------------------------------------------

TEST_F(SignInFixture, AProviderAccountIsStoredAndRegistered) {
  http.AnswerJson(Url("api/register"), R"({"notice":"User Successfully Created !","playerid":"G1"})");
  provider.next.status = backend::ProviderResult::Status::Success;
  provider.next.account = {"gid-1", "g@example.org", "Gina", "http://pic.test/g.png", "secret-id-token"};
  Build();
  auth->GoogleLogin();
  Run(0.2);
  EXPECT_EQ(Pref(PrefKeys::playerid), "gid-1");
  EXPECT_EQ(Pref(PrefKeys::g_email), "g@example.org");
  EXPECT_EQ(Pref(PrefKeys::g_name), "Gina");
  EXPECT_EQ(Pref(PrefKeys::N), "Gina");
  EXPECT_EQ(Pref(PrefKeys::pic_url), "http://pic.test/g.png");
  EXPECT_EQ(Pref(PrefKeys::device_token), engine.device().UniqueIdentifier());
  auto sent = http.RequestsTo(Url("api/register"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields[0].second, "Gina");
  EXPECT_EQ(sent[0].fields[2].second, "g@example.org");
  EXPECT_TRUE(Active(auth->RefererCode));
  EXPECT_TRUE(LogHas("Google Sign in Success !"));
}

TEST_F(SignInFixture, AStoredPictureOfTenCharactersIsKeptAShorterOneReplaced) {
  provider.next.status = backend::ProviderResult::Status::Success;
  provider.next.account = {"gid-1", "g@example.org", "Gina", "http://pic.test/new.png", ""};
  http.AnswerJson(Url("api/register"), R"({"notice":"User Already Exists !","playerid":"G1"})");
  // Ten characters is the limit: "abcdefghij" is kept, while the nine of "abcdefghi" give way to
  // the provider's picture. The empty entry stands for a player without a stored picture.
  for (const std::string stored : {"abcdefghij", "abcdefghi", ""}) {
    prefs().SetString(PrefKeys::pic_url, stored);
    // Deletes the key so that this pass tests a missing value and not an empty one.
    if (stored.empty()) prefs().DeleteKey(PrefKeys::pic_url);
    Build();
    auth->GoogleLogin();
    Run(0.1);
    EXPECT_EQ(Pref(PrefKeys::pic_url), stored.size() >= 10 ? stored : "http://pic.test/new.png") << stored;
    // Removes this pass's screen, and the short run lets the removal take effect, so the next
    // Build doesn't stand beside an old authenticator.
    engine.Destroy(root);
    Run(0.05);
  }
}

TEST_F(SignInFixture, GoogleFailuresAndTheTermsSwitchSayWhyNothingHappens) {
  Build(false);
  auth->Toggeagreement();
  // The provider is set to succeed, so a count of zero sign-ins proves that the terms stopped the
  // attempt before the provider was asked.
  provider.next.status = backend::ProviderResult::Status::Success;
  auth->GoogleLogin();
  EXPECT_EQ(provider.signIns, 0);
  EXPECT_EQ(TextOf(auth->SignInNotice), signin_text::AcceptTermsFirst);
  auth->CheckMark.get()->SetToggle(true, false);
  auth->Toggeagreement();
  EXPECT_EQ(TextOf(auth->SignInNotice), "") << "accepting the terms takes the request away";
  provider.next.status = backend::ProviderResult::Status::Faulted;
  provider.next.error = "no network";
  auth->GoogleLogin();
  Run(0.1);
  EXPECT_EQ(TextOf(auth->SignInNotice), signin_text::GoogleFailed);
  // The same fault without an error text. The notice for the player doesn't depend on the text,
  // but the log line does: it ends in "Fail" instead of carrying the provider's message.
  provider.next.error = "";
  auth->GoogleLogin();
  Run(0.1);
  provider.next.status = backend::ProviderResult::Status::Cancelled;
  auth->GoogleLogin();
  Run(0.1);
  EXPECT_EQ(TextOf(auth->SignInNotice), signin_text::SignInCancelled);
  EXPECT_TRUE(LogHas("Signin Failed  Failed  no network "));
  EXPECT_TRUE(LogHas("Signin Failed  Fail"));
  EXPECT_TRUE(LogHas("Signin Failed  Cancelled  "));
  EXPECT_TRUE(http.RequestsTo(Url("api/register")).empty());
}

// Facebook has its own component, which hands its account to the authenticator. The terms check,
// the notices, the stored preferences and the registration call are thus the same as on the Google
// road.
TEST_F(SignInFixture, FacebookFeedsTheSameRoadAndSaysWhyItStops) {
  http.AnswerJson(Url("api/register"), R"({"notice":"User Already Exists !","playerid":"F1"})");
  Build();
  auto* fb = root->AddComponent<NewFacebook>();
  fb->authenticatorp = auth->handle<Authenticator>();
  auth->Agreed = false;
  fb->Login();
  Run(0.1);
  EXPECT_EQ(provider.signIns, 0);
  EXPECT_EQ(TextOf(auth->SignInNotice), signin_text::AcceptTermsFirst);
  auth->Agreed = true;
  provider.next.status = backend::ProviderResult::Status::Faulted;
  fb->Login();
  Run(0.1);
  EXPECT_EQ(TextOf(auth->SignInNotice), signin_text::FacebookFailed);
  provider.next.status = backend::ProviderResult::Status::Cancelled;
  fb->Login();
  Run(0.1);
  EXPECT_TRUE(LogHas("User cancelled login"));
  EXPECT_EQ(TextOf(auth->SignInNotice), signin_text::SignInCancelled);
  provider.next.status = backend::ProviderResult::Status::Success;
  provider.next.account = {"fb-1", "f@example.org", "Farid", "", ""};
  fb->Login();
  Run(2.2);
  EXPECT_EQ(Pref(PrefKeys::g_email), "f@example.org");
  EXPECT_TRUE(InMenu());
}

TEST_F(SignInFixture, GameTimeStandsStillWhileTheProvidersScreensCoverTheGame) {
  Build();
  // This component is what stops the clock when the provider reports that its screen covers the
  // game, so it must exist before CoverGame is called.
  auto* fb = root->AddComponent<NewFacebook>();
  Run(0.1);
  const double before = engine.time();
  provider.CoverGame(true);
  Run(1);
  // Exact equality is right here because not a single frame may add time. After uncovering, a
  // tolerance allows for the size of the frame steps.
  EXPECT_EQ(engine.time(), before) << "covered: no game time passes";
  provider.CoverGame(false);
  Run(1);
  EXPECT_NEAR(engine.time(), before + 1, 0.05);
  // Gone while covering: the game runs again.
  provider.CoverGame(true);
  // Destroying the component while the game is covered must put the time scale back to 1, or the
  // game would stay frozen with nobody left to wake it. It must also take its callback out of the
  // provider, which outlives it.
  engine.Destroy(fb);
  Run(0.1);
  EXPECT_EQ(engine.timeScale(), 1.f);
  EXPECT_FALSE(provider.onGameShown);
}

// ---- links and the exit panel --------------------------------------------------------------------

TEST_F(SignInFixture, ContactOpensAMailWithTheEscapedSubjectAndPoliciesOpenTheSite) {
  StaticStrings::Deployment().supportEmail = "help@example.org";
  StaticStrings::Deployment().adminSiteURL = "http://admin.test/";
  Build();
  auth->ContactUS();
  auth->PrivacyPolicy();
  auth->TermsandConditions();
  auto calls = engine.platform().Last(3);
  ASSERT_EQ(calls.size(), 3u);
  // The space in the subject has to be escaped as %20 for the address to be valid. The two page
  // links are the site address, which ends in a slash, with the page name added.
  EXPECT_EQ(calls[0].detail, "mailto:help@example.org?subject=Ludo%20Game&body=");
  EXPECT_EQ(calls[1].detail, "http://admin.test/privacy");
  EXPECT_EQ(calls[2].detail, "http://admin.test/terms");
}

TEST_F(SignInFixture, TheBackKeyTogglesTheExitPanel) {
  Build();
  // The key is held for 0.02 seconds and then released, with a pause before the second press, so
  // the engine sees two separate presses. The first opens the panel and the second closes it.
  engine.input().Key("Escape", true);
  Run(0.02);
  engine.input().Key("Escape", false);
  EXPECT_TRUE(Active(auth->ExitPanel));
  Run(0.05);
  engine.input().Key("Escape", true);
  Run(0.02);
  engine.input().Key("Escape", false);
  EXPECT_FALSE(Active(auth->ExitPanel));
  auth->ExitPanel.get()->SetActive(true);
  auth->Cancel();
  EXPECT_FALSE(Active(auth->ExitPanel));
}


using DesktopProvider = BackendFixture;

// Tests the desktop provider alone, without a start screen, by putting different bodies and status
// codes behind its account page.
TEST_F(DesktopProvider, ReadsTheAccountFromTheProviderPage) {
  backend::DesktopSignInProvider desktop;
  const std::string page = Url("provider/account");
  // Stops the test if the provider asks a different address, since the answers below would then
  // not reach it and the failures would mislead.
  ASSERT_EQ(backend::DesktopSignInProvider::PageAddress(), page);
  struct Case {
    const char* body;
    long status;
    backend::ProviderResult::Status want;
  };
  using S = backend::ProviderResult::Status;
  // Success needs status 200, valid JSON and a non-empty id. The 404 row has a usable id in its
  // body and still faults, so the status counts too. A cancel is kept apart from a fault, because
  // the player is told something different.
  for (const Case& c : {Case{R"({"id":"d1","email":"d@example.org","name":"Dee","picture":"http://p.test/d"})", 200,
                             S::Success},
                        Case{R"({"id":"","email":"d@example.org"})", 200, S::Faulted},
                        Case{R"({"cancelled":true})", 200, S::Cancelled}, Case{"not json", 200, S::Faulted},
                        Case{R"({"id":"d1"})", 404, S::Faulted}}) {
    http.AnswerBody(page, c.body, c.status);
    auto r = Await(desktop.SignIn(true));
    EXPECT_EQ(r.status, c.want) << c.body;
    if (c.want == S::Success) {
      EXPECT_EQ(r.account.id, "d1");
      EXPECT_EQ(r.account.email, "d@example.org");
      EXPECT_EQ(r.account.name, "Dee");
      EXPECT_EQ(r.account.picture, "http://p.test/d");
    }
    // A fault has to bring some error text, even when the body was valid JSON and merely lacked an
    // id.
    if (c.want == S::Faulted) {
      EXPECT_FALSE(r.error.empty()) << c.body;
    }
  }
}

}  // namespace
