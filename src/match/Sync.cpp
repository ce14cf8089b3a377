#include "match/Sync.h"

#include <cstdint>

#include "config/StaticStrings.h"
#include "match/PlayerAvatarController.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "rules/LudoPawnController.h"

namespace peer = match::peer;

namespace {
int PositionOf(const eng::Handle<eng::ScreenObject>& h) {
  auto* o = h.get();
  auto* p = o ? o->GetComponent<LudoPawnController>() : nullptr;
  return p ? p->currentPosition() : -1;  // the yard is sent as -1
}
}  // namespace

void Sync::Update() {
  if (!StaticStrings::DebugInputs()) return;  // a developer input: ignored in a normal build
  auto& in = engine().input();
  if (in.touchCount() >= 2 || in.GetKeyDown("N")) SyncValues();
}

uint64_t Sync::IdleFrames(float) const {
  if (StaticStrings::DebugInputs() && engine().input().touchCount() >= 2) return 0;
  return UINT64_MAX;
}

void Sync::SyncValues() {
  eng::Log::Line("SyncValues");
  if (!photonSender) return;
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
  if (id.empty() || id == localId_) return false;
  const int seat = table_.SeatOfId(id);
  return seat >= 0 && !table_.IsBot(seat);
}

bool Sync::OnSyncPos(const std::vector<match::CallArg>& args, const match::RoomSender& sender) {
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
    if (!f || f->skipsCOunt == count) return;
    f->skipsCOunt = count;
    f->ShowSkips(mine);
  };
  apply(localFrame, m.skips[1], true);
  apply(opponentFrame, m.skips[0], false);
  // m.sendersTurn is not used.
}
