/*
 * Fetches the receiving numbers when the form is enabled and keeps them as local settings. CallAPI
 * waits for the reply and calls onStored only after StoreNumbers has run, so the callback reads
 * the new keys; a failed request changes no key and skips the callback.
 */
#include "wallet/depositNumber.h"

#include "backend/Conventions.h"
#include "backend/Endpoints.h"
#include "config/PrefKeys.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

void depositNumber::Awake() { phpURL = backend::Address("admin2/deposit/get-number.php?apicall=numbers"); }

void depositNumber::OnEnable() { StartTask(CallAPI()); }

void depositNumber::StoreNumbers(const std::vector<std::string>& parts) {
  auto& prefs = eng::prefs();
  if (parts.size() == 3) {
    prefs.SetString(PrefKeys::num_bkash, parts[0]);
    prefs.SetString(PrefKeys::num_rocket, parts[1]);
    prefs.SetString(PrefKeys::num_nagad, parts[2]);
  } else if (parts.size() > 3) {
    for (const char* key : {PrefKeys::num_bkash, PrefKeys::num_rocket, PrefKeys::num_nagad})
      prefs.SetString(key, "017XXXXXXXX");
  } else if (!parts.empty() && !parts[0].empty()) {
    // An empty body arrives as one empty part, which must not overwrite a stored number.
    prefs.SetString(PrefKeys::num_bkash, parts[0]);
  }
}

eng::Task depositNumber::CallAPI() {
  auto r = co_await backend::DepositNumbers();
  if (!r.ok()) {
    eng::Log::Line("Error: " + r.error);
    co_return;
  }
  StoreNumbers(r.parts);
  if (onStored) onStored();
}
