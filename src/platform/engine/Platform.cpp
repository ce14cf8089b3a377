/*
 * Records requests to the device in a bounded list and hands some of them on to front-end objects,
 * where these are set. The identifier is looked for in memory, then in its file, and is generated
 * only when both fail. Pause and network notices go out only on a change of state, over a copy of
 * the handler list, so a handler may alter the list while it runs.
 */
#include "Platform.h"

#include <algorithm>
#include <fstream>
#include "Random.h"

#include "Log.h"

namespace eng {

void PlatformCalls::Record(const std::string& kind, const std::string& detail) {
  calls_.push_back({kind, detail});
  if (calls_.size() > 1000) calls_.pop_front();
}

std::vector<PlatformCalls::Entry> PlatformCalls::Last(size_t n) const {
  n = std::min(n, calls_.size());
  return {calls_.end() - long(n), calls_.end()};
}

Device::Device(PlatformCalls& calls, std::string dataDir) : calls_(calls), dataDir_(std::move(dataDir)) {}

// Generated once per installation and kept in its folder (not in the prefs, which a sign-out
// clears), like a device's own identifier.
const std::string& Device::UniqueIdentifier() {
  if (!id_.empty()) return id_;
  std::string file = dataDir_.empty() ? std::string() : dataDir_ + "/device-id";
  if (!file.empty()) {
    std::ifstream in(file);
    std::getline(in, id_);
    // Only a line of exactly 32 characters is accepted, so an empty or cut-off file leads to a new
    // identifier.
    if (id_.size() == 32) return id_;
  }
  id_ = Entropy::Hex(32);
  if (!file.empty()) {
    std::string tmp = file + ".tmp";
    {
      // The inner block closes the stream, which flushes it, before the rename puts the finished
      // text in place.
      std::ofstream out(tmp, std::ios::trunc);
      out << id_ << "\n";
    }
    std::rename(tmp.c_str(), file.c_str());
  }
  return id_;
}

void Device::Vibrate() { calls_.Record("vibrate"); }

void Device::OpenURL(const std::string& url) {
  calls_.Record("open", url);
  if (opener_) opener_->Open(url);
}

void Device::CopyToClipboard(const std::string& text) {
  calls_.Record("clipboard", text);
  if (clipboard_) clipboard_->SetText(text);
}

int Device::OnPause(std::function<void(bool)> h) {
  pauseHandlers_.push_back({nextHandler_, std::move(h)});
  // Pause and reachability handlers share this counter, so an id from one list matches nothing in
  // the other.
  return nextHandler_++;
}

void Device::RemovePauseHandler(int id) {
  pauseHandlers_.erase(std::remove_if(pauseHandlers_.begin(), pauseHandlers_.end(), [&](auto& p) { return p.first == id; }),
                       pauseHandlers_.end());
}

void Device::SetReachable(bool on) {
  if (on == reachable_) return;
  reachable_ = on;
  calls_.Record("network", on ? "on" : "off");
  auto handlers = reachHandlers_;  // a handler may remove itself or another one
  for (auto& [id, h] : handlers) {
    // A handler removed by an earlier one in this round is skipped; one added during the round
    // first hears of the next change.
    bool still = std::any_of(reachHandlers_.begin(), reachHandlers_.end(), [id = id](auto& p) { return p.first == id; });
    if (still) h(on);
  }
}

int Device::OnReachability(std::function<void(bool)> h) {
  reachHandlers_.push_back({nextHandler_, std::move(h)});
  return nextHandler_++;
}

void Device::RemoveReachabilityHandler(int id) {
  reachHandlers_.erase(std::remove_if(reachHandlers_.begin(), reachHandlers_.end(), [&](auto& p) { return p.first == id; }),
                       reachHandlers_.end());
}

void Device::NotifyPause(bool paused) {
  if (paused == paused_) return;
  // Set before the handlers run, so that paused() already gives them the new value.
  paused_ = paused;
  calls_.Record(paused ? "pause" : "resume");
  auto handlers = pauseHandlers_;
  for (auto& [id, h] : handlers) h(paused);
}

}  // namespace eng
