/*
 * Keeps an installed service pointer beside a recording default in one slot per engine.
 */
#include "menus/LocalNotifications.h"

#include <string>

#include "platform/engine/Engine.h"

namespace menus {

namespace {
struct Installed {  // the running engine's service
  LocalNotifications recording;
  LocalNotifications* service = nullptr;
};
Installed& Slot() { return eng::Engine::CurrentService<Installed>(); }
}  // namespace

// With no engine running there is no record to write to, and the call does nothing.
void LocalNotifications::Cancel(int id) {
  if (auto* e = eng::Engine::CurrentOrNull()) e->platform().Record("notification", "cancel " + std::to_string(id));
}

LocalNotifications& LocalNotifications::Current() {
  auto& s = Slot();
  return s.service ? *s.service : s.recording;
}

// Stores the bare pointer without owning it.
void LocalNotifications::Install(LocalNotifications* service) { Slot().service = service; }

}  // namespace menus
