#include "social/ShareSheet.h"

#include "platform/engine/Engine.h"

namespace social {

namespace {
ShareSheet* installed = nullptr;
}

bool ShareSheet::Open(const ShareRequest& request) {
  if (auto* e = eng::Engine::CurrentOrNull()) e->platform().Record("share", request.text);
  return false;
}

ShareSheet& ShareSheet::Current() {
  static ShareSheet recording;
  return installed ? *installed : recording;
}

void ShareSheet::Install(ShareSheet* sheet) { installed = sheet; }

}  // namespace social
