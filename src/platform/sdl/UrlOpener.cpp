// Opening an address in the desktop's browser: the opener program is started directly with
// posix_spawnp, the address as its single argument, so no shell ever reads the address.
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/sdl/Frontend.h"

extern char** environ;

namespace eng::sdl {
namespace {

// "scheme:" as URLs start: a letter, then letters, digits, "+", "-" or ".", then ":".
bool HasScheme(const std::string& url) {
  if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return false;
  for (size_t i = 1; i < url.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    if (c == ':') return true;
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

class DesktopUrlOpener final : public UrlOpener {
 public:
  explicit DesktopUrlOpener(std::string program) : program_(std::move(program)) {}
  ~DesktopUrlOpener() override { Reap(); }

  void Open(const std::string& url) override {
    Reap();
    if (!HasScheme(url)) {
      Log::Line("open address: refused an address without a scheme");
      return;
    }
    std::vector<char> prog(program_.begin(), program_.end()), arg(url.begin(), url.end());
    prog.push_back('\0');
    arg.push_back('\0');
    char* argv[] = {prog.data(), arg.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, prog.data(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
      Log::Line("open address: cannot start " + program_ + ": " + std::strerror(rc));
      return;
    }
    children_.push_back(pid);
  }

 private:
  // Collects the openers that have ended, without waiting for the others.
  void Reap() {
    std::vector<pid_t> still;
    for (pid_t p : children_)
      if (waitpid(p, nullptr, WNOHANG) == 0) still.push_back(p);
    children_.swap(still);
  }

  std::string program_;
  std::vector<pid_t> children_;
};

}  // namespace

std::unique_ptr<UrlOpener> MakeDesktopUrlOpener(const std::string& program) {
  return std::make_unique<DesktopUrlOpener>(program);
}

}  // namespace eng::sdl
