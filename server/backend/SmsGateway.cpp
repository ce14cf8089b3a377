/*
 * Accepts text messages and keeps them in a file of JSON lines that can be searched by recipient.
 * Send checks the key, then the fields, and passes what it accepts to Deliver, which appends it
 * and can also be called directly, without those checks. One mutex covers appending and reading,
 * so a search does not meet a line this object has half written.
 */
#include "SmsGateway.h"

#include <fstream>
#include <sstream>

#include "Store.h"
#include "Values.h"

namespace korvala {

namespace {

constexpr size_t kMaxMessage = 1000;
constexpr size_t kMaxSender = 16;
constexpr size_t kMaxRecipients = 10;

// An empty string gives no parts and a trailing comma adds none, but a,,b gives a, an empty part
// and b.
std::vector<std::string> SplitNumbers(const std::string& numbers) {
  std::vector<std::string> out;
  std::stringstream in(numbers);
  std::string part;
  while (std::getline(in, part, ',')) out.push_back(part);
  return out;
}

}  // namespace

SmsGateway::Outcome SmsGateway::Send(const std::string& apiKey, const std::string& numbers, const std::string& sender,
                                     const std::string& message) {
  if (!SecretEquals(settings_.apiKey, apiKey)) return Outcome::kBadKey;
  std::vector<std::string> recipients = SplitNumbers(numbers);
  if (recipients.empty() || recipients.size() > kMaxRecipients) return Outcome::kInvalid;
  for (const std::string& n : recipients)
    if (!IsPlainText(n, 20)) return Outcome::kInvalid;
  if (!IsPlainText(sender, kMaxSender) || message.empty() || message.size() > kMaxMessage) return Outcome::kInvalid;

  Deliver(numbers, sender, message);
  return Outcome::kSent;
}

void SmsGateway::Deliver(const std::string& numbers, const std::string& sender, const std::string& message) {
  if (!settings_.outboxReadable) return;
  nlohmann::json line = {{"time", FormatTime(NowSeconds())}, {"numbers", numbers}, {"sender", sender}, {"message", message}};
  std::lock_guard<std::mutex> lock(mutex_);
  std::ofstream out(outboxPath_, std::ios::app);
  // Invalid UTF-8 is replaced instead of making dump throw, and dump escapes line breaks, so a
  // message stays on one line.
  out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  // Flushing first lets the check below see a failed write that buffering would hide.
  out.flush();
  if (!out) throw std::runtime_error("cannot write the SMS outbox");
}

std::vector<nlohmann::json> SmsGateway::OutboxFor(const std::string& number) {
  std::vector<nlohmann::json> found;
  std::lock_guard<std::mutex> lock(mutex_);
  std::ifstream in(outboxPath_);
  std::string text;
  while (std::getline(in, text)) {
    // Text that does not parse yields a discarded value, which is not an object and is skipped.
    auto line = nlohmann::json::parse(text, nullptr, false);
    if (!line.is_object() || !line.contains("numbers")) continue;
    for (const std::string& n : SplitNumbers(line["numbers"].get<std::string>())) {
      if (n == number) {
        found.push_back(line);
        break;
      }
    }
  }
  return found;
}

}  // namespace korvala
