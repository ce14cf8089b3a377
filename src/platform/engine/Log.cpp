/*
 * Passes each line, under one mutex, through the masking of secrets and then to standard error,
 * the file and a bounded list of recent lines, so that they all get the same text. The settings,
 * the list and the mutex sit in one object made on first use.
 */
#include "Log.h"

#include <cstdio>
#include <mutex>

namespace eng {

namespace {
struct LogState {
  std::mutex mu;  // the log is the one thing a background thread (a network worker) may touch
  FILE* file = nullptr;
  bool toStderr = true;
  std::deque<std::string> last;
  std::vector<std::string> secrets;
};
LogState& S() {
  static LogState* s = new LogState();  // never destroyed: usable during static destruction
  return *s;
}
constexpr size_t kKeep = 2000;
}  // namespace

void Log::Line(const std::string& line) { Line(std::string(line)); }

void Log::Line(std::string&& line) {
  auto& s = S();
  std::lock_guard lock(s.mu);
  std::string out = std::move(line);
  // Searching on from p + 3 steps over the three stars just written; otherwise a secret made of
  // stars would be found again forever.
  for (auto& secret : s.secrets)
    for (size_t p = out.find(secret); p != std::string::npos; p = out.find(secret, p + 3)) out.replace(p, secret.size(), "***");
  if (s.toStderr) std::fprintf(stderr, "%s\n", out.c_str());
  if (s.file) {
    std::fprintf(s.file, "%s\n", out.c_str());
    std::fflush(s.file);
  }
  s.last.push_back(std::move(out));
  if (s.last.size() > kKeep) s.last.pop_front();
}

void Log::SetFile(const std::string& path) {
  auto& s = S();
  std::lock_guard lock(s.mu);
  if (s.file) std::fclose(s.file);
  s.file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
}

void Log::SetStderr(bool on) {
  std::lock_guard lock(S().mu);
  S().toStderr = on;
}

void Log::AddSecret(const std::string& secret) {
  if (secret.size() < 3) return;
  std::lock_guard lock(S().mu);
  for (auto& s : S().secrets)
    if (s == secret) return;
  S().secrets.push_back(secret);
}

std::vector<std::string> Log::Last(size_t n) {
  auto& s = S();
  std::lock_guard lock(s.mu);
  // Without this limit the iterator would step before the start: asking for 50 of 20 kept lines
  // gives all 20.
  n = std::min(n, s.last.size());
  return {s.last.end() - long(n), s.last.end()};
}

void Log::Clear() {
  std::lock_guard lock(S().mu);
  S().last.clear();
}

}  // namespace eng
