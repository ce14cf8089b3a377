// The desktop stand-in for the Google and Facebook sign-in providers: GET "provider/account"
// answers the account configured under "provider_account" in the server's config file
// ({id, email, name, picture}), which the desktop client takes as the signed-in provider account.
// It is a developer's convenience: without "dev.provider_page" or without that key the page does
// not exist (404).
#pragma once

#include <nlohmann/json.hpp>

#include "Config.h"
#include "Http.h"
#include "ServerLog.h"

namespace korvala {

// The four account fields of the configured account, each as text, or null when none is
// configured or it has no id.
nlohmann::json ProviderAccount(const ServerConfig& config);

void RegisterProviderPage(http::Server& server, const ServerConfig& config, ServerLog& log);

}  // namespace korvala
