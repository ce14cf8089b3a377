// The peer protocol: every event code and remote call decodes what its sender encodes and refuses
// content out of range; on a running table every bad message, and every message from a sender
// who may not say it, leaves the match exactly as it was.
#include <gtest/gtest.h>

#include "DriverFixture.h"
#include "match/PeerProtocol.h"

using namespace driver_test;
namespace peer = match::peer;

namespace {

// The ids stand in sorted order, as at a built table. Seats run from 0 to 3 and pictures from 0 to
// 5, so 4 is the first seat and 6 the first picture to be refused in the cases below. Seat 0 is
// the computer seat that the sender rules need beside the three people.
peer::Table FourSeats() {
  peer::Table t;
  t.ids = {"_BOT1", "p-a", "p-b", "p-me"};
  t.bots = {true, false, false, false};
  t.avatarCount = 6;
  return t;
}

// ---- the codec ----------------------------------------------------------------------------------

TEST(PeerCodec, EveryEventDecodesWhatItsSenderEncodes) {
  const auto t = FourSeats();
  // std::visit picks the Encode overload for the message held in the variant. The code is passed
  // in by hand and not taken from the message, so the literal numbers below also pin which code
  // belongs to which message.
  auto roundTrip = [&](uint8_t code, const peer::Event& m) {
    match::EventContent c = std::visit([](auto& x) { return peer::Encode(x); }, m);
    auto back = peer::DecodeEvent(code, c, t);
    EXPECT_TRUE(back.has_value()) << int(code);
    return back;
  };
  auto roll = roundTrip(50, peer::DiceRoll{6, 2});
  EXPECT_EQ(std::get<peer::DiceRoll>(*roll).value, 6);
  EXPECT_EQ(std::get<peer::DiceRoll>(*roll).seat, 2);
  auto move = roundTrip(51, peer::PawnMove{3, 1, 5});
  EXPECT_EQ(std::get<peer::PawnMove>(*move).pawn, 3);
  EXPECT_EQ(std::get<peer::PawnMove>(*move).steps, 5);
  roundTrip(52, peer::PawnRemove{1, 0});
  // Seat 3 is the last one at this table. The turn travels as an integer, unlike the dice and pawn
  // events, which are text.
  EXPECT_EQ(std::get<peer::NextPlayerTurn>(*roundTrip(172, peer::NextPlayerTurn{3})).seat, 3);
  // The sender is written as name, bar, id; the id after the bar has to belong to someone at the
  // table, here seat 1.
  EXPECT_EQ(std::get<peer::ChatLine>(*roundTrip(175, peer::ChatLine{"Well played", "Ann|p-a"})).line, "Well played");
  EXPECT_EQ(std::get<peer::ChatEmoji>(*roundTrip(176, peer::ChatEmoji{12, "Ann|p-a"})).number, 12);
  roundTrip(177, peer::AddFriend{"Ann", "p-a", "Me|p-me"});
  EXPECT_EQ(std::get<peer::FinishedGame>(*roundTrip(178, peer::FinishedGame{"p-b"})).playerId, "p-b");
  roundTrip(179, peer::ReadyToPlay{});
  // These five share one struct and carry no content, so the code is all that tells them apart.
  for (auto code : {peer::Code::BeginPrivateGame, peer::Code::StartWithBots, peer::Code::StartGame,
                    peer::Code::GameInit, peer::Code::MatchStarting})
    roundTrip(peer::Byte(code), peer::RoomSignal{code});
  // The pieces' wire form is the one the other devices always read.
  EXPECT_EQ(std::get<std::string>(peer::Encode(peer::DiceRoll{6, 2})), "6;2");
  // Pawn, seat, steps. A round trip alone would still pass if Encode and DecodeEvent changed their
  // field order together; the literal text catches that.
  EXPECT_EQ(std::get<std::string>(peer::Encode(peer::PawnMove{3, 1, 5})), "3;1;5");
  // A chat line cannot carry ";": what follows the first one is cut off.
  EXPECT_EQ(std::get<std::string>(peer::Encode(peer::ChatLine{"a;b", "Ann|p-a"})), "a;Ann|p-a");
}

TEST(PeerCodec, EveryCallDecodesWhatItsSenderEncodes) {
  const auto t = FourSeats();
  // Both the name and the arguments come from the message itself, so a CallName that DecodeCall
  // does not know fails here as well.
  auto roundTrip = [&](const peer::Call& m) {
    auto name = std::visit([](auto& x) { return std::string(peer::CallName(x)); }, m);
    auto args = std::visit([](auto& x) { return peer::Encode(x); }, m);
    auto back = peer::DecodeCall(name, args, t);
    EXPECT_TRUE(back.has_value()) << name;
    return back;
  };
  peer::SyncNames names;
  // An empty name is accepted and keeps its place, so the third name is still found at index 2.
  // Avatar 5 is the highest that a count of 6 allows.
  names.names = {"Rafiq", "", "Nadia"};
  names.avatars = {0, 5, 2};
  EXPECT_EQ(std::get<peer::SyncNames>(*roundTrip(names)).names[2], "Nadia");
  EXPECT_EQ(std::get<peer::SynClock>(*roundTrip(peer::SynClock{49995})).timer, 49995);
  roundTrip(peer::TellServerToSync{});
  // A fill of 1.0 is still accepted, while 1.5 is refused further down. The call travels as three
  // texts: the fills joined by a bar, the turn flag, and the skips joined by a bar.
  auto pos = std::get<peer::SyncPos>(*roundTrip(peer::SyncPos{{0.25f, 1.0f}, true, {1, 2}}));
  EXPECT_FLOAT_EQ(pos.fills[0], 0.25f);
  EXPECT_TRUE(pos.sendersTurn);
  EXPECT_EQ(pos.skips[1], 2);
  // The flag is not an argument: it chooses between the red and the yellow call name, and
  // DecodeCall gets it back from that name. The arguments are just the pawn and the position.
  auto forced = std::get<peer::ForcedPawnUpdate>(*roundTrip(peer::ForcedPawnUpdate{true, 2, 40}));
  EXPECT_TRUE(forced.red);
  EXPECT_EQ(forced.position, 40);
  // Position -1 is the yard and the lowest one accepted; -2 is refused below.
  EXPECT_FALSE(std::get<peer::ForcedPawnUpdate>(*roundTrip(peer::ForcedPawnUpdate{false, 0, -1})).red);
}

struct BadEvent {
  // Becomes part of the test's name, so it must be unique within the suite and hold only letters
  // and digits.
  const char* name;
  uint8_t code;
  match::EventContent content;
};

class PeerCodecRefuses : public ::testing::TestWithParam<BadEvent> {};

// A refusal is an empty optional. The content is judged against the four-seat table, so the same
// seat number could be good at a larger one.
TEST_P(PeerCodecRefuses, TheEvent) { EXPECT_FALSE(peer::DecodeEvent(GetParam().code, GetParam().content, FourSeats())); }

// A move starts with the pawn but a removal with the seat, so "4;1;3" fails on its pawn and "4;0"
// on its seat. A field has to be a whole number and nothing else: a leading space, an empty field
// and a number too large for an int are all refused. For the signals without content even the
// integer 0 is too much, whereas the ready event is sent with exactly 0.
INSTANTIATE_TEST_SUITE_P(
    Content, PeerCodecRefuses,
    ::testing::Values(
        BadEvent{"RollValueZero", 50, std::string("0;1")}, BadEvent{"RollValueSeven", 50, std::string("7;1")},
        BadEvent{"RollSeatOutsideTheTable", 50, std::string("3;4")}, BadEvent{"RollNotText", 50, 3},
        BadEvent{"RollExtraField", 50, std::string("3;1;0")}, BadEvent{"RollSpaces", 50, std::string(" 3;1")},
        BadEvent{"MovePawnFour", 51, std::string("4;1;3")}, BadEvent{"MoveNegativePawn", 51, std::string("-1;1;3")},
        BadEvent{"MoveStepsSeven", 51, std::string("0;1;7")}, BadEvent{"MoveEmptyField", 51, std::string("0;;3")},
        BadEvent{"MoveHugeNumber", 51, std::string("0;99999999999;3")},
        BadEvent{"RemoveSeatOutside", 52, std::string("4;0")}, BadEvent{"RemovePawnOutside", 52, std::string("1;4")},
        BadEvent{"TurnAsText", 172, std::string("1")}, BadEvent{"TurnSeatOutside", 172, 4},
        BadEvent{"TurnNegativeSeat", 172, -1}, BadEvent{"TurnEmpty", 172, std::monostate{}},
        BadEvent{"ChatWithoutSender", 175, std::string("hello")},
        BadEvent{"ChatFromNobodyAtTheTable", 175, std::string("hello;Zed|p-zed")},
        BadEvent{"ChatSenderWithoutId", 175, std::string("hello;Ann")},
        BadEvent{"ChatAsInteger", 175, 5}, BadEvent{"ChatControlCharacter", 175, std::string("a\nb;Ann|p-a")},
        BadEvent{"EmojiNotANumber", 176, std::string("x;Ann|p-a")},
        BadEvent{"EmojiNegative", 176, std::string("-2;Ann|p-a")},
        BadEvent{"EmojiFromNobody", 176, std::string("1;Zed|p-zed")},
        BadEvent{"FriendTooFewFields", 177, std::string("Ann;p-a")},
        BadEvent{"FriendUnknownId", 177, std::string("Zed;p-zed;Me|p-me")},
        BadEvent{"FinishedNobodyAtTheTable", 178, std::string("p-zed")},
        BadEvent{"FinishedEmptyId", 178, std::string("")}, BadEvent{"FinishedAsInteger", 178, 2},
        BadEvent{"ReadyNotZero", 179, 1}, BadEvent{"ReadyAsText", 179, std::string("0")},
        BadEvent{"StartGameWithContent", 174, 1}, BadEvent{"PrivateStartWithText", 171, std::string("go")},
        BadEvent{"BotsWithContent", 173, 0}, BadEvent{"InitWithContent", 198, 0},
        BadEvent{"MatchStartingWithContent", 199, std::string("x")}, BadEvent{"UnknownCode", 60, std::monostate{}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCall {
  const char* name;
  std::string call;
  // The type of an argument counts as well as its value: a number sent as text is refused where an
  // integer is expected, and the other way round.
  std::vector<match::CallArg> args;
};

class PeerCodecRefusesCall : public ::testing::TestWithParam<BadCall> {};

TEST_P(PeerCodecRefusesCall, TheCall) { EXPECT_FALSE(peer::DecodeCall(GetParam().call, GetParam().args, FourSeats())); }

// Fills a name place in SyncNames, which takes six arguments: three names, then three avatars.
const std::string kNone;

// Several rows stand one step outside a limit: avatar 6 of 6 pictures, clock 50001 above the start
// of 50000, position 57 after the finish at 56, pawn 4 of four. A bar is refused inside a name
// because it is what parts name and id in a sender.
INSTANTIATE_TEST_SUITE_P(
    Arguments, PeerCodecRefusesCall,
    ::testing::Values(
        BadCall{"SyncNamesTooFew", "SyncNames", {kNone, kNone, kNone, 0, 0}},
        BadCall{"SyncNamesNameAsNumber", "SyncNames", {kNone, 1, kNone, 0, 0, 0}},
        BadCall{"SyncNamesAvatarAsText", "SyncNames", {kNone, kNone, kNone, 0, std::string("0"), 0}},
        BadCall{"SyncNamesAvatarBeyondThePictures", "SyncNames", {kNone, kNone, kNone, 0, 6, 0}},
        BadCall{"SyncNamesNegativeAvatar", "SyncNames", {kNone, kNone, kNone, -1, 0, 0}},
        BadCall{"SyncNamesNameWithBar", "SyncNames", {std::string("a|b"), kNone, kNone, 0, 0, 0}},
        BadCall{"SynClockNegative", "SynClock", {-1}}, BadCall{"SynClockAboveTheStart", "SynClock", {50001}},
        BadCall{"SynClockAsText", "SynClock", {std::string("40")}}, BadCall{"SynClockEmpty", "SynClock", {}},
        BadCall{"TellServerToSyncWithArgument", "TellServerToSync", {1}},
        BadCall{"SyncPosTurnThree", "SyncPos", {std::string("0.5|0.5"), std::string("3"), std::string("0|0")}},
        BadCall{"SyncPosFillAboveOne", "SyncPos", {std::string("1.5|0.5"), std::string("1"), std::string("0|0")}},
        BadCall{"SyncPosSkipsFour", "SyncPos", {std::string("0.5|0.5"), std::string("1"), std::string("4|0")}},
        BadCall{"SyncPosOneTimer", "SyncPos", {std::string("0.5"), std::string("1"), std::string("0|0")}},
        BadCall{"ForcedPawnFour", "ForcedPwanYellowUpdate", {4, 10}},
        BadCall{"ForcedPositionPastTheFinish", "ForcedPwanRedUpdate", {0, 57}},
        BadCall{"ForcedPositionBelowTheYard", "ForcedPwanRedUpdate", {0, -2}},
        BadCall{"ForcedAsText", "ForcedPwanYellowUpdate", {std::string("0"), 3}},
        BadCall{"UnknownName", "SyncEverything", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The last argument says whether one master plays the computer seats for everyone. For a person's
// seat neither it nor the master counts: the id after the bar must equal the seat's id. For a
// computer seat the sender must be the master and the flag must be set.
TEST(PeerCodec, OnlyTheSeatsOwnDeviceSpeaksForAPersonAndOnlyThePlayingMasterForAComputer) {
  const auto t = FourSeats();
  const std::string master = "Ann|p-a";
  EXPECT_TRUE(peer::SenderMaySpeakFor({2, "Bee|p-b"}, 2, t, master, true));
  EXPECT_FALSE(peer::SenderMaySpeakFor({1, "Ann|p-a"}, 2, t, master, true));  // the master, for a person
  EXPECT_FALSE(peer::SenderMaySpeakFor({2, "p-b"}, 2, t, master, true));      // no id part
  // A seat outside the table gets a plain no, so a seat number from a message can be asked about
  // before it is used as an index.
  EXPECT_FALSE(peer::SenderMaySpeakFor({2, "Bee|p-b"}, 7, t, master, true));
  EXPECT_TRUE(peer::SenderMaySpeakFor({1, "Ann|p-a"}, 0, t, master, true));
  EXPECT_FALSE(peer::SenderMaySpeakFor({1, "Ann|p-a"}, 0, t, master, false));  // every device plays it
  EXPECT_FALSE(peer::SenderMaySpeakFor({2, "Bee|p-b"}, 0, t, master, true));
}

// ---- on a running table -------------------------------------------------------------------------

// Four people online; this device "p-me" is seat 3 and not the master; "p-a" (seat 0) is the
// master and has the turn.
class PeerTable : public Driver {
 protected:
  // Brings the table to a running match: names first, then one ready event for each of the three
  // other people, then a short run in which the match starts.
  void SetUp() override {
    Driver::SetUp();
    Online({"p-a", "p-b", "p-c"}, /*master=*/false);
    Open();
    room->DeliverCall("SyncNames", {kNone, kNone, kNone, 0, 0, 0});
    for (int i = 0; i < 3; ++i) room->Deliver(179, 0);
    Run(0.11);
    // These are fatal on purpose: a failed ASSERT in SetUp keeps the test body from running. On a
    // table that never started, the cases expecting no change would pass without proving anything.
    ASSERT_TRUE(gui->AllPlayersReady);
    ASSERT_EQ(gui->myIndex, 3);
    ASSERT_EQ(gui->currentPlayerIndex, 0);
    // Gives both kinds of case something to work on: pawn 1 can move three steps or be sent home,
    // while pawn 0, still in the yard, can do neither.
    Place(0, 1, 20);  // seat 0 has a pawn out; the others wait in the yard
  }

  // Flattens the match into numbers, so that one comparison covers all seats. A change shows only
  // if its state is listed here, so a new message kind may need its effect added.
  std::vector<long> Snapshot() {
    std::vector<long> s;
    for (int seat = 0; seat < 4; ++seat) {
      // Packs two facts into one number without overlap: a pawn standing at 20 gives 40 and a
      // moving one 41; in the yard, at -1, they are -2 and -1.
      for (int i = 0; i < 4; ++i) s.push_back(Pawn(seat, i)->currentPosition() * 2 + Pawn(seat, i)->IsMoving());
      s.push_back(DiceOfSeat(seat)->diceAnim->activeSelf());
      // -1 marks a seat without a bubble object, distinct from a hidden one (0) and a shown one
      // (1).
      s.push_back(Seat(seat).ChatBubble.get() ? Seat(seat).ChatBubble.get()->activeSelf() : -1);
      s.push_back(Frame(seat)->Active);
    }
    s.push_back(gui->currentPlayerIndex);
    s.push_back(long(gui->playersFinished.size()));
    s.push_back(gui->Timer);
    s.push_back(GameManager::Instance().readyPlayersCount);
    s.push_back(gui->FinishWindowActive);
    return s;
  }
};

// One row for either kind of message: `call` decides whether `callName` and `args` or `code` and
// `content` are used, and the other pair stays empty.
struct TableCase {
  const char* name;
  bool call;
  uint8_t code;
  std::string callName;
  match::EventContent content;
  std::vector<match::CallArg> args;
  std::string sender;
  bool changes;
};

// Builds an event row; the call fields stay empty. `Cl` is its counterpart for remote calls, with
// code 0 and no content.
TableCase Ev(const char* name, uint8_t code, match::EventContent c, std::string sender, bool changes) {
  return {name, false, code, {}, std::move(c), {}, std::move(sender), changes};
}
TableCase Cl(const char* name, std::string call, std::vector<match::CallArg> args, std::string sender, bool changes) {
  return {name, true, 0, std::move(call), {}, std::move(args), std::move(sender), changes};
}

class PeerMessages : public PeerTable, public ::testing::WithParamInterface<TableCase> {};

// A good message only has to change something in the snapshot; what exactly it changes is not
// checked here. A refused one must leave every listed value equal.
TEST_P(PeerMessages, ChangeTheMatchOnlyWhenGoodAndFromTheirRightfulSender) {
  const auto& c = GetParam();
  auto before = Snapshot();
  if (c.call)
    room->DeliverCall(c.callName, c.args, c.sender);
  else
    room->Deliver(c.code, c.content, c.sender);
  // Kept short because the snapshot holds the match clock: if a second passed here, a refused
  // message would seem to have changed the table.
  Run(0.05);
  if (c.changes)
    EXPECT_NE(Snapshot(), before);
  else
    EXPECT_EQ(Snapshot(), before);
}

const char* kA = "Ann|p-a";   // seat 0, the master, has the turn
const char* kB = "Bee|p-b";   // seat 1
const char* kZ = "Zed|p-zed"; // not at the table

// The second group mostly repeats the content of the good rows and swaps only the sender, so a
// refusal there rests on who speaks and not on what is said. "FinishNamingNobody" and
// "ChatFromNobody" do the reverse: the sender does match the id in the message, but that id has no
// seat. The finish from p-b is good although seat 0 has the turn, so finishing is not tied to the
// turn.
INSTANTIATE_TEST_SUITE_P(
    Table, PeerMessages,
    ::testing::Values(
        // Good messages from the device that may send them: each does something.
        Ev("TurnFromItsSeat", 172, 0, kA, true), Ev("RollFromItsSeat", 50, std::string("6;0"), kA, true),
        Ev("MoveFromItsSeat", 51, std::string("1;0;3"), kA, true),
        Ev("RemoveFromItsSeat", 52, std::string("0;1"), kA, true),
        Ev("ChatFromItsSender", 175, std::string("hi;Ann|p-a"), kA, true),
        Ev("EmojiFromItsSender", 176, std::string("1;Ann|p-a"), kA, true),
        Ev("FinishFromItsSeat", 178, std::string("p-b"), kB, true), Ev("ReadyFromAMember", 179, 0, kB, true),
        Cl("ClockFromTheMaster", "SynClock", {40000}, kA, true),
        // The same messages from a device that does not own what they speak for: nothing.
        Ev("TurnForAnotherSeat", 172, 0, kB, false), Ev("RollForAnotherSeat", 50, std::string("6;0"), kB, false),
        Ev("MoveForAnotherSeat", 51, std::string("1;0;3"), kB, false),
        Ev("RemoveForAnotherSeat", 52, std::string("0;1"), kB, false),
        Ev("ChatInAnothersName", 175, std::string("hi;Ann|p-a"), kB, false),
        Ev("EmojiInAnothersName", 176, std::string("1;Ann|p-a"), kB, false),
        Ev("FinishForAnotherSeat", 178, std::string("p-b"), kA, false),
        Ev("TurnFromOutsideTheTable", 172, 0, kZ, false),
        Cl("ClockFromANonMaster", "SynClock", {40000}, kB, false),
        Cl("NamesFromANonMaster", "SyncNames", {std::string("X"), kNone, kNone, 0, 0, 0}, kB, false),
        // Bad content from the rightful sender: nothing.
        Ev("TurnSeatOutside", 172, 7, kA, false), Ev("TurnAsText", 172, std::string("0"), kA, false),
        Ev("RollValueSeven", 50, std::string("7;0"), kA, false),
        Ev("RollSeatOutside", 50, std::string("6;4"), kA, false),
        Ev("MoveTheRulesRefuse", 51, std::string("0;0;3"), kA, false),  // from the yard without a six
        Ev("MovePawnOutside", 51, std::string("4;0;3"), kA, false),
        Ev("RemoveFromTheYard", 52, std::string("0;0"), kA, false),
        Ev("FinishNamingNobody", 178, std::string("p-zed"), kZ, false),
        Ev("FinishAsInteger", 178, 1, kB, false), Ev("ReadyNotZero", 179, 3, kB, false),
        Ev("ChatFromNobody", 175, std::string("hi;Zed|p-zed"), kZ, false),
        Cl("ClockOutOfRange", "SynClock", {60000}, kA, false), Cl("ClockAsText", "SynClock", {std::string("5")}, kA, false),
        Cl("NamesTooFew", "SyncNames", {kNone}, kA, false)),
    [](const auto& info) { return std::string(info.param.name); });

// Sent once by the named outsider and once by the master, so neither a matching id nor the
// master's role makes an unknown player count. Seat 0's frame and the count of four are checked
// too, since a failed search must not end up finishing some real seat.
TEST_F(PeerTable, AFinishNamingNobodyFinishesNobody) {
  room->Deliver(178, std::string("p-zed"), kZ);
  room->Deliver(178, std::string("p-zed"), kA);
  EXPECT_TRUE(gui->playersFinished.empty());
  EXPECT_TRUE(Frame(0)->Active);
  EXPECT_EQ(gui->ActivePlayersInRoom, 4);
}

}  // namespace
