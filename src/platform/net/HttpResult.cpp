// The parts of HttpResult that need no client, so that reply reading can be built on its own.
#include "HttpClient.h"

namespace eng::net {

std::string HttpResult::ErrorText() const {
  if (Ok()) return {};
  if (IsNetworkError()) return error.empty() ? std::string("network error") : error;
  if (!IsHttpError()) return error;  // the status was good; what came was not (an undecodable picture)
  std::string text = "HTTP " + std::to_string(status);
  if (!error.empty()) text += ": " + error;
  return text;
}

HttpResult HttpResult::NetworkError(std::string text) {
  HttpResult r;
  r.error = std::move(text);
  return r;
}

}  // namespace eng::net
