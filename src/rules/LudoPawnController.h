// One pawn: whether it may move for a dice value, its walk square by square, and its landing,
// which forms joints, captures, finishes and decides between another roll and the end of the
// turn. Also the computer player's evaluation of a pawn's moves.
//
// Position: -1 in the yard, otherwise the index in `path` (0 the start square, 1 .. L-7 the
// track shared with the other colours, L-6 .. L-1 the colour's own stretch, L-1 the finish).
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/ScreenObject.h"
#include "platform/engine/Task.h"
#include "platform/engine/Tween.h"
#include "rules/BoardPosition.h"
#include "rules/RuleInterfaces.h"

class GameDiceController;
class LudoPathObjectController;
class PlayerObject;

class LudoPawnController : public eng::Behaviour {
 public:
  // Who started the pawn's last move: the local player's tap (or the rule step's move without a
  // tap), a computer seat played on this device, or a peer's message being replayed. Only the
  // first two decide what follows the landing here.
  enum class MoveSource : uint8_t { Local, Computer, Peer };

  // --- scene values ---------------------------------------------------------------------
  eng::Handle<eng::ScreenObject> killedPawnSound;  // played when sent back to the yard
  eng::Handle<eng::ScreenObject> inHomeSound;      // played on reaching the finish square
  eng::Handle<eng::ScreenObject> pawnTop;          // the single-pawn picture
  eng::Handle<eng::ScreenObject> pawnTopMultiple;  // the joint picture
  eng::Handle<eng::ScreenObject> dice;             // the dice of the pawn's set
  eng::Handle<GameDiceController> diceController;  // looked up on `dice` at start
  eng::Handle<LudoPawnController> pawnInJoint;     // the partner while in a joint
  bool mainInJoint = false;                        // leads the joint (its arrival formed it)
  eng::Handle<eng::ScreenObject> highlight;        // shown while the pawn may be moved
  bool isOnBoard = false;
  eng::Handle<rules::ILudoController> ludoController;  // found on "GameSpecific" at start
  std::vector<eng::Handle<eng::ScreenObject>> path;     // square markers
  int m_currentPosition = -1;
  float singlePathSpeed = 0.13f;           // seconds per square of a walk
  float MoveToStartPositionSpeed = 0.25f;  // seconds from the yard to the start and back
  eng::Handle<eng::ScreenObject> rect;     // the pawn's own object
  eng::Vec2 initScale{1, 1};
  bool isMinePawn = false;
  int index = 0;        // place in its seat's pawns (0..3); sent in move messages
  bool myTurn = false;  // the last move of this pawn was started by the local player
  int playerIndex = 0;  // the owning seat
  std::vector<eng::Handle<eng::ScreenObject>> sound;  // step sounds, used in rotation
  eng::Vec2 initPosition;                             // the yard spot
  bool canMakeJoint = true;
  int currentAudioSource = 0;
  // Look only: a burst drawn behind the pawn when it captures (its picture starts transparent).
  eng::Handle<eng::ScreenObject> captureFlash;
  // Heights of the pawn pictures' hops, in pawn heights: a step, the jump out of the yard, and
  // the highest point of a captured pawn's flight home (lower for a short way).
  float stepHop = 0.3f, startHop = 0.7f, homeFlightHop = 2.2f;

  void Start() override;
  void OnDestroy() override;

  // --- position -------------------------------------------------------------------------
  int currentPosition() const { return m_currentPosition; }
  void currentPosition(int p) {
    m_currentPosition = p;
    rules::BoardChanged();
  }
  int CurrentPosition() const { return m_currentPosition; }
  void setPlayerIndex(int i) {
    playerIndex = i;
    rules::BoardChanged();
  }

  // --- rules ----------------------------------------------------------------------------
  // The movability test for a dice value (the rules core's, for the pawn's own seat whoever's
  // turn it is); highlights the pawn when it answers true.
  bool CheckIfCanMove(int steps);
  // The same test without touching the pawn.
  bool CanMove(int steps) const;
  // The local player's move with the Ludo controller's steps; tells the peers. Refused (nothing
  // changes, nothing is sent) unless the core allows it for the current seat.
  void MakeMove();
  // A move by a computer player or replayed from a peer; sends nothing. Refused unless the core
  // allows the pawn's seat that move.
  void MakeMovePC(MoveSource source = MoveSource::Computer);
  void MoveBySteps(int steps);
  void GoToStartPosition();
  void GoToInitPosition(bool callEnd);
  // Forces the pawn to a position another device reported (the position repair):
  // - -1: a pawn on the board goes back to the yard as when captured (capture sound, the short
  //   return); it leaves a joint first, so its partner stays where it stands.
  // - a position: the pawn takes it at once and is drawn as one step after one
  //   step's time, over the last square (from its yard spot when it comes out of the yard or goes
  //   to the start square); then it lands by the rules (joints, captures, home) as a peer's move
  //   lands: deciding nothing about the turn here. A pawn on the board leaves its joint unless its
  //   partner stands on that square too; one already standing there is left alone.
  // A pawn in the yard is brought onto the board too (rather than only recording the position
  // while it stays in the yard): otherwise a pawn that left the yard during a lost message could
  // never be repaired. Refused (logged) while the pawn walks and for a position outside its path.
  void MakeSyncMove(int Pos);
  void MoveFinished();  // the landing step
  void Highlight(bool active);
  // Highlight(false) without laying out the pawn's square again.
  void Highlight(bool active, bool layOut);
  // Highlight(false) for the pawns of the board one after the other: `laidOut` is the square laid
  // out last in the row, which a pawn standing on it leaves as it is (laying it out again with
  // nothing moved in between would change nothing); updated here.
  void Unhighlight(LudoPathObjectController*& laidOut);
  void UpdatePosition(eng::Vec2 pos);
  void resetScale();
  // The pawn pictures back on their rest place and scale, any hop of theirs ended.
  void SettleLook();
  size_t HopsRunning() const;
  void AddInstantly(int currentPos);  // placement without animation or occupant lists
  void RepositionPawns(int otherCount, int currentPosition);
  int SiblingIndex() const;  // sibling index of the square at the current position, -1 in the yard

  // --- computer player ------------------------------------------------------------------
  int GetMoveScore(int steps) const;
  int MoveFinder(bool OppoPlayer) const;
  int GetMoveScoreForMe(int steps) const;

  // --- queries --------------------------------------------------------------------------
  bool InJoint() const { return pawnInJoint.get() != nullptr; }
  LudoPawnController* Partner() const { return pawnInJoint.get(); }
  bool IsMoving() const { return moving_; }  // walking, jumping out, or returning to the yard
  bool IsFinished() const;                   // standing on the finish square
  int PathLength() const { return int(path.size()); }
  LudoPathObjectController* Square(int pathIndex) const;  // null when out of range
  PlayerObject* OwnSeat() const;
  rules::ILudoController* Ludo();             // the Ludo controller, found once and kept
  rules::ILudoController* FindLudo() const;   // the same without keeping it
  GameDiceController* Dice();

 private:
  eng::Task Step(float delay, eng::Vec2 from, eng::Vec2 to, float duration, bool last, bool withSound,
                 float hop);
  // The pawn pictures' hop over one step of `duration` (cosmetic, beside the step's own tween).
  void Hop(float height, float duration, double startsAt = -std::numeric_limits<double>::infinity());
  // One step's tween; `startsAt` as in eng::Tweens::Spec.
  eng::Tweens::Spec StepTween(eng::Vec2 from, eng::Vec2 to, float duration, bool last,
                              double startsAt = -std::numeric_limits<double>::infinity());
  eng::Task FinishTurnSoon();
  void StartMove(MoveSource source);
  // Whether this device decides what follows the pawn's landing (finishing, another roll, the
  // end of the turn): its own player's move, or a computer seat's whose turn it still is.
  bool Decides() const;
  void StopWalking();
  void PlaceStacked(eng::ScreenObject* o, int slot, int n, float d, float k, eng::Vec2 at) const;
  void FormJoint(LudoPawnController* other);
  void DissolveJoint();
  void Capture(LudoPawnController* victim, LudoPathObjectController* square);
  void CloseLanding(LudoPathObjectController* square, int arrivals);
  void EndOfMove();
  void ShowJointPicture(bool joint);
  rules::IMatchHost* Host();

  bool moving_ = false;
  MoveSource source_ = MoveSource::Computer;
  // Set on a joint member still walking when its leader dissolved the joint on a safe square:
  // this member's landing then closes the move for both.
  bool closesJointMove_ = false;
  // The walk in progress is a forced one: its captures give nobody another roll.
  bool forced_ = false;
  std::vector<uint64_t> stepTasks_, tweens_, hops_;
  struct Rest {
    eng::Vec2 pos, scale;
    bool known = false;
  };
  Rest topRest_, multiRest_, flashRest_;
};
