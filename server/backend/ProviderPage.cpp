/*
 * Reduces the configured provider account to its public fields and, if the developer switch is on,
 * serves it from one route.
 */
#include "ProviderPage.h"

#include <string>

#include "Http.h"

namespace korvala {

nlohmann::json ProviderAccount(const ServerConfig& config) {
  const nlohmann::json& j = config.providerAccount;
  if (!j.is_object()) return nullptr;
  nlohmann::json out = nlohmann::json::object();
  // Only the four account fields leave the server, each as text.
  for (const char* k : {"id", "email", "name", "picture"}) {
    const auto& v = j.value(k, nlohmann::json());
    // A missing or non-text field becomes an empty string, so a numeric id counts as no id below.
    out[k] = v.is_string() ? v.get<std::string>() : std::string();
  }
  if (out["id"].get<std::string>().empty()) return nullptr;
  return out;
}

void RegisterProviderPage(http::Server& server, const ServerConfig& config, ServerLog& log) {
  const nlohmann::json account = ProviderAccount(config);
  if (account.is_null() || !config.dev.providerPage) return;
  log.Line("provider page: serving the configured account");
  // The handler holds its own copy of the account, taken at registration, so it does not depend on
  // this function's local.
  server.Route("GET", "/provider/account", [account](const http::Request&, http::Response& res) { ReplyJson(res, account); },
               http::Mode::kInline);
}

}  // namespace korvala
