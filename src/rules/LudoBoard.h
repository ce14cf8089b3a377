// The standard cross-shaped Ludo board of 15 x 15 cells, as numbers and as objects.
//
// Geometry (board units, y down, origin at the board's top-left corner, one cell = kCell):
// four 6 x 6 yards in the corners, four arms of 3 x 6 cells, a 3 x 3 centre with the four
// finish triangles. The 52 track squares run clockwise; "track index" t counts them from set 0's
// start square. Set k starts at t = 13 k; its star square (safe) is eight steps further. A set's
// path is its start square, the next 50 track squares, then its own stretch of six squares, whose
// last is the set's finish square in its centre triangle: 57 squares.
//
// Set 0 (red) has the bottom-left yard, set 1 (green) the top-left, set 2 (yellow) the top-right,
// set 3 (blue) the bottom-right: clockwise, the order in which turns go round the table.
//
// Objects: one container holds every square marker: first the 52 track squares, whose sibling
// indices are the ones the dice's drawing-order lists name (the track counter-clockwise from the
// top of the upper arm's left column, so that on every vertical run of the lists the lower square
// draws above the upper one), then the four stretches, six markers each. The pawns are children
// of a second container with the same rectangle, so a square's anchored position is a pawn's.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/engine/Handle.h"
#include "platform/engine/Image.h"
#include "platform/engine/Math.h"
#include "platform/engine/ScreenObject.h"

namespace rules {

inline constexpr int kSets = 4;
inline constexpr int kPawnsPerSet = 4;
inline constexpr int kTrackSquares = 52;
inline constexpr int kStretchSquares = 6;
inline constexpr int kPathLength = 1 + 50 + kStretchSquares;  // 57
inline constexpr float kCell = 30;
inline constexpr float kBoardSize = 15 * kCell;  // 450 units

struct Cell {
  int col = 0, row = 0;
  constexpr bool operator==(const Cell&) const = default;
};

Cell TrackCell(int t);                 // t taken modulo 52
int StartTrack(int set);               // 13 * set
int StarTrack(int set);                // StartTrack + 8
bool IsSafeTrack(int t);               // a start square or a star square
int MarkerOfTrack(int t);              // sibling index of track square t in the square container
int TrackOfMarker(int marker);         // the reverse
eng::Vec2 CellCentre(Cell c);          // board units
eng::Vec2 TrackPosition(int t);
eng::Vec2 StretchPosition(int set, int k);  // k = 0 .. 5; 5 is the finish square
Cell StretchCell(int set, int k);           // k = 0 .. 4 (the finish lies in the centre)
eng::Vec2 YardCentre(int set);
eng::Vec2 YardSpot(int set, int i);         // i = 0 .. 3
eng::Vec2 Rotate(eng::Vec2 p, int quarterTurns);  // clockwise about the board's centre

// Pictures and sounds of the board; every entry may be empty (tests and the benchmark build the
// board without any).
struct BoardLook {
  eng::Picture board;                   // the whole board, drawn by the scene
  std::array<eng::Picture, kSets> pawn;   // single pawn per colour
  std::array<eng::Picture, kSets> joint;  // two stacked pawns per colour
  eng::Picture ring;                    // the highlight under a movable pawn
  std::array<eng::Picture, kSets> dicePlate;  // the coloured plate under each dice
  std::vector<eng::Picture> diceFaces;  // six faces, 1 .. 6
  eng::Picture diceRolling;             // what the dice shows while it rolls
  eng::Picture cover, arrow, lock;
  bool sounds = true;                   // sound sources with the game's clip names
};

// Where the board and the dice go in the parent's rectangle (the game screen's canvas units).
struct BoardPlacement {
  eng::Vec2 centre{360, 640};
  float width = 704;  // the board fit scales the board to this width
  std::array<eng::Vec2, kSets> dice{{{110, 1075}, {110, 205}, {610, 205}, {610, 1075}}};
  float diceSize = 84;
  float rollSeconds = 0.5f;  // length of "RollDiceAnimation"
  eng::Vec2 pawnSize{28, 32};
};

struct BoardObjects {
  eng::Handle<eng::ScreenObject> boardScaler;  // the area the board must fill
  eng::Handle<eng::ScreenObject> board;        // the board picture; scaled by the board fit
  eng::Handle<eng::ScreenObject> squares;      // the container of every square marker
  eng::Handle<eng::ScreenObject> pawnLayer;    // the container of the sixteen pawns
  std::vector<eng::Handle<eng::ScreenObject>> track;  // 52 markers by sibling index
  std::array<std::vector<eng::Handle<eng::ScreenObject>>, kSets> stretch;  // six per set
  std::array<std::array<eng::Handle<eng::ScreenObject>, kPawnsPerSet>, kSets> pawns;
  std::array<eng::Handle<eng::ScreenObject>, kSets> dice;
  std::array<eng::Handle<eng::ScreenObject>, kSets> homeLocks;  // hidden until a rule set shows them

  // The 57 markers of a set's path.
  std::vector<eng::Handle<eng::ScreenObject>> Path(int set) const;
};

// Builds the board under `parent`: markers with their squares, pawns with their paths, yard
// spots and pictures, the four dice with their animation, cover and arrow. The pawns find the Ludo
// controller on the object named "GameSpecific"; the dice find it through their `LudoController`
// field, which the creator of that object fills.
BoardObjects BuildBoardObjects(eng::ScreenObject* parent, const BoardLook& look = {},
                               const BoardPlacement& at = {});

}  // namespace rules
