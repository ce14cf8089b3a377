// The server's settings, read from one JSON file at start. Keys (the gateway key, the admin key)
// come from this file or from an environment variable that overrides it; none is compiled in,
// and none is ever written to the log.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvala {

struct Links {
  std::string websiteUrl;    // policy and terms pages ("website_url" of the details reply)
  std::string downloadUrl;   // the download page the version check points at
  std::string youtube;
  std::string whatsapp;
  std::string telegram;
  std::string supportEmail;  // "pemail"
};

struct DepositSettings {
  std::int64_t minAmount = 100;
  std::int64_t maxAmount = 5000;
  // Receiving numbers, in the order the client reads them: bKash, Rocket, Nagad.
  std::string bkashNumber;
  std::string rocketNumber;
  std::string nagadNumber;
};

struct SmsSettings {
  std::string apiKey;           // the key a sender must present; empty refuses every message
  bool outboxReadable = false;  // GET sms/outbox answers (a developer facility, off unless configured)
};

// The one-time sign-in codes korvala-server makes and checks itself.
struct CodeSettings {
  bool serverCodes = true;     // offer the server's code road to the client
  int ttlSeconds = 300;        // a code expires after this long
  int maxTries = 5;            // wrong codes per number before it is locked
  int lockSeconds = 900;       // how long a locked number stays locked
  int sendsPerMinute = 3;      // codes sent to one number per minute
  int checksPerMinute = 10;    // codes typed for one number per minute
};

// Calls per minute from one address; 0 switches a limit off.
struct RateLimits {
  int accountPerMinute = 60;   // registration, account check, codes
  int detailsPerMinute = 1200; // player details
  int redeemPerMinute = 20;    // redeem service
};

struct HttpSettings {
  std::size_t maxHeaderBytes = 16 * 1024;
  std::size_t maxHeaders = 64;
  std::size_t maxConnections = 50000;
  int requestTimeoutMs = 10000;  // header and body of one request, in all
  int idleTimeoutMs = 60000;     // a keep-alive connection without a request
};

// Conveniences of a developer's machine, each off unless the config switches it on.
struct DevSettings {
  bool paymentPageCredits = false;  // the local payment page credits its orders without a payment
  bool providerPage = false;        // "provider/account" hands out the configured account
};

struct RedeemSettings {
  std::map<std::string, std::int64_t> codes;  // single-use code -> coins
  int maxAttemptsPerMinute = 10;              // per player id, counting refusals and successes
};

// The realtime JSON database under "/db/".
struct RealtimeDbSettings {
  std::size_t maxBodyBytes = 256 * 1024;  // one write's JSON
  int maxDepth = 32;                      // path levels plus the value's nesting
  int maxLeaves = 10000;                  // scalar values in one write
  int keepAliveMs = 30000;                // an event stream's keep-alive frame
  std::size_t maxUnsentBytes = 256 * 1024;  // a stream whose reader falls further behind is dropped
  int maxStreams = 100000;                // open event streams at most
  int maxStreamsPerPlayer = 16;           // of them, for one player's sessions
  std::int64_t coinStart = 100;           // the most a player's new {"coin": n} counter may start with
};

struct PaymentSettings {
  std::int64_t maxAmount = 100000;  // largest single payment the page accepts
};

// The chat broker whose accounts korvala-server keeps (mosquitto with its dynamic-security
// plugin). The admin password comes from KORVALA_CHAT_ADMIN_PASSWORD only, never from a file.
struct ChatSettings {
  std::string broker;                      // "HOST:PORT"; empty: no chat, the token call answers 503
  std::string adminUser = "korvala-admin";  // the broker account that may change the accounts
  std::string adminPassword;               // from the environment
  int timeoutMs = 5000;                    // how long an account change may take at the broker
};

struct ServerConfig {
  std::string gameName = "Korvala";
  std::string appVersion = "1.0";
  std::string notification;
  int commissionPercent = 10;
  std::int64_t minWithdraw = 50;
  bool computerPlayers = true;
  std::int64_t signupBonus = 0;
  std::int64_t referralBonus = 0;
  std::vector<std::int64_t> bidValues;
  std::vector<std::int64_t> shopPacks;
  Links links;
  DepositSettings deposit;
  SmsSettings sms;
  RedeemSettings redeem;
  PaymentSettings payment;
  RealtimeDbSettings realtimeDb;

  // Largest amount any request may carry; larger ones are refused as invalid.
  std::int64_t maxAmount = 1000000000;
  // A device that already owns an account cannot create a second one.
  bool oneAccountPerDevice = true;
  // The provider road names an account by its e-mail alone (this server cannot check the
  // provider's token), so a known e-mail on another device is refused ("User Used Diffrent
  // Device") unless this is on: then the account moves to the new device with a new session.
  bool providerMovesDevice = false;
  // Credits through "api/gameplay/status" must be backed: a match win by an open entry charge of
  // the same fee (and no more than the table can pay), a zero-entry credit by a redeemed code or
  // by another player's transfer debit. Off, every credit is applied as sent.
  bool creditChecks = true;
  // A transfer debit that no "Received" record has bound to its recipient within this many
  // seconds (the sending client was closed or lost its network in between) goes back to its
  // sender; 0 keeps such debits for ever.
  int transferBindSeconds = 600;
  // Entry charges, match wins and match records of a fee are bound to the table the room service
  // reported the player seated at (see Tables.h): a charge once per table, one win per table from
  // a seated player who has not left, for at most that table's prize. Zero-fee calls are not
  // bound. Off, these calls are checked as without a room service.
  bool tableChecks = false;
  // A table's win report counts only this long after its start; later the table is closed.
  int tableSeconds = 6 * 3600;
  // The key the room service presents on "internal/tables/..." (Authorization: Bearer); empty
  // refuses every such call.
  std::string serviceKey;
  int leaderboardSize = 50;
  // Enables the operator's endpoints under "admin2/" (deposit and withdrawal decisions, bans);
  // empty disables them.
  std::string adminKey;
  // The account the desktop sign-in provider page hands out ({id, email, name, picture}); null
  // leaves the page out. For development machines only.
  nlohmann::json providerAccount;

  CodeSettings codes;
  ChatSettings chat;
  RateLimits rateLimits;
  HttpSettings http;
  DevSettings dev;

  // Money and player calls need the session token of their player ("Authorization: Bearer").
  // Off only for a legacy client that cannot send it.
  bool requireSession = true;
  // The writer syncs every group commit to disk (FULL) or leaves the WAL to the checkpoints
  // (NORMAL: a power cut may lose the last commits, never corrupt).
  bool synchronousFull = true;
  bool logRequests = true;
  int logFlushMs = 0;  // request lines are flushed at most this often (0: each line at once)

  int threads = 0;  // I/O threads; 0 takes one per core
  int workers = 8;  // threads for handlers that may block
  std::size_t maxBodyBytes = 4 * 1024 * 1024;
  std::size_t maxPictureBytes = 2 * 1024 * 1024;
  int maxPictureSide = 1024;  // pictures wider or taller are refused
};

// Parses the JSON text of a config file. Missing keys keep their defaults; a key of the wrong
// type throws std::runtime_error naming it.
ServerConfig ParseConfig(const nlohmann::json& j);
ServerConfig LoadConfigFile(const std::string& path);

// KORVALA_SMS_API_KEY, KORVALA_ADMIN_KEY and KORVALA_SERVICE_KEY, when set, replace the file's values;
// KORVALA_CHAT_ADMIN_PASSWORD is the chat broker's admin password (no file holds it).
void ApplyEnvironmentOverrides(ServerConfig& config);

}  // namespace korvala
