// Recording stand-ins for the match controller and the room service, shared by the rules and
// match tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Engine.h"
#include "rules/RuleInterfaces.h"

namespace testing_doubles {

// Records every call with the engine time at which it came.
class FakeHost : public eng::Behaviour, public rules::IMatchHost {
 public:
  struct Call {
    std::string what;
    double at;
  };
  std::vector<Call> calls;
  int currentIndex = 0;
  bool paused = false;

  void restartTimer() override {
    Note("restartTimer");
    paused = false;
  }
  void PauseTimers() override {
    Note("PauseTimers");
    paused = true;
  }
  void SendFinishTurn() override { Note("SendFinishTurn"); }
  void FinishedGame() override { Note("FinishedGame"); }
  int GetCurrentPlayerIndex() override { return currentIndex; }
  void PlayMyTurnSound() override { Note("PlayMyTurnSound"); }

  int Count(const std::string& what) const {
    int n = 0;
    for (auto& c : calls) n += c.what == what;
    return n;
  }
  double LastAt(const std::string& what) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->what == what) return it->at;
    return -1;
  }
  void Clear() { calls.clear(); }

 private:
  void Note(const std::string& w) { calls.push_back({w, engine().time()}); }
};

class RecordingRoom : public rules::IRoomEvents {
 public:
  std::vector<std::pair<uint8_t, rules::EventContent>> sent;
  // Recorded in the wire form the match gives them (the match's peer protocol is the one encoder;
  // its own tests check that form).
  void SendDiceRoll(int value, int seat) override {
    sent.push_back({uint8_t(rules::EnumGame::DiceRoll), std::to_string(value) + ";" + std::to_string(seat)});
  }
  void SendPawnMove(int pawn, int seat, int steps) override {
    sent.push_back({uint8_t(rules::EnumGame::PawnMove),
                    std::to_string(pawn) + ";" + std::to_string(seat) + ";" + std::to_string(steps)});
  }
  std::string Text(size_t i) const {
    auto* s = std::get_if<std::string>(&sent.at(i).second);
    return s ? *s : std::string("<not text>");
  }
  bool allReliable = true;
};

}  // namespace testing_doubles
