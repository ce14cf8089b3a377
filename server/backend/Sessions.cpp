/*
 * Issues session tokens and resolves them to players through a hash map that mirrors the sessions
 * table. Load fills the map from the database and lookups read the map alone, so stored tokens are
 * recognised only after Load has run. Creating and forgetting change the table through the
 * caller's transaction and the map under an exclusive lock.
 */
#include "Sessions.h"

#include <openssl/sha.h>

#include <mutex>

#include "Store.h"
#include "Values.h"

namespace korvala {

// SHA-256 as 64 lower-case hex digits, the high half of each byte first: 0xAF becomes af. Stored
// rows depend on this form; changing it would orphan them.
std::string SessionStore::Hash(const std::string& token) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), digest);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

void SessionStore::Load() {
  Connection conn = db_.Acquire();
  Statement s = conn.Prepare("SELECT token_hash, player_id FROM sessions");
  std::unique_lock<std::shared_mutex> lock(mutex_);
  while (s.Step()) byHash_[s.Text(0)] = s.Text(1);
}

std::string SessionStore::Create(WriteTx& tx, const std::string& playerId) {
  std::string token = RandomHex(32);
  std::string hash = Hash(token);
  tx.Prepare("INSERT INTO sessions(token_hash, player_id, created_at) VALUES (?1, ?2, ?3)")
      .BindAll(hash, playerId, NowSeconds())
      .Run();
  std::unique_lock<std::shared_mutex> lock(mutex_);
  byHash_[hash] = playerId;
  return token;
}

std::optional<std::string> SessionStore::PlayerFor(const std::string& token) const {
  if (token.empty() || token.size() > 128) return std::nullopt;
  std::string hash = Hash(token);
  std::shared_lock<std::shared_mutex> lock(mutex_);
  auto it = byHash_.find(hash);
  if (it == byHash_.end()) return std::nullopt;
  // Answers a copy, so the result stays valid once the lock is released.
  return it->second;
}

void SessionStore::ForgetPlayer(WriteTx& tx, const std::string& playerId) {
  tx.Prepare("DELETE FROM sessions WHERE player_id = ?1").Bind(1, playerId).Run();
  std::unique_lock<std::shared_mutex> lock(mutex_);
  for (auto it = byHash_.begin(); it != byHash_.end();) {
    if (it->second == playerId)
      it = byHash_.erase(it);
    else
      ++it;
  }
}

}  // namespace korvala
