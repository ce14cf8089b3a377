/*
 * Opens the share sheet on a tap and holds off further taps until the application has its focus
 * back. Start wires both ends: the device's pause notices drive isFocus, and the button runs
 * ShareText, whose task waits on that flag. OnDestroy takes the pause handler off again.
 */
#include "social/ShareButton.h"

#include "config/StaticStrings.h"
#include "platform/engine/Engine.h"
#include "social/ShareSheet.h"

void ShareButton::Start() {
  auto self = handle<ShareButton>();
  pauseHandler_ = engine().device().OnPause([self](bool paused) {
    if (auto* b = self.get()) b->isFocus = !paused;
  });
  if (auto* b = shareButton.get()) {
    if (!b->button()) b->AddButton();
    b->button()->AddListener([self] {
      if (auto* s = self.get()) s->ShareText();
    });
  }
}

void ShareButton::OnDestroy() {
  if (pauseHandler_) engine().device().RemovePauseHandler(pauseHandler_);
  pauseHandler_ = 0;
}

void ShareButton::ShareText() {
  if (isProcessing) return;
  StartTask(ShareTextInAnroid());
}

eng::Task ShareButton::ShareTextInAnroid() {
  isProcessing = true;
  social::ShareRequest r;
  r.subject = "Play Korvala on your phone";
  r.text = "Get Korvala game from this link: " + StaticStrings::ShareApkLink;
  r.chooserTitle = "Share your high score";
  // A sheet that takes the focus gives it back when the player returns from it.
  if (social::ShareSheet::Current().Open(r)) isFocus = false;
  // A sheet that kept the focus leaves isFocus as it was, so normally there is nothing to wait
  // for; otherwise the unpause notice ends the wait.
  co_await eng::WaitUntil([this] { return isFocus; });
  isProcessing = false;
}
