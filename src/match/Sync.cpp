/*
 * Repairs pawn positions between two devices by sending the local view of both sets and applying
 * the view received. Wire fills the sets, rings, frames, room and table together, and the other
 * methods work from that state. SyncValues sends it out; OnForcedUpdate and OnSyncPos take calls
 * in, decode them, check the sender and only then touch pawns or frames. Those three call
 * WireWhenSeated first, so they also work before the first Update after seating.
 */
#include "match/Sync.h"

#include <cstdint>

#include "config/GameManager.h"
#include "config/StaticStrings.h"
#include "match/GameGUIController.h"
#include "match/PlayerAvatarController.h"
#include "match/UpdatePlayerTimer.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "rules/LudoPawnController.h"

namespace peer = match::peer;

namespace {
LudoPawnController* PawnAt(const eng::Handle<eng::ScreenObject>& h) {
  auto* o = h.get();
  return o ? o->GetComponent<LudoPawnController>() : nullptr;
}
int PositionOf(const eng::Handle<eng::ScreenObject>& h) {
  auto* p = PawnAt(h);
  // The yard is sent as -1: a pawn off the board is in the yard whatever its position says.
  return p && p->isOnBoard ? p->currentPosition() : -1;
}
std::vector<eng::Handle<eng::ScreenObject>> PawnsOf(const PlayerObject& seat) {
  return {seat.pawns.begin(), seat.pawns.end()};
}
}  // namespace

void Sync::Wire(const GameGUIController& gui) {
  // Dropping the old state first means that each early return below leaves the sets empty and
  // Wired() false.
  PawnsYello.clear();
  PawnsRed.clear();
  Timer = {};
  localFrame = {};
  opponentFrame = {};
  photonSender.reset();
  fromGui_ = false;
  const auto& seats = gui.playerObjects;
  const int me = gui.myIndex;
  // These tests also protect the indexing below: me must be 0 or 1 and both seats present before
  // seats[me] and seats[1 - me] are read.
  if (!gui.seatsBuilt || seats.size() != 2 || me < 0 || me > 1 || !seats[0] || !seats[1] || !gui.room ||
      !GameManager::Instance().SendsToPeers())
    return;
  const auto& mine = *seats[size_t(me)];
  const auto& facing = *seats[size_t(1 - me)];
  if (mine.isBot || facing.isBot || mine.pawns.size() != 4 || facing.pawns.size() != 4) return;
  PawnsYello = PawnsOf(mine);
  PawnsRed = PawnsOf(facing);
  // Prefers the object the timer component points to and falls back to the seat's own timer object
  // when there is no component or its field is unset.
  auto ring = [](const PlayerObject& seat) {
    auto* o = seat.timer.get();
    auto* t = o ? o->GetComponent<UpdatePlayerTimer>() : nullptr;
    return t && t->timer ? t->timer : seat.timer;
  };
  Timer = {ring(mine), ring(facing)};
  localFrame = mine.AvatarObject;
  opponentFrame = facing.AvatarObject;
  photonSender = gui.room;
  auto table = gui.PeerTable();
  // A positive path length from a real pawn replaces the one in the controller's table, so
  // received calls are decoded against the board in play.
  if (auto* p = PawnAt(mine.pawns[0]); p && p->PathLength() > 0) table.pathLength = p->PathLength();
  SetTable(std::move(table), mine.id);
  // Marks the sets as taken from the controller. WireWhenSeated replaces the room only in that
  // case, so a sender set by hand stays.
  fromGui_ = true;
  eng::Log::Line("Sync: seat " + std::to_string(me) + " as yellow, seat " + std::to_string(1 - me) + " as red");
}

void Sync::WireWhenSeated() {
  auto* gui = GameGUIController::Instance();
  if (Wired()) {
    if (fromGui_ && gui && gui->room) photonSender = gui->room;  // a rejoin may bring a new room
    return;
  }
  if (gui && gui->seatsBuilt) Wire(*gui);
}

void Sync::Update() {
  // Tried once after the seats exist, even if Wire refuses the match; otherwise a refused match
  // would be wired again every frame. Later calls can still try through WireWhenSeated.
  if (!wireTried_)
    if (auto* gui = GameGUIController::Instance(); gui && gui->seatsBuilt) {
      Wire(*gui);
      wireTried_ = true;
    }
  if (!StaticStrings::DebugInputs()) return;  // a developer input: ignored in a normal build
  auto& in = engine().input();
  if (in.touchCount() >= 2 || in.GetKeyDown("N")) SyncValues();
}

uint64_t Sync::IdleFrames(float) const {
  // Fingers that stay down make Update push on every frame, so no frame may be skipped while they
  // are held.
  if (StaticStrings::DebugInputs() && engine().input().touchCount() >= 2) return 0;
  return UINT64_MAX;
}

void Sync::SyncValues() {
  eng::Log::Line("SyncValues");
  WireWhenSeated();
  if (!photonSender || !Wired()) {
    eng::Log::Line("SyncValues: nothing to push here (not a two-seat match between two people)");
    return;
  }
  // Pawns are named by their index in the set, so both devices must hold them in the same order. A
  // local pawn 2 at position 17 goes out as {false, 2, 17}, and the receiver moves its PawnsRed[2]
  // to 17.
  auto push = [&](const std::vector<eng::Handle<eng::ScreenObject>>& set, bool red) {
    for (int i = 0; i < peer::kPawnsPerSeat; ++i) {
      const int pos = size_t(i) < set.size() ? PositionOf(set[size_t(i)]) : -1;
      peer::ForcedPawnUpdate m{red, i, pos};
      photonSender->RemoteCall(peer::CallName(m), match::CallTarget::Others, peer::Encode(m));
    }
  };
  push(PawnsYello, false);
  push(PawnsRed, true);
}

bool Sync::FromOtherPlayer(const match::RoomSender& sender) const {
  const std::string id = sender.Id();
  // An empty id cannot be matched to a seat, and our own id would let this device's calls act on
  // itself.
  if (id.empty() || id == localId_) return false;
  const int seat = table_.SeatOfId(id);
  return seat >= 0 && !table_.IsBot(seat);
}

bool Sync::Force(const std::vector<eng::Handle<eng::ScreenObject>>& set, int index, int position,
                 const char* call) {
  WireWhenSeated();
  // The index is tested before it is used on the set, so a bad index or a short set ends as a null
  // pawn and is refused below.
  auto* pawn = index >= 0 && index < peer::kPawnsPerSeat && size_t(index) < set.size() ? PawnAt(set[size_t(index)])
                                                                                     : nullptr;
  // The limit comes from the pawn itself: with a path length of 57, positions -1 to 56 pass and 57
  // is refused.
  const int length = pawn ? pawn->PathLength() : 0;
  if (!pawn || position < -1 || position >= length) {
    eng::Log::Line(std::string(call) + " ignored: pawn " + std::to_string(index) + " position " +
                   std::to_string(position));
    return false;
  }
  eng::Log::Line(std::string(call) + " " + std::to_string(index) + " " + std::to_string(position));
  pawn->MakeSyncMove(position);
  return true;
}

// The colours cross: the sender's yellow set is the set this device holds as red.
bool Sync::ForcedPwanYellowUpdate(int pwanaIndex, int PawnPos) {
  return Force(PawnsRed, pwanaIndex, PawnPos, peer::kForcedYellow);
}
bool Sync::ForcedPwanRedUpdate(int pwanaIndex, int PawnPos) {
  return Force(PawnsYello, pwanaIndex, PawnPos, peer::kForcedRed);
}

bool Sync::OnForcedUpdate(const std::string& name, const std::vector<match::CallArg>& args,
                          const match::RoomSender& sender) {
  // Must come before decoding, because the decoder and the sender check both read the table that
  // wiring fills in.
  WireWhenSeated();
  auto m = peer::DecodeForcedPawnUpdate(name, args, table_);
  if (!m || !Wired() || !FromOtherPlayer(sender)) {
    eng::Log::Line("Remote call dropped: " + name);
    return false;
  }
  return m->red ? ForcedPwanRedUpdate(m->pawn, m->position) : ForcedPwanYellowUpdate(m->pawn, m->position);
}

bool Sync::OnSyncPos(const std::vector<match::CallArg>& args, const match::RoomSender& sender) {
  WireWhenSeated();
  auto m = peer::DecodeSyncPos(args);
  if (!m || !FromOtherPlayer(sender)) {
    eng::Log::Line(std::string("Remote call dropped: ") + peer::kSyncPos);
    return false;
  }
  PawnPos(*m);
  return true;
}

void Sync::PawnPos(const peer::SyncPos& m) {
  // The first value of each pair describes the sender's own seat, the second its opponent: us.
  if (auto* t = Timer[0].get(); t && t->picture()) t->picture()->fillAmount = m.fills[1];
  if (auto* t = Timer[1].get(); t && t->picture()) t->picture()->fillAmount = m.fills[0];
  auto apply = [](const eng::Handle<eng::ScreenObject>& frame, int count, bool mine) {
    auto* o = frame.get();
    auto* f = o ? o->GetComponent<PlayerAvatarController>() : nullptr;
    // An unchanged count stops here, so ShowSkips runs only when the number differs.
    if (!f || f->skipsCOunt == count) return;
    f->skipsCOunt = count;
    f->ShowSkips(mine);
  };
  apply(localFrame, m.skips[1], true);
  apply(opponentFrame, m.skips[0], false);
  // m.sendersTurn is not used.
}
