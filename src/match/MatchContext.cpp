/*
 * Hangs a context on a screen object and finds the nearest one again by walking up the parents.
 */
#include "match/MatchContext.h"

#include "platform/engine/ScreenObject.h"

namespace match {

MatchContextHolder* AttachMatchContext(eng::ScreenObject* root, MatchContext context) {
  auto* h = root->GetComponent<MatchContextHolder>();
  if (!h) h = root->AddComponent<MatchContextHolder>();
  // Attaching a second time reuses the holder and replaces its context.
  h->context = std::move(context);
  return h;
}

const MatchContext& ContextOf(const eng::ScreenObject* o) {
  static const MatchContext none;
  for (auto* p = o; p; p = p->parent())
    if (auto* h = p->GetComponent<MatchContextHolder>()) return h->context;
  return none;
}

}  // namespace match
