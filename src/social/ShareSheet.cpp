#include "social/ShareSheet.h"

#include "platform/engine/Engine.h"

namespace social {

namespace {
ShareSheet* installed = nullptr;
std::function<void(const std::string&)>& Notice() {
  static std::function<void(const std::string&)> notice;
  return notice;
}
}  // namespace

bool ShareSheet::Open(const ShareRequest& request) {
  auto* e = eng::Engine::CurrentOrNull();
  if (!e) return false;
  e->platform().Record("share", request.text);
  e->device().CopyToClipboard(request.text);
  if (Notice()) Notice()("Copied. Paste it into any app to share.");
  return false;
}

void ShareSheet::SetNotice(std::function<void(const std::string&)> notice) { Notice() = std::move(notice); }

ShareSheet& ShareSheet::Current() {
  static ShareSheet recording;
  return installed ? *installed : recording;
}

void ShareSheet::Install(ShareSheet* sheet) { installed = sheet; }

}  // namespace social
