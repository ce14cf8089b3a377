// What the game asks of the device and the desktop, behind narrow interfaces, and the record of
// such calls that automation reads with `platform` (sound played, vibrate, address opened, share
// sheet text, clipboard, notification cancelled, picture requested...).
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace eng {

class PlatformCalls {
 public:
  void Record(const std::string& kind, const std::string& detail = {});
  struct Entry {
    std::string kind, detail;
  };
  std::vector<Entry> Last(size_t n) const;
  void Clear() { calls_.clear(); }

 private:
  std::deque<Entry> calls_;
};

// Sound output. The headless front-end only records; the window plays through its mixer.
class AudioOut {
 public:
  virtual ~AudioOut() = default;
  virtual void Play(const std::string& clip, float volume, bool loop) = 0;
  virtual void Stop(const std::string& clip) = 0;
};

// Opens an address in the system browser (desktop) or records it (loopback).
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual void Open(const std::string& url) = 0;
};

// The desktop's clipboard (the window front-end); without one, copies are only recorded.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void SetText(const std::string& text) = 0;
};

// Device facts: unique identifier (generated once, stored in the installation's folder),
// reachability, application version, vibrate, open address, pause and resume notices.
class Device {
 public:
  Device(PlatformCalls& calls, std::string dataDir);
  const std::string& UniqueIdentifier();
  // Whether the device has any route to the internet. A change is recorded ("network" with
  // "off" or "on") and told to the reachability handlers, in the order added: the network
  // clients fail their requests and drop their connections while it is off.
  bool IsReachable() const { return reachable_; }
  void SetReachable(bool on);
  int OnReachability(std::function<void(bool)> handler);
  void RemoveReachabilityHandler(int id);
  const std::string& AppVersion() const { return version_; }
  void SetAppVersion(std::string v) { version_ = std::move(v); }
  void Vibrate();
  void OpenURL(const std::string& url);
  void SetUrlOpener(UrlOpener* o) { opener_ = o; }
  // Puts the text on the clipboard (recorded as "clipboard").
  void CopyToClipboard(const std::string& text);
  void SetClipboard(Clipboard* c) { clipboard_ = c; }
  // Pause and resume notices (the window losing and regaining focus, the app going to the
  // background): handlers get true on pause, false on resume.
  int OnPause(std::function<void(bool)> handler);
  void RemovePauseHandler(int id);
  void NotifyPause(bool paused);
  bool paused() const { return paused_; }

 private:
  PlatformCalls& calls_;
  std::string dataDir_, id_, version_ = "1.0";
  bool reachable_ = true, paused_ = false;
  UrlOpener* opener_ = nullptr;
  Clipboard* clipboard_ = nullptr;
  std::vector<std::pair<int, std::function<void(bool)>>> pauseHandlers_, reachHandlers_;
  int nextHandler_ = 1;
};

}  // namespace eng
