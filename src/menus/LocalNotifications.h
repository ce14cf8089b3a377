// The device's local-notification service, as far as the menus use it: cancelling a pending
// notification by id. The default service only records the call in the engine's platform record
// (kind "notification", detail "cancel <id>"); a device front-end may install its own.
#pragma once

namespace menus {

class LocalNotifications {
 public:
  virtual ~LocalNotifications() = default;
  virtual void Cancel(int id);

  // The running engine's service: the one installed in it last, or the recording default.
  static LocalNotifications& Current();
  static void Install(LocalNotifications* service);  // into the running engine; null puts the default back
};

}  // namespace menus
