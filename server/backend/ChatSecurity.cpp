/*
 * Builds the JSON for Mosquitto's dynamic-security plugin and reads its answers, without touching
 * network or disk itself. SecurityFile makes the starting configuration, where the defaults deny
 * and the roles allow. TokenCommands and DisableCommands make control messages whose commands
 * carry a tag and an index, and ReadAnswers cuts that back to the tag, by which ChatAccounts finds
 * the waiting request. Player ids are pasted into role names and topics, so they must pass
 * IsChatUserId first.
 */
#include "ChatSecurity.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace korvala::chat {

namespace {

using nlohmann::json;

// In base64 the 12 salt bytes take 16 characters and the 64 hash bytes 88.
constexpr int kSaltBytes = 12;
// Must equal the output size of SHA-512, which Pbkdf2 uses, for one full block.
constexpr int kHashBytes = 64;
// The admin's password is checked once per connection of korvala-server, so it takes a slow
// hash; the players' passwords are set by the broker with its own count.
constexpr int kAdminIterations = 100000;

std::string Base64(const unsigned char* data, std::size_t n) {
  std::string out(4 * ((n + 2) / 3), '\0');
  int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(n));
  out.resize(static_cast<std::size_t>(len));
  return out;
}

std::vector<unsigned char> Unbase64(const std::string& text) {
  // EVP_DecodeBlock writes three bytes per four characters: an 88-character hash ending in "=="
  // gives 66, and the loop below takes off 2 to leave 64. Bad base64 returns an empty vector,
  // which PasswordMatches rejects.
  std::vector<unsigned char> out(3 * (text.size() / 4) + 3);
  int len = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (len < 0) return {};
  std::size_t n = static_cast<std::size_t>(len);
  // EVP_DecodeBlock counts the padding as zero bytes.
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --n;
  out.resize(n);
  return out;
}

std::vector<unsigned char> Pbkdf2(const std::string& password, const std::vector<unsigned char>& salt, int iterations) {
  std::vector<unsigned char> hash(kHashBytes);
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                        iterations, EVP_sha512(), kHashBytes, hash.data()) != 1)
    throw std::runtime_error("chat: password hash failed");
  return hash;
}

// Every entry allows, so whatever no role lists falls to the defaults in SecurityFile.
json Acl(const char* type, const std::string& topic) {
  return {{"acltype", type}, {"topic", topic}, {"priority", 0}, {"allow", true}};
}

json AdminAcls() {
  const std::string control = "$CONTROL/dynamic-security/#";
  return json::array({Acl("publishClientSend", control), Acl("publishClientReceive", control),
                      Acl("subscribePattern", control), Acl("unsubscribePattern", control)});
}

// Presence and channels are read-only through this shared role, as it has no publishClientSend
// entry.
json PlayersAcls() {
  return json::array({Acl("subscribePattern", "chat/presence/+"), Acl("publishClientReceive", "chat/presence/+"),
                      Acl("subscribePattern", "chat/channel/+"), Acl("publishClientReceive", "chat/channel/+")});
}

// For id "p7" this allows sending to "chat/dm/p9/p7" and "chat/presence/p7", and reading
// "chat/dm/p7/#". The sender's own id is the last level, so this role can't write under another
// player's name.
json PlayerAcls(const std::string& id) {
  return json::array({Acl("publishClientSend", "chat/dm/+/" + id), Acl("publishClientSend", "chat/presence/" + id),
                      Acl("subscribePattern", "chat/dm/" + id + "/#"),
                      Acl("publishClientReceive", "chat/dm/" + id + "/#")});
}

json Tagged(json command, const std::string& tag, std::size_t index) {
  // Tag "ab12" at index 3 becomes "ab12:3". The tag must not contain a colon, since ReadAnswers
  // cuts at the first one.
  command["correlationData"] = tag + ":" + std::to_string(index);
  return command;
}

json Commands(std::vector<json> list, const std::string& tag) {
  json commands = json::array();
  for (std::size_t i = 0; i < list.size(); ++i) commands.push_back(Tagged(std::move(list[i]), tag, i));
  return {{"commands", commands}};
}

}  // namespace

// An id becomes one topic level: "/" would add a level, and the id "+" would make PlayerAcls grant
// "chat/dm/+/#", every player's messages. Accepts 1 to 64 printable ASCII characters without
// spaces.
bool IsChatUserId(std::string_view id) {
  if (id.empty() || id.size() > 64 || id.front() == '$') return false;
  for (char ch : id) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7f || c == '/' || c == '+' || c == '#') return false;
  }
  return true;
}

std::string PlayerRole(const std::string& playerId) { return "player-" + playerId; }

// Each call draws a new salt, so equal passwords give different results; PasswordMatches needs the
// stored salt and iterations to repeat the hash.
json HashedPassword(const std::string& password, int iterations) {
  std::vector<unsigned char> salt(kSaltBytes);
  if (RAND_bytes(salt.data(), kSaltBytes) != 1) throw std::runtime_error("chat: no random salt");
  auto hash = Pbkdf2(password, salt, iterations);
  return {{"password", Base64(hash.data(), hash.size())}, {"salt", Base64(salt.data(), salt.size())}, {"iterations", iterations}};
}

bool PasswordMatches(const json& stored, const std::string& password) {
  // Types are checked first because get would throw on a wrong one; a record with missing or
  // mistyped fields counts as a mismatch.
  if (!stored.is_object() || !stored.value("password", json()).is_string() || !stored.value("salt", json()).is_string() ||
      !stored.value("iterations", json()).is_number_integer())
    return false;
  auto salt = Unbase64(stored["salt"].get<std::string>());
  auto expected = Unbase64(stored["password"].get<std::string>());
  int iterations = stored["iterations"].get<int>();
  // The length must be exact, because the comparison below reads 64 bytes from both sides.
  if (salt.empty() || expected.size() != kHashBytes || iterations < 1) return false;
  auto hash = Pbkdf2(password, salt, iterations);
  return CRYPTO_memcmp(hash.data(), expected.data(), kHashBytes) == 0;
}

json SecurityFile(const std::string& adminUser, const std::string& adminPassword) {
  if (!IsChatUserId(adminUser)) throw std::runtime_error("chat: the admin user name is not a valid account name");
  if (adminPassword.size() < 12) throw std::runtime_error("chat: the admin password must have at least 12 characters");
  json admin = HashedPassword(adminPassword, kAdminIterations);
  admin["username"] = adminUser;
  admin["roles"] = json::array({{{"rolename", kAdminRole}}});
  return {
      {"defaultACLAccess",
       {{"publishClientSend", false}, {"publishClientReceive", false}, {"subscribe", false}, {"unsubscribe", true}}},
      {"clients", json::array({admin})},
      {"groups", json::array()},
      {"roles", json::array({{{"rolename", kAdminRole}, {"acls", AdminAcls()}},
                             {{"rolename", kPlayersRole}, {"acls", PlayersAcls()}}})},
  };
}

json TokenCommands(const std::string& playerId, const std::string& token, const std::string& tag) {
  const std::string role = PlayerRole(playerId);
  // Order matters: roles come before the client that names them, and the client before its
  // password. For a returning player the create commands are refused as existing, and
  // setClientPassword puts the new token in place.
  return Commands(
      {
          {{"command", "createRole"}, {"rolename", kPlayersRole}, {"acls", PlayersAcls()}},
          {{"command", "createRole"}, {"rolename", role}, {"acls", PlayerAcls(playerId)}},
          {{"command", "createClient"},
           {"username", playerId},
           {"password", token},
           {"roles", json::array({{{"rolename", role}}, {{"rolename", kPlayersRole}}})}},
          {{"command", "setClientPassword"}, {"username", playerId}, {"password", token}},
          // An account disabled by a ban that the operator has lifted since.
          {{"command", "enableClient"}, {"username", playerId}},
      },
      tag);
}

std::vector<Answer> ReadAnswers(std::string_view payload) {
  std::vector<Answer> out;
  // With exceptions off, bad JSON yields a discarded value, which is not an object and so gives an
  // empty list.
  json j = json::parse(payload, nullptr, false);
  if (!j.is_object()) return out;
  auto responses = j.find("responses");
  if (responses == j.end() || !responses->is_array()) return out;
  auto text = [](const json& r, const char* key) {
    auto it = r.find(key);
    return it != r.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  for (const auto& r : *responses) {
    if (!r.is_object()) continue;
    auto data = r.find("correlationData");
    if (data == r.end() || !data->is_string()) continue;
    const std::string& d = data->get_ref<const std::string&>();
    // An empty error means the command succeeded. Without a colon, find gives npos and the whole
    // text becomes the tag.
    out.push_back({d.substr(0, d.find(':')), text(r, "command"), text(r, "error")});
  }
  return out;
}

json DisableCommands(const std::string& playerId, const std::string& tag) {
  return Commands({{{"command", "disableClient"}, {"username", playerId}}}, tag);
}

}  // namespace korvala::chat
