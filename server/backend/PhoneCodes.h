// The server's road for one-time sign-in codes: korvala-server makes the code from the
// operating system's entropy, sends it through its SMS gateway and checks what the player types.
// A number gets a few codes a minute, a code lives a few minutes, and too many wrong codes lock
// the number for a while. Only a hash of a live code is kept, in memory; codes are never logged.
//
// A proved number that has no account yet receives a registration ticket: the registration
// form must bring it back, so only the owner of the number can register it.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Config.h"
#include "RateLimiter.h"
#include "SmsGateway.h"

namespace korvala {

class PhoneCodes {
 public:
  PhoneCodes(const ServerConfig& config, SmsGateway& sms) : config_(config), sms_(sms) {}

  enum class SendOutcome { kSent, kInvalid, kTooMany, kLocked };
  SendOutcome Send(const std::string& mobile);

  enum class CheckOutcome { kProved, kWrong, kNoCode, kLocked };
  CheckOutcome Check(const std::string& mobile, const std::string& code);

  // A ticket for registering a proved number (valid as long as a code would be), and its use.
  std::string IssueTicket(const std::string& mobile);
  bool UseTicket(const std::string& mobile, const std::string& ticket);

  // The text of the SMS that carries `code`.
  static std::string Message(const std::string& code);
  // Six digits from the system's entropy, 100000 to 999999.
  static std::string NewCode();

 private:
  struct Entry {
    std::string codeHash;
    std::chrono::steady_clock::time_point expires{};
    int tries = 0;
    std::chrono::steady_clock::time_point lockedUntil{};
  };
  struct Ticket {
    std::string hash;
    std::chrono::steady_clock::time_point expires{};
  };

  const ServerConfig& config_;
  SmsGateway& sms_;
  RateLimiter sends_;
  RateLimiter checks_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::unordered_map<std::string, Ticket> tickets_;
};

}  // namespace korvala
