// Position repair between the two devices of a real two-seat match: the push crosses the sets,
// repairs what differs so that both rules cores agree again, and nothing a stranger or a bad call
// says moves a pawn. "TellServerToSync" is answered with "SyncPos" unless the asker may not ask.
#include <gtest/gtest.h>

#include "TwoSeatTable.h"
#include "match/PeerProtocol.h"
#include "match/PlayerAvatarController.h"
#include "match/UpdatePlayerTimer.h"
#include "platform/engine/Log.h"
#include "rules/Position.h"

namespace {

namespace peer = match::peer;
using two_seat::Device;
using two_seat::LoopRoom;
using two_seat::Table;

class SyncMatch : public ::testing::Test {
 protected:
  void SetUp() override { eng::Log::SetStderr(false); }

  static int Kills(const Device& d) {
    int n = 0;
    for (auto& c : d.e->platform().Last(100000)) n += c.kind == "sound" && c.detail == "kill";
    return n;
  }
  static std::vector<LoopRoom::Msg> Sent(Device& d, const std::string& name) {
    std::vector<LoopRoom::Msg> out;
    for (auto& m : d.room->outbox)
      if (m.call && m.name == name) out.push_back(m);
    return out;
  }
  static void Push(Device& d) {
    eng::Engine::Use use(*d.e);
    d.sync()->SyncValues();
  }
};

TEST_F(SyncMatch, BothDevicesRepairTheirOwnSeatAsYellowAndTheFacingSeatAsRed) {
  Table t;
  for (Device* d : {&t.alice, &t.bob}) {
    eng::Engine::Use use(*d->e);
    auto* s = d->sync();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->Wired());
    const int me = d->gui->myIndex;
    EXPECT_EQ(s->PawnsYello[0].get(), d->Pawn(me, 0)->object());
    EXPECT_EQ(s->PawnsRed[3].get(), d->Pawn(1 - me, 3)->object());
    EXPECT_EQ(s->photonSender, d->gui->room);
  }
  EXPECT_NE(t.alice.gui->myIndex, t.bob.gui->myIndex);
}

TEST_F(SyncMatch, APushWithEveryPawnInTheYardChangesNothingThere) {
  Table t;
  const uint64_t before = t.bob.Hash();
  const int kills = Kills(t.bob);
  Push(t.alice);
  EXPECT_EQ(Sent(t.alice, peer::kForcedYellow).size(), 4u);
  EXPECT_EQ(Sent(t.alice, peer::kForcedRed).size(), 4u);
  t.Run(1.0);
  EXPECT_EQ(t.bob.Hash(), before);
  EXPECT_FALSE(t.bob.Walking());
  EXPECT_EQ(Kills(t.bob), kills);
  EXPECT_TRUE(t.SameHash());
}

TEST_F(SyncMatch, APushMakesTwoDisagreeingDevicesAgree) {
  Table t;
  // Alice's board is the truth: her pawn 3 captured Bob's pawn 1 on square 30, her pawn 1 stands
  // on 20, her pawn 0 has just come out onto her start square, Bob's pawn 0 stands on his square
  // 10 (set 2's path). Bob's device missed some of it: his copy has Alice's pawn 0 in the yard,
  // her pawn 3 on 28, her pawn 2 on 5 (she has it in the yard), his pawn 0 on 12 and his pawn 1
  // still standing on square 30 (his own index 4).
  t.alice.Place(0, 0, 0);
  t.alice.Place(0, 3, 30);
  t.alice.Place(0, 1, 20);
  t.alice.Place(1, 0, 10);
  {
    eng::Engine::Use use(*t.alice.e);
    t.alice.gui->playerObjects[0]->canEnterHome = true;
  }
  t.bob.Place(0, 3, 28);
  t.bob.Place(0, 1, 20);
  t.bob.Place(0, 2, 5);
  t.bob.Place(1, 0, 12);
  t.bob.Place(1, 1, 4);
  ASSERT_FALSE(t.SameHash());
  const int kills = Kills(t.bob);
  Push(t.alice);
  t.Run(4.0);
  EXPECT_FALSE(t.bob.Walking());
  EXPECT_TRUE(t.SameHash());
  EXPECT_EQ(t.bob.Pawn(0, 3)->currentPosition(), 30);
  EXPECT_EQ(t.bob.Pawn(0, 0)->currentPosition(), 0);
  EXPECT_TRUE(t.bob.Pawn(0, 0)->isOnBoard);
  EXPECT_EQ(t.bob.Pawn(1, 1)->currentPosition(), -1);
  EXPECT_EQ(Kills(t.bob) - kills, 2);  // Alice's pawn 2 sent home, Bob's pawn 1 captured
  EXPECT_EQ(t.bob.gui->currentPlayerIndex, t.alice.gui->currentPlayerIndex);
}

// Bob's connection is cut while Alice plays a six out of the yard and walks on: none of it reaches
// him. When he is back, Alice's push makes his board hers.
TEST_F(SyncMatch, MovesLostDuringACutAreRepairedByThePush) {
  Table t;
  auto board = [](Device& d) {
    eng::Engine::Use use(*d.e);
    auto p = d.ludo->Snapshot();
    p.turn = 0;  // the devices pass turns at their own moments; the board is what must agree
    p.sixCount = 0;
    return rules::Hash(p);
  };
  t.alice.Place(0, 0, 3);
  t.bob.Place(0, 0, 3);
  ASSERT_EQ(board(t.alice), board(t.bob));
  {
    eng::Engine::Use use(*t.alice.e);
    ASSERT_EQ(t.alice.gui->currentPlayerIndex, 0);
    t.alice.ludo->steps = 6;
    t.alice.ludo->nextShotPossible = true;
    t.alice.Pawn(0, 1)->MakeMove();  // out of the yard
  }
  for (int i = 0; i < 60; ++i) {  // the cut: Alice plays on, nothing reaches Bob
    t.alice.room->outbox.clear();
    t.alice.e->Frame(1.0f / 30);
  }
  {
    eng::Engine::Use use(*t.alice.e);
    ASSERT_TRUE(t.alice.Pawn(0, 1)->isOnBoard);
    t.alice.ludo->steps = 4;
    t.alice.Pawn(0, 0)->MakeMove();  // and on with the other pawn
  }
  for (int i = 0; i < 60; ++i) {
    t.alice.room->outbox.clear();
    t.alice.e->Frame(1.0f / 30);
  }
  ASSERT_NE(board(t.alice), board(t.bob));
  Push(t.alice);
  t.Run(3.0);
  EXPECT_EQ(board(t.alice), board(t.bob));
  EXPECT_EQ(t.bob.Pawn(0, 1)->currentPosition(), 0);
  EXPECT_EQ(t.bob.Pawn(0, 0)->currentPosition(), 7);
}

// The order a device sends in is the order the other applies in: a push before the turn is handed
// over is applied (its slides and returns walked) before the turn reaches the other player, who
// therefore never rolls on a board the push would then undo.
TEST_F(SyncMatch, APushBeforeTheTurnIsHandedOverLandsBeforeTheTurnArrives) {
  Table t;
  t.alice.Place(1, 0, 10);  // Alice saw Bob's pawn 0 go out and walk; Bob's own copy is stale
  t.alice.Place(0, 2, 30);
  Push(t.alice);
  {
    eng::Engine::Use use(*t.alice.e);
    t.alice.gui->SendFinishTurn();  // Alice hands the turn to Bob
  }
  ASSERT_EQ(t.alice.room->outbox.size(), 9u);
  t.Deliver();
  EXPECT_TRUE(t.bob.Walking());
  EXPECT_GT(t.bob.gui->WaitingMessages(), 0u);  // the rest of the push and the turn wait behind it
  EXPECT_EQ(t.bob.gui->currentPlayerIndex, 0);
  t.Run(3.0);
  EXPECT_EQ(t.bob.gui->currentPlayerIndex, 1);
  EXPECT_EQ(t.bob.Pawn(1, 0)->currentPosition(), 10);
  EXPECT_EQ(t.bob.Pawn(0, 2)->currentPosition(), 30);
  EXPECT_TRUE(t.SameHash());
}

TEST_F(SyncMatch, BadForcedUpdatesAndStrangersChangeNothing) {
  Table t(false);
  Device& a = t.alice;
  a.Place(1, 0, 10);
  a.Place(0, 2, 30);
  const match::RoomSender bob{2, two_seat::kBob};
  struct Case {
    const char* why;
    std::string name;
    std::vector<match::CallArg> args;
    match::RoomSender from;
  };
  const Case cases[] = {
      {"pawn index 4", peer::kForcedYellow, {4, 12}, bob},
      {"pawn index -1", peer::kForcedRed, {-1, 12}, bob},
      {"position 57", peer::kForcedYellow, {0, 57}, bob},
      {"position -2", peer::kForcedRed, {2, -2}, bob},
      {"a text for the pawn", peer::kForcedYellow, {std::string("0"), 12}, bob},
      {"one argument", peer::kForcedRed, {2}, bob},
      {"three arguments", peer::kForcedYellow, {0, 12, 1}, bob},
      {"from ourselves", peer::kForcedYellow, {0, 12}, {1, two_seat::kAlice}},
      {"from a stranger", peer::kForcedRed, {2, -1}, {3, "Eve|p-eve"}},
      {"from a computer's id", peer::kForcedRed, {2, -1}, {3, "Bot|p-b_BOT"}},
      {"from a name without id", peer::kForcedYellow, {0, -1}, {3, "p-b"}},
  };
  const uint64_t before = a.Hash();
  for (auto& c : cases) {
    Table::Inject(a, {true, 0, std::monostate{}, c.name, c.args}, c.from);
    t.Run(0.5);
    EXPECT_EQ(a.Hash(), before) << c.why;
    EXPECT_EQ(a.Pawn(1, 0)->currentPosition(), 10) << c.why;
    EXPECT_EQ(a.Pawn(0, 2)->currentPosition(), 30) << c.why;
  }
  // The same call from Bob is applied, crossed: his yellow pawn 0 is Alice's red pawn 0.
  Table::Inject(a, {true, 0, std::monostate{}, peer::kForcedYellow, {0, 12}}, bob);
  t.Run(0.5);
  EXPECT_EQ(a.Pawn(1, 0)->currentPosition(), 12);
  EXPECT_NE(a.Hash(), before);
}

TEST_F(SyncMatch, AForcedUpdateWaitsWhileAPawnWalks) {
  Table t(false);
  Device& a = t.alice;
  a.Place(1, 0, 10);
  {
    eng::Engine::Use use(*a.e);
    a.ludo->steps = 5;
    a.Pawn(1, 0)->MakeMovePC(LudoPawnController::MoveSource::Peer);
  }
  ASSERT_TRUE(a.Walking());
  Table::Inject(a, {true, 0, std::monostate{}, peer::kForcedYellow, {0, 40}}, {2, two_seat::kBob});
  EXPECT_EQ(a.gui->WaitingMessages(), 1u);
  EXPECT_EQ(a.Pawn(1, 0)->currentPosition(), 15);  // the walk goes on
  t.Run(2.0);
  EXPECT_EQ(a.gui->WaitingMessages(), 0u);
  EXPECT_FALSE(a.Walking());
  EXPECT_EQ(a.Pawn(1, 0)->currentPosition(), 40);  // then the forced position, on the walked board
}

TEST_F(SyncMatch, TellServerToSyncIsAnsweredByThoseWhoMayAndTheAnswerIsAppliedCrossed) {
  Table t;
  {
    eng::Engine::Use use(*t.alice.e);
    t.alice.gui->RingOf(t.alice.gui->myIndex)->SetFill(0.25f);
    t.alice.gui->FrameOf(t.alice.gui->myIndex)->skipsCOunt = 2;
  }
  struct Case {
    const char* why;
    match::RoomSender from;
    bool aliceWasInBG;
    bool answered;
  };
  const Case cases[] = {
      {"Bob asks", {2, two_seat::kBob}, false, true},
      {"Alice was away herself", {2, two_seat::kBob}, true, false},
      {"a stranger asks", {3, "Eve|p-eve"}, false, false},
      {"Alice's own name", {1, two_seat::kAlice}, false, false},
  };
  for (auto& c : cases) {
    t.alice.room->outbox.clear();
    t.alice.gui->WasInBG = c.aliceWasInBG;
    Table::Inject(t.alice, {true, 0, std::monostate{}, peer::kTellServerToSync, {}}, c.from);
    auto answers = Sent(t.alice, peer::kSyncPos);
    ASSERT_EQ(answers.size(), c.answered ? 1u : 0u) << c.why;
    if (!c.answered) continue;
    auto m = peer::DecodeSyncPos(answers[0].args);
    ASSERT_TRUE(m) << c.why;
    EXPECT_FLOAT_EQ(m->fills[0], 0.25f);
    EXPECT_EQ(m->skips[0], 2);
    eng::Engine::Use use(*t.alice.e);
    EXPECT_EQ(m->sendersTurn, GameManager::Instance().isMyTurn);
  }
  t.alice.gui->WasInBG = false;
  // Delivered, Bob shows Alice's ring and skips on the facing seat's frame.
  t.alice.room->outbox.clear();
  Table::Inject(t.alice, {true, 0, std::monostate{}, peer::kTellServerToSync, {}}, {2, two_seat::kBob});
  t.Deliver();
  eng::Engine::Use use(*t.bob.e);
  const int alice = 1 - t.bob.gui->myIndex;
  EXPECT_EQ(t.bob.gui->FrameOf(alice)->skipsCOunt, 2);
  EXPECT_FLOAT_EQ(t.bob.gui->RingOf(alice)->fillAmount(), 0.25f);
}

}  // namespace
