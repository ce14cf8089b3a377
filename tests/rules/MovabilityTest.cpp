// Whether a pawn may move for a dice value: the yard, joints, blockades, the exact count at the
// finish, and the capture-before-home rule of the Master and Quick rule sets.
#include <gtest/gtest.h>

#include <cctype>

#include "RulesFixture.h"

namespace {

struct Single {
  int seat, pawn, at;  // `at` in set 0's path coordinates (-1: the yard)
};
struct Pair {
  int seat, a, b, at;
};
struct Case {
  const char* name;
  MyGameMode mode;
  std::vector<Pair> joints;
  std::vector<Single> singles;
  bool canEnterHome;
  int pawn;  // of seat 0
  int value;
  bool expected;
};

const Case kCases[] = {
    // The yard: a six and nothing else, whatever stands on the start square.
    {"yard with 6", MyGameMode::Classic, {}, {}, false, 0, 6, true},
    {"yard with 5", MyGameMode::Classic, {}, {}, false, 0, 5, false},
    {"yard with 1", MyGameMode::Classic, {}, {}, false, 0, 1, false},
    {"yard with 6, start square crowded", MyGameMode::Classic, {}, {{1, 0, 0}, {2, 0, 0}}, false, 0, 6, true},
    // A single pawn on the track.
    {"single walks", MyGameMode::Classic, {}, {{0, 0, 10}}, false, 0, 3, true},
    // Joints move half the value, and only with an even one.
    {"joint with 1", MyGameMode::Classic, {{0, 0, 1, 10}}, {}, false, 1, 1, false},
    {"joint with 3", MyGameMode::Classic, {{0, 0, 1, 10}}, {}, false, 1, 3, false},
    {"joint with 5", MyGameMode::Classic, {{0, 0, 1, 10}}, {}, false, 1, 5, false},
    {"joint with 2", MyGameMode::Classic, {{0, 0, 1, 10}}, {}, false, 1, 2, true},
    {"joint with 4", MyGameMode::Classic, {{0, 0, 1, 10}}, {}, false, 1, 4, true},
    {"joint with 6", MyGameMode::Classic, {{0, 0, 1, 10}}, {}, false, 0, 6, true},
    // Blockades on the way, of every seat, the pawn's own included.
    {"blockade of seat 1 on the way", MyGameMode::Classic, {{1, 0, 1, 20}}, {{0, 0, 18}}, false, 0, 4, false},
    {"blockade of seat 2 on the way", MyGameMode::Classic, {{2, 0, 1, 30}}, {{0, 0, 28}}, false, 0, 5, false},
    {"blockade of seat 3 on the way", MyGameMode::Classic, {{3, 0, 1, 44}}, {{0, 0, 42}}, false, 0, 3, false},
    {"own blockade on the way", MyGameMode::Classic, {{0, 1, 2, 12}}, {{0, 0, 10}}, false, 0, 4, false},
    {"short of a blockade", MyGameMode::Classic, {{1, 0, 1, 20}}, {{0, 0, 18}}, false, 0, 1, true},
    {"single onto a joint", MyGameMode::Classic, {{1, 0, 1, 20}}, {{0, 0, 18}}, false, 0, 2, false},
    {"single onto an own joint", MyGameMode::Classic, {{0, 1, 2, 12}}, {{0, 0, 10}}, false, 0, 2, false},
    {"joint onto another seat's joint", MyGameMode::Classic, {{0, 0, 1, 10}, {2, 0, 1, 12}}, {}, false, 1, 4, true},
    {"joint onto an own joint", MyGameMode::Classic, {{0, 0, 1, 10}, {0, 2, 3, 12}}, {}, false, 1, 4, false},
    {"joint past another joint", MyGameMode::Classic, {{0, 0, 1, 10}, {2, 0, 1, 12}}, {}, false, 1, 6, false},
    {"joint onto a joint over another", MyGameMode::Classic, {{0, 0, 1, 10}, {1, 0, 1, 11}, {2, 0, 1, 12}}, {}, false, 1, 4,
     true},
    // The finish square needs the exact count; a finished pawn stays.
    {"three before the finish with 3", MyGameMode::Classic, {}, {{0, 0, 53}}, false, 0, 3, true},
    {"three before the finish with 4", MyGameMode::Classic, {}, {{0, 0, 53}}, false, 0, 4, false},
    {"three before the finish with 5", MyGameMode::Classic, {}, {{0, 0, 53}}, false, 0, 5, false},
    {"three before the finish with 6", MyGameMode::Classic, {}, {{0, 0, 53}}, false, 0, 6, false},
    {"finished pawn", MyGameMode::Classic, {}, {{0, 0, 56}}, false, 0, 1, false},
    // Capture before home (Master and Quick): L-7 is still the track, L-6 is the stretch.
    {"Master to L-7 before a capture", MyGameMode::Master, {}, {{0, 0, 45}}, false, 0, 5, true},
    {"Master to L-6 before a capture", MyGameMode::Master, {}, {{0, 0, 45}}, false, 0, 6, false},
    {"Master within the stretch before a capture", MyGameMode::Master, {}, {{0, 0, 52}}, false, 0, 2, false},
    {"Master to L-6 after a capture", MyGameMode::Master, {}, {{0, 0, 45}}, true, 0, 6, true},
    {"Master to the finish after a capture", MyGameMode::Master, {}, {{0, 0, 50}}, true, 0, 6, true},
    {"Quick to L-7 before a capture", MyGameMode::Quick, {}, {{0, 0, 47}}, false, 0, 3, true},
    {"Quick to L-6 before a capture", MyGameMode::Quick, {}, {{0, 0, 47}}, false, 0, 4, false},
    {"Quick to L-6 after a capture", MyGameMode::Quick, {}, {{0, 0, 47}}, true, 0, 4, true},
    {"Classic to L-6 without a capture", MyGameMode::Classic, {}, {{0, 0, 47}}, false, 0, 4, true},
    // Master: two pawns of one seat on a square are no blockade.
    {"Master pair is no blockade", MyGameMode::Master, {}, {{1, 0, 20}, {1, 1, 20}, {0, 0, 18}}, false, 0, 4, true},
    {"Master pair may be landed on", MyGameMode::Master, {}, {{1, 0, 20}, {1, 1, 20}, {0, 0, 18}}, false, 0, 2, true},
};

class Movability : public RulesTable, public ::testing::WithParamInterface<Case> {};

TEST_P(Movability, Answers) {
  const Case& c = GetParam();
  Build(c.mode);
  for (const auto& j : c.joints) Joint(j.seat, j.a, j.b, j.at);
  for (const auto& s : c.singles) PlaceAt0(s.seat, s.pawn, s.at);
  SeatOf(0).canEnterHome = c.canEnterHome;
  auto* p = Pawn(0, c.pawn);
  EXPECT_EQ(p->CanMove(c.value), c.expected);
  // CheckIfCanMove answers the same and highlights exactly the movable pawns.
  EXPECT_EQ(p->CheckIfCanMove(c.value), c.expected);
  EXPECT_EQ(p->highlight->activeSelf(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rules, Movability, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n = info.param.name;
  for (auto& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

}  // namespace
