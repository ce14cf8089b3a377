/*
 * Sends each test request over HTTP to the running server and turns the outcome into a Reply. The
 * sending methods find the player a request names, and HeadersFor turns that name into the token
 * to attach. Tokens come from sign-in replies through RememberFrom, so a player has to be
 * registered or checked in before calls in their name carry a session. Copies of an Api share one
 * token map behind a mutex. The helpers report a failed step through gtest and mostly return an
 * empty value, so the calling test runs on.
 */
#include "ServerTestApi.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <thread>

namespace servertest {

namespace {

// A transport failure keeps status 0 and puts the error text in the body. That text is not JSON,
// so Notice() gives an empty string for it while `<< r.body` in a test still shows the cause.
Reply From(const httplib::Result& r) {
  Reply out;
  if (!r) {
    out.body = "transport error: " + httplib::to_string(r.error());
    return out;
  }
  out.status = r->status;
  out.body = r->body;
  out.location = r->get_header_value("Location");
  return out;
}

// Accepts an amount as text or as a number: "1100" and 1100 both give 1100. Text that does not
// start with a number makes stoll throw.
std::int64_t ToInt(const json& v) {
  if (v.is_string()) return std::stoll(v.get<std::string>());
  return v.get<std::int64_t>();
}

}  // namespace

std::string PercentEncode(const std::string& s, std::string_view kept) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The byte must be unsigned: a negative char would be undefined for isalnum and would index
  // before `hex`. '/' is 0x2F, so it becomes '%', hex[2], hex[15]: "%2F".
  for (unsigned char ch : s) {
    if (std::isalnum(ch) || kept.find(static_cast<char>(ch)) != std::string_view::npos) {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
  }
  return out;
}

std::string Query(const httplib::Params& params) {
  auto encode = [](const std::string& s) { return PercentEncode(s); };
  std::string q;
  for (const auto& [name, value] : params) q += (q.empty() ? "" : "&") + encode(name) + "=" + encode(value);
  return q;
}

std::string Api::Token(const std::string& playerId) const {
  std::lock_guard<std::mutex> lock(tokens_->mutex);
  // Looks up with find, because operator[] would add an empty entry for an unknown player.
  auto it = tokens_->byPlayer.find(playerId);
  return it == tokens_->byPlayer.end() ? std::string() : it->second;
}

// A later sign-in of the same player replaces the token kept before.
void Api::Remember(const std::string& playerId, const std::string& token) const {
  std::lock_guard<std::mutex> lock(tokens_->mutex);
  tokens_->byPlayer[playerId] = token;
}

void Api::RememberFrom(const Reply& signIn) const {
  json j = signIn.Json();
  // A refused sign-in, or a reply that is not JSON, fails these checks and leaves the kept tokens
  // as they were.
  if (j.is_object() && j.contains("playerid") && j["playerid"].is_string() && j.contains("session") && j["session"].is_string())
    Remember(j["playerid"], j["session"]);
}

Api Api::WithoutSession() const {
  // The copy shares the token map, so a sign-in made through it is also known to the original.
  Api copy = *this;
  copy.send_ = false;
  return copy;
}

Api Api::AsToken(const std::string& token) const {
  Api copy = *this;
  copy.fixed_ = token;
  return copy;
}

httplib::Headers Api::HeadersFor(const std::string& playerId) const {
  httplib::Headers h;
  // Leaving the token out wins over a fixed one. An empty token, kept or fixed, also sends no
  // header.
  if (!send_) return h;
  std::string token = fixed_ ? *fixed_ : Token(playerId);
  if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
  return h;
}

namespace {
// The player a request names: a form field or a query parameter.
std::string NamedPlayer(const httplib::Params& form) {
  // The first key present decides, even when its value is empty.
  for (const char* key : {"playerid", "username", "playfab_id", "user_id"}) {
    auto it = form.find(key);
    if (it != form.end()) return it->second;
  }
  return {};
}
std::string NamedPlayer(const std::string& path) {
  for (const std::string key : {"username=", "playfab_id="}) {
    auto at = path.find(key);
    if (at == std::string::npos) continue;
    auto end = path.find('&', at);
    // The value is taken as written, without decoding. In "?playfab_id=LUDO123456&a=1" the key is
    // at 1 and '&' at 22, so the length is 22 - 1 - 11 = 10.
    return path.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
  }
  return {};
}
}  // namespace

Reply Api::Post(const std::string& path, const httplib::Params& form) const {
  // A burst of parallel requests can overflow the server's small listen queue; a connection that
  // was never made carried no request, so trying it again cannot apply anything twice.
  for (int attempt = 0;; ++attempt) {
    httplib::Client cli("127.0.0.1", server_->port());
    auto r = cli.Post(path.c_str(), HeadersFor(NamedPlayer(form)), form);
    // Other errors return at once, since the request may already have reached the server. At most
    // 21 tries are made, with 20 pauses of 20 ms between them.
    if (r || r.error() != httplib::Error::Connection || attempt == 20) return From(r);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

Reply Api::Get(const std::string& path) const {
  httplib::Client cli("127.0.0.1", server_->port());
  return From(cli.Get(path.c_str(), HeadersFor(NamedPlayer(path))));
}

Reply Api::PostJson(const std::string& path, const json& body) const {
  httplib::Client cli("127.0.0.1", server_->port());
  std::string player = body.is_object() && body.contains("user_id") && body["user_id"].is_string() ? body["user_id"].get<std::string>() : "";
  return From(cli.Post(path.c_str(), HeadersFor(player), body.dump(), "application/json"));
}

Reply Api::PostMultipart(const std::string& path, const httplib::MultipartFormDataItems& items) const {
  httplib::Client cli("127.0.0.1", server_->port());
  std::string player;
  for (const auto& item : items)
    if (item.name == "playerid") player = item.content;
  return From(cli.Post(path.c_str(), HeadersFor(player), items));
}

std::string Api::Notice(const Reply& r) {
  json j = r.Json();
  if (!j.is_object()) return {};
  if (j.contains("notice") && j["notice"].is_string()) return j["notice"];
  if (j.contains("message") && j["message"].is_string()) return j["message"];
  return {};
}

std::string Api::Register(const std::string& email, const std::string& device, const std::string& name) const {
  Reply r = Post("/api/register", {{"first_name", name}, {"device_token", device}, {"email", email}});
  // Kept before the notice is checked, so a reply for an existing account still stores its session
  // if it carries one.
  RememberFrom(r);
  json j = r.Json();
  EXPECT_EQ(Notice(r), "User Successfully Created !") << r.body;
  return j.is_object() && j.contains("playerid") ? j["playerid"].get<std::string>() : std::string();
}

json Api::PlayerData(const std::string& playerId) const {
  Reply r = Post("/api/player/details", {{"playerid", playerId}});
  json j = r.Json();
  EXPECT_EQ(Notice(r), "All Details Fetched Successfully") << r.body;
  return j.is_object() && j.contains("playerdata") ? j["playerdata"] : json::object();
}

// Missing details give -1, which cannot be mistaken for an empty balance of 0.
std::int64_t Api::Balance(const std::string& playerId) const { return ToInt(PlayerData(playerId).value("totalcoin", json("-1"))); }

std::int64_t Api::Winnings(const std::string& playerId) const { return ToInt(PlayerData(playerId).value("wincoin", json("-1"))); }

Reply Api::Join(const std::string& playerId, const std::string& fee) const {
  return Post("/api/join/game", {{"playerid", playerId}, {"bidamount", fee}});
}

Reply Api::Credit(const std::string& playerId, const std::string& entry, const std::string& win,
                  const std::string& winType) const {
  httplib::Params form = {{"playerid", playerId}, {"entrycoin", entry}, {"winamount", win}, {"status", "win"}};
  // An empty type leaves the field out altogether instead of sending it blank.
  if (!winType.empty()) form.emplace("wintype", winType);
  return Post("/api/gameplay/status", form);
}

Reply Api::Admin(const std::string& path, httplib::Params form) const {
  form.emplace("admin_key", ServerProcess::kAdminKey);
  return Post(path, form);
}

Reply Api::SendCode(const std::string& number) const { return Post("/api/mobile/sendotp", {{"mobilenumber", number}}); }

std::string Api::LastCode(const std::string& number) const {
  json box = Get("/sms/outbox?numbers=" + number).Json();
  if (!box.is_object() || !box.contains("messages") || box["messages"].empty()) return {};
  std::string text = box["messages"].back().value("message", "");
  const std::string marker = "Your OTP Is ";
  auto at = text.find(marker);
  // Takes the six characters after the marker: "Your OTP Is 482913" gives "482913".
  return at == std::string::npos ? std::string() : text.substr(at + marker.size(), 6);
}

Reply Api::CheckWithCode(const std::string& number) const {
  // Has to come before LastCode, which reads the outbox this request fills. Its own reply is
  // dropped; a missing code shows up as an empty "otp" in the check.
  SendCode(number);
  Reply r = Post("/api/mobile/checkuser", {{"mobilenumber", number}, {"otp", LastCode(number)}});
  RememberFrom(r);
  return r;
}

Reply Api::RegisterPhone(const std::string& device, const std::string& number, const std::string& name,
                         const std::string& referCode) const {
  Reply check = CheckWithCode(number);
  json j = check.Json();
  // Without a ticket the form is still sent with an empty one, so a test sees the server's own
  // refusal.
  std::string ticket = j.is_object() && j.contains("otp_ticket") ? j["otp_ticket"].get<std::string>() : "";
  Reply r = Post("/api/mobile/registration", {{"device_token", device},
                                               {"mobilenumber", number},
                                               {"playername", name},
                                               {"refer_code", referCode},
                                               {"otp_ticket", ticket}});
  RememberFrom(r);
  return r;
}

void Api::Ban(const std::string& playerId) const {
  Reply r = Admin("/admin2/player/ban", {{"playerid", playerId}, {"banned", "1"}});
  // ASSERT is possible here because the method returns void; it leaves Ban only, and the calling
  // test goes on.
  ASSERT_EQ(Notice(r), "Player Updated") << r.body;
}

}  // namespace servertest
