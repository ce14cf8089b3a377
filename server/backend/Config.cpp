/*
 * Turns a JSON document into a ServerConfig by copying each value found over the default already
 * in the struct, so an absent or null key changes nothing and a value of the wrong type or range
 * throws std::runtime_error. LoadConfigFile reads and parses the text, then hands it to
 * ParseConfig, which reads the top level and one nested section after another.
 * ApplyEnvironmentOverrides works on the finished struct, so it has to run after loading for the
 * environment to win.
 */
#include "Config.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvala {

namespace {

using nlohmann::json;

// Never returns, so the readers can use a value straight after the check that refuses it.
[[noreturn]] void BadKey(const std::string& key, const char* expected) {
  throw std::runtime_error("config: \"" + key + "\" must be " + expected);
}

// An empty text is still a text and does replace the default; only null counts as absent.
void Read(const json& j, const char* key, std::string& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return;
  if (!it->is_string()) BadKey(key, "a text");
  out = it->get<std::string>();
}

// Whole numbers pass as well: 0 is false and any other is true. A text such as "true" or a
// fraction such as 1.0 is refused.
void Read(const json& j, const char* key, bool& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return;
  if (it->is_boolean())
    out = it->get<bool>();
  else if (it->is_number_integer())
    out = it->get<std::int64_t>() != 0;
  else
    BadKey(key, "true or false");
}

// A number written as 5.0 is a float to the JSON library and is refused. One above the signed
// 64-bit range turns negative in get(), so it falls below `min` and is refused too.
void Read(const json& j, const char* key, std::int64_t& out, std::int64_t min = 0) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return;
  if (!it->is_number_integer() || it->get<std::int64_t>() < min) BadKey(key, "a whole number, not negative");
  out = it->get<std::int64_t>();
}

void Read(const json& j, const char* key, int& out, int min = 0, int max = 1 << 30) {
  // Reads through 64 bits so that the range is checked before narrowing: 4294967297 is refused
  // here, where a direct cast to int would give 1. Starting from `out` carries the default through
  // when the key is absent.
  std::int64_t v = out;
  Read(j, key, v, min);
  if (v > max) BadKey(key, "a smaller whole number");
  out = static_cast<int>(v);
}

// The minimum of 1 means that no size read through this overload can be set to 0.
void Read(const json& j, const char* key, std::size_t& out) {
  std::int64_t v = static_cast<std::int64_t>(out);
  Read(j, key, v, 1);
  out = static_cast<std::size_t>(v);
}

void Read(const json& j, const char* key, std::vector<std::int64_t>& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return;
  if (!it->is_array()) BadKey(key, "a list of whole numbers");
  // The file's list replaces the default list and is not added to it; an empty array leaves an
  // empty list.
  out.clear();
  for (const auto& v : *it) {
    if (!v.is_number_integer() || v.get<std::int64_t>() < 0) BadKey(key, "a list of whole numbers");
    out.push_back(v.get<std::int64_t>());
  }
}

// The result refers into `j` or to the static empty object, so `j` must outlive it. With the empty
// object every lookup in an absent section finds nothing and the defaults stay.
const json& Section(const json& j, const char* key) {
  static const json empty = json::object();
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return empty;
  if (!it->is_object()) BadKey(key, "an object");
  return *it;
}

// A variable that is set but empty still counts as set, so it replaces the file's value with an
// empty text.
std::string FromEnv(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : fallback;
}

}  // namespace

ServerConfig ParseConfig(const json& j) {
  if (!j.is_object()) throw std::runtime_error("config: the file must hold a JSON object");
  ServerConfig c;
  // These two lists have no defaults in the struct, so they are filled before the reads that may
  // replace them.
  c.bidValues = {500, 2000, 10000, 50000, 250000, 1000000, 2000000, 5000000, 6000000, 8000000, 9000000};
  c.shopPacks = {100, 500, 1000, 5000};

  Read(j, "game_name", c.gameName);
  Read(j, "app_version", c.appVersion);
  Read(j, "notification", c.notification);
  Read(j, "commission", c.commissionPercent, 0, 100);
  Read(j, "min_withdraw", c.minWithdraw);
  Read(j, "computer_players", c.computerPlayers);
  Read(j, "signup_bonus", c.signupBonus);
  Read(j, "referral_bonus", c.referralBonus);
  Read(j, "bid_values", c.bidValues);
  Read(j, "shop_packs", c.shopPacks);
  Read(j, "max_amount", c.maxAmount, 1);
  Read(j, "one_account_per_device", c.oneAccountPerDevice);
  Read(j, "provider_moves_device", c.providerMovesDevice);
  Read(j, "credit_checks", c.creditChecks);
  Read(j, "transfer_bind_seconds", c.transferBindSeconds, 0, 365 * 24 * 3600);
  Read(j, "table_checks", c.tableChecks);
  Read(j, "table_seconds", c.tableSeconds, 1, 7 * 24 * 3600);
  Read(j, "service_key", c.serviceKey);
  Read(j, "leaderboard_size", c.leaderboardSize, 1, 10000);
  Read(j, "admin_key", c.adminKey);
  // Copied as it stands, without a check of its shape. The contains() test must come first,
  // because operator[] on a const object requires the key to exist.
  if (j.contains("provider_account")) c.providerAccount = j["provider_account"];
  Read(j, "threads", c.threads, 0, 256);
  Read(j, "workers", c.workers, 1, 1024);
  Read(j, "require_session", c.requireSession);
  Read(j, "log_requests", c.logRequests);
  Read(j, "log_flush_ms", c.logFlushMs, 0, 60000);
  Read(j, "max_picture_side", c.maxPictureSide, 16, 8192);
  // The default goes in as text, so an absent key comes back out as the same setting. The
  // comparison is exact: "full" is refused.
  std::string sync = c.synchronousFull ? "FULL" : "NORMAL";
  Read(j, "synchronous", sync);
  if (sync != "FULL" && sync != "NORMAL") BadKey("synchronous", "\"FULL\" or \"NORMAL\"");
  c.synchronousFull = sync == "FULL";

  const json& httpSection = Section(j, "http");
  Read(httpSection, "max_header_bytes", c.http.maxHeaderBytes);
  Read(httpSection, "max_headers", c.http.maxHeaders);
  Read(httpSection, "max_connections", c.http.maxConnections);
  Read(httpSection, "request_timeout_ms", c.http.requestTimeoutMs, 10, 3600000);
  Read(httpSection, "idle_timeout_ms", c.http.idleTimeoutMs, 10, 3600000);

  const json& codes = Section(j, "codes");
  Read(codes, "server_codes", c.codes.serverCodes);
  Read(codes, "ttl_seconds", c.codes.ttlSeconds, 10, 86400);
  Read(codes, "max_tries", c.codes.maxTries, 1, 100);
  Read(codes, "lock_seconds", c.codes.lockSeconds, 1, 86400 * 7);
  Read(codes, "sends_per_minute", c.codes.sendsPerMinute, 1, 1000);
  Read(codes, "checks_per_minute", c.codes.checksPerMinute, 1, 100000);

  // Zero is accepted here because it switches a limit off; the per-minute limits of the codes
  // section start at 1 and cannot be switched off.
  const json& limits = Section(j, "rate_limits");
  Read(limits, "account_per_minute", c.rateLimits.accountPerMinute, 0, 1000000);
  Read(limits, "details_per_minute", c.rateLimits.detailsPerMinute, 0, 100000000);
  Read(limits, "redeem_per_minute", c.rateLimits.redeemPerMinute, 0, 1000000);

  const json& dev = Section(j, "dev");
  Read(dev, "payment_page_credits", c.dev.paymentPageCredits);
  Read(dev, "provider_page", c.dev.providerPage);
  // Read from the top level, not from a section; "realtime_db" has a "max_body_bytes" of its own.
  Read(j, "max_body_bytes", c.maxBodyBytes);
  Read(j, "max_picture_bytes", c.maxPictureBytes);

  const json& links = Section(j, "links");
  Read(links, "website_url", c.links.websiteUrl);
  Read(links, "download_url", c.links.downloadUrl);
  Read(links, "youtube", c.links.youtube);
  Read(links, "whatsapp", c.links.whatsapp);
  Read(links, "telegram", c.links.telegram);
  Read(links, "support_email", c.links.supportEmail);

  const json& deposit = Section(j, "deposit");
  Read(deposit, "min_amount", c.deposit.minAmount);
  Read(deposit, "max_amount", c.deposit.maxAmount);
  Read(deposit, "bkash_number", c.deposit.bkashNumber);
  Read(deposit, "rocket_number", c.deposit.rocketNumber);
  Read(deposit, "nagad_number", c.deposit.nagadNumber);

  const json& sms = Section(j, "sms");
  Read(sms, "api_key", c.sms.apiKey);
  Read(sms, "outbox_readable", c.sms.outboxReadable);

  const json& redeem = Section(j, "redeem");
  Read(redeem, "max_attempts_per_minute", c.redeem.maxAttemptsPerMinute, 1, 100000);
  const json& redeemCodes = Section(redeem, "codes");
  for (const auto& [code, amount] : redeemCodes.items()) {
    if (code.empty() || code.size() > 64) BadKey("redeem.codes", "codes of 1 to 64 characters");
    // An amount of 0 is accepted; a negative or fractional one stops the load.
    if (!amount.is_number_integer() || amount.get<std::int64_t>() < 0) BadKey("redeem.codes", "code -> whole number");
    c.redeem.codes[code] = amount.get<std::int64_t>();
  }

  const json& rtdb = Section(j, "realtime_db");
  Read(rtdb, "max_body_bytes", c.realtimeDb.maxBodyBytes);
  Read(rtdb, "max_depth", c.realtimeDb.maxDepth, 1, 128);
  Read(rtdb, "max_leaves", c.realtimeDb.maxLeaves, 1, 10000000);
  Read(rtdb, "keep_alive_ms", c.realtimeDb.keepAliveMs, 10, 3600000);
  Read(rtdb, "max_unsent_bytes", c.realtimeDb.maxUnsentBytes);
  Read(rtdb, "max_streams", c.realtimeDb.maxStreams, 0, 10000000);
  Read(rtdb, "max_streams_per_player", c.realtimeDb.maxStreamsPerPlayer, 0, 10000000);
  Read(rtdb, "coin_start", c.realtimeDb.coinStart);

  const json& chat = Section(j, "chat");
  Read(chat, "broker", c.chat.broker);
  Read(chat, "admin_user", c.chat.adminUser);
  Read(chat, "timeout_ms", c.chat.timeoutMs, 1, 600000);
  // Refuses the key whatever its value, null included, so a password left in the file stops the
  // load instead of being ignored.
  if (chat.contains("admin_password")) BadKey("chat.admin_password", "left out: the password comes from KORVALA_CHAT_ADMIN_PASSWORD");

  const json& payment = Section(j, "payment");
  Read(payment, "max_amount", c.payment.maxAmount, 1);

  // Checked after both reads, since either may come from the file alone: a min_amount of 6000 with
  // no max_amount meets the default of 5000 and is refused.
  if (c.deposit.minAmount > c.deposit.maxAmount) BadKey("deposit.min_amount", "at most deposit.max_amount");
  return c;
}

ServerConfig LoadConfigFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("config: cannot read " + path);
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions off, a syntax error gives a discarded value, which is tested next so that the
  // message can name the file. An empty file ends there too, while comments in the JSON are
  // skipped.
  json j = json::parse(text.str(), nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
  if (j.is_discarded()) throw std::runtime_error("config: " + path + " is not valid JSON");
  return ParseConfig(j);
}

// Each current value is its own fallback, so an unset variable leaves the field as it was.
void ApplyEnvironmentOverrides(ServerConfig& config) {
  config.sms.apiKey = FromEnv("KORVALA_SMS_API_KEY", config.sms.apiKey);
  config.adminKey = FromEnv("KORVALA_ADMIN_KEY", config.adminKey);
  config.serviceKey = FromEnv("KORVALA_SERVICE_KEY", config.serviceKey);
  config.chat.adminPassword = FromEnv("KORVALA_CHAT_ADMIN_PASSWORD", config.chat.adminPassword);
}

}  // namespace korvala
