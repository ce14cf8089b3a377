// The system share sheet: offers a text to other applications. The default sheet records the text
// in the engine's platform record (kind "share") and keeps the focus; a device front-end may
// install a sheet that takes the focus until the player comes back.
#pragma once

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

  static ShareSheet& Current();
  static void Install(ShareSheet* sheet);  // null puts the recording default back
};

}  // namespace social
