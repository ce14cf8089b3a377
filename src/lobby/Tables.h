// The table list's figures: the prize of a row and the open-room counts per fee from the lobby
// listing of the room service.
#pragma once

#include <map>
#include <string>

#include "platform/net/RoomClient.h"

namespace lobby {

// The winner's prize at a table of `fee`: (100 - commission truncated) * fee / 100 in 32-bit
// integers, times 2 for two seats (head 1) or 4 for four seats.
int Prize(int fee, float commission, int head);

// Open rooms per fee for the table kind `typeName` ("TwoPlayer", "FourPlayer"), counted afresh
// from the whole listing each time (so a repeated listing never adds up twice). Rooms whose "c"
// is not "mode/type/fee", of another kind, or no longer open are left out.
std::map<int, int> OpenRoomCounts(const eng::net::RoomList& list, const std::string& typeName);

}  // namespace lobby
