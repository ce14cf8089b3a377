// What the online end-to-end tests read from a client: its common queries, and the match as the
// automation's `state` answers it (pawns by seat id, the seat to play, whether a dice rolls).
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "Client.h"

namespace e2e {

using Clock = std::chrono::steady_clock;
inline double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// A client process driven by automation, with the queries every test asks of it.
struct Driven {
  std::unique_ptr<Client> c;
  bool Ok(const std::string& cmd) { return c->Send(cmd).value("ok", false); }
  std::string Scene() { return c->Send("scene").value("scene", ""); }
  nlohmann::json State() { return c->Send("state")["match"]; }
  std::string Text(const std::string& path) {
    auto o = c->Send("dump " + path)["object"];
    return o.is_object() ? o.value("text", "") : "";
  }
};

inline std::map<std::string, nlohmann::json> PawnsById(const nlohmann::json& st) {
  std::map<std::string, nlohmann::json> m;
  if (!st.is_object() || !st.contains("seats")) return m;
  for (auto& s : st["seats"]) m[s["id"]] = s["pawns"];
  return m;
}
inline std::string CurrentId(const nlohmann::json& st) { return st["seats"][st["current"].get<size_t>()]["id"]; }
inline bool Rolling(const nlohmann::json& st) {
  for (auto& s : st["seats"])
    if (s.value("rolling", false)) return true;
  return false;
}

}  // namespace e2e
