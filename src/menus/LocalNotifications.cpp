#include "menus/LocalNotifications.h"

#include <string>

#include "platform/engine/Engine.h"

namespace menus {

namespace {
LocalNotifications* installed = nullptr;
}

void LocalNotifications::Cancel(int id) {
  if (auto* e = eng::Engine::CurrentOrNull()) e->platform().Record("notification", "cancel " + std::to_string(id));
}

LocalNotifications& LocalNotifications::Current() {
  static LocalNotifications recording;
  return installed ? *installed : recording;
}

void LocalNotifications::Install(LocalNotifications* service) { installed = service; }

}  // namespace menus
