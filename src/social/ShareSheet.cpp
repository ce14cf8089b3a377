/*
 * Keeps one slot of share state in the running engine: a built-in sheet, an optional installed one
 * and the notice callback. Callers go through Current, which prefers the installed sheet.
 */
#include "social/ShareSheet.h"

#include "platform/engine/Engine.h"

namespace social {

namespace {
// The running engine's sheet and notice.
struct Installed {
  ShareSheet recording;
  ShareSheet* sheet = nullptr;
  std::function<void(const std::string&)> notice;
};
Installed& Slot() { return eng::Engine::CurrentService<Installed>(); }
std::function<void(const std::string&)>& Notice() { return Slot().notice; }
}  // namespace

bool ShareSheet::Open(const ShareRequest& request) {
  auto* e = eng::Engine::CurrentOrNull();
  // Must come before Notice(), which asks the current engine for its service.
  if (!e) return false;
  e->platform().Record("share", request.text);
  e->device().CopyToClipboard(request.text);
  if (Notice()) Notice()("Copied. Paste it into any app to share.");
  // False tells the caller that the focus was kept.
  return false;
}

void ShareSheet::SetNotice(std::function<void(const std::string&)> notice) { Notice() = std::move(notice); }

ShareSheet& ShareSheet::Current() {
  auto& s = Slot();
  return s.sheet ? *s.sheet : s.recording;
}

// Only the pointer is stored: the caller keeps ownership and must install null before destroying
// the sheet.
void ShareSheet::Install(ShareSheet* sheet) { Slot().sheet = sheet; }

}  // namespace social
