/*
 * Rewrites its object's text every 0.2 seconds with the room's connected-player count, or 0 while
 * there is no room.
 */
#include "match/UpdateActivePlayersFrame.h"

#include "match/MatchContext.h"
#include "platform/engine/ScreenObject.h"

void UpdateActivePlayersFrame::Awake() {
  InvokeRepeating("Refresh", 0.2f, 0.2f, [this] { Refresh(); });
}

void UpdateActivePlayersFrame::Refresh() {
  auto room = match::ContextOf(object()).room;
  object()->SetText("Players : " + std::to_string(room ? room->ConnectedPlayers() : 0));
}
