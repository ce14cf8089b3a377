// Small helpers of the server tests: form posts and reads against a running ServerProcess,
// answering parsed JSON, and the few steps most tests take (register a player, read the
// details, win a match). The session token a sign-in answers is kept per player, and every
// request naming that player ("playerid", "username", "playfab_id", "user_id") carries it as
// "Authorization: Bearer", as the client does; WithoutSession() and AsToken() leave it out or
// put another in.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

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

// `s` with every byte but letters, digits and those of `kept` percent-encoded.
std::string PercentEncode(const std::string& s, std::string_view kept = "-_.~");

// "a=1&b=2" with every name and value percent-encoded.
std::string Query(const httplib::Params& params);

class Api {
 public:
  explicit Api(const ServerProcess& server) : server_(&server) {}

  // The token kept for a player (empty when none), and keeping one.
  std::string Token(const std::string& playerId) const;
  void Remember(const std::string& playerId, const std::string& token) const;
  // Keeps the "session" of a sign-in reply for its "playerid".
  void RememberFrom(const Reply& signIn) const;
  // Requests of this copy carry no token / always this token.
  Api WithoutSession() const;
  Api AsToken(const std::string& token) const;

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

  // The server's code road: asks a code for the number, reads it from the outbox (empty when
  // none came), and answers the account check with it (keeping the session it hands out).
  Reply SendCode(const std::string& number) const;
  std::string LastCode(const std::string& number) const;
  Reply CheckWithCode(const std::string& number) const;
  // The registration form after the number was proved (with the ticket the check answered).
  Reply RegisterPhone(const std::string& device, const std::string& number, const std::string& name,
                      const std::string& referCode) const;
  void Ban(const std::string& playerId) const;

 private:
  httplib::Headers HeadersFor(const std::string& playerId) const;

  const ServerProcess* server_;  // its port is read at each call: a restarted server has a new one
  struct Tokens {
    std::mutex mutex;
    std::map<std::string, std::string> byPlayer;
  };
  std::shared_ptr<Tokens> tokens_ = std::make_shared<Tokens>();
  bool send_ = true;
  std::optional<std::string> fixed_;
};

}  // namespace servertest
