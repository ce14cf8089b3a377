#include "backend/AppUpdatePopup.h"

#include <cmath>
#include <cstdlib>

#include "backend/Endpoints.h"
#include "backend/SignIn.h"
#include "config/StaticGameVariablesController.h"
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
  const std::string installed = engine().device().AppVersion();
  Log::Line("Api json node--->" + r.app_version + "," + installed);
  auto server = ParseVersion(r.app_version), mine = ParseVersion(installed);
  if (!server || !mine) co_return;  // the signal stays 0: the start screen's gate gives up
  signalForAppVersion = *server > *mine ? -1 : 1;
  if (auto* a = authObjectUsed.get()) a->signalForAppVersion = signalForAppVersion;
  if (signalForAppVersion == 1) co_return;
  updateAddress = r.website_url;
  if (auto* b = button.get()) {
    if (!b->button()) b->AddButton();
    b->button()->RemoveAllListeners();
    b->button()->AddListener([site = updateAddress] { eng::device().OpenURL(site); });
  }
  eng::ScreenObject* d = dialog.get() ? dialog.get() : object();
  if (d) {
    d->SetActive(true);
    d->SetAsLastSibling();
  }
}

void AppUpdatePopup::InstallVersionCheck() {
  StaticGameVariablesController::onStartVersionCheck = [](StaticGameVariablesController& holder) {
    auto* popup = dynamic_cast<AppUpdatePopup*>(holder.appUpdatePopup.get());
    if (popup) popup->StartTask(popup->CheckVersion());
  };
}
