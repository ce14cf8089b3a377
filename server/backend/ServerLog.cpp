/*
 * Writes timestamped log lines to standard error and to a file, with registered secrets masked
 * first. Line writes to both and flushes at once, while Request writes to the file alone and may
 * leave text in the buffer. One mutex guards the stream and the secrets during these calls.
 */
#include "ServerLog.h"

#include <chrono>
#include <ctime>
#include <iostream>

namespace korvala {

namespace {

std::string Timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &utc);
  return buf;
}

}  // namespace

void ServerLog::OpenFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  file_.open(path, std::ios::app);
}

void ServerLog::AddSecret(const std::string& secret) {
  if (secret.size() < 4) return;
  std::lock_guard<std::mutex> lock(mutex_);
  secrets_.push_back(secret);
}

// Runs with mutex_ already held by Request or Line; std::mutex is not recursive, so this must not
// lock it again.
std::string ServerLog::Clean(const std::string& text) {
  std::string line = Timestamp() + " " + text;
  for (const std::string& s : secrets_) {
    // The search resumes after the three stars, so a replacement is not scanned again: a hit at 20
    // continues at 23.
    for (size_t at = line.find(s); at != std::string::npos; at = line.find(s, at + 3)) line.replace(at, s.size(), "***");
  }
  // Control characters would let a request forge log lines.
  for (char& ch : line)
    if (static_cast<unsigned char>(ch) < 0x20) ch = ' ';
  return line;
}

void ServerLog::Request(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!file_.is_open()) return;
  file_ << Clean(text) << '\n';
  std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  if (flushMs_ <= 0 || now - lastFlush_ >= flushMs_) {
    lastFlush_ = now;
    file_.flush();
  }
}

void ServerLog::Flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_.is_open()) file_.flush();
}

void ServerLog::Line(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string line = Clean(text);
  std::cerr << line << '\n';
  std::cerr.flush();
  if (file_.is_open()) {
    file_ << line << '\n';
    file_.flush();
  }
}

}  // namespace korvala
