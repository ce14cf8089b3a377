// The SMS gateway's local counterpart: it checks the sender's key and, instead of delivering,
// appends every accepted message to an outbox file (one JSON object a line, written 0600) that a
// developer reads to learn the one-time code. The outbox is a developer facility: without
// "sms.outbox_readable" nothing is written and nothing can be read back.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Config.h"

namespace korvala {

class SmsGateway {
 public:
  SmsGateway(const SmsSettings& settings, std::string outboxPath)
      : settings_(settings), outboxPath_(std::move(outboxPath)) {}

  enum class Outcome { kSent, kBadKey, kInvalid };
  Outcome Send(const std::string& apiKey, const std::string& numbers, const std::string& sender,
               const std::string& message);

  // A message of the server itself (a sign-in code). Without an outbox it goes nowhere: this
  // local gateway delivers only to its outbox.
  void Deliver(const std::string& number, const std::string& sender, const std::string& message);

  // The messages sent to `number` (one of a message's comma-separated numbers), oldest first.
  std::vector<nlohmann::json> OutboxFor(const std::string& number);

 private:
  const SmsSettings& settings_;
  std::string outboxPath_;
  std::mutex mutex_;
};

}  // namespace korvala
