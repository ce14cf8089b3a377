/*
 * Works out table prizes and counts open rooms by fee, keeping no state between calls.
 */
#include "lobby/Tables.h"

#include <charconv>

#include "platform/engine/Log.h"
#include "platform/engine/Text.h"

namespace lobby {

int Prize(int fee, float commission, int head) {
  const int32_t keep = 100 - int32_t(commission);  // truncated toward zero
  // Divided before multiplying by seats, so fractions are lost early: fee 15 at commission 10
  // gives 1350 / 100 = 13, and 26 for two seats, not 27.
  const int64_t share = int64_t(keep) * fee / 100;
  const int64_t prize = share * (head == 1 ? 2 : 4);
  return prize > INT32_MAX ? INT32_MAX : prize < INT32_MIN ? INT32_MIN : int(prize);
}

std::map<int, int> OpenRoomCounts(const eng::net::RoomList& list, const std::string& typeName) {
  std::map<int, int> counts;
  eng::Log::Line("roomarray" + std::to_string(list.size()));
  for (auto& [id, room] : list) {
    if (!room.open || !room.visible) continue;
    auto c = room.props.find("c");
    if (c == room.props.end() || !c->second.IsString()) continue;
    auto parts = eng::Split(c->second.Str(), '/');
    if (parts.size() != 3 || parts[1] != typeName) continue;
    int fee = 0;
    auto [p, ec] = std::from_chars(parts[2].data(), parts[2].data() + parts[2].size(), fee);
    // The number must fill the whole part, so "100x" is left out, not counted as 100.
    if (ec != std::errc() || p != parts[2].data() + parts[2].size()) continue;
    ++counts[fee];
  }
  return counts;
}

}  // namespace lobby
