// The system share sheet: offers a text to other applications. The default sheet is the desktop's
// form of it: it records the text in the engine's platform record (kind "share"), puts it on the
// clipboard, ready to paste into any application, tells the player so through the notice the
// screens set, and keeps the focus. A phone front-end may install a sheet that takes the focus
// until the player comes back.
#pragma once

#include <functional>
#include <string>

namespace social {

struct ShareRequest {
  std::string action = "send";
  std::string type = "text/plain";
  std::string title;    // optional
  std::string subject;  // optional
  std::string text;
  std::string chooserTitle;
};

class ShareSheet {
 public:
  virtual ~ShareSheet() = default;
  // Opens the sheet; true when it took the application's focus (the caller waits for it back).
  virtual bool Open(const ShareRequest& request);

  // The running engine's sheet: the one installed in it, or the default.
  static ShareSheet& Current();
  static void Install(ShareSheet* sheet);  // into the running engine; null puts the default back
  // Shows a short message to the player (set by the screens; none: nothing is shown).
  static void SetNotice(std::function<void(const std::string&)> notice);
};

}  // namespace social
