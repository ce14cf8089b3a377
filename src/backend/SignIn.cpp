/*
 * Runs the start screen: sign-in through Google, Facebook or a phone number, up to loading the
 * menu. Both providers end in GoogleSuccessCallback, which stores the account in the preferences
 * and starts SendDataToServer; the phone road has MobileOTP prove a code first. Once the player id
 * is stored and announced through onPlayerId, Lobby holds the player until the version check
 * allows the menu. The preferences carry data from one step to the next. Screen objects and
 * components are held by handles that can turn up empty, so they are tested at each use.
 */
#include "SignIn.h"

#include <algorithm>
#include <cctype>

#include "AppUpdatePopup.h"
#include "Endpoints.h"
#include "OutsideServices.h"
#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "config/StaticStrings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/net/Url.h"

namespace {

using eng::Handle;
using eng::Log;
using eng::ScreenObject;

// An empty handle is passed over silently, so callers can show or hide optional objects without a
// check of their own.
void Show(const Handle<ScreenObject>& o, bool on = true) {
  if (auto* p = o.get()) p->SetActive(on);
}
void Hide(const Handle<ScreenObject>& o) { Show(o, false); }
void SetText(const Handle<ScreenObject>& o, const std::string& text) {
  if (auto* p = o.get()) p->SetText(text);
}
// The text of an input field (or of a plain text object).
std::string TextOf(const Handle<ScreenObject>& o) {
  auto* p = o.get();
  if (!p) return {};
  if (auto* in = p->input()) return in->text;
  if (auto* t = p->text()) return t->text;
  return {};
}
// Prefers the input field over plain text, the same order in which TextOf reads.
void SetInput(const Handle<ScreenObject>& o, const std::string& text) {
  if (auto* p = o.get()) {
    if (p->input())
      p->SetInputText(text);
    else
      p->SetText(text);
  }
}
// Characters as the player typed them: UTF-8 code points, not bytes.
size_t Characters(const std::string& s) {
  size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter such as
  // é counts once.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}
const DeploymentSettings& Setting() { return StaticStrings::Deployment(); }

// The running engine's start-screen component.
struct LiveAuthenticator {
  Authenticator* live = nullptr;
};
// Returns a reference to the slot, so that Awake and OnDestroy can assign through it as well as
// read it.
Authenticator*& Live() { return eng::Engine::CurrentService<LiveAuthenticator>().live; }

}  // namespace

// ---- Authenticator ---------------------------------------------------------------------------------

Authenticator* Authenticator::Instance() { return Live(); }

void Authenticator::Awake() {
  Live() = this;
  Hide(LoadingScreen);
  // The agreement starts as given; from then on Toggeagreement makes it follow the check mark.
  Agreed = true;
  WireReferrer();
  // The one version check of this application start answers this start screen too.
  if (auto* popup = AppUpdatePopup::Find(engine())) popup->Attach(this, UpdateDialog, UpdateButton);
  // TestLogin registers at once, whereas AutoLogin goes on only when an earlier sign-in reached
  // the menu.
  if (TestLogin)
    StartTask(SendDataToServer());
  else
    StartTask(AutoLogin());
}

void Authenticator::OnDestroy() {
  // Cleared only while it still points here, so a newer start screen that has already registered
  // itself stays reachable.
  if (Live() == this) Live() = nullptr;
}

void Authenticator::Update() {
  // The device back key opens the quit confirmation, or closes it when it is open.
  if (!eng::Input::GetKeyDown("Escape")) return;
  if (auto* p = ExitPanel.get()) p->SetActive(!p->activeSelf());
}

eng::Task Authenticator::AutoLogin() {
  co_await eng::Wait(1);
  // Lobby writes "YES" just before it loads the menu, and SendDataToServer writes "NO" when the
  // server cannot be reached.
  if (ReadPrefText(engine().prefs(), PrefKeys::login) != "YES") co_return;
  if (auto* c = CheckMark.get()) c->SetToggle(true, false);
  // Takes Agreed from the check mark just switched on; SendDataToServer needs it to accept "User
  // Already Exists !".
  Toggeagreement();
  auto& p = engine().prefs();
  // An account made on the phone road has no e-mail; the registration call would send the shared
  // placeholder address and answer for whichever account owns it. Its id was proved by the code
  // when it was stored, so it goes straight to the gate.
  if (!p.HasKey(PrefKeys::g_email) && !ReadPrefText(p, PrefKeys::PID).empty()) {
    const std::string id = ReadPrefText(p, PrefKeys::PID);
    if (onPlayerId) onPlayerId(id);
    GameManager::Instance().nameMy = p.GetString(PrefKeys::N, "JHON");
    // No registration call is made on this road, but Lobby still waits for the version signal.
    Lobby();
    co_return;
  }
  StartTask(SendDataToServer());
}

void Authenticator::DoTestLogin() { StartTask(SendDataToServer()); }

// Checks the agreement, clears the previous notice and hands over to the SignIN component. The
// result comes back later through GoogleSuccessCallback or GoogleErrorCallback.
void Authenticator::GoogleLogin() {
  if (!RequireAgreement()) return;
  Tell("");
  if (auto* s = signIn.get()) s->SignInGoogle();
}

// Shared by the Google and Facebook buttons, which call it before they contact the provider. On
// refusal it leaves the notice that Toggeagreement removes once the mark is set.
bool Authenticator::RequireAgreement() {
  if (Agreed) return true;
  Tell(signin_text::AcceptTermsFirst);
  return false;
}

void Authenticator::Tell(const std::string& text) { SetText(SignInNotice, text); }

std::string Authenticator::SignupBonusLine(const std::string& bonus) {
  // Nine digits at most keep the value within 999999999, which fits a 32-bit long, so std::stol
  // below cannot throw for its range.
  const bool whole = !bonus.empty() && bonus.size() <= 9 &&
                     std::all_of(bonus.begin(), bonus.end(), [](unsigned char c) { return std::isdigit(c); });
  // "", "12.5", "-5" and "000" all get the general sentence, so a bonus of nothing is not
  // announced as an amount.
  if (!whole || std::stol(bonus) == 0) return "New players get a sign-up bonus in coins";
  // Printing the converted number drops leading zeros: "0050" is shown as 50 coins.
  return "New players get " + std::to_string(std::stol(bonus)) + " coins";
}

void Authenticator::ShowSignupBonus(const std::string& bonus) { SetText(GuestBonus, SignupBonusLine(bonus)); }

// SendDataToServer shows DeviceError while the loading overlay is still up and the provider still
// signed in. Both are undone here, and both providers are signed out because this dialog does not
// record which one was used.
void Authenticator::CloseDeviceError() {
  Hide(DeviceError);
  Hide(LoadingScreen);
  backend::Provider("google").SignOut();
  backend::Provider("facebook").SignOut();
  Tell("");
}

// Common end of both provider sign-ins, Facebook included. The account is stored before
// SendDataToServer starts because that task takes the name and e-mail from the preferences, not
// from arguments.
void Authenticator::GoogleSuccessCallback(const std::string& objId, const std::string& objEmail,
                                          const std::string& objPhotoUrl, const std::string& objDisplayName,
                                          const std::string& objToken) {
  // Facebook and the games sign-in pass no token, and an empty text is not registered as a secret.
  if (!objToken.empty()) Log::AddSecret(objToken);
  auto& p = engine().prefs();
  p.SetString(PrefKeys::playerid, objId);
  p.SetString(PrefKeys::g_email, objEmail);
  // A picture chosen earlier (a longer address) is kept.
  if (Characters(ReadPrefText(p, PrefKeys::pic_url)) <= 9) p.SetString(PrefKeys::pic_url, objPhotoUrl);
  p.SetString(PrefKeys::g_name, objDisplayName);
  p.SetString(PrefKeys::device_token, engine().device().UniqueIdentifier());
  p.SetString(PrefKeys::N, objDisplayName);
  Log::Line("Google Sign in Success !");
  StartTask(SendDataToServer());
}

void Authenticator::GoogleErrorCallback(const std::string& message) {
  Log::Line("Signin Failed  " + message);
  // The opening word decides the notice: SignIN begins a cancelled sign-in with "Cancelled" and a
  // failed one with "Fail".
  Tell(message.rfind("Cancelled", 0) == 0 ? signin_text::SignInCancelled : signin_text::GoogleFailed);
}

// Registers the account by name, device id and e-mail, then acts on the exact notice sentence. The
// accepted notices store the id and session before onPlayerId is called. A known account goes on
// to Lobby after two seconds, a new one first sees the referrer panel.
eng::Task Authenticator::SendDataToServer() {
  Show(LoadingScreen);
  auto& p = engine().prefs();
  // The deployment's placeholders are sent when no name or e-mail has been stored yet.
  const std::string name = p.GetString(PrefKeys::N, Setting().placeholderName);
  const std::string email = p.GetString(PrefKeys::g_email, Setting().placeholderEmail);
  auto r = co_await backend::Register(name, engine().device().UniqueIdentifier(), email);
  Log::Line(r.body);
  if (r.transportError()) {
    Log::Line(r.error);
    // Stops AutoLogin at the next start until a sign-in has reached the menu again.
    p.SetString(PrefKeys::login, "NO");
    Hide(LoadingScreen);
    Tell(signin_text::ServerUnreachable);
    co_return;
  }
  if (!r.ok()) co_return;  // not a JSON object: no notice to act on
  const std::string& notice = r.notice;
  if (notice == backend::sentence::UserSuccessfullyCreated && Agreed) {
    p.SetString(PrefKeys::PID, r.playerid);
    backend::KeepSession(r.session);
    if (onPlayerId) onPlayerId(r.playerid);
    GameManager::Instance().nameMy = (p.GetString(PrefKeys::N, "JHON"));
    // Kept for the submit button's listener, which passes it to CallForReferrer.
    referPlayerId_ = r.playerid;
    Show(RefererCode);
    // The loading overlay has not been hidden at this point, so the panel is moved to the end of
    // its siblings to come out on top.
    if (auto* o = RefererCode.get()) o->SetAsLastSibling();
  } else if ((notice == backend::sentence::UserAlreadyExists && Agreed) || notice == backend::sentence::DeviceIdUpdate) {
    p.SetString(PrefKeys::PID, r.playerid);
    backend::KeepSession(r.session);
    if (onPlayerId) onPlayerId(r.playerid);
    GameManager::Instance().nameMy = (p.GetString(PrefKeys::g_name, "JHON"));
    Invoke("Lobby", 2, [this] { Lobby(); });
  } else if (notice == backend::sentence::UserUsedDiffrentDevice) {
    Show(DeviceError);
  } else if (notice == backend::sentence::UserBanned) {
    Show(BannedAccount);
  }
}

// Connects the two buttons of the referrer panel. Submit sends the code through CallForReferrer,
// while close skips the code and goes on to Lobby after a second.
void Authenticator::WireReferrer() {
  auto* panel = RefererCode.get();
  auto* rc = panel ? panel->GetComponent<ReferrerCheck>() : nullptr;
  if (!rc) return;
  // The listeners hold a handle and not a bare pointer, so a press after this component is gone
  // finds nothing and does nothing.
  auto self = handle<Authenticator>();
  if (auto* b = rc->submitButton.get(); b && b->button())
    b->button()->AddListener([self] {
      if (auto* a = self.get()) a->StartTask(a->CallForReferrer(a->referPlayerId_));
    });
  if (auto* b = rc->closeButton.get(); b && b->button())
    b->button()->AddListener([self] {
      if (auto* a = self.get()) a->Invoke("Lobby", 1, [a] { a->Lobby(); });
    });
}

// The id is taken by value because the task goes on after its caller has returned; a reference
// might no longer be valid after the wait.
eng::Task Authenticator::CallForReferrer(std::string playerId) {
  auto* panel = RefererCode.get();
  auto* rc = panel ? panel->GetComponent<ReferrerCheck>() : nullptr;
  if (!rc) co_return;
  const std::string code = TextOf(rc->code);
  // Copied out before the wait, since rc may not outlive it; a handle can be tested again
  // afterwards, a raw pointer cannot.
  auto errorDisplay = rc->errorDisplay;
  auto r = co_await backend::ReferPlayer(code, playerId);
  if (r.transportError()) {
    Log::Line("error in referrer");
    co_return;
  }
  // Any other notice is shown as it came and the panel stays open, so the player can correct the
  // code or close the panel.
  if (r.notice != backend::sentence::ReferSuccess) {
    SetText(errorDisplay, r.notice);
    Show(errorDisplay);
    co_return;
  }
  Hide(errorDisplay);
  Invoke("Lobby", 1, [this] { Lobby(); });
}

// The gate in front of the menu, where the sign-in roads meet. Whether it opens depends on
// signalForAppVersion: 1 loads the menu, 0 means that the answer is still awaited.
void Authenticator::Lobby() {
  if (signalForAppVersion == 1) {
    // Written only here, so a sign-in that never reaches the menu is not repeated by AutoLogin.
    engine().prefs().SetString(PrefKeys::login, "YES");
    engine().LoadScene("MenuScene");
  } else if (signalForAppVersion == 0) {
    // Twenty retries half a second apart make about ten seconds of waiting for the version answer.
    if (recursionCheck < 20) {
      ++recursionCheck;
      Invoke("Lobby", 0.5f, [this] { Lobby(); });
    }
  }
  // -1: the update dialog is showing; nothing to do.
}

void Authenticator::OnExit() {
  Log::Line("Quit");
  engine().Quit();
}

void Authenticator::Cancel() { Hide(ExitPanel); }

std::string Authenticator::ContactAddress() {
  // The encoder writes a blank as "+", which a mailto link would show as a plus sign, so it is
  // turned into "%20": "Ludo Game" becomes "Ludo%20Game".
  auto escape = [](const std::string& s) {
    std::string e = eng::net::PercentEncode(s), out;
    for (char c : e)
      if (c == '+')
        out += "%20";
      else
        out += c;
    return out;
  };
  return "mailto:" + Setting().supportEmail + "?subject=" + escape("Ludo Game") +
         "&body=" + escape("");
}

void Authenticator::ContactUS() { eng::device().OpenURL(ContactAddress()); }
void Authenticator::SendEmail() { ContactUS(); }
// Two pages of the administration site: the privacy notice and the terms of play.
void Authenticator::PrivacyPolicy() { eng::device().OpenURL(StaticStrings::AdminSiteURL() + "privacy"); }
void Authenticator::TermsandConditions() { eng::device().OpenURL(StaticStrings::AdminSiteURL() + "terms"); }

void Authenticator::Toggeagreement() {
  // Without a check mark on the screen Agreed keeps the value it had.
  if (auto* c = CheckMark.get(); c && c->toggle()) Agreed = c->toggle()->isOn;
  // Only the request to accept the terms is cleared; another notice, such as a failed sign-in,
  // stays in view.
  if (Agreed && TextOf(SignInNotice) == signin_text::AcceptTermsFirst) Tell("");
}

// ---- MobileOTP -------------------------------------------------------------------------------------

void MobileOTP::OnEnable() {
  // Forgets a code from an earlier visit to this screen; VerifyOTP accepts nothing against an
  // empty OTP.
  OTP.clear();
  SetInput(mobilenumber, "");
  SetText(messageToShow, "");
  SetInput(otp, "");
}

void MobileOTP::GetOTP() {
  const std::string number = TextOf(mobilenumber);
  if (number.empty()) {
    SetText(warning, "Please Enter Valid Details");
    return;
  }
  // Ten digits: letters or signs are no number a code could be sent to.
  const bool digits = std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c); });
  // Both tests are needed: "123" passes the digit test alone, and "12345abcde" passes the length
  // test alone.
  if (Characters(number) != 10 || !digits) {
    SetText(warning, signin_text::InvalidNumber);
    return;
  }
  SetText(warning, "");
  StartTask(SendCode(number));
}

// Sends a code by one of two roads. On the server road the backend handles the code and
// CheckServerCode asks it for the verdict. On the other road the device draws the code, sends it
// through the SMS gateway and compares it in VerifyOTP, while CheckUser looks up the account.
eng::Task MobileOTP::SendCode(std::string number) {
  // A new code replaces the old one; what the account check found belongs to the old number.
  verified_ = false;
  JustverifyandAllow = false;
  knownPlayerId_.clear();
  number_ = number;
  ticket_.clear();
  // Remembered with the code, because VerifyOTP must check it by the road that sent it.
  serverRoad_ = backend::ServerCodeRoad();
  if (serverRoad_) {
    // The backend makes, sends and checks the code itself; the device never knows it.
    OTP.clear();
    auto* auth = authenticator.get();
    if (auth) Show(auth->LoadingScreen);
    auto r = co_await backend::SendServerCode(number);
    // Looked up afresh, as the authenticator may have gone during the wait.
    if (auto* a = authenticator.get()) Hide(a->LoadingScreen);
    if (!r.ok()) {
      Log::Line("OTP RESULT : \r\n" + r.error);
      CodeNotSent(signin_text::ServerUnreachable);
      co_return;
    }
    Log::Line("OTP RESULT : \r\n" + r.message);
    if (r.message == "OTP Sent") {
      CodeSent(number);
    } else {
      // The server's own sentence is preferred; the fixed text covers a reply without a message.
      CodeNotSent(r.message.empty() ? std::string(signin_text::CodeNotSent) : r.message);
    }
    co_return;
  }
  // Both bounds have six digits, so the code has that length without padding.
  const int code = eng::Entropy::Range(100000, 999998);  // never from a seeded stream
  OTP = std::to_string(code);
  Log::AddSecret(OTP);
  // The screen waits for the gateway: the overlay covers it until the answer is there.
  auto* auth = authenticator.get();
  if (auth) Show(auth->LoadingScreen);
  auto r = co_await backend::SendOtpSms(number, OTP);
  if (auto* a = authenticator.get()) Hide(a->LoadingScreen);
  if (!r.ok()) {
    Log::Line("OTP RESULT : \r\n" + r.error);
    OTP.clear();  // nothing was sent: no typed code may match it
    CodeNotSent(signin_text::CodeNotSent);
    co_return;
  }
  Log::Line("OTP RESULT : \r\n" + r.body);
  CodeSent(number);
  // Started only after the gateway call succeeded; its finding waits until the player types the
  // code.
  StartTask(CheckUser());
}

// The code field and its countdown appear only once a code is on its way.
void MobileOTP::CodeSent(const std::string& number) {
  Hide(MobilePanel);
  Show(OTPPannel);
  SetText(messageToShow, "OTP Sent to " + number);
}

// Back at the number, which the player may send again, with what failed.
void MobileOTP::CodeNotSent(const std::string& why) {
  Hide(OTPPannel);
  Show(MobilePanel);
  SetText(warning, why);
}

// Asks whether the number already has an account and leaves the finding in JustverifyandAllow and
// knownPlayerId_. VerifyOTP reads them to choose between the lobby and the registration form, so
// nothing is written to the preferences here.
eng::Task MobileOTP::CheckUser() {
  auto* auth = authenticator.get();
  if (auth) Show(auth->LoadingScreen);
  // The overlay's handle is copied so that it can be hidden after the wait without going back to
  // the authenticator.
  auto loading = auth ? auth->LoadingScreen : Handle<ScreenObject>();
  auto r = co_await backend::CheckUser(number_);
  if (r.transportError()) {
    Log::Line(r.error);
    Hide(loading);
    co_return;
  }
  // A body this short, such as "{}", has no room for a "message" key.
  if (r.body.size() <= 5) co_return;
  if (r.message == backend::sentence::UserNotExist) {
    JustverifyandAllow = false;
    Hide(loading);
  } else if (r.message == backend::sentence::UserAlreadyExist) {
    JustverifyandAllow = true;
    knownPlayerId_ = r.playerid;
    Hide(loading);
  } else if (r.message == backend::sentence::UserBanned) {
    Show(BannedAccount);
  } else if (r.message == backend::sentence::UserUsedDiffrentDevice) {
    Show(DeviceError);
  }
}

// The server road's half of VerifyOTP. One call checks the code and looks up the account, so a
// single message decides between the lobby, the registration form, a dialog and another try.
eng::Task MobileOTP::CheckServerCode(std::string typed) {
  auto* auth = authenticator.get();
  auto loading = auth ? auth->LoadingScreen : Handle<ScreenObject>();
  Show(loading);
  auto r = co_await backend::CheckUserWithCode(number_, typed);
  if (r.transportError()) {
    Log::Line(r.error);
    Hide(loading);
    co_return;
  }
  Hide(loading);
  if (r.body.size() <= 5) co_return;
  if (r.message == backend::sentence::UserAlreadyExist) {
    // The server checked the code: only now does it tell the number's account.
    verified_ = true;
    engine().prefs().SetString(PrefKeys::PID, r.playerid);
    backend::KeepSession(r.session);
    if (auto* a = authenticator.get()) {
      if (a->onPlayerId) a->onPlayerId(r.playerid);
      a->Lobby();
    }
  } else if (r.message == backend::sentence::UserNotExist) {
    verified_ = true;
    // Handed back to the backend by ProceedRegister, together with the number it was issued for.
    ticket_ = r.otp_ticket;
    SetText(OTPwarning, "OTP Verified !");
    // Reg hides this panel two seconds later, so the line above stays readable until then.
    Invoke("Reg", 2, [this] { Reg(); });
  } else if (r.message == backend::sentence::UserBanned) {
    Show(BannedAccount);
  } else if (r.message == backend::sentence::UserUsedDiffrentDevice) {
    Show(DeviceError);
  } else if (r.message == "Number Locked") {
    SetInput(otp, "");
    SetText(OTPwarning, "Too Many Wrong Codes, Try Again Later");
  } else if (r.message == "OTP Expired") {
    SetInput(otp, "");
    SetText(OTPwarning, "OTP Expired, Please Ask For A New One");
  } else {
    // A message not matched above counts as a wrong code: the field is emptied for another try and
    // verified_ is not set.
    SetInput(otp, "");
    SetText(OTPwarning, "Incorrect OTP Entered !");
  }
}

void MobileOTP::VerifyOTP() {
  const std::string typed = TextOf(otp);
  if (serverRoad_) {
    // The check uses number_, the number the code was requested for, so editing the number field
    // afterwards does not change which account is asked about.
    if (!number_.empty()) StartTask(CheckServerCode(typed));
    return;
  }
  // No code sent yet: nothing can match (an empty field must not pass as an empty code).
  if (!OTP.empty() && typed == OTP) {
    // ProceedRegister does nothing without this flag, and SendCode takes it back whenever a new
    // code is requested.
    verified_ = true;
    if (JustverifyandAllow) {
      // The account check found the number's account; its id is kept only now that the code
      // proved the number belongs to this player.
      engine().prefs().SetString(PrefKeys::PID, knownPlayerId_);
      if (auto* a = authenticator.get()) {
        if (a->onPlayerId) a->onPlayerId(knownPlayerId_);
        a->Lobby();
      }
      return;
    }
    SetText(OTPwarning, "OTP Verified !");
    Invoke("Reg", 2, [this] { Reg(); });
    return;
  }
  SetInput(otp, "");
  SetText(OTPwarning, "Incorrect OTP Entered !");
}

void MobileOTP::Reg() {
  Hide(OTPPannel);
  Show(UserinfoPanel);
}

void MobileOTP::OnClickRegister() {
  // Counted in characters, so a four-letter name is refused even when its letters take two bytes
  // each.
  if (Characters(TextOf(username)) < 5) {
    SetText(UserRefgernotice, "Enter Valid Username");
    return;
  }
  StartTask(ProceedRegister());
}

// Creates the account for the proved number. ticket_ is filled only by CheckServerCode, so it goes
// out empty when the device made the code itself.
eng::Task MobileOTP::ProceedRegister() {
  if (!verified_) co_return;  // the form belongs to a number whose code was checked
  auto* auth = authenticator.get();
  auto loading = auth ? auth->LoadingScreen : Handle<ScreenObject>();
  Show(loading);
  Log::Line(backend::Address("api/mobile/registration"));
  // Read once before the wait: the field may change meanwhile, and the name stored below must be
  // the one that was registered.
  const std::string name = TextOf(username);
  auto r = co_await backend::MobileRegistration(engine().device().UniqueIdentifier(), number_, name,
                                                TextOf(refercode), ticket_);
  if (r.transportError()) {
    Log::Line(r.error);
    Hide(loading);
    co_return;
  }
  if (r.body.size() <= 5) co_return;
  if (r.message == backend::sentence::UserCreatedSuccessfully) {
    SetText(UserRefgernotice, "User Created Successfully !");
    auto& p = engine().prefs();
    // Both keys are needed: AutoLogin takes the shown name from N, and PaymentPageAddress reads
    // g_name. No e-mail is stored, which is how AutoLogin recognises an account made by phone.
    p.SetString(PrefKeys::N, name);
    p.SetString(PrefKeys::g_name, name);
    p.SetString(PrefKeys::PID, r.playerid);
    backend::KeepSession(r.session);
    if (auto* a = authenticator.get()) {
      if (a->onPlayerId) a->onPlayerId(r.playerid);
      a->Lobby();
    }
  } else if (r.message == backend::sentence::InvalidReferCode) {
    SetText(UserRefgernotice, "Invalid Refer Code !");
    Hide(loading);
  } else if (r.message == backend::sentence::SomethingIsWrong) {
    SetText(UserRefgernotice, "Something is wrong");
    Hide(loading);
  }
}

// ---- TimerOTP --------------------------------------------------------------------------------------

void TimerOTP::OnEnable() { ResetTimer(); }

void TimerOTP::ResetTimer() {
  // A tick may still be pending when the panel is enabled again; left alone, it would start a
  // second chain and the seconds would run down twice as fast.
  CancelInvoke("Clock");
  Timeer = 60;
  Hide(resendButton);
  SetText(Timer, "60 s");
  Invoke("Clock", 1, [this] { Clock(); });
}

// Only the countdown restarts here; sending a code is the work of GetOTP.
void TimerOTP::resendOTP() { ResetTimer(); }

// Each tick schedules the next while time is left. From 60 the first tick writes "59 s"; the
// sixtieth writes "0 s", shows the resend button and ends the chain.
void TimerOTP::Clock() {
  --Timeer;
  if (Timeer == 0) Show(resendButton);
  SetText(Timer, std::to_string(Timeer) + " s");
  if (Timeer >= 1) Invoke("Clock", 1, [this] { Clock(); });
}

// ---- SignIN (Google) -------------------------------------------------------------------------------

void SignIN::Awake() {
  // An id set on the component itself takes precedence over the deployment's.
  if (webClientId.empty()) webClientId = Setting().googleWebClientId;
  configuration.webClientId = webClientId;
  configuration.requestEmail = configuration.requestIdToken = configuration.requestProfile =
      configuration.requestAuthCode = true;
}

void SignIN::SignInGoogle() { OnSignIn(); }

// The sign-in entry points fill in the configuration before Run starts, because
// OnAuthenticationFinished reads requestIdToken when the result arrives.
void SignIN::OnSignIn() {
  configuration.useGameSignIn = false;
  configuration.requestIdToken = true;
  StartTask(Run(true));
}

void SignIN::OnSignInSilently() {
  configuration.useGameSignIn = false;
  configuration.requestIdToken = true;
  StartTask(Run(false));
}

void SignIN::OnGamesSignIn() {
  configuration.useGameSignIn = true;
  // With this off, GoogleSuccessCallback receives an empty token even if the provider returned
  // one.
  configuration.requestIdToken = false;
  StartTask(Run(true));
}

eng::Task SignIN::Run(bool interactive) {
  auto reply = backend::Provider("google").SignIn(interactive);
  auto result = co_await reply;
  OnAuthenticationFinished(result);
}

void SignIN::OnSignOut() { backend::Provider("google").SignOut(); }
void SignIN::OnDisconnect() { backend::Provider("google").Disconnect(); }

// Turns the provider's result into one of the authenticator's two callbacks; if the start screen
// has gone meanwhile, the result is dropped.
void SignIN::OnAuthenticationFinished(const backend::ProviderResult& task) {
  auto* a = authenticator.get();
  if (!a) return;
  using S = backend::ProviderResult::Status;
  if (task.status == S::Faulted) {
    // An error "timeout" becomes "Failed  timeout ". The prefix also keeps an error text that
    // begins with "Cancelled" from being taken for a cancelled sign-in.
    a->GoogleErrorCallback(task.error.empty() ? "Fail" : "Failed  " + task.error + " ");
  } else if (task.status == S::Cancelled) {
    a->GoogleErrorCallback("Cancelled  ");
  } else {
    const auto& u = task.account;
    a->GoogleSuccessCallback(u.id, u.email, u.picture, u.name, configuration.requestIdToken ? u.token : "");
  }
}

// ---- NewFacebook -----------------------------------------------------------------------------------

void NewFacebook::Awake() {
  if (!initialised) {
    initialised = true;
    InitCallback();
  }
  // The game stands still while the provider's own screens cover it.
  backend::Provider("facebook").onGameShown = [](bool shown) { OnHideUnity(shown); };
}

void NewFacebook::OnDestroy() {
  // Leaves the game running: a screen that closes without telling us must not freeze it.
  backend::Provider("facebook").onGameShown = nullptr;
  // The engine may already be gone when this component is destroyed, hence the lookup that can
  // give null.
  if (auto* e = eng::Engine::CurrentOrNull()) e->SetTimeScale(1);
}

void NewFacebook::OnHideUnity(bool isGameShown) {
  // A scale of 0 halts game time while the provider's screens are in front, and 1 lets it run
  // again.
  if (auto* e = eng::Engine::CurrentOrNull()) e->SetTimeScale(isGameShown ? 1.f : 0.f);
}

void NewFacebook::InitCallback() {}

// Applies the same agreement check as GoogleLogin, so neither provider is contacted before the
// terms are accepted.
void NewFacebook::Login() {
  if (auto* a = authenticatorp.get()) {
    if (!a->RequireAgreement()) return;
    a->Tell("");
  }
  StartTask(Run());
}

eng::Task NewFacebook::Run() {
  auto reply = backend::Provider("facebook").SignIn(true);
  auto result = co_await reply;
  AuthCallback(result);
}

// Splits off the cancelled case, which has its own notice; success and failure both go on to
// GetFacebookInfo.
void NewFacebook::AuthCallback(const backend::ProviderResult& result) {
  if (result.status == backend::ProviderResult::Status::Cancelled) {
    Log::Line("User cancelled login");
    if (auto* a = authenticatorp.get()) a->Tell(signin_text::SignInCancelled);
    return;
  }
  GetFacebookInfo(result);
}

void NewFacebook::GetFacebookInfo(const backend::ProviderResult& result) {
  if (result.status != backend::ProviderResult::Status::Success) {
    Log::Line(result.error.empty() ? "Facebook request failed" : result.error);
    if (auto* a = authenticatorp.get()) a->Tell(signin_text::FacebookFailed);
    return;
  }
  // From here a Facebook account is stored and registered exactly like a Google one. The token
  // argument serves only to register a log secret, so it can stay empty.
  if (auto* a = authenticatorp.get())
    a->GoogleSuccessCallback(result.account.id, result.account.email, result.account.picture, result.account.name, "");
}

// ---- EasyPlayLogin ---------------------------------------------------------------------------------

void EasyPlayLogin::Awake() {
  Hide(easyLoginInformationText);
  auto& gm = GameManager::Instance();
  // Publishes this component and its dialog through GameManager; easyPlayLoginDialogClose then
  // hides whichever dialog was published last, not necessarily this component's own.
  gm.easyLogin = handle<EasyPlayLogin>();
  gm.easyLoginDialog = EasyplayLoginDialog;
}

void EasyPlayLogin::easyPlayLoginDialogClose() { Hide(GameManager::Instance().easyLoginDialog); }
