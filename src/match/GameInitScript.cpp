/*
 * Sends only when this device owns the room and the screen's context holds one, so an offline
 * start passes through silently.
 */
#include "match/GameInitScript.h"

#include "config/GameManager.h"
#include "match/MatchContext.h"
#include "match/PeerProtocol.h"

void GameInitScript::Start() {
  if (!GameManager::Instance().roomOwner) return;
  if (auto room = match::ContextOf(object()).room)
    room->RaiseEvent(match::peer::Byte(match::peer::Code::GameInit),
                     match::peer::Encode(match::peer::RoomSignal{match::peer::Code::GameInit}), true);
}
