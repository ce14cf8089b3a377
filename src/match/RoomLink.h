// The pieces tell the other devices about their own seat's roll and move through
// rules::IRoomEvents; this encodes those messages with the peer protocol and raises them in the
// room of the match.
#pragma once

#include <memory>

#include "match/MatchRoom.h"
#include "match/PeerProtocol.h"
#include "rules/RuleInterfaces.h"

namespace match {

class RoomLink : public rules::IRoomEvents {
 public:
  explicit RoomLink(std::shared_ptr<IMatchRoom> room) : room_(std::move(room)) {}
  void SendDiceRoll(int value, int seat) override {
    if (room_) room_->RaiseEvent(peer::Byte(peer::Code::DiceRoll), peer::Encode(peer::DiceRoll{value, seat}), true);
  }
  void SendPawnMove(int pawn, int seat, int steps) override {
    if (room_)
      room_->RaiseEvent(peer::Byte(peer::Code::PawnMove), peer::Encode(peer::PawnMove{pawn, seat, steps}), true);
  }
  const std::shared_ptr<IMatchRoom>& room() const { return room_; }

 private:
  std::shared_ptr<IMatchRoom> room_;
};

}  // namespace match
