/*
 * Issues and checks one-time codes and registration tickets, both kept per mobile number under one
 * mutex. Send stores a hash and then hands the text to the gateway; Check compares against that
 * hash and removes the entry on a match. Check does not issue a ticket itself: the caller asks for
 * one after kProved. Deadlines use the steady clock, so changing the system time does not move
 * them.
 */
#include "PhoneCodes.h"

#include <sys/random.h>

#include <stdexcept>

#include "Sessions.h"
#include "Values.h"

namespace korvala {

namespace {

// getrandom may return fewer bytes than asked, so the loop fills the rest; an error throws rather
// than yielding a predictable word.
std::uint32_t EntropyWord() {
  std::uint32_t v = 0;
  auto* p = reinterpret_cast<unsigned char*>(&v);
  std::size_t got = 0;
  while (got < sizeof v) {
    ssize_t n = getrandom(p + got, sizeof v - got, 0);
    if (n < 0) throw std::runtime_error("no entropy for a sign-in code");
    got += static_cast<std::size_t>(n);
  }
  return v;
}

}  // namespace

std::string PhoneCodes::NewCode() {
  // Rejection sampling keeps the 900000 codes equally likely.
  constexpr std::uint32_t kRange = 900000;
  // The largest multiple of 900000 that fits: 4772 * 900000 = 4294800000. Words from there up are
  // drawn again, as they would favour the low codes.
  constexpr std::uint32_t kLimit = (0xFFFFFFFFu / kRange) * kRange;
  std::uint32_t v;
  do v = EntropyWord();
  while (v >= kLimit);
  return std::to_string(100000 + v % kRange);
}

std::string PhoneCodes::Message(const std::string& code) {
  return "Hii Ludouser Your OTP Is " + code + " Please Enter & Login LudoGame";
}

PhoneCodes::SendOutcome PhoneCodes::Send(const std::string& mobile) {
  if (!IsPhoneNumber(mobile)) return SendOutcome::kInvalid;
  auto now = std::chrono::steady_clock::now();
  std::string code = NewCode();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(mobile);
    // Tested before the limiter, so a request during a lock does not use up one of the number's
    // sends.
    if (it != entries_.end() && it->second.lockedUntil > now) return SendOutcome::kLocked;
    if (!sends_.Allow(mobile, config_.codes.sendsPerMinute)) return SendOutcome::kTooMany;
    if (entries_.size() > 100000) entries_.clear();
    Entry& e = entries_[mobile];
    // The number is part of the hashed text, so a code matches only for the number it was sent to.
    // Check must build the same string.
    e.codeHash = SessionStore::Hash(mobile + ":" + code);
    e.expires = now + std::chrono::seconds(config_.codes.ttlSeconds);
    // A new code does not reset the wrong tries: asking again cannot lift the lock.
  }
  // Delivered after the mutex is released, so a slow gateway does not hold up other numbers.
  sms_.Deliver(mobile, "QORVAX", Message(code));
  return SendOutcome::kSent;
}

PhoneCodes::CheckOutcome PhoneCodes::Check(const std::string& mobile, const std::string& code) {
  auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(mobile);
  if (it == entries_.end()) return CheckOutcome::kNoCode;
  Entry& e = it->second;
  if (e.lockedUntil > now) return CheckOutcome::kLocked;
  // The hash is empty after a lock, so once the lock runs out the player still needs a new code.
  if (e.codeHash.empty() || e.expires <= now) return CheckOutcome::kNoCode;
  // Tries per minute as well as in all: a lock cannot be outrun by patience either.
  if (!checks_.Allow(mobile, config_.codes.checksPerMinute)) return CheckOutcome::kLocked;
  if (SecretEquals(e.codeHash, SessionStore::Hash(mobile + ":" + code))) {
    entries_.erase(it);
    return CheckOutcome::kProved;
  }
  // With maxTries 5, four wrong codes answer kWrong and the fifth locks the number and discards
  // the code.
  if (++e.tries >= config_.codes.maxTries) {
    e.lockedUntil = now + std::chrono::seconds(config_.codes.lockSeconds);
    e.codeHash.clear();
    e.tries = 0;
    return CheckOutcome::kLocked;
  }
  return CheckOutcome::kWrong;
}

std::string PhoneCodes::IssueTicket(const std::string& mobile) {
  std::string ticket = RandomHex(16);
  std::lock_guard<std::mutex> lock(mutex_);
  if (tickets_.size() > 100000) tickets_.clear();
  // A newer ticket replaces the number's earlier one.
  tickets_[mobile] = {SessionStore::Hash(ticket),
                      std::chrono::steady_clock::now() + std::chrono::seconds(config_.codes.ttlSeconds)};
  return ticket;
}

bool PhoneCodes::UseTicket(const std::string& mobile, const std::string& ticket) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = tickets_.find(mobile);
  if (it == tickets_.end()) return false;
  // A wrong ticket leaves the stored one usable; only a successful use removes it.
  bool ok = it->second.expires > std::chrono::steady_clock::now() && SecretEquals(it->second.hash, SessionStore::Hash(ticket));
  if (ok) tickets_.erase(it);
  return ok;
}

}  // namespace korvala
