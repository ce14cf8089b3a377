/*
 * Sets players' passwords at the chat broker and reports each result to a callback. IssueToken
 * files a Pending under a random tag and publishes the commands; the thread in Run drives the
 * mosquitto loop, in which OnMessage counts the answers, and expires late requests. mutex_ guards
 * pending_, ready_ and stop_. Whoever takes an entry out of pending_ calls its done after
 * releasing the lock, which gives one call per request. Start must run before tokens can be
 * issued.
 */
#include "ChatAccounts.h"

#include <mosquitto.h>

#include <vector>

#include "ChatSecurity.h"
#include "Values.h"

namespace korvala {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// mosquitto_lib_init must come before other library calls; the static local runs it once per
// process, even with several threads.
void LibraryInit() {
  static const int once = [] { return mosquitto_lib_init(); }();
  (void)once;
}

// "HOST:PORT" with a port from 1 to 65535.
bool SplitAddress(const std::string& address, std::string& host, int& port) {
  // The last colon splits, so "::1:1883" gives host "::1" and port 1883.
  auto colon = address.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string digits = address.substr(colon + 1);
  // At most five digits keeps std::stoi from overflowing; "99999" still converts and then fails
  // the range test below.
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  port = std::stoi(digits);
  host = address.substr(0, colon);
  return port > 0 && port <= 65535;
}

// The refusals that mean "made before", which a token request takes as done.
bool AlreadyThere(const std::string& command, const std::string& error) {
  return (command == "createRole" && error == "Role already exists") ||
         (command == "createClient" && error == "Client already exists");
}

}  // namespace

ChatAccounts::ChatAccounts(const ChatSettings& settings, ServerLog& log) : settings_(settings), log_(log) {
  if (!settings_.adminPassword.empty()) log_.AddSecret(settings_.adminPassword);
  configured_ = !settings_.broker.empty() && SplitAddress(settings_.broker, host_, port_) &&
                !settings_.adminPassword.empty();
}

void ChatAccounts::Start() {
  if (settings_.broker.empty()) return;
  if (!configured_) {
    log_.Line(settings_.adminPassword.empty()
                  ? "chat: KORVALA_CHAT_ADMIN_PASSWORD is not set; chat tokens are refused"
                  : "chat: the broker address \"" + settings_.broker + "\" is not HOST:PORT; chat tokens are refused");
    return;
  }
  if (mosq_) return;
  LibraryInit();
  std::string clientId = "korvala-server-" + RandomHex(6);
  // The client id is random because a broker drops the older of two connections with the same id.
  // The true asks for a clean session, so OnConnect has to subscribe anew each time. The callbacks
  // get this back as self.
  mosq_ = mosquitto_new(clientId.c_str(), true, this);
  if (!mosq_) {
    configured_ = false;
    log_.Line("chat: cannot make the broker client; chat tokens are refused");
    return;
  }
  mosquitto_threaded_set(mosq_, true);  // requests publish from the HTTP threads
  mosquitto_username_pw_set(mosq_, settings_.adminUser.c_str(), settings_.adminPassword.c_str());
  mosquitto_connect_callback_set(mosq_, &ChatAccounts::OnConnect);
  mosquitto_disconnect_callback_set(mosq_, &ChatAccounts::OnDisconnect);
  mosquitto_subscribe_callback_set(mosq_, &ChatAccounts::OnSubscribe);
  mosquitto_message_callback_set(mosq_, &ChatAccounts::OnMessageThunk);
  thread_ = std::thread([this] { Run(); });
}

ChatAccounts::~ChatAccounts() {
  Shutdown();
  if (mosq_) mosquitto_destroy(mosq_);
}

// The order matters: stop_, set under the lock, also keeps IssueToken from adding entries, the
// join ends the loop's use of mosq_, and FailAll then answers whatever is left. A second call
// returns at once.
void ChatAccounts::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) return;
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (mosq_) mosquitto_disconnect(mosq_);
  FailAll();
}

// Swapping the map out lets the callbacks run unlocked; a done that called IssueToken under mutex_
// would deadlock.
void ChatAccounts::FailAll() {
  std::map<std::string, Pending> failed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    failed.swap(pending_);
    ready_ = false;
  }
  for (auto& [tag, p] : failed) p.done("");
}

void ChatAccounts::Run() {
  bool connected = false;
  bool warned = false;
  while (true) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
    }
    if (!connected) {
      // Success here means only that the connection was opened; ready_ waits for the sign-in and
      // subscription, which the loop handles.
      connected = mosquitto_connect(mosq_, host_.c_str(), port_, 30) == MOSQ_ERR_SUCCESS;
      if (!connected) {
        if (!warned) log_.Line("chat: cannot reach the broker at " + settings_.broker + "; trying again every second");
        warned = true;
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_; });
        continue;
      }
    }
    // The message and connection callbacks run inside this call. Its 100 ms limit also sets how
    // soon a stop or a passed deadline is noticed.
    int rc = mosquitto_loop(mosq_, 100, 1);
    if (rc != MOSQ_ERR_SUCCESS) {
      connected = false;
      // The subscription is gone with the link, so waiting requests fail now rather than at their
      // deadlines.
      FailAll();
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_; });
      continue;
    }
    warned = false;
    // Requests the broker has not answered in time fail.
    std::vector<TokenDone> late;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto now = Clock::now();
      for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second.deadline <= now) {
          late.push_back(std::move(it->second.done));
          it = pending_.erase(it);
        } else {
          ++it;
        }
      }
    }
    if (!late.empty()) log_.Line("chat: the broker did not confirm " + std::to_string(late.size()) + " account changes in time");
    for (auto& done : late) done("");
  }
}

void ChatAccounts::OnConnect(mosquitto* m, void* self, int rc) {
  auto* me = static_cast<ChatAccounts*>(self);
  if (rc != 0) {
    // Said once until a sign-in succeeds: the link tries again every second.
    if (!me->refusalLogged_.exchange(true))
      me->log_.Line("chat: the broker refused the admin sign-in (" + std::string(mosquitto_connack_string(rc)) + ")");
    return;
  }
  me->refusalLogged_ = false;
  // ready_ stays false until OnSubscribe confirms this; otherwise a request could be answered
  // before anyone listens for the answer.
  mosquitto_subscribe(m, nullptr, chat::kResponseTopic, 1);
}

void ChatAccounts::OnSubscribe(mosquitto*, void* self, int, int count, const int* granted) {
  auto* me = static_cast<ChatAccounts*>(self);
  // MQTT grants QoS 0 to 2, while 0x80 (128) means refused; ready_ then stays false and IssueToken
  // turns requests away.
  if (count < 1 || granted[0] > 2) {
    me->log_.Line("chat: the broker refused the admin's subscription to the control answers");
    return;
  }
  std::lock_guard<std::mutex> lock(me->mutex_);
  if (!me->ready_) me->log_.Line("chat: connected to the broker at " + me->settings_.broker);
  me->ready_ = true;
}

void ChatAccounts::OnDisconnect(mosquitto*, void* self, int) {
  auto* me = static_cast<ChatAccounts*>(self);
  // The callback locks mutex_, so no code may hold it while calling mosquitto_loop.
  std::lock_guard<std::mutex> lock(me->mutex_);
  me->ready_ = false;
}

void ChatAccounts::OnMessageThunk(mosquitto*, void* self, const mosquitto_message* message) {
  static_cast<ChatAccounts*>(self)->OnMessage(message);
}

void ChatAccounts::OnMessage(const mosquitto_message* message) {
  if (!message || !message->payload || message->payloadlen <= 0) return;
  auto answers = chat::ReadAnswers(
      std::string_view(static_cast<const char*>(message->payload), static_cast<std::size_t>(message->payloadlen)));
  std::vector<std::pair<TokenDone, std::string>> finished;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& a : answers) {
      auto it = pending_.find(a.tag);
      if (it == pending_.end()) continue;  // another server's, a late one, or a ban's
      Pending& p = it->second;
      if (!a.error.empty() && !AlreadyThere(a.command, a.error)) {
        if (!p.failed) log_.Line("chat: the broker refused " + a.command + ": " + a.error);
        p.failed = true;
      }
      // A request of five commands finishes at its fifth answer, even if an earlier one was
      // refused; a failure then yields the empty token.
      if (++p.answered < p.commands) continue;
      finished.emplace_back(std::move(p.done), p.failed ? std::string() : std::move(p.token));
      pending_.erase(it);
    }
  }
  for (auto& [done, token] : finished) done(token);
}

// True means only that the library took the message, not that the broker acted on it. The last
// argument, retain, must stay false, or the broker would keep a message holding a token.
bool ChatAccounts::Send(const json& commands) {
  std::string payload = commands.dump();
  return mosquitto_publish(mosq_, nullptr, chat::kControlTopic, static_cast<int>(payload.size()), payload.data(), 1,
                           false) == MOSQ_ERR_SUCCESS;
}

void ChatAccounts::IssueToken(const std::string& playerId, TokenDone done) {
  if (!configured_ || !mosq_ || !chat::IsChatUserId(playerId)) return done("");
  if (playerId == settings_.adminUser) {
    // Setting this password would hand the player the admin account.
    log_.Line("chat: the player id " + playerId + " is the broker admin's name; no token");
    return done("");
  }
  std::string token = RandomHex(32);
  std::string tag = RandomHex(8);
  json commands = chat::TokenCommands(playerId, token, tag);
  Pending p;
  p.commands = commands["commands"].size();
  p.deadline = Clock::now() + std::chrono::milliseconds(settings_.timeoutMs);
  p.token = std::move(token);
  p.done = std::move(done);
  bool queued = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Filed before sending, because the answer can reach OnMessage on the link's thread before
    // Send returns.
    if (ready_ && !stop_) queued = pending_.try_emplace(tag, std::move(p)).second;
  }
  if (!queued) return p.done("");  // the link is down: p was not moved
  if (Send(commands)) return;
  // Not queued (the link went down meanwhile): fail it unless the loop already did.
  std::map<std::string, Pending>::node_type node;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // extract settles the race: if Run or OnMessage has already removed the entry, node is empty
    // and done is not called twice.
    node = pending_.extract(tag);
  }
  if (node) node.mapped().done("");
}

// The tag is not entered in pending_, so OnMessage skips the broker's answer and nothing waits for
// it.
void ChatAccounts::Disable(const std::string& playerId) {
  if (!configured_ || !mosq_ || !chat::IsChatUserId(playerId) || playerId == settings_.adminUser) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ready_) return;
  }
  if (!Send(chat::DisableCommands(playerId, "disable-" + RandomHex(4))))
    log_.Line("chat: could not disable the broker account of " + playerId);
}

}  // namespace korvala
