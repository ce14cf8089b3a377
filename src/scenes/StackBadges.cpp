/*
 * Counts same-coloured pawns from the squares' own lists and writes the numbers into badges made
 * once, as children of the pawns. AttachStackBadges fills the entries; after that, Wanted works
 * out a count per entry, and Refresh touches the badges only when those counts differ from shown_.
 * IdleFrames makes the same comparison, so both must keep using Wanted.
 */
#include "scenes/StackBadges.h"

#include <string>

#include "platform/engine/ScreenObject.h"
#include "rules/LudoPathObjectController.h"
#include "rules/LudoPawnController.h"

namespace scenes {

namespace {

// The square a pawn is registered on; null while it is in its yard or walking.
LudoPathObjectController* StandingOn(LudoPawnController* p) {
  if (!p || !p->isOnBoard) return nullptr;
  auto* sq = p->Square(p->currentPosition());
  if (!sq) return nullptr;
  // A position alone is not enough: the square must also list this pawn, or it gets no badge.
  for (int i = 0; i < sq->Count(); ++i)
    if (sq->At(i) == p) return sq;
  return nullptr;
}

int DrawOrder(LudoPawnController* p) { return p->object()->SiblingIndex(); }

}  // namespace

std::vector<int> StackBadges::Wanted() const {
  std::vector<int> want(entries.size(), 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    auto* p = entries[i].pawn.get();
    auto* sq = StandingOn(p);
    if (!sq) continue;
    // The badge goes on the pawn of this colour drawn last on this square.
    bool top = true;
    int n = 0;
    // With three pawns of one colour at sibling indexes 4, 7 and 9 and one of another colour, only
    // index 9 gets 3; the others stay 0.
    for (int k = 0; k < sq->Count(); ++k) {
      auto* o = sq->At(k);
      if (!o || o->playerIndex != p->playerIndex) continue;
      ++n;
      if (o != p && DrawOrder(o) > DrawOrder(p)) top = false;
    }
    if (n >= 2 && top) want[i] = n;
  }
  return want;
}

uint64_t StackBadges::IdleFrames(float) const { return Wanted() == shown_ ? UINT64_MAX : 0; }

void StackBadges::Refresh() {
  auto want = Wanted();
  // shown_ starts empty, so the first call with entries always sets every badge.
  if (want == shown_) return;
  for (size_t i = 0; i < entries.size(); ++i) {
    auto* b = entries[i].badge.get();
    if (!b) continue;
    if (want[i] >= 2 && b->text()) b->text()->text = std::to_string(want[i]);
    b->SetActive(want[i] >= 2);
  }
  shown_ = std::move(want);
}

StackBadges* AttachStackBadges(const rules::BoardObjects& board, const eng::Picture& plate) {
  auto* layer = board.pawnLayer.get();
  if (!layer) return nullptr;
  auto* c = layer->AddComponent<StackBadges>();
  for (auto& set : board.pawns)
    for (auto& h : set) {
      auto* o = h.get();
      if (!o) continue;
      auto* pawn = o->GetComponent<LudoPawnController>();
      if (!pawn) continue;
      // Over the pawn's head, to its upper right.
      const float d = o->size.x * 0.62f;
      auto* badge = o->CreateChildAt("StackCount", {o->size.x * 0.86f, o->size.y * 0.14f}, {d, d});
      if (plate) {
        // The badge overlaps the pawn, so it must not catch taps meant for it.
        badge->AddPicture(plate).raycastTarget = false;
      } else {
        auto& pic = badge->AddPicture();
        pic.color = eng::Color::Hex(0x22304A);
        pic.raycastTarget = false;
      }
      auto& t = badge->AddText();
      t.fontSize = d * 0.8f;
      t.bold = true;
      t.color = eng::colors::White;
      badge->SetActive(false);
      c->entries.push_back({pawn->handle<LudoPawnController>(), badge->handle()});
    }
  return c;
}

}  // namespace scenes
