/*
 * Keeps one registration per running engine, pairing a raw game pointer with a handle to its
 * owning component.
 */
#include "match/IMiniGame.h"

#include "platform/engine/Behaviour.h"
#include "platform/engine/Engine.h"

namespace match {

namespace {
struct Registered {
  eng::Handle<eng::Behaviour> owner;
  IMiniGame* game = nullptr;
};
Registered& Slot() {  // the running engine's
  return eng::Engine::CurrentService<Registered>();
}
}  // namespace

// The handle guards the raw pointer: once the owner is gone, null comes back even without
// Unregister.
IMiniGame* IMiniGame::Current() { return Slot().owner ? Slot().game : nullptr; }

void IMiniGame::Register(eng::Behaviour* owner, IMiniGame* game) {
  Slot().owner = owner ? owner->handle() : eng::Handle<eng::Behaviour>();
  Slot().game = game;
}

void IMiniGame::Unregister(IMiniGame* game) {
  if (Slot().game != game) return;
  Slot().owner.reset();
  Slot().game = nullptr;
}

}  // namespace match
