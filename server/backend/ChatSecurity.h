// The chat broker's accounts as korvala-server keeps them: mosquitto's dynamic-security plugin
// holds one account per player (username = player id, password = the latest chat token), one
// role per player with exactly that player's topics, a shared role that reads presence and the
// channels, and the admin account korvala-server uses to change them. Nothing is allowed by
// default: a player publishes only chat/dm/<anyone>/<own id> and chat/presence/<own id>, and
// subscribes to and receives only chat/dm/<own id>/#, chat/presence/+ and chat/channel/+, so the
// broker proves the sender of every private message (the last topic level).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvala::chat {

constexpr const char* kControlTopic = "$CONTROL/dynamic-security/v1";
constexpr const char* kResponseTopic = "$CONTROL/dynamic-security/v1/response";
constexpr const char* kAdminRole = "korvala-admin";
constexpr const char* kPlayersRole = "korvala-players";

// Whether an id may name a broker account and stand as a topic level: 1 to 64 printable ASCII
// characters, none of the topic separator "/", the wildcards "+" and "#", a leading "$", a space
// or a control character (NUL included).
bool IsChatUserId(std::string_view id);

// The dynamic-security file a broker starts from: the admin account (its password hashed with
// PBKDF2-SHA512 and a fresh salt, as the plugin stores it), its role on the control topic, the
// shared players' role, and nothing allowed by default.
nlohmann::json SecurityFile(const std::string& adminUser, const std::string& adminPassword);

// The plugin's stored form of a password: {"password": base64 hash, "salt": base64 salt,
// "iterations": n}.
nlohmann::json HashedPassword(const std::string& password, int iterations);
// True when `password` matches a stored form (the tests check the file with it).
bool PasswordMatches(const nlohmann::json& stored, const std::string& password);

// The commands that give `playerId` an account with password `token` on a broker: its own role
// and the players' role (each "already exists" when made before), the account (also), then the
// password and the account's enabling (both must succeed). Each command carries
// correlationData `tag` + ":" + its index.
nlohmann::json TokenCommands(const std::string& playerId, const std::string& token, const std::string& tag);

// Disables a player's account (a ban): it cannot connect, and a connection it holds is closed.
nlohmann::json DisableCommands(const std::string& playerId, const std::string& tag);

// One answer of the plugin: the request tag of its correlationData ("tag:index"), the command it
// answers and its error (empty when it succeeded).
struct Answer {
  std::string tag;
  std::string command;
  std::string error;
};
// The answers in one message on the response topic; answers without a text correlationData are
// left out, and a payload that is not the plugin's JSON gives none.
std::vector<Answer> ReadAnswers(std::string_view payload);

// The role of one player.
std::string PlayerRole(const std::string& playerId);

}  // namespace korvala::chat
