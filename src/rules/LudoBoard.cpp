/*
 * Holds the geometry of the board and builds its objects from it. Track indices, path steps and
 * yard spots are worked out for set 0 and turned in quarter steps for the others, first as grid
 * cells, then as points. BuildBoardObjects creates squares, locks, sounds, dice and pawns in that
 * order, because the pawns take their path, sounds and dice from what was made before. The sibling
 * order of the track squares is part of the contract: other code turns a square's sibling index
 * back into a track index.
 */
#include "rules/LudoBoard.h"

#include "platform/engine/Engine.h"
#include "rules/BoardPosition.h"
#include "rules/DiceController2.h"
#include "rules/GameDiceController.h"
#include "rules/LudoPathObjectController.h"
#include "rules/LudoPawnController.h"

namespace rules {

namespace {

// The remainder of a negative number is negative in C++, so m is added once more: Mod(-3, 52)
// gives 49.
int Mod(int a, int m) { return ((a % m) + m) % m; }

// The first quarter of the track (set 0's start square up to, not including, set 1's), as grid
// cells; the other three quarters are this one turned about the centre.
constexpr std::array<Cell, 13> kQuarter{{{6, 13}, {6, 12}, {6, 11}, {6, 10}, {6, 9},  // up the lower arm
                                         {5, 8}, {4, 8}, {3, 8}, {2, 8}, {1, 8}, {0, 8},  // out the left arm
                                         {0, 7}, {0, 6}}};

// One clockwise turn on the 15 by 15 grid: set 0's start {6, 13} becomes {1, 6}, the start of set
// 1.
Cell RotateCell(Cell c, int quarterTurns) {
  for (int i = 0; i < Mod(quarterTurns, 4); ++i) c = {14 - c.row, c.col};
  return c;
}

eng::ScreenObject* Child(eng::ScreenObject* parent, const std::string& name, eng::Vec2 pos, eng::Vec2 size) {
  return parent->CreateChildAt(name, pos, size);
}

// A child filling its parent's rectangle, whose children are placed in the parent's units.
eng::ScreenObject* Layer(eng::ScreenObject* parent, const std::string& name) {
  auto* o = parent->CreateChild(name);
  o->FillParent();
  return o;
}

// The picture takes no raycasts, so it does not catch taps meant for something else.
void AddPictureIf(eng::ScreenObject* o, const eng::Picture& p) {
  if (p) o->AddPicture(p).raycastTarget = false;
}

eng::ScreenObject* SoundObject(eng::ScreenObject* parent, const std::string& name, const std::string& clip) {
  auto* o = Layer(parent, name);
  o->size = {0, 0};
  o->AddSound(clip);
  return o;
}

}  // namespace

// Index 15 is entry 2 of the quarter, {6, 11}, turned once to {3, 6}. Indices below 0 or past 51
// wrap around.
Cell TrackCell(int t) {
  t = Mod(t, kTrackSquares);
  return RotateCell(kQuarter[size_t(t % 13)], t / 13);
}

int StartTrack(int set) { return 13 * Mod(set, kSets); }
int StarTrack(int set) { return StartTrack(set) + 8; }

bool IsSafeTrack(int t) {
  t = Mod(t, 13);
  return t == 0 || t == 8;
}

// The container runs counter-clockwise from the top cell of the upper arm's left column
// (track index 23).
int MarkerOfTrack(int t) { return Mod(23 - t, kTrackSquares); }
int TrackOfMarker(int m) { return Mod(23 - m, kTrackSquares); }

eng::Vec2 CellCentre(Cell c) { return {(float(c.col) + 0.5f) * kCell, (float(c.row) + 0.5f) * kCell}; }
eng::Vec2 TrackPosition(int t) { return CellCentre(TrackCell(t)); }

// The same turn as RotateCell, for points. The two agree as long as kBoardSize is 15 cells, since
// the centre of row r then lands at 15 - (r + 0.5) = (14 - r) + 0.5.
eng::Vec2 Rotate(eng::Vec2 p, int quarterTurns) {
  for (int i = 0; i < Mod(quarterTurns, 4); ++i) p = {kBoardSize - p.y, p.x};
  return p;
}

// Set 0 climbs column 7 from row 13 at k = 0 to row 9 at k = 4; the last step has no cell of its
// own and is placed by StretchPosition.
Cell StretchCell(int set, int k) { return RotateCell({7, 13 - k}, set); }

eng::Vec2 StretchPosition(int set, int k) {
  if (k < kStretchSquares - 1) return CellCentre(StretchCell(set, k));
  // The finish: the centroid of the set's triangle in the centre (its base on the centre's edge).
  return Rotate({kBoardSize / 2, 8.5f * kCell}, set);
}

eng::Vec2 YardCentre(int set) { return Rotate({3 * kCell, 12 * kCell}, set); }

// The offsets are added after the turn, so spot 0 is the upper left one in every yard. For set 0
// the centre is {3, 12} cells, which puts spot 0 at {1.9, 10.9} and spot 3 at {4.1, 13.1}.
eng::Vec2 YardSpot(int set, int i) {
  const float d = 1.1f * kCell;
  eng::Vec2 c = YardCentre(set);
  return {c.x + (i % 2 == 0 ? -d : d), c.y + (i < 2 ? -d : d)};
}

std::vector<eng::Handle<eng::ScreenObject>> BoardObjects::Path(int set) const {
  std::vector<eng::Handle<eng::ScreenObject>> p;
  p.reserve(kPathLength);
  // Takes 51 of the 52 track squares: the one just before the set's own start is left out, as the
  // path turns into the stretch there. Set 1 reaches index 13 + 50 = 63, which MarkerOfTrack wraps
  // to marker 12. The stretch follows from path index 51, with the finish at 56.
  for (int k = 0; k <= 50; ++k) p.push_back(track[size_t(MarkerOfTrack(StartTrack(set) + k))]);
  for (auto& h : stretch[size_t(set)]) p.push_back(h);
  return p;
}

BoardObjects BuildBoardObjects(eng::ScreenObject* parent, const BoardLook& look, const BoardPlacement& at) {
  eng::Engine& e = *parent->engine();
  e.BeginBuild();
  BoardObjects b;

  auto* scaler = Child(parent, "BoardScaler", at.centre, {at.width, at.width});
  auto* board = scaler->CreateChild("Board");
  board->anchor = {0.5f, 0.5f};
  board->pivot = {0.5f, 0.5f};
  // The board keeps its own units whatever at.width is, so all positions computed above can be
  // used on it directly.
  board->size = {kBoardSize, kBoardSize};
  if (look.board) board->AddPicture(look.board);
  b.boardScaler = scaler->handle();
  b.board = board->handle();

  // Squares: the 52 track markers by sibling index, then six per stretch.
  auto* squares = Layer(board, "Squares");
  b.squares = squares->handle();
  const eng::Vec2 cell{kCell, kCell};
  // Creating the squares in marker order as the first children makes each sibling index equal its
  // marker. An extra child before them would shift every track index read from a square.
  for (int m = 0; m < kTrackSquares; ++m) {
    int t = TrackOfMarker(m);
    auto* o = Child(squares, "Square" + std::to_string(m), TrackPosition(t), cell);
    o->AddComponent<LudoPathObjectController>()->isProtectedPlace = IsSafeTrack(t);
    b.track.push_back(o->handle());
  }
  for (int set = 0; set < kSets; ++set)
    for (int k = 0; k < kStretchSquares; ++k) {
      auto* o = Child(squares, "Home" + std::to_string(set) + "_" + std::to_string(k), StretchPosition(set, k), cell);
      // The finish square is safe: pawns gather there and never stack into joints, so every
      // pawn of a set can reach it.
      o->AddComponent<LudoPathObjectController>()->isProtectedPlace = (k == kStretchSquares - 1);
      b.stretch[size_t(set)].push_back(o->handle());
    }

  // Home locks over each stretch's entrance, shown by the rule sets that ask for a capture first.
  auto* locks = Layer(board, "HomeLocks");
  for (int set = 0; set < kSets; ++set) {
    auto* o = Child(locks, "HomeLock" + std::to_string(set), StretchPosition(set, 0), {26, 26});
    AddPictureIf(o, look.lock);
    o->SetActive(false);
    b.homeLocks[size_t(set)] = o->handle();
  }

  eng::ScreenObject* sounds = look.sounds ? Layer(board, "Sounds") : nullptr;
  // Without sounds these handles stay empty, and the pawns get no step sound at all.
  eng::Handle<eng::ScreenObject> kill, home, step;
  if (sounds) {
    kill = SoundObject(sounds, "KillSound", "kill")->handle();
    home = SoundObject(sounds, "HomeSound", "home")->handle();
    step = SoundObject(sounds, "StepSound", "move")->handle();
  }

  // Dice, beside the board in the parent's rectangle.
  for (int set = 0; set < kSets; ++set) {
    eng::Vec2 size{at.diceSize, at.diceSize};
    auto* d = Child(parent, "Dice" + std::to_string(set), at.dice[size_t(set)], size);
    AddPictureIf(d, look.dicePlate[size_t(set)]);
    d->AddButton();
    if (look.sounds) d->AddSound("dice");
    eng::Vec2 faceSize = size * 0.8f;
    auto* face = Child(d, "DiceValue", size * 0.5f, faceSize);
    if (!look.diceFaces.empty()) face->AddPicture(look.diceFaces[0]).raycastTarget = false;
    auto* anim = Child(d, "DiceAnim", size * 0.5f, faceSize);
    AddPictureIf(anim, look.diceRolling);
    // The animator has to exist before DiceController2 wakes, because its Awake gives up when it
    // finds none.
    anim->AddAnimator().AddState(GameDiceController::kRollState, at.rollSeconds);
    anim->AddComponent<DiceController2>()->mainDice = d->handle();
    anim->SetActive(false);
    auto* cover = Child(d, "Cover", size * 0.5f, size);
    AddPictureIf(cover, look.cover);
    auto* arrow = Child(d, "Arrow", {size.x * 0.5f, -size.y * 0.45f}, {44, 44});
    AddPictureIf(arrow, look.arrow);
    arrow->SetActive(false);
    // LudoController is not set here, so Controller() returns null until the caller provides it.
    auto* c = d->AddComponent<GameDiceController>();
    c->diceValueSprites = look.diceFaces;
    c->arrowObject = arrow->handle();
    c->diceValueObject = face->handle();
    c->diceAnim = anim->handle();
    c->notInteractable = cover->handle();
    c->isMyDice = (set == 0);
    // The listener holds a handle, not a pointer, so a tap that arrives after the dice is gone
    // does nothing.
    eng::Handle<GameDiceController> dh = c->handle<GameDiceController>();
    d->button()->AddListener([dh] {
      if (auto* x = dh.get()) x->RollDice();
    });
    b.dice[size_t(set)] = d->handle();
  }

  // Pawns, in their yards.
  auto* layer = Layer(board, "Pawns");
  b.pawnLayer = layer->handle();
  for (int set = 0; set < kSets; ++set) {
    auto path = b.Path(set);
    for (int i = 0; i < kPawnsPerSet; ++i) {
      auto* o = Child(layer, "Pawn" + std::to_string(set) + "_" + std::to_string(i), YardSpot(set, i), at.pawnSize);
      o->AddButton().interactable = false;
      // The ring sits below the pawn's middle and is flattened: a 40 by 50 pawn gets its centre at
      // {20, 36} and a size of 54 by 33.48.
      auto* ring = Child(o, "Highlight", at.pawnSize * 0.5f + eng::Vec2{0, at.pawnSize.y * 0.22f},
                         {at.pawnSize.x * 1.35f, at.pawnSize.x * 1.35f * 0.62f});
      AddPictureIf(ring, look.ring);
      ring->SetActive(false);
      auto* top = Child(o, "PawnTop", at.pawnSize * 0.5f, at.pawnSize);
      AddPictureIf(top, look.pawn[size_t(set)]);
      auto* multi = Child(o, "PawnTopMultiple", at.pawnSize * 0.5f, at.pawnSize);
      AddPictureIf(multi, look.joint[size_t(set)]);
      multi->SetActive(false);
      auto* p = o->AddComponent<LudoPawnController>();
      p->path = path;
      // A snapshot reads a seat's set from its first pawn's path, so assigning a path makes a kept
      // position stale.
      rules::BoardChanged();
      p->pawnTop = top->handle();
      p->pawnTopMultiple = multi->handle();
      p->highlight = ring->handle();
      p->dice = b.dice[size_t(set)];
      p->index = i;
      p->playerIndex = set;
      p->isMinePawn = (set == 0);
      p->killedPawnSound = kill;
      p->inHomeSound = home;
      if (step) p->sound = {step};
      eng::Handle<LudoPawnController> ph = p->handle<LudoPawnController>();
      o->button()->AddListener([ph] {
        if (auto* x = ph.get()) x->MakeMove();
      });
      b.pawns[size_t(set)][size_t(i)] = o->handle();
    }
  }

  e.EndBuild();
  return b;
}

}  // namespace rules
