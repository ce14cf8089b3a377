// The pieces raise their dice and pawn events through rules::IRoomEvents; this passes them on to
// the room of the match.
#pragma once

#include <memory>

#include "lobby/MatchRoom.h"
#include "lobby/PlayFabManager.h"
#include "rules/RuleInterfaces.h"

namespace match {

class RoomLink : public rules::IRoomEvents {
 public:
  explicit RoomLink(std::shared_ptr<lobby::IMatchRoom> room) : room_(std::move(room)) {}
  void RaiseEvent(uint8_t code, const rules::EventContent& content, bool reliable) override {
    if (room_) room_->RaiseEvent(code, content, reliable);
  }
  const std::shared_ptr<lobby::IMatchRoom>& room() const { return room_; }

 private:
  std::shared_ptr<lobby::IMatchRoom> room_;
};

// The room of the running match, from PlayFabManager; null offline or when there is no manager.
inline std::shared_ptr<lobby::IMatchRoom> CurrentRoom() {
  auto* pm = PlayFabManager::Instance();
  return pm ? pm->room() : nullptr;
}

}  // namespace match
