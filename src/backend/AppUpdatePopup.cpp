/*
 * Asks the backend which app version it expects, compares that with the installed one and brings
 * up the update dialog when the server's number is higher. StartCheck starts the request,
 * CheckVersion keeps the outcome in the component's fields, and Apply pushes it to the attached
 * start screen. The reply and Attach may come in either order: whichever comes second finds what
 * the other left and finishes the work. EnsureContainer builds the named object that carries the
 * dialog and the store together.
 */
#include "backend/AppUpdatePopup.h"

#include <cmath>
#include <cstdlib>

#include "backend/Endpoints.h"
#include "backend/SignIn.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

using eng::Log;

std::optional<float> AppUpdatePopup::ParseVersion(const std::string& text) {
  // Digits with at most one dot and at least one digit; nothing around them.
  int dots = 0, digits = 0;
  for (char c : text) {
    if (c == '.') {
      ++dots;
    } else if (c >= '0' && c <= '9') {
      ++digits;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0 || dots > 1) return std::nullopt;
  char* end = nullptr;
  float v = std::strtof(text.c_str(), &end);
  // The whole text must have been consumed, and a run of digits too long for a float comes back as
  // infinity, which is refused here.
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

eng::Task AppUpdatePopup::CheckVersion() {
  backend::AppVersionAnswer r;
  {
    auto reply = backend::CheckAppVersion();
    r = co_await reply;
  }
  Log::Line(r.body);
  if (!r.ok()) {
    Log::Line(r.error);
    co_return;
  }
  signupBonus = r.signup_bonus;
  // The bonus is passed on before the versions are looked at, so an unreadable version does not
  // hold it back.
  if (auto* a = authObjectUsed.get()) a->ShowSignupBonus(signupBonus);
  const std::string installed = engine().device().AppVersion();
  Log::Line("Api json node--->" + r.app_version + "," + installed);
  auto server = ParseVersion(r.app_version), mine = ParseVersion(installed);
  if (!server || !mine) co_return;  // the signal stays 0: the start screen's gate gives up
  // An equal or higher installed number gives 1. Server "1.5" against installed "1.4" gives -1.
  signalForAppVersion = *server > *mine ? -1 : 1;
  if (signalForAppVersion == -1) updateAddress = r.website_url;
  Apply();
}

void AppUpdatePopup::StartCheck() {
  // One request per application start, however often the store wakes or is asked.
  if (started_) return;
  started_ = true;
  StartTask(CheckVersion());
}

void AppUpdatePopup::Attach(Authenticator* auth, eng::Handle<eng::ScreenObject> dialogObject,
                            eng::Handle<eng::ScreenObject> updateButton) {
  authObjectUsed = auth ? auth->handle<Authenticator>() : eng::Handle<Authenticator>();
  dialog = std::move(dialogObject);
  button = std::move(updateButton);
  if (auth) auth->ShowSignupBonus(signupBonus);
  // A nonzero signal means the reply came before this screen. With 0, CheckVersion calls Apply
  // later, through the handles stored above.
  if (signalForAppVersion != 0) Apply();
}

void AppUpdatePopup::Apply() {
  if (auto* a = authObjectUsed.get()) a->signalForAppVersion = signalForAppVersion;
  if (signalForAppVersion != -1) return;
  if (auto* b = button.get()) {
    if (!b->button()) b->AddButton();
    // Apply can run more than once for the same button; dropping the old listeners keeps one tap
    // to one opened address.
    b->button()->RemoveAllListeners();
    b->button()->AddListener([site = updateAddress] { eng::device().OpenURL(site); });
  }
  eng::ScreenObject* d = dialog.get() ? dialog.get() : object();
  if (d) {
    d->SetActive(true);
    d->SetAsLastSibling();
  }
}

AppUpdatePopup* AppUpdatePopup::Find(eng::Engine& e) {
  auto* holder = e.Find("StaticGameVariablesContainer");
  return holder ? holder->GetComponent<AppUpdatePopup>() : nullptr;
}

AppUpdatePopup* AppUpdatePopup::EnsureContainer(eng::Engine& e) {
  if (e.Find("StaticGameVariablesContainer")) return Find(e);
  // Build scopes nest: inside a scene's build or not, the store wakes after its dialog is set.
  e.BeginBuild();
  auto* holder = e.CreateRoot("StaticGameVariablesContainer");
  holder->size = {0, 0};
  auto* popup = holder->AddComponent<AppUpdatePopup>();
  auto* store = holder->AddComponent<StaticGameVariablesController>();
  store->appUpdatePopup = popup->handle<VersionCheckDialog>();
  e.EndBuild();
  return popup;
}
