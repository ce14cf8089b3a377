// Small helpers of the server tests: form posts and reads against a running ServerProcess,
// answering parsed JSON, and the few steps most tests take (register a player, read the
// details, win a match).
#pragma once

#include <cstdint>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "ServerProcess.h"

namespace servertest {

using nlohmann::json;

struct Reply {
  int status = 0;  // 0 when the request failed at the transport level
  std::string body;
  std::string location;
  json Json() const { return json::parse(body, nullptr, false); }
};

// "a=1&b=2" with every name and value percent-encoded.
std::string Query(const httplib::Params& params);

class Api {
 public:
  explicit Api(const ServerProcess& server) : port_(server.port()) {}

  // A fresh client per call: the helpers are safe to call from several threads at once.
  Reply Post(const std::string& path, const httplib::Params& form) const;
  Reply Get(const std::string& path) const;
  Reply PostJson(const std::string& path, const json& body) const;
  Reply PostMultipart(const std::string& path, const httplib::MultipartFormDataItems& items) const;

  // The notice (or message) of a JSON reply; empty when the reply is not JSON.
  static std::string Notice(const Reply& r);

  std::string Register(const std::string& email, const std::string& device, const std::string& name = "Tester") const;
  json PlayerData(const std::string& playerId) const;
  std::int64_t Balance(const std::string& playerId) const;   // "totalcoin" of the details
  std::int64_t Winnings(const std::string& playerId) const;  // "wincoin" of the details
  Reply Join(const std::string& playerId, const std::string& fee) const;
  Reply Credit(const std::string& playerId, const std::string& entry, const std::string& win,
               const std::string& winType = "twoplayerwin") const;
  Reply Admin(const std::string& path, httplib::Params form) const;  // adds the test admin key
  void Ban(const std::string& playerId) const;

 private:
  int port_;
};

}  // namespace servertest
