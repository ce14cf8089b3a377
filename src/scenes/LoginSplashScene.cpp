/*
 * Builds the start screen as one tree of objects and returns; what happens afterwards runs from
 * button callbacks and the components added here. Authenticator, on the root, is the hub: the
 * phone, Google and Facebook components each hold a handle to it, and it holds handles to the
 * shared overlays. Callbacks capture handles and look them up at each click, so a click after an
 * object is gone does nothing. Widgets are created first and handed to their components
 * afterwards, so a new widget needs both steps. Creation order also decides which panel lies above
 * which.
 */
#include "LoginSplashScene.h"

#include <string>

#include "Widgets.h"
#include "backend/SignIn.h"
#include "backend/SignInProvider.h"
#include "config/PrefKeys.h"
#include "config/StaticStrings.h"
#include "lobby/PlayFabManager.h"
#include "scenes/SceneParts.h"

namespace scenes {

namespace {

using eng::Handle;
using eng::ScreenObject;
using eng::Vec2;

constexpr eng::Color kShade = palette::Shade;
constexpr eng::Color kField = palette::Field;
constexpr eng::Color kFieldText = palette::FieldText;

// Picture, input and text sit on one object, so the single handle a caller takes from it reaches
// the typed text as well as the look. The limit is counted in characters, not digits.
ScreenObject* Field(ScreenObject* parent, const std::string& name, const std::string& placeholder, Vec2 pos,
                    eng::InputContent content, int limit) {
  auto* o = Place(parent, name, pos, {500, 80});
  o->AddPicture(RoundedPicture({500, 80}, 16)).color = kField;
  auto& in = o->AddInput(placeholder);
  in.content = content;
  in.characterLimit = limit;
  auto& t = o->AddText();
  t.fontSize = 32;
  t.color = kFieldText;
  t.align = eng::Align::Left;
  return o;
}

// The title band of the start screen's cards: their headings sit on it.
constexpr float kHeader = 120;

// A full-screen shaded overlay holding one card; inactive until shown.
ScreenObject* Overlay(eng::Engine& e, ScreenObject* root, const std::string& name, Vec2 cardSize,
                      ScreenObject** card) {
  // The caller gets two objects: the overlay as the result, to show and hide, and the card through
  // the pointer argument, to put content on. That pointer must not be null, as it is written
  // without a check.
  auto* o = FullPanel(e, root, name, kShade);
  *card = Card(o, "Card", {360, 640}, cardSize, kHeader);
  o->SetActive(false);
  return o;
}

// Turns an action on a component into a click handler. The handle is resolved at the click and the
// action receives a reference, so the small lambdas passed in need no null check of their own.
template <class T, class F>
std::function<void()> Call(Handle<T> h, F f) {
  return [h, f] {
    if (auto* t = h.get()) f(*t);
  };
}

ScreenObject* Text(ScreenObject* parent, const std::string& name, const std::string& text, Vec2 pos, Vec2 size,
                   float font, eng::Color c, bool bold = false) {
  return Label(parent, name, text, pos, size, font, c, bold);
}

}  // namespace

void BuildLoginSplash(eng::Engine& e) {
  EnsurePersistentObjects(e);
  // Whoever signed out on the way here (menu, profile window) is forgotten: only a sign-in on
  // this screen sets the player again.
  if (auto* m = PlayFabManager::Instance()) m->ForgetPlayer();
  auto* root = SceneRoot(e, "LoginSplash");
  auto* auth = root->AddComponent<Authenticator>();
  Handle<Authenticator> ah = auth->handle<Authenticator>();
  // The manager is fetched when an id arrives, not captured now, so no pointer to it is kept. This
  // writes the id that belongs to the new sign-in, after the old player was forgotten above.
  auth->onPlayerId = [](const std::string& id) {
    if (auto* m = PlayFabManager::Instance()) m->PlayFabId = id;
  };

  Place(root, "Emblem", {360, 90}, {112, 112})->AddPicture(EmblemArt(112)).raycastTarget = false;
  Text(root, "Title", "Korvala", {360, 210}, {600, 120}, type::Display, palette::Accent, true);
  Text(root, "Subtitle", "Ludo for coins", {360, 300}, {600, 60}, 34, palette::Muted);

  // --- the login view ---------------------------------------------------------------------------
  auto* login = Place(root, "LoginView", {360, 800}, {720, 900});
  // The figure comes with the backend's version reply.
  auto* bonus = Text(login, "GuestBonus", Authenticator::SignupBonusLine(""), {360, 30}, {660, 50}, 28, palette::Text);
  auth->GuestBonus = bonus->handle();
  Text(login, "SignInLabel", "Sign in to play", {360, 100}, {600, 50}, 30, palette::Muted);

  // Created this early because the phone button below captures its handle. Its place among the
  // root's children is therefore too low, and it is moved to the end once the login and splash
  // views exist. The overlays are made after that move, so they lie above the phone card.
  auto* mobile = FullPanel(e, root, "MobileLogin", kShade);  // filled below
  Handle<ScreenObject> mobileH = mobile->handle();
  Button(login, "PhoneLoginButton", "Sign in with phone", {360, 190}, {540, 104}, palette::Green, [mobileH, ah] {
    auto* a = ah.get();
    // The terms come first: when RequireAgreement returns false the tap ends here and the phone
    // panel stays closed.
    if (!a || !a->RequireAgreement()) return;
    a->Tell("");
    if (auto* m = mobileH.get()) m->SetActive(true);
  });
  Button(login, "GoogleButton", "Sign in with Google", {360, 314}, {540, 104}, palette::Blue,
         Call(ah, [](Authenticator& a) { a.GoogleLogin(); }));
  // The component lives on the login view but reports to the Authenticator on the root, through
  // the handle set on the next line.
  auto* fb = login->AddComponent<NewFacebook>();
  fb->authenticatorp = ah;
  Handle<NewFacebook> fbh = fb->handle<NewFacebook>();
  Button(login, "FacebookButton", "Continue with Facebook", {360, 438}, {540, 104}, eng::Color::Hex(0x3B5998),
         [fbh] {
           if (auto* f = fbh.get()) f->Login();
         });
  // Offline games against the computer need no account.
  Button(login, "PlayButton", "Play offline", {360, 560}, {320, 80}, palette::Panel, [&e] { e.LoadScene("MenuScene"); });
  // Why the last tap did not lead on (terms, provider, backend); empty until then.
  auth->SignInNotice = Text(login, "SignInNotice", "", {360, 622}, {680, 40}, 24, palette::RedText)->handle();

  auto* terms = Place(login, "TermsRow", {360, 680}, {640, 70});
  auto* check = Place(terms, "TermsToggle", {50, 35}, {80, 48});
  // The switch starts on. Its listener drops the new value and merely tells Authenticator that
  // there was a change, so the two have to start from the same state.
  check->AddToggle(true).AddListener([ah](bool) {
    if (auto* a = ah.get()) a->Toggeagreement();
  });
  Text(terms, "TermsText", "I accept the terms and the privacy policy", {360, 35}, {520, 60}, 26, palette::Text)
      ->text()
      ->align = eng::Align::Left;
  auto* links = Place(login, "Links", {360, 790}, {680, 70});
  Button(links, "TermsLink", "Terms", {110, 35}, {200, 64}, palette::Panel,
         Call(ah, [](Authenticator& a) { a.TermsandConditions(); }));
  Button(links, "PrivacyLink", "Privacy", {340, 35}, {200, 64}, palette::Panel,
         Call(ah, [](Authenticator& a) { a.PrivacyPolicy(); }));
  Button(links, "ContactButton", "Contact us", {570, 35}, {200, 64}, palette::Panel,
         Call(ah, [](Authenticator& a) { a.ContactUS(); }));
  if (backend::IsDevelopmentStandIn("google") || backend::IsDevelopmentStandIn("facebook"))
    Text(login, "DevStandInNotice",
         "Development stand-in: Google and Facebook share one test account", {360, 862}, {700, 40}, 20,
         palette::Muted);

  // The splash view replaces the login view on a device that signed in before.
  auto* splash = Place(root, "SplashView", {360, 800}, {720, 300});
  Text(splash, "SplashText", "Signing you in...", {360, 150}, {600, 80}, 40, palette::Text, true);
  // What counts is that the key is present; its value is not read here. Exactly one of the two
  // views starts active: with the key the splash view, without it the login view.
  const bool known = e.prefs().HasKey(PrefKeys::LoggedType);
  login->SetActive(!known);
  splash->SetActive(known);

  // --- phone road -------------------------------------------------------------------------------
  mobile->SetAsLastSibling();
  // The phone component sits on the panel itself, while its three steps are children of the card
  // below.
  auto* otpc = mobile->AddComponent<MobileOTP>();
  otpc->authenticator = ah;
  Handle<MobileOTP> mh = otpc->handle<MobileOTP>();
  auto* card = Card(mobile, "Card", {360, 620}, {640, 760}, kHeader);
  Text(card, "Heading", "Phone sign-in", {320, 70}, {560, 70}, 46, palette::Accent, true);

  // The three steps share this place and size, so they lie on top of each other and one at a time
  // should be active. With its centre at 420 and a height of 600 a step runs from 120 to 720 on
  // the card, starting right under the title band of 120.
  auto* step1 = Place(card, "MobilePanel", {320, 420}, {640, 600});
  Text(step1, "Prompt", "Your 10-digit mobile number", {320, 60}, {560, 50}, 28, palette::Muted);
  // The limit of 14 leaves four characters more than the ten digits the prompt asks for.
  auto* number = Field(step1, "MobileNumber", "Mobile number", {320, 150}, eng::InputContent::Phone, 14);
  auto* warn = Text(step1, "Warning", "", {320, 240}, {560, 50}, 26, palette::RedText);
  auto* get = Button(step1, "GetOTPButton", "Send code", {320, 350}, {420, 100}, palette::Green,
                     Call(mh, [](MobileOTP& m) { m.GetOTP(); }));

  auto* step2 = Place(card, "OTPPannel", {320, 420}, {640, 600});
  auto* sent = Text(step2, "MessageToShow", "", {320, 40}, {560, 50}, 28, palette::Muted);
  // The limit equals the length of the code, so a seventh digit has no room.
  auto* code = Field(step2, "OTPInput", "6-digit code", {320, 130}, eng::InputContent::Integer, 6);
  auto* otpWarn = Text(step2, "OTPWarning", "", {320, 215}, {560, 50}, 28, palette::Accent);
  auto* verify = Button(step2, "VerifyOTPButton", "Verify", {320, 310}, {420, 100}, palette::Green,
                        Call(mh, [](MobileOTP& m) { m.VerifyOTP(); }));
  // The timer text and the resend button are both centred at the same point of this row and take
  // the same width. Moving one means moving the other.
  auto* countdown = Place(step2, "Countdown", {320, 440}, {560, 100});
  auto* timer = countdown->AddComponent<TimerOTP>();
  Handle<TimerOTP> th = timer->handle<TimerOTP>();
  auto* timerText = Text(countdown, "TimerText", "60 s", {280, 50}, {300, 60}, 30, palette::Muted);
  // Resending goes through the same GetOTP as the first request, then tells the timer. Both
  // handles are checked separately, so one missing component does not stop the other call.
  auto* resend = Button(countdown, "ResendButton", "Resend code", {280, 50}, {300, 80}, palette::Blue, [mh, th] {
    if (auto* m = mh.get()) m->GetOTP();
    if (auto* t = th.get()) t->resendOTP();
  });
  // The button's handler needs the timer and the timer needs the button, so the timer is created
  // first and gets its two widgets here, once they exist.
  timer->Timer = timerText->handle();
  timer->resendButton = resend->handle();
  // Steps two and three start switched off and the first is left on, which is the state the close
  // button restores.
  step2->SetActive(false);

  auto* step3 = Place(card, "UserinfoPanel", {320, 420}, {640, 600});
  // The name rule goes with the prompt: as a placeholder it did not fit the field.
  Text(step3, "Prompt", "Choose a player name (5 letters or more)", {320, 30}, {580, 50}, 24, palette::Muted);
  auto* name = Field(step3, "UserName", "Player name", {320, 110}, eng::InputContent::Standard, 20);
  auto* refer = Field(step3, "ReferCodeInput", "Refer code (optional)", {320, 210}, eng::InputContent::Standard, 20);
  auto* notice = Text(step3, "UserNotice", "", {320, 290}, {560, 50}, 28, palette::Accent);
  auto* submit = Button(step3, "RegisterButton", "Create account", {320, 390}, {420, 100}, palette::Green,
                        Call(mh, [](MobileOTP& m) { m.OnClickRegister(); }));
  step3->SetActive(false);

  // The phone component reaches its widgets through these handles, so they are filled in after the
  // three steps are complete. Its two overlay handles follow further down, as those panels do not
  // exist yet.
  otpc->MobilePanel = step1->handle();
  otpc->OTPPannel = step2->handle();
  otpc->UserinfoPanel = step3->handle();
  otpc->mobilenumber = number->handle();
  otpc->otp = code->handle();
  otpc->username = name->handle();
  otpc->refercode = refer->handle();
  otpc->getotp = get->handle();
  otpc->verifyotp = verify->handle();
  otpc->submitbutton = submit->handle();
  otpc->messageToShow = sent->handle();
  otpc->warning = warn->handle();
  otpc->OTPwarning = otpWarn->handle();
  otpc->UserRefgernotice = notice->handle();
  // Hidden last, with its content complete; the phone button on the login view switches it on.
  mobile->SetActive(false);

  // --- overlays above everything: loading, refer code, terminal panels, update, exit -------------
  auto* loading = FullPanel(e, root, "LoadingScreen", kShade);
  Text(loading, "LoadingText", "Please wait...", {360, 640}, {600, 80}, 40, palette::Text, true);

  // Filled in by the Overlay call on the next line. The other overlays below use the same pattern,
  // each with its own card pointer.
  ScreenObject* rcard = nullptr;
  auto* referPanel = Overlay(e, root, "RefererCodePanel", {620, 560}, &rcard);
  auto* rc = referPanel->AddComponent<ReferrerCheck>();
  Text(rcard, "Heading", "Welcome to Korvala!", {310, 70}, {560, 70}, 42, palette::Accent, true);
  Text(rcard, "Prompt", "Got a refer code from a friend?", {310, 150}, {560, 50}, 28, palette::Muted);
  auto* rcode = Field(rcard, "ReferCode", "Refer code", {310, 240}, eng::InputContent::Standard, 20);
  auto* rerr = Text(rcard, "ReferError", "", {310, 320}, {560, 50}, 26, palette::RedText);
  // The error text is hidden as an object, not just left empty, so showing a message takes
  // SetActive as well as a text.
  rerr->SetActive(false);
  // Submit and Skip get empty actions here. ReferrerCheck receives both buttons through the
  // handles set below.
  auto* rsubmit = Button(rcard, "ReferSubmit", "Submit", {170, 450}, {240, 96}, palette::Green, [] {});
  auto* rclose = Button(rcard, "ReferClose", "Skip", {450, 450}, {240, 96}, palette::Blue, [] {});
  rc->code = rcode->handle();
  rc->errorDisplay = rerr->handle();
  rc->submitButton = rsubmit->handle();
  rc->closeButton = rclose->handle();

  ScreenObject* dcard = nullptr;
  auto* deviceError = Overlay(e, root, "DeviceErrorPanel", {620, 460}, &dcard);
  Text(dcard, "Heading", "Another device", {310, 70}, {560, 70}, 40, palette::RedText, true);
  // The backend keeps one account per device: this device already belongs to another account,
  // or this account to another device.
  Text(dcard, "Body",
       "This device is linked to another account, or this account to another device. Sign in the way you did "
       "before on this device.",
       {310, 200}, {560, 150}, 26, palette::Text);
  // Authenticator closes the error overlay, and the phone panel is closed separately because the
  // error may have come up over it. Without the second step the player would return to the phone
  // card instead of the choice of sign-in methods.
  Button(dcard, "DeviceErrorBack", "Sign in another way", {310, 370}, {400, 90}, palette::Blue, [ah, mobileH] {
    if (auto* a = ah.get()) a->CloseDeviceError();
    if (auto* m = mobileH.get()) m->SetActive(false);
  });

  ScreenObject* bcard = nullptr;
  // This card has a heading and a text but no button, so nothing on it closes it.
  auto* banned = Overlay(e, root, "BannedAccountPanel", {620, 360}, &bcard);
  Text(bcard, "Heading", "Account blocked", {310, 80}, {560, 70}, 40, palette::RedText, true);
  Text(bcard, "Body", "This account has been banned.", {310, 200}, {580, 100}, 28, palette::Text);

  ScreenObject* ucard = nullptr;
  auto* update = Overlay(e, root, "UpdateDialog", {620, 420}, &ucard);
  Text(ucard, "Heading", "Update required", {310, 80}, {560, 70}, 40, palette::Accent, true);
  Text(ucard, "Body", "A new version of Korvala is out.", {310, 180}, {580, 60}, 28, palette::Text);
  // The action is empty at this point; Authenticator gets the button itself further down, along
  // with the dialog.
  auto* updateButton = Button(ucard, "UpdateButton", "Update", {310, 320}, {320, 96}, palette::Green, [] {});

  ScreenObject* xcard = nullptr;
  // Both answers go to Authenticator, which also holds the handle of this panel, so showing it and
  // answering it are handled in one place.
  auto* exitPanel = Overlay(e, root, "ExitPanel", {620, 360}, &xcard);
  Text(xcard, "Heading", "Quit Korvala?", {310, 62}, {560, 70}, 42, palette::Text, true);
  Button(xcard, "ExitYes", "Quit", {170, 250}, {240, 96}, palette::Red, Call(ah, [](Authenticator& a) { a.OnExit(); }));
  Button(xcard, "ExitNo", "Stay", {450, 250}, {240, 96}, palette::Green,
         Call(ah, [](Authenticator& a) { a.Cancel(); }));

  // Closing the phone panel starts the road again from the number when it is opened next.
  Button(card, "CloseMobile", "X", {590, 50}, {70, 70}, palette::Blue, [mobileH, mh] {
    // Without the phone component the steps cannot be reached, so the handler leaves everything as
    // it is, the panel included.
    auto* m = mh.get();
    if (!m) return;
    // The later steps go off and the number step comes on before the panel is hidden. Text typed
    // into the fields is not cleared here.
    if (auto* p = m->OTPPannel.get()) p->SetActive(false);
    if (auto* p = m->UserinfoPanel.get()) p->SetActive(false);
    if (auto* p = m->MobilePanel.get()) p->SetActive(true);
    if (auto* o = mobileH.get()) o->SetActive(false);
  });
  // Phone component and Authenticator share the same two overlay objects, so a refusal looks the
  // same whichever sign-in method met it.
  otpc->DeviceError = deviceError->handle();
  otpc->BannedAccount = banned->handle();
  auth->LoadingScreen = loading->handle();
  auth->RefererCode = referPanel->handle();
  auth->DeviceError = deviceError->handle();
  auth->BannedAccount = banned->handle();
  auth->ExitPanel = exitPanel->handle();
  auth->CheckMark = check->handle();
  auth->UpdateDialog = update->handle();
  auth->UpdateButton = updateButton->handle();

  // Linked both ways: the Google component gets the Authenticator to report to, and the
  // Authenticator gets the component to start it.
  auto* google = root->AddComponent<SignIN>();
  google->authenticator = ah;
  auth->signIn = google->handle<SignIN>();

  // Adding the component is all that is done with it: no field is set and no handle kept. The cast
  // to void stops the compiler from warning about the unused variable.
  auto* easy = root->AddComponent<EasyPlayLogin>();
  (void)easy;
}

}  // namespace scenes
