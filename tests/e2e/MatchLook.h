// What the online end-to-end tests read from a client: its common queries and its way into the menu, and the match as the
// automation's `state` answers it (pawns by seat id, the seat to play, whether a dice rolls).
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "Client.h"
#include "ServerTools.h"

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
  bool Active(const std::string& path) {
    auto o = c->Send("dump " + path)["object"];
    return o.is_object() && o.value("active", false);
  }
  bool Interactable(const std::string& path) {
    auto o = c->Send("dump " + path)["object"];
    return o.is_object() && o.value("active", false) && o.value("interactable", false);
  }
  // How many of the last log lines hold `text`.
  int Logged(const std::string& text) {
    int n = 0;
    const nlohmann::json answer = c->Send("log 3000");  // kept: the loop reads into it
    for (auto& l : answer["lines"])
      if (l.is_string() && l.get<std::string>().find(text) != std::string::npos) ++n;
    return n;
  }
  // Where among the last log lines `text` first appears (-1 when it does not).
  int LineOf(const std::string& text) {
    const nlohmann::json answer = c->Send("log 3000");
    int i = 0;
    for (auto& l : answer["lines"]) {
      if (l.is_string() && l.get<std::string>().find(text) != std::string::npos) return i;
      ++i;
    }
    return -1;
  }
  // Takes a registered player (id and session known to the server) from the start screen to the
  // menu, then gives the details reply and the room service's lobby a second; false when it fails.
  bool EnterMenu(const std::string& id, const std::string& name) {
    bool ok = Ok("setpref PID text " + id) && Ok("setpref session_token text " + SessionOf(id)) &&
              Ok("setpref N text " + name) && Ok("tap PlayButton") && Scene() == "MenuScene";
    c->Send("wait 1");
    return ok;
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
