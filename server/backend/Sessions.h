// Session tokens: a successful sign-in hands the client a random token bound to its player; the
// client sends it as "Authorization: Bearer <token>" and every call naming a player must carry
// that player's token. Only a hash of each token is stored (in memory and in korvala.db), so the
// database file does not hold usable tokens.
#pragma once

#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "Database.h"

namespace korvala {

class SessionStore {
 public:
  explicit SessionStore(Database& db) : db_(db) {}
  // Reads the stored sessions; call once after the schema exists.
  void Load();

  // Makes a new token for the player inside the caller's change and answers it (the only time
  // it exists in the clear).
  std::string Create(WriteTx& tx, const std::string& playerId);
  // The player a token belongs to.
  std::optional<std::string> PlayerFor(const std::string& token) const;
  // Forgets every token of the player (an operator's ban).
  void ForgetPlayer(WriteTx& tx, const std::string& playerId);

  static std::string Hash(const std::string& token);

 private:
  Database& db_;
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::string, std::string> byHash_;
};

}  // namespace korvala
