// What the game screen gets from whoever builds it, instead of reaching into the lobby: the room
// of the match (null offline and in pass-and-play), the local player, the long-lived host of the
// tasks that must outlive the screen (the history record), what fills the computer seats of a
// game opened with nothing set up, and the sign-out. The scene builder puts it on the game
// screen's root object (AttachMatchContext) before it builds the board and the screen; every
// match component finds it at creation by walking up its parents.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "match/MatchRoom.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Task.h"

namespace match {

struct MatchContext {
  std::shared_ptr<IMatchRoom> room;
  std::string localPlayerId;
  std::string localRoomName;  // "display|id"; the room's own name when there is a room
  // Runs a task that must outlive the game screen; empty: the screen runs it itself.
  std::function<void(eng::Task)> startLongLivedTask;
  // Fills every free opponent slot with a computer player (an offline game opened directly).
  std::function<void()> fillComputerSeats;
  // Forgets that this device created the room (the match was left).
  std::function<void()> forgetRoomOwner;
  // Signs out (the player-information window's logout).
  std::function<void()> signOut;
  // A friend request that passed its checks (AddFriend addressed to this player): the sender's
  // display name and id. Opens the friend-request dialog of the screen; empty: only logged.
  std::function<void(const std::string& name, const std::string& id)> friendRequest;
  // The entry fee, the win report and the history record go to the backend (not in the
  // benchmark, where nothing is at stake).
  bool reportsToBackend = true;
};

// The component that carries the context on the game screen's root.
class MatchContextHolder : public eng::Behaviour {
 public:
  MatchContext context;
};

MatchContextHolder* AttachMatchContext(eng::ScreenObject* root, MatchContext context);
// The context of the screen `o` belongs to, or an empty one (no room, no hooks) when none.
const MatchContext& ContextOf(const eng::ScreenObject* o);

}  // namespace match
