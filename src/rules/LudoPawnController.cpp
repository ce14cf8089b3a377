#include "rules/LudoPawnController.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "config/GameManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "rules/BoardPosition.h"
#include "rules/GameDiceController.h"
#include "rules/LudoPathObjectController.h"
#include "rules/Seats.h"

namespace {

// Scores of the computer player's evaluation.
constexpr int kScoreLeaveYard = 300;
constexpr int kScoreReachFinishForMe = 2000;
constexpr int kScoreJoinOwnForMe = 350;
constexpr int kScoreCaptureForMe = 1200;
constexpr int kScoreReachSafeForMe = 500;

constexpr int kScoreQuickCanEnterHome = 500;
constexpr int kScoreReachFinish = 1000;
constexpr int kScoreReachSafe = 400;
constexpr int kScoreJoinOwn = 700;
constexpr int kScoreMeetOther = 500;
constexpr int kScoreLeaveSafe = -100;

void Play(const eng::Handle<eng::ScreenObject>& h) {
  if (auto* o = h.get()) o->PlaySound();
}

}  // namespace

void LudoPawnController::Start() {
  if (auto* d = dice.get())
    if (auto* c = d->GetComponent<GameDiceController>()) diceController = c->handle<GameDiceController>();
  Ludo();
  rect = object()->handle();
  initScale = object()->scale;
  initPosition = object()->pos;
  auto rest = [](const eng::Handle<eng::ScreenObject>& h, Rest& r) {
    if (auto* o = h.get()) r = {o->pos, o->scale, true};
  };
  rest(pawnTop, topRest_);
  rest(pawnTopMultiple, multiRest_);
  rest(captureFlash, flashRest_);
  if (auto* b = object()->button()) b->interactable = false;
  if (GameManager::Instance().mode == MyGameMode::Master) canMakeJoint = false;
  rules::BoardChanged();
}

void LudoPawnController::OnDestroy() { rules::BoardChanged(); }

rules::ILudoController* LudoPawnController::FindLudo() const {
  if (auto* l = ludoController.get()) return l;
  auto* gs = engine().Find("GameSpecific");
  return gs ? gs->GetComponent<rules::ILudoController>() : nullptr;
}

rules::ILudoController* LudoPawnController::Ludo() {
  auto* l = FindLudo();
  if (l && !ludoController) ludoController = l->handle<rules::ILudoController>();
  return l;
}

rules::IMatchHost* LudoPawnController::Host() {
  auto* l = Ludo();
  return l ? l->MatchHost() : nullptr;
}

GameDiceController* LudoPawnController::Dice() {
  if (auto* d = diceController.get()) return d;
  if (auto* d = dice.get()) return d->GetComponent<GameDiceController>();
  return nullptr;
}

LudoPathObjectController* LudoPawnController::Square(int i) const {
  if (i < 0 || i >= int(path.size())) return nullptr;
  auto* o = path[size_t(i)].get();
  return o ? o->GetComponent<LudoPathObjectController>() : nullptr;
}

PlayerObject* LudoPawnController::OwnSeat() const { return rules::Seat(playerIndex); }

bool LudoPawnController::IsFinished() const {
  return isOnBoard && !path.empty() && m_currentPosition == int(path.size()) - 1;
}

int LudoPawnController::SiblingIndex() const {
  auto* s = Square(m_currentPosition);
  return s ? s->SiblingIndex() : -1;
}

// ---- movability ---------------------------------------------------------------------------

bool LudoPawnController::CheckIfCanMove(int steps) {
  if (!CanMove(steps)) return false;
  Highlight(true);
  return true;
}

bool LudoPawnController::CanMove(int v) const {
  const int place = rules::PlaceInSeat(*this);
  if (place < 0) return false;
  return rules::CheckBoardMove(rules::CurrentBoard(), playerIndex, place, v) == rules::MoveCheck::Legal;
}

// ---- starting a move ----------------------------------------------------------------------

void LudoPawnController::MakeMove() {
  auto* ludo = Ludo();
  if (!ludo || moving_) return;
  // A tap is the current seat's move with the value it rolled; a stale highlight of another
  // seat's pawn moves nothing.
  const int place = rules::PlaceInSeat(*this);
  const auto check = place < 0 ? rules::MoveCheck::NoSuchPawn
                               : rules::CheckMove(rules::CurrentBoard(ludo->SixStepsCount), playerIndex, place,
                                                  ludo->steps);
  if (check != rules::MoveCheck::Legal) {
    eng::Log::Line("Move refused: seat " + std::to_string(playerIndex) + " pawn " + std::to_string(index) +
                   " steps " + std::to_string(ludo->steps) + " (" + rules::ToString(check) + ")");
    return;
  }
  // At a table shared with other devices a tap moves only this device's own pawns: another
  // seat's turn is played on its owner's device, whatever highlight is left on its pawns here.
  if (ludo->RoomEvents() && !GameManager::Instance().IsLocalGame() && !isMinePawn) {
    eng::Log::Line("Move refused: seat " + std::to_string(playerIndex) + " pawn " + std::to_string(index) +
                   " is not this device's");
    return;
  }
  if (auto room = ludo->RoomEvents()) {
    auto* host = Host();
    int seat = host ? host->GetCurrentPlayerIndex() : rules::CurrentSeatIndex();
    room->SendPawnMove(index, seat, ludo->steps);
  }
  StartMove(MoveSource::Local);
}

void LudoPawnController::MakeMovePC(MoveSource source) {
  auto* ludo = Ludo();
  if (!ludo || moving_) return;
  if (!CanMove(ludo->steps)) {
    eng::Log::Line("Move refused: seat " + std::to_string(playerIndex) + " pawn " + std::to_string(index) +
                   " steps " + std::to_string(ludo->steps));
    return;
  }
  StartMove(source);
}

void LudoPawnController::StartMove(MoveSource source) {
  auto* ludo = Ludo();
  const bool local = source == MoveSource::Local;
  forced_ = false;
  if (ludo->observer) ludo->observer->MoveStarted(*this, ludo->steps, local);
  // The position before the move (read just before by the move's check), walked by the core as
  // the pawns walk below, is the board's once they set off.
  const int place = rules::PlaceInSeat(*this);
  const int value = ludo->steps;
  rules::Position walked;
  if (place >= 0) walked = rules::CurrentBoard(ludo->SixStepsCount);
  LudoPawnController* partner = Partner();
  if (partner) ludo->steps /= 2;
  // Both members of a joint take part in the move, so both remember who started it: the member
  // whose landing closes the move decides with its own flag.
  myTurn = local;
  source_ = source;
  if (partner) {
    partner->myTurn = local;
    partner->source_ = source;
  }
  if (auto* host = Host()) host->PauseTimers();
  if (local) {
    GameManager::Instance().diceShot = true;
    ludo->Unhighlight();
  }
  if (isOnBoard) {
    if (partner) partner->MoveBySteps(ludo->steps);
    MoveBySteps(ludo->steps);
  } else {
    GoToStartPosition();
  }
  isOnBoard = true;
  rules::BoardChanged();
  // Kept only while every walker is still on its way (a walk of nothing lands at once) and the
  // core walked what the pieces walk.
  const bool fromYard = walked.seats[size_t(std::clamp(playerIndex, 0, rules::kMaxSeats - 1))]
                            .pawns[size_t(std::clamp(place, 0, rules::kSeatPawns - 1))]
                            .pos == rules::kYard;
  const int walkerPartner = place >= 0 ? walked.seats[size_t(playerIndex)].pawns[size_t(place)].partner : -1;
  if (place >= 0 && moving_ && (!partner || partner->moving_) && !(fromYard && walkerPartner >= 0) &&
      (fromYard || (walkerPartner >= 0) == (partner != nullptr)) && rules::Walk(walked, playerIndex, place, value))
    rules::KeepBoard(walked);
}

bool LudoPawnController::Decides() const {
  switch (source_) {
    case MoveSource::Local: return myTurn && GameManager::Instance().diceShot;
    case MoveSource::Computer: return rules::CurrentSeatIsBot() && rules::CurrentSeatIndex() == playerIndex;
    case MoveSource::Peer: return false;
  }
  return false;
}

// ---- walking ------------------------------------------------------------------------------

void LudoPawnController::MoveBySteps(int steps) {
  const int L = int(path.size());
  if (auto* sq = Square(m_currentPosition)) {
    sq->RemovePawn(this);
    RepositionPawns(sq->Count(), m_currentPosition);
  }
  object()->SetAsLastSibling();
  steps = std::min(steps, L - 1 - m_currentPosition);
  moving_ = true;
  rules::BoardChanged();
  if (steps < 1) {  // nothing to walk: land where it stands
    MoveFinished();
    return;
  }
  for (int i = 0; i < steps; ++i) {
    ++m_currentPosition;
    rules::BoardChanged();
    auto from = path[size_t(m_currentPosition - 1)].get();
    auto to = path[size_t(m_currentPosition)].get();
    eng::Vec2 a = from ? from->pos : object()->pos, b = to ? to->pos : a;
    if (sound.empty()) {
      // With no sound to play a step has nothing to do when it begins but start its tween: the
      // tween is given the time the step's wait would end (the first at once), so no frame runs
      // for it. Only pawn walks use tweens, and a walk starts while no other walk ends, so the
      // landings keep their order.
      object()->scale = {initScale.x * 1.2f, initScale.y * 1.2f};
      const double startsAt = i > 0 ? engine().time() + float(i) * singlePathSpeed : -std::numeric_limits<double>::infinity();
      tweens_.push_back(engine().tweens().Start(StepTween(a, b, singlePathSpeed, i == steps - 1, startsAt)));
      Hop(stepHop, singlePathSpeed, startsAt);
    } else {
      stepTasks_.push_back(StartTask(Step(float(i), a, b, singlePathSpeed, i == steps - 1, true, stepHop)));
    }
  }
}

eng::Task LudoPawnController::Step(float delay, eng::Vec2 from, eng::Vec2 to, float duration, bool last,
                                   bool withSound, float hop) {
  object()->scale = {initScale.x * 1.2f, initScale.y * 1.2f};
  if (delay > 0) co_await eng::Wait(delay * singlePathSpeed);
  if (withSound && !sound.empty()) {
    Play(sound[size_t(currentAudioSource) % sound.size()]);
    ++currentAudioSource;
  }
  tweens_.push_back(engine().tweens().Start(StepTween(from, to, duration, last)));
  Hop(hop, duration);
}

void LudoPawnController::Hop(float height, float duration, double startsAt) {
  if (height <= 0) return;
  const float h = height * object()->size.y;
  // Down a little before the step ends, so that the next step's hop starts from the square.
  duration *= 0.8f;
  if (topRest_.known)
    if (auto id = eng::motion::Hop(pawnTop.get(), topRest_.pos, topRest_.scale, h, 0.12f, duration, startsAt, this))
      hops_.push_back(id);
  if (multiRest_.known)
    if (auto id = eng::motion::Hop(pawnTopMultiple.get(), multiRest_.pos, multiRest_.scale, h, 0.12f, duration,
                                   startsAt, this))
      hops_.push_back(id);
}

void LudoPawnController::SettleLook() {
  for (auto id : hops_) engine().tweens().Cancel(id);
  hops_.clear();
  auto put = [](const eng::Handle<eng::ScreenObject>& o, const Rest& r) {
    if (auto* x = o.get(); x && r.known) {
      x->pos = r.pos;
      x->scale = r.scale;
    }
  };
  put(pawnTop, topRest_);
  put(pawnTopMultiple, multiRest_);
}

size_t LudoPawnController::HopsRunning() const {
  size_t n = 0;
  for (auto id : hops_) n += engine().tweens().Running(id);
  return n;
}

eng::Tweens::Spec LudoPawnController::StepTween(eng::Vec2 from, eng::Vec2 to, float duration, bool last,
                                                double startsAt) {
  eng::Tweens::Spec spec;
  spec.from = from;
  spec.to = to;
  spec.duration = duration;
  spec.owner = this;
  spec.onUpdate = [this](eng::Vec2 v) { UpdatePosition(v); };
  spec.onUpdateOnlyStores = true;  // it sets the position
  if (last) spec.onComplete = [this] { MoveFinished(); };
  spec.startsAt = startsAt;
  return spec;
}

void LudoPawnController::StopWalking() {
  for (auto id : stepTasks_) StopTask(id);
  for (auto id : tweens_) engine().tweens().Cancel(id);
  stepTasks_.clear();
  tweens_.clear();
  SettleLook();
}

void LudoPawnController::GoToStartPosition() {
  object()->SetAsLastSibling();
  m_currentPosition = 0;
  rules::BoardChanged();
  // A pawn in the yard is never in a joint; a stale link is dropped on both sides.
  if (Partner()) DissolveJoint();
  rules::BoardChanged();
  moving_ = true;
  auto* start = path.empty() ? nullptr : path[0].get();
  stepTasks_.push_back(StartTask(
      Step(0, initPosition, start ? start->pos : initPosition, MoveToStartPositionSpeed, true, true, startHop)));
}

void LudoPawnController::GoToInitPosition(bool /*callEnd*/) {
  Play(killedPawnSound);
  object()->SetAsLastSibling();
  isOnBoard = false;
  m_currentPosition = -1;
  rules::BoardChanged();
  ShowJointPicture(false);
  closesJointMove_ = false;
  StopWalking();
  moving_ = true;
  // Flown home over an arc as high as the way is long, up to its highest.
  const eng::Vec2 way = initPosition - object()->pos;
  const float size = std::max(1.f, object()->size.y);
  const float flight = std::min(homeFlightHop, 0.35f * std::sqrt(way.x * way.x + way.y * way.y) / size);
  stepTasks_.push_back(StartTask(Step(0, object()->pos, initPosition, MoveToStartPositionSpeed, true, false, flight)));
  if (auto* partner = Partner()) {
    partner->pawnInJoint.reset();
    partner->mainInJoint = false;
    partner->GoToInitPosition(false);
    pawnInJoint.reset();
    mainInJoint = false;
    rules::BoardChanged();
  }
}

void LudoPawnController::MakeSyncMove(int Pos) {
  const int L = int(path.size());
  if (Pos < -1 || Pos >= L || moving_) {
    eng::Log::Line("Sync move refused: seat " + std::to_string(playerIndex) + " pawn " + std::to_string(index) +
                   " to " + std::to_string(Pos) + (moving_ ? " (walking)" : ""));
    return;
  }
  if (Pos == -1) {
    if (!isOnBoard) {
      if (m_currentPosition != -1) currentPosition(-1);  // off the board is the yard
      return;
    }
    if (InJoint()) DissolveJoint();
    if (auto* sq = Square(m_currentPosition)) {
      sq->RemovePawn(this);
      RepositionPawns(sq->Count(), m_currentPosition);
    }
    GoToInitPosition(false);
    return;
  }
  const bool fromYard = !isOnBoard;
  if (fromYard) {
    if (Partner()) DissolveJoint();  // a pawn in the yard is in no joint
  } else {
    if (Pos == m_currentPosition) return;
    if (auto* partner = Partner(); partner && partner->m_currentPosition != Pos) DissolveJoint();
    if (auto* sq = Square(m_currentPosition)) {
      sq->RemovePawn(this);
      RepositionPawns(sq->Count(), m_currentPosition);
    }
  }
  object()->SetAsLastSibling();
  isOnBoard = true;
  currentPosition(Pos);
  // The landing is a peer's: this device decides nothing that follows from it.
  source_ = MoveSource::Peer;
  forced_ = true;
  moving_ = true;
  rules::BoardChanged();
  // Drawn as one step after one step's time: out of the yard, and onto the start square (which has
  // no square before it), from the yard spot; otherwise over the last square.
  auto* from = !fromYard && Pos >= 1 ? path[size_t(Pos - 1)].get() : nullptr;
  auto* to = path[size_t(Pos)].get();
  const eng::Vec2 a = from ? from->pos : initPosition;
  const eng::Vec2 b = to ? to->pos : a;
  const float duration = fromYard ? MoveToStartPositionSpeed : singlePathSpeed;
  stepTasks_.push_back(StartTask(Step(1, a, b, duration, true, true, fromYard ? startHop : stepHop)));
}

// ---- landing ------------------------------------------------------------------------------

void LudoPawnController::MoveFinished() {
  moving_ = false;
  stepTasks_.clear();
  tweens_.clear();
  resetScale();
  SettleLook();
  if (m_currentPosition == -1) return;  // back in the yard
  auto* sq = Square(m_currentPosition);
  if (!sq) return;
  // The position before the pawn stands on the square: the core lands it there below.
  const rules::Position arriving = rules::CurrentBoard();
  sq->AddPawn(this);
  auto* ludo = Ludo();
  if (InJoint() && !mainInJoint) {  // the leader lands for both
    if (ludo && ludo->observer) ludo->observer->Landed(*this);
    return;
  }
  int arrivals = 1;
  if (sq->isProtectedPlace) {
    // No capture and no joint on a safe square; a joint arriving here comes apart. The move
    // ends once, when the second member has landed too.
    if (auto* partner = Partner()) {
      DissolveJoint();
      if (partner->moving_) {
        partner->closesJointMove_ = true;
        RepositionPawns(sq->Count(), m_currentPosition);
        if (auto* host = Host()) host->restartTimer();
        if (ludo && ludo->observer) ludo->observer->Landed(*this);
        return;
      }
      arrivals = 2;
    } else if (closesJointMove_) {
      arrivals = 2;
    }
    closesJointMove_ = false;
  } else {
    // The rules core decides what the arrival does; the pieces show it.
    const int place = rules::PlaceInSeat(*this);
    if (place >= 0) {
      auto position = arriving;
      const auto landing = rules::Land(position, playerIndex, place, ludo ? ludo->steps : 0);
      auto* seat = OwnSeat();
      // Land takes a joint partner for arrived; one still walking (it can land second) is not
      // on the square yet, so the position is read again after it lands.
      const int partnerPlace = arriving.seats[size_t(std::clamp(playerIndex, 0, rules::kMaxSeats - 1))]
                                   .pawns[size_t(place)]
                                   .partner;
      bool shown = seat != nullptr && playerIndex < rules::kMaxSeats &&
                   (partnerPlace < 0 || arriving.seats[size_t(playerIndex)].pawns[size_t(partnerPlace)].standing);
      if (landing.jointWith >= 0 && seat) {
        if (auto* other = rules::PawnOf(*seat, landing.jointWith))
          FormJoint(other);
        else
          shown = false;
      }
      for (auto [s, i] : landing.captures) {
        auto* victimSeat = rules::Seat(s);
        auto* victim = victimSeat ? rules::PawnOf(*victimSeat, i) : nullptr;
        if (victim)
          Capture(victim, sq);
        else
          shown = false;
      }
      // The pieces now show what the core decided: that is the board.
      if (shown) rules::KeepBoard(position);
    }
  }
  CloseLanding(sq, arrivals);
  if (ludo && ludo->observer) ludo->observer->Landed(*this);
}

void LudoPawnController::CloseLanding(LudoPathObjectController* sq, int arrivals) {
  auto* ludo = Ludo();
  if (!InJoint()) RepositionPawns(sq->Count(), m_currentPosition);
  const bool onFinish = m_currentPosition == int(path.size()) - 1;
  if (onFinish) Play(inHomeSound);
  // A pawn home counts for its own seat, whichever seat is current by now.
  if (onFinish && Decides()) {
    if (auto* seat = OwnSeat()) {
      for (int k = 0; k < arrivals; ++k) {
        ++seat->finishedPawns;
        if (seat->finishedPawns == rules::PawnsToFinish()) {
          if (auto* host = Host()) host->FinishedGame();
          return;
        }
      }
    }
    if (ludo) ludo->nextShotPossible = true;
  }
  EndOfMove();
}

void LudoPawnController::EndOfMove() {
  auto* ludo = Ludo();
  auto* host = Host();
  if (!Decides()) {
    if (host) host->restartTimer();
    return;
  }
  if (ludo && ludo->nextShotPossible) {
    if (auto* seat = OwnSeat())
      if (auto* d = rules::DiceOf(*seat)) d->EnableShot();
    if (host) host->restartTimer();
  } else {
    StartTask(FinishTurnSoon());
  }
}

eng::Task LudoPawnController::FinishTurnSoon() {
  if (rules::CurrentSeatIsBot())
    if (auto* ludo = Ludo()) ludo->Unhighlight();
  co_await eng::Wait(0.1f);
  if (auto* host = Host()) host->SendFinishTurn();
}

void LudoPawnController::FormJoint(LudoPawnController* other) {
  pawnInJoint = other->handle<LudoPawnController>();
  mainInJoint = true;
  other->pawnInJoint = handle<LudoPawnController>();
  other->mainInJoint = false;
  rules::BoardChanged();
  ShowJointPicture(true);
  other->ShowJointPicture(true);
}

void LudoPawnController::DissolveJoint() {
  auto* partner = Partner();
  if (partner) {
    partner->ShowJointPicture(false);
    partner->pawnInJoint.reset();
    partner->mainInJoint = false;
  }
  ShowJointPicture(false);
  pawnInJoint.reset();
  mainInJoint = false;
  rules::BoardChanged();
}

void LudoPawnController::Capture(LudoPawnController* victim, LudoPathObjectController* sq) {
  auto* ludo = Ludo();
  if (ludo && !forced_) ludo->nextShotPossible = true;
  if (auto* seat = OwnSeat()) {
    seat->canEnterHome = true;
    SetActive(seat->homeLockObjects, false);
  }
  // A joint's second member was already sent home with the first: it is only taken off here.
  if (victim->m_currentPosition != -1) victim->GoToInitPosition(false);
  sq->RemovePawn(victim);
  if (flashRest_.known) eng::motion::Flash(captureFlash.get(), flashRest_.scale, 2.2f, 0.45f, 230, this);
  if (ludo && ludo->observer) ludo->observer->Captured(*this, *victim);
}

void LudoPawnController::ShowJointPicture(bool joint) {
  SetActive(pawnTop, !joint);
  SetActive(pawnTopMultiple, joint);
}

// ---- look ---------------------------------------------------------------------------------

void LudoPawnController::Highlight(bool active) { Highlight(active, true); }

void LudoPawnController::Highlight(bool active, bool layOut) {
  if (auto* b = object()->button()) b->interactable = active && !rules::CurrentSeatIsBot();
  SetActive(highlight, active);
  if (active) {
    resetScale();
    return;
  }
  if (layOut && isOnBoard)
    if (auto* sq = Square(m_currentPosition); sq && sq->Count() >= 2) RepositionPawns(sq->Count(), m_currentPosition);
}

void LudoPawnController::Unhighlight(LudoPathObjectController*& laidOut) {
  if (auto* b = object()->button()) b->interactable = false;
  SetActive(highlight, false);
  if (!isOnBoard) return;
  auto* sq = Square(m_currentPosition);
  if (!sq || sq->Count() < 2) return;
  if (sq != laidOut) RepositionPawns(sq->Count(), m_currentPosition);
  laidOut = sq;
}

void LudoPawnController::UpdatePosition(eng::Vec2 pos) { object()->pos = pos; }

void LudoPawnController::resetScale() { object()->scale = initScale; }

void LudoPawnController::AddInstantly(int p) {
  if (p < -1 || p >= int(path.size())) return;
  m_currentPosition = p;
  rules::BoardChanged();
  if (p != -1) {
    isOnBoard = true;
    if (auto* sq = path[size_t(p)].get()) object()->pos = sq->pos;
  } else {
    // Back in the yard means off the board too, standing on its yard spot.
    isOnBoard = false;
    object()->pos = initPosition;
  }
}

void LudoPawnController::RepositionPawns(int n, int p) {
  auto* sq = Square(p);
  if (!sq || n < 1) return;
  n = std::min(n, sq->Count());
  if (n < 1) return;
  const int me = GameManager::Instance().myPlayerIndex;
  const float d = 20.0f / float(n);
  const float k = 1.0f - 0.05f * float(n - 1);
  const eng::Vec2 at = sq->Position();
  // The others' pawns latest arrival first, then the local player's pawns in their order, so that
  // those are drawn on top.
  std::array<eng::ScreenObject*, 16> order{};
  size_t m = 0;
  bool fits = true;
  auto add = [&](LudoPawnController* e) {
    if (m < order.size())
      order[m++] = e->object();
    else
      fits = false;
  };
  for (int i = n - 1; i >= 0; --i)
    if (auto* e = sq->At(i); e && e->playerIndex != me) add(e);
  for (int i = 0; i < n; ++i)
    if (auto* e = sq->At(i); e && e->playerIndex == me) add(e);
  if (!fits) {  // more pawns than a table has: placed one by one as they come
    m = 0;
    for (int i = n - 1; i >= 0; --i)
      if (auto* e = sq->At(i); e && e->playerIndex != me) order[0] = e->object(), PlaceStacked(order[0], int(m++), n, d, k, at);
    for (int i = 0; i < n; ++i)
      if (auto* e = sq->At(i); e && e->playerIndex == me) order[0] = e->object(), PlaceStacked(order[0], int(m++), n, d, k, at);
    return;
  }
  // Drawn last in this order already (the usual case when nothing moved): putting each one last
  // in turn would leave every sibling where it is.
  bool inPlace = m > 0 && order[0]->parent() != nullptr;
  if (inPlace) {
    const auto& sib = order[0]->parent()->children();
    inPlace = sib.size() >= m;
    for (size_t i = 0; inPlace && i < m; ++i) inPlace = sib[sib.size() - m + i].get() == order[i];
  }
  for (size_t i = 0; i < m; ++i) {
    auto* o = order[i];
    o->pos = {at.x + d / 2 * float(1 - n) + d * float(i), at.y};
    o->scale = {k * initScale.x, k * initScale.y};
    if (!inPlace) o->SetAsLastSibling();
  }
}

void LudoPawnController::PlaceStacked(eng::ScreenObject* o, int slot, int n, float d, float k, eng::Vec2 at) const {
  o->pos = {at.x + d / 2 * float(1 - n) + d * float(slot), at.y};
  o->scale = {k * initScale.x, k * initScale.y};
  o->SetAsLastSibling();
}

// ---- computer player ----------------------------------------------------------------------

int LudoPawnController::GetMoveScoreForMe(int v) const {
  if (!isOnBoard) {
    if (v != 6) return 0;
    auto* ludo = FindLudo();
    return (!ludo || ludo->SixStepsCount <= 2) ? kScoreLeaveYard : 0;
  }
  const int L = int(path.size());
  const int c = m_currentPosition;
  if (c + v > L - 1) return 0;
  int best = 0;
  if (c + v == L - 1) best = std::max(best, kScoreReachFinishForMe);
  auto* dest = Square(c + v);
  auto* here = Square(c);
  if (dest) {
    for (int i = 0; i < dest->Count(); ++i) {
      auto* o = dest->At(i);
      if (!o) continue;
      if (o->playerIndex == playerIndex)
        best = std::max(best, kScoreJoinOwnForMe);
      else if (!dest->isProtectedPlace)
        best = std::max(best, kScoreCaptureForMe);
    }
    if (here && !here->isProtectedPlace && dest->isProtectedPlace) best = std::max(best, kScoreReachSafeForMe);
  }
  return best;
}

int LudoPawnController::MoveFinder(bool /*OppoPlayer*/) const {
  auto* ludo = FindLudo();
  const int six = ludo ? ludo->SixStepsCount : 0;
  int best = 1;
  int result = eng::Random::Range(1, 6);
  int place = -1;
  if (auto* seat = rules::CurrentSeat()) {
    for (int i = 0; i < int(seat->pawns.size()); ++i) {
      auto* p = rules::PawnOf(*seat, i);
      if (!p) continue;
      int pawnBest = 1;
      int pawnValue = eng::Random::Range(1, 6);
      for (int v = 1; v <= 6; ++v) {
        if (v == 6 && six == 2) continue;
        int s = p->GetMoveScoreForMe(v);
        if (s >= pawnBest) pawnValue = v;
        if (s > pawnBest) pawnBest = s;
      }
      if (pawnBest >= best) {
        result = pawnValue;
        place = i;
      }
      if (pawnBest > best) best = pawnBest;
    }
  }
  eng::Log::Line("|getting best move for bot-| FinalScore:" + std::to_string(best) + " FinalPawn:" +
                 std::to_string(place) + " FinalDiceV:" + std::to_string(result));
  return result;
}

int LudoPawnController::GetMoveScore(int v) const {
  if (!isOnBoard) return v == 6 ? kScoreLeaveYard : 0;
  auto& gm = GameManager::Instance();
  if (gm.mode == MyGameMode::Quick)
    if (auto* seat = rules::CurrentSeat(); seat && seat->canEnterHome) return kScoreQuickCanEnterHome;
  const int L = int(path.size());
  const int c = m_currentPosition;
  const int s = InJoint() ? v / 2 : v;
  if (c + s == L - 1) return kScoreReachFinish;
  auto* here = Square(c);
  auto* dest = Square(c + s);
  const bool hereSafe = here && here->isProtectedPlace;
  if (dest) {
    if (!hereSafe && dest->isProtectedPlace) return kScoreReachSafe;
    bool own = false, other = false;
    for (int i = 0; i < dest->Count(); ++i)
      if (auto* o = dest->At(i)) (o->playerIndex == playerIndex ? own : other) = true;
    if (own) return kScoreJoinOwn;
    if (other) return kScoreMeetOther;
  }
  if (hereSafe) return kScoreLeaveSafe;
  return 0;
}
