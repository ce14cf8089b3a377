// The table list's figures: the prize per row and the open-room counts from the lobby listing.
#include <gtest/gtest.h>

#include "lobby/Tables.h"
#include "platform/engine/Log.h"

namespace {

using eng::net::RoomList;
using eng::net::RoomListing;

TEST(Tables, ThePrizeTakesTheTruncatedCommissionAndTheSeatCount) {
  struct Case {
    int fee;
    float comm;
    int head, prize;
  } cases[] = {
      {500, 10, 1, 900}, {500, 10, 2, 1800}, {500, 12.9f, 1, 880}, {500, 0, 1, 1000}, {2000, 10, 2, 7200},
      {9000000, 10, 2, 32400000},
  };
  for (auto& c : cases) EXPECT_EQ(lobby::Prize(c.fee, c.comm, c.head), c.prize) << c.fee << " " << c.comm;
}

RoomListing Room(const std::string& id, const std::string& c, bool open = true) {
  RoomListing l;
  l.id = id;
  l.open = open;
  l.props["c"] = c;
  return l;
}

TEST(Tables, OpenRoomsAreCountedPerFeeForTheChosenKindOnly) {
  eng::Log::SetStderr(false);
  RoomList list;
  for (auto& r : {Room("1", "Classic/TwoPlayer/500"), Room("2", "Quick/TwoPlayer/500"), Room("3", "Classic/TwoPlayer/2000"),
                  Room("4", "Classic/FourPlayer/500"), Room("5", "no slashes"), Room("6", "Classic/TwoPlayer/x"),
                  Room("7", "Classic/TwoPlayer/500", /*open=*/false)})
    list[r.id] = r;
  auto two = lobby::OpenRoomCounts(list, "TwoPlayer");
  EXPECT_EQ(two, (std::map<int, int>{{500, 2}, {2000, 1}}));
  EXPECT_EQ(lobby::OpenRoomCounts(list, "FourPlayer"), (std::map<int, int>{{500, 1}}));
  // A malformed room in the middle of the listing does not hide the rooms after it, and the same
  // listing told twice gives the same counts, never the sum.
  EXPECT_EQ(lobby::OpenRoomCounts(list, "TwoPlayer"), two);
}

}  // namespace
