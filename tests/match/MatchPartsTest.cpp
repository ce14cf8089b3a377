// The plain parts of the match controller: the seat table, the turn order, the finishers and the
// match clock.
#include <gtest/gtest.h>

#include "match/MatchParts.h"

namespace {

// Keeps the order of `ids`, so a test can hand over unsorted seats; the name differs from the id,
// so a lookup by id cannot succeed on the name.
std::vector<std::shared_ptr<PlayerObject>> Seats(std::vector<std::string> ids) {
  std::vector<std::shared_ptr<PlayerObject>> out;
  for (auto& id : ids) out.push_back(std::make_shared<PlayerObject>("n " + id, id, eng::Picture{}));
  return out;
}

TEST(SeatTable, OrdersByIdAndPutsTheLocalSeatInSlotZero) {
  struct Case {
    std::vector<std::string> ids;
    std::string local;
    bool diagonal;
    // Indexed by the seat's place after sorting, not by its place in `ids`. In the first case the
    // order becomes _BOT0, p-a, p-b, p-c; p-b takes slot 0 and the rest follow round the table:
    // p-c 1, _BOT0 2, p-a 3. `diagonal` moves the opponent from slot 1 to slot 2 at a table of
    // two, and leaves three seats as they are.
    std::vector<int> slotBySeat;
  };
  const Case cases[] = {
      {{"p-c", "p-a", "p-b", "_BOT0"}, "p-b", true, {2, 3, 0, 1}},  // "_BOT0" sorts first
      {{"p-b", "p-a"}, "p-b", true, {2, 0}},
      {{"p-b", "p-a"}, "p-b", false, {1, 0}},
      {{"p-a", "p-b", "p-c"}, "p-a", true, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    match::SeatTable t;
    t.Build(Seats(c.ids), c.local, c.diagonal);
    EXPECT_EQ(t.seats[size_t(t.LocalIndex())]->id, c.local);
    for (int i = 0; i < t.Count(); ++i) EXPECT_EQ(t.SlotOf(i), c.slotBySeat[size_t(i)]) << c.local << " seat " << i;
    EXPECT_EQ(t.IndexOf("nobody"), -1);
    EXPECT_EQ(t.At(t.Count()), nullptr);
  }
  match::SeatTable t;
  t.Build(Seats({"p-a", "1_BOT", "p-b"}), "p-a", true);
  EXPECT_EQ(t.People(), 2);
}

TEST(TurnOrder, TheNextSeatTakingTurnsAfterAnother) {
  match::TurnOrder o;
  auto all = [](int) { return true; };
  EXPECT_EQ(o.Advance(3, 4, all), 0);
  EXPECT_EQ(o.Advance(0, 4, [](int i) { return i != 1 && i != 2; }), 3);  // finished seats are passed
  EXPECT_EQ(o.Advance(1, 2, all), 0);
  EXPECT_EQ(o.Advance(2, 4, [](int) { return false; }), 2);  // nobody takes turns: once round, back at 2
}

TEST(Finishers, PlacesInOrderAndTheSeatsStillIn) {
  match::Finishers f;
  f.requiredToStart = 4;
  f.Start(4, 500, 10);
  EXPECT_EQ(f.takingPart, 4);
  EXPECT_EQ(f.prizes.first, 1350);
  EXPECT_EQ(f.prizes.second, 500);
  auto s = Seats({"a", "b", "c"});
  EXPECT_EQ(f.Finish(s[1]), 1);
  EXPECT_EQ(f.Finish(s[0]), 2);
  EXPECT_EQ(f.takingPart, 2);
  // Leaving lowers both counts, while Finish lowers only `takingPart` and Append neither.
  f.Leave();
  EXPECT_EQ(f.takingPart, 1);
  EXPECT_EQ(f.requiredToStart, 3);
  f.Append(s[2]);
  EXPECT_EQ(f.takingPart, 1);
  EXPECT_TRUE(f.Has("c"));
  EXPECT_FALSE(f.Has("d"));
}

TEST(MatchClock, CountsDownAndSyncsEveryFiveSeconds) {
  match::MatchClock c;
  // 50000 seconds at the start: 833 * 60 + 20.
  EXPECT_EQ(c.Text(), "833 : 20");
  int syncs = 0;
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(c.Tick());
    syncs += c.SyncDue();
  }
  EXPECT_EQ(c.seconds, 49990);
  EXPECT_EQ(syncs, 2);  // 49995 and 49990
  // One second left: the tick that uses it up answers false.
  c.Sync(1);
  EXPECT_FALSE(c.Tick());
}

}  // namespace
