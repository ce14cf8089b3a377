#include "match/GameInitScript.h"

#include "config/GameManager.h"
#include "match/MatchEvents.h"
#include "match/RoomLink.h"

void GameInitScript::Start() {
  if (!GameManager::Instance().roomOwner) return;
  if (auto room = match::CurrentRoom()) room->RaiseEvent(match::kGameInitCode, std::monostate{}, true);
}
