// The start screen's sign-in components. `Authenticator` is the controller: the automatic sign-in,
// the registration call "api/register" and its answers, the referral, the
// gate `Lobby` that opens the menu, the exit panel, the terms switch and the contact and policy
// links. `MobileOTP` is the phone road (one-time code by SMS, the account check, the registration
// form), `TimerOTP` its resend countdown. `SignIN` (Google) and `NewFacebook` ask a sign-in
// provider (SignInProvider.h) and hand the account to `Authenticator::GoogleSuccessCallback`.
//
// Settings (eng::Settings): `placeholderName` and `placeholderEmail` (sent when the player has no
// name or e-mail yet), `supportEmail` (ContactUS), `adminSiteURL` (policy and terms pages; default
// baseURL), `googleWebClientId`.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "SignInProvider.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ScreenObject.h"

class SignIN;

// What the start screen tells the player when a sign-in does not go on.
namespace signin_text {
inline constexpr char AcceptTermsFirst[] = "Please accept the terms and the privacy policy first.";
inline constexpr char ServerUnreachable[] = "Could not reach the Korvala server. Please try again.";
inline constexpr char GoogleFailed[] = "Google sign-in did not work. Please try again.";
inline constexpr char FacebookFailed[] = "Facebook sign-in did not work. Please try again.";
inline constexpr char SignInCancelled[] = "Sign-in was cancelled.";
inline constexpr char InvalidNumber[] = "Please Enter Valid Number";
inline constexpr char CodeNotSent[] = "Could not send the code. Please try again.";
}  // namespace signin_text

// The refer-code panel: fields only, Authenticator wires its buttons.
class ReferrerCheck : public eng::Behaviour {
 public:
  eng::Handle<eng::ScreenObject> submitButton, closeButton, code, errorDisplay;
};

class Authenticator : public eng::Behaviour {
 public:
  std::string WebClientID;
  bool TestLogin = false;
  eng::Handle<eng::ScreenObject> LoadingScreen;
  eng::Handle<eng::ScreenObject> RefererCode;  // the panel holding the ReferrerCheck
  eng::Handle<eng::ScreenObject> DeviceError;
  eng::Handle<eng::ScreenObject> BannedAccount;
  bool Login_Allowed = false;
  int signalForAppVersion = 0;  // 0 no answer yet, 1 up to date, -1 update required
  int recursionCheck = 0;
  eng::Handle<eng::ScreenObject> ExitPanel;
  bool Agreed = true;
  eng::Handle<eng::ScreenObject> CheckMark;  // the terms switch

  // Not in the list above: this screen's update dialog and its button (shown by the version
  // check, AppUpdatePopup, when an update is required), and the Google component `GoogleLogin` asks.
  eng::Handle<eng::ScreenObject> UpdateDialog, UpdateButton;
  eng::Handle<SignIN> signIn;
  // The line under the sign-in buttons that says why a tap did not lead on (terms not accepted,
  // the provider or the backend failed); empty until then.
  eng::Handle<eng::ScreenObject> SignInNotice;
  // The line that tells new players their sign-up bonus, as the backend's version reply gives it.
  eng::Handle<eng::ScreenObject> GuestBonus;
  // Told the backend player id when a registration answer gives one (the room-service manager's
  // PlayFabId; set by the scene, which sees that manager).
  std::function<void(const std::string&)> onPlayerId;

  static Authenticator* Instance();

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  void DoTestLogin();
  void GoogleLogin();
  void GoogleSuccessCallback(const std::string& objId, const std::string& objEmail, const std::string& objPhotoUrl,
                             const std::string& objDisplayName, const std::string& objToken);
  void GoogleErrorCallback(const std::string& message);
  eng::Task SendDataToServer();
  eng::Task CallForReferrer(std::string playerId);
  void Lobby();
  void OnExit();
  void Cancel();
  void ContactUS();
  void SendEmail();
  void PrivacyPolicy();
  void TermsandConditions();
  void Toggeagreement();
  // True when the terms are accepted; otherwise the notice asks for them.
  bool RequireAgreement();
  void Tell(const std::string& text);
  // "New players get N coins" for a bonus of N coins; without a figure (none known yet, or not a
  // whole number) the line names the bonus without one.
  static std::string SignupBonusLine(const std::string& bonus);
  void ShowSignupBonus(const std::string& bonus);
  // The "Another device" panel's way out: back to the choice of sign-in roads, with the provider
  // account signed out so that another one can be chosen.
  void CloseDeviceError();

  // The address ContactUS opens.
  static std::string ContactAddress();

 private:
  eng::Task AutoLogin();
  void WireReferrer();
  std::string referPlayerId_;  // the id of the account the refer-code panel was opened for
};

class MobileOTP : public eng::Behaviour {
 public:
  eng::Handle<eng::ScreenObject> MobilePanel, OTPPannel, UserinfoPanel;
  eng::Handle<eng::ScreenObject> mobilenumber, otp, username, refercode;
  eng::Handle<eng::ScreenObject> getotp, verifyotp, submitbutton;
  eng::Handle<eng::ScreenObject> messageToShow, warning, OTPwarning, UserRefgernotice;
  eng::Handle<eng::ScreenObject> DeviceError, BannedAccount;
  bool JustverifyandAllow = false;
  std::string OTP;

  eng::Handle<Authenticator> authenticator;

  void OnEnable() override;

  void GetOTP();
  eng::Task CheckUser();
  void VerifyOTP();
  void Reg();
  void OnClickRegister();
  eng::Task ProceedRegister();

  // The number the code was sent to (what the account check and the form send).
  const std::string& number() const { return number_; }

 private:
  eng::Task SendCode(std::string number);
  void CodeSent(const std::string& number);
  void CodeNotSent(const std::string& why);
  // The server's code road: the typed code goes to the account check, which answers only then.
  eng::Task CheckServerCode(std::string typed);
  std::string number_;
  bool serverRoad_ = false;  // the code was made by the backend (its remote configuration offered it)
  std::string ticket_;       // the backend's registration ticket for a proved new number
  std::string knownPlayerId_;  // from the account check; stored only once the code matched
  bool verified_ = false;
};

class TimerOTP : public eng::Behaviour {
 public:
  eng::Handle<eng::ScreenObject> Timer, resendButton;
  int Timeer = 60;

  void OnEnable() override;
  void Clock();
  void resendOTP();
  void ResetTimer();
};

class SignIN : public eng::Behaviour {
 public:
  std::string webClientId;
  struct Configuration {
    std::string webClientId;
    bool requestEmail = false, requestIdToken = false, requestProfile = false, requestAuthCode = false;
    bool useGameSignIn = false;
  } configuration;
  eng::Handle<Authenticator> authenticator;

  void Awake() override;
  void SignInGoogle();
  void OnSignIn();
  void OnSignInSilently();
  void OnGamesSignIn();
  void OnSignOut();
  void OnDisconnect();
  void OnAuthenticationFinished(const backend::ProviderResult& task);

 private:
  eng::Task Run(bool interactive);
};

class NewFacebook : public eng::Behaviour {
 public:
  eng::Handle<Authenticator> authenticatorp;
  bool initialised = false;

  void Awake() override;
  void OnDestroy() override;
  void Login();
  // The provider's screens covered the game (false) or left it (true): game time stops meanwhile.
  static void OnHideUnity(bool isGameShown);
  void AuthCallback(const backend::ProviderResult& result);
  void GetFacebookInfo(const backend::ProviderResult& result);
  void InitCallback();

 private:
  eng::Task Run();
};

class EasyPlayLogin : public eng::Behaviour {
 public:
  eng::Handle<eng::ScreenObject> loginPass, EasyplayLoginDialog, easyLoginInformationText;
  // Registers itself and its dialog in GameManager (`easyLogin`, `easyLoginDialog`).
  void Awake() override;
  void easyPlayLoginDialogClose();
};
