// A button that shares a plain download invitation. One share at a time: taps while a share is
// under way (the player has not come back from the share sheet) are ignored.
#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ScreenObject.h"

class ShareButton : public eng::Behaviour {
 public:
  eng::Handle<eng::ScreenObject> shareButton;
  bool isFocus = true;        // the application has the input focus (the device's pause notices)
  bool isProcessing = false;  // a share is under way

  void Start() override;
  void OnDestroy() override;
  void ShareText();
  eng::Task ShareTextInAnroid();

 private:
  int pauseHandler_ = 0;
};
