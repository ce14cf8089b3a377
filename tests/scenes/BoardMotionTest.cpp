// The board's motion: a pawn's pictures hop on every step and land on the square the rules gave,
// a captured pawn flies home over an arc to its yard spot while the capturer flashes, the dice
// tumbles and settles on the value it was given. The motion never changes where a piece ends or
// when a move lands, draws nothing from the rules stream, and with cosmetic motion off (headless
// runs) it starts nothing and draws nothing at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../rules/TestDoubles.h"
#include "config/GameManager.h"
#include "match/LocalTurnHost.h"
#include "match/LudoGameController.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "rules/GameDiceController.h"
#include "rules/LudoPathObjectController.h"
#include "rules/LudoPawnController.h"
#include "rules/Seats.h"
#include "scenes/Board.h"

namespace {

constexpr float kDt = 1.0f / 60;

class BoardMotion : public ::testing::Test {
 protected:
  std::unique_ptr<eng::Engine> e;
  scenes::BoardScene board;
  LudoGameController* ludo = nullptr;
  testing_doubles::FakeHost* host = nullptr;

  void SetUp() override {
    eng::Log::SetStderr(false);
    GameManager::Instance().ResetForTests();
  }
  void TearDown() override {
    e.reset();
    GameManager::Instance().ResetForTests();
  }
  // The game screen's board with four human seats, seat 0 this device's.
  void Build(bool motion) {
    e.reset();
    GameManager::Instance().ResetForTests();
    e = std::make_unique<eng::Engine>(eng::Engine::Options{31, {}, false});
    e->tweens().SetCosmeticMotion(motion);
    auto& gm = GameManager::Instance();
    gm.mode = MyGameMode::Classic;
    gm.isPlayingWithComputer = true;
    gm.offlineMode = true;
    auto* root = e->CreateRoot("GameRoot");
    root->FillParent();
    board = scenes::BuildBoard(*e, root);
    ludo = board.ludo.get();
    ludo->room = std::make_shared<testing_doubles::RecordingRoom>();
    auto* seats = root->CreateChild("Seats")->AddComponent<match::LocalTurnHost>();
    std::vector<std::string> ids{"A_player", "B_player", "C_player", "D_player"};
    seats->Setup(ludo, board.objects, ids, ids[0]);
    host = root->CreateChild("GameGui")->AddComponent<testing_doubles::FakeHost>();
    ludo->GameGui = host->object()->handle();
    e->Frame(kDt);
  }
  LudoPawnController* Pawn(int seat, int i) { return rules::PawnOf(*rules::Seat(seat), i); }
  GameDiceController* Dice(int seat) { return rules::DiceOf(*rules::Seat(seat)); }
  // Stands a pawn on a square given in set 0's path coordinates.
  void PlaceAt0(int seat, int i, int at0) {
    auto* p = Pawn(seat, i);
    const int j = ((at0 - 13 * seat) % 52 + 52) % 52;
    p->AddInstantly(j);
    p->Square(j)->AddPawn(p);
  }
  // This device's player moves pawn i of seat 0 by `value`.
  void MoveMine(int i, int value) {
    ludo->steps = value;
    ludo->nextShotPossible = false;
    Pawn(0, i)->MakeMove();
  }
  static eng::ScreenObject* Top(LudoPawnController* p) { return p->pawnTop.get(); }
};

// Where the pieces stand and when things happened, frame by frame, for a move with a capture.
struct Record {
  std::vector<std::string> events;
  eng::Vec2 moverAt, victimAt;
  int moverPos = 0, victimPos = 0;
  bool operator==(const Record&) const = default;
};

TEST_F(BoardMotion, EveryStepHopsAndThePawnLandsOnItsSquareWithItsPicturesAtRest) {
  Build(true);
  PlaceAt0(0, 0, 10);
  auto* p = Pawn(0, 0);
  const eng::Vec2 rest = Top(p)->pos, restScale = Top(p)->scale;
  MoveMine(0, 4);
  float highest = rest.y, largest = restScale.x;
  int risesSeen = 0;
  bool wasUp = false;
  while (p->IsMoving()) {
    e->Frame(kDt);
    highest = std::min(highest, Top(p)->pos.y);
    largest = std::max(largest, Top(p)->scale.x);
    const bool up = Top(p)->pos.y < rest.y - 2;
    risesSeen += up && !wasUp;
    wasUp = up;
  }
  EXPECT_LT(highest, rest.y - 5);
  EXPECT_GT(largest, restScale.x);
  EXPECT_EQ(risesSeen, 4);  // one hop a square
  EXPECT_EQ(p->currentPosition(), 14);
  EXPECT_EQ(p->object()->pos, p->Square(14)->Position());
  EXPECT_EQ(Top(p)->pos, rest);
  EXPECT_EQ(Top(p)->scale, restScale);
  EXPECT_EQ(p->HopsRunning(), 0u);
  EXPECT_EQ(e->tweens().CosmeticCount(), 0u);
}

TEST_F(BoardMotion, ACapturedPawnFliesHomeOverAnArcAndTheCapturerFlashes) {
  Build(true);
  PlaceAt0(0, 0, 10);
  PlaceAt0(2, 1, 14);
  auto* mover = Pawn(0, 0);
  auto* victim = Pawn(2, 1);
  auto* flash = mover->captureFlash.get();
  ASSERT_NE(flash, nullptr);
  ASSERT_NE(flash->picture(), nullptr);
  EXPECT_EQ(flash->picture()->color.a, 0);
  const eng::Vec2 rest = Top(victim)->pos;
  MoveMine(0, 4);
  float highest = rest.y;
  int brightest = 0;
  for (int f = 0; f < 90; ++f) {
    e->Frame(kDt);
    if (victim->currentPosition() == -1) highest = std::min(highest, Top(victim)->pos.y);
    brightest = std::max(brightest, int(flash->picture()->color.a));
  }
  EXPECT_LT(highest, rest.y - 20);  // well above its straight way home
  EXPECT_GT(brightest, 100);
  EXPECT_EQ(flash->picture()->color.a, 0);
  EXPECT_EQ(victim->currentPosition(), -1);
  EXPECT_FALSE(victim->isOnBoard);
  EXPECT_FALSE(victim->IsMoving());
  EXPECT_EQ(victim->object()->pos, victim->initPosition);
  EXPECT_EQ(Top(victim)->pos, rest);
  EXPECT_EQ(e->tweens().CosmeticCount(), 0u);
}

// The same move with a capture, with motion and without: the same events in the same frames at
// the same times, the pieces on the same places, the rules stream drawn the same.
TEST_F(BoardMotion, MotionChangesNeitherWhereThePiecesEndNorWhenTheMoveLands) {
  auto play = [this](bool motion) {
    Build(motion);
    PlaceAt0(0, 0, 10);
    PlaceAt0(2, 1, 14);
    MoveMine(0, 4);
    Record r;
    bool moverWas = true, victimWas = false;
    for (int f = 0; f < 90; ++f) {
      e->Frame(kDt);
      const std::string at = " @" + std::to_string(e->frameCount());
      if (moverWas != Pawn(0, 0)->IsMoving()) r.events.push_back("mover" + at);
      if (victimWas != Pawn(2, 1)->IsMoving()) r.events.push_back("victim" + at);
      moverWas = Pawn(0, 0)->IsMoving();
      victimWas = Pawn(2, 1)->IsMoving();
    }
    for (auto& c : host->calls) r.events.push_back(c.what + " @" + std::to_string(c.at));
    r.moverAt = Pawn(0, 0)->object()->pos;
    r.victimAt = Pawn(2, 1)->object()->pos;
    r.moverPos = Pawn(0, 0)->currentPosition();
    r.victimPos = Pawn(2, 1)->currentPosition();
    r.events.push_back("next rule draw " + std::to_string(e->random().Range(0, 1 << 30)));
    return r;
  };
  const Record still = play(false), moving = play(true);
  EXPECT_EQ(moving.events, still.events);
  EXPECT_TRUE(moving == still);
  EXPECT_EQ(moving.moverPos, 14);
  EXPECT_EQ(moving.victimPos, -1);
}

TEST_F(BoardMotion, TheDiceTumblesAndSettlesOnTheValueItWasGiven) {
  Build(true);
  auto* d = Dice(1);
  auto* anim = d->diceAnim.get();
  auto* face = d->diceValueObject.get();
  const eng::Vec2 animRest = anim->pos, faceScale = face->scale;
  for (int v = 1; v <= 6; ++v) {
    SCOPED_TRACE(v);
    d->RollDiceStart(v);
    std::vector<std::string> shown;
    bool shook = false;
    while (anim->activeSelf()) {
      shown.push_back(anim->picture()->image->name());
      shook = shook || anim->pos != animRest || anim->scale.x > 1.05f;
      e->Frame(kDt);
    }
    ASSERT_GE(shown.size(), 6u);
    EXPECT_TRUE(shook);
    // Several faces tumble by; the last pictures are the rolled face turning square.
    std::vector<std::string> tumbling(shown.begin(), shown.begin() + long(shown.size() / 2));
    std::sort(tumbling.begin(), tumbling.end());
    EXPECT_GE(std::unique(tumbling.begin(), tumbling.end()) - tumbling.begin(), 3);
    EXPECT_EQ(shown.back().rfind("dice_settle_" + std::to_string(v) + "_", 0), 0u) << shown.back();
    EXPECT_EQ(face->picture()->image, d->diceValueSprites[size_t(v - 1)]);
    EXPECT_TRUE(face->activeSelf());
    EXPECT_EQ(d->steps, v);
    e->RunUntil(e->time() + 0.4, kDt);
    EXPECT_EQ(anim->pos, animRest);
    EXPECT_EQ(face->scale, faceScale);
    EXPECT_EQ(e->tweens().CosmeticCount(), 0u);
  }
}

// Headless: a roll, a walk and a capture start no cosmetic tween at any frame, draw nothing from
// the cosmetics stream, and leave every picture at rest.
TEST_F(BoardMotion, WithMotionOffNothingCosmeticRunsOrIsDrawn) {
  int untouched = 0;
  {
    eng::Engine fresh(eng::Engine::Options{31, {}, false});
    untouched = fresh.cosmetics().Range(0, 1 << 30);
  }
  Build(false);
  PlaceAt0(0, 0, 10);
  PlaceAt0(2, 1, 14);
  auto* victim = Pawn(2, 1);
  const eng::Vec2 rest = Top(victim)->pos;
  Dice(0)->RollDiceStart(4);
  size_t cosmetic = 0;
  for (int f = 0; f < 40; ++f) {
    e->Frame(kDt);
    cosmetic += e->tweens().CosmeticCount();
  }
  MoveMine(0, 4);
  for (int f = 0; f < 90; ++f) {
    e->Frame(kDt);
    cosmetic += e->tweens().CosmeticCount();
    EXPECT_EQ(Top(victim)->pos, rest);
    EXPECT_EQ(Top(Pawn(0, 0))->pos, rest);
  }
  EXPECT_EQ(cosmetic, 0u);
  EXPECT_EQ(e->tweens().Count(), 0u);
  EXPECT_EQ(victim->currentPosition(), -1);
  EXPECT_EQ(victim->object()->pos, victim->initPosition);
  EXPECT_EQ(Pawn(0, 0)->captureFlash->picture()->color.a, 0);
  EXPECT_EQ(e->cosmetics().Range(0, 1 << 30), untouched);
}

}  // namespace
