/*
 * Builds the services over one data folder, wires them together and runs them until a stop. The
 * constructor prepares the folder, opens the database, creates the services on it and registers
 * the routes, so Bind and Run come after all of that. Run blocks in http_.Run while a second
 * thread gives unbound transfer debits back. Stop only ends http_.Run; Run itself then shuts down
 * the chat and joins that thread.
 */
#include "KorvalaServer.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

namespace korvala {

namespace {

// The data folder must exist before the database opens in it; only its owner may enter it.
const std::string& Prepared(const std::string& dataDir) {
  // An existing folder is left as it is, and a failure throws. Returning the argument lets this
  // run in the initializer of dataDir_, which is declared before db_.
  std::filesystem::create_directories(dataDir);
  chmod(dataDir.c_str(), 0700);
  return dataDir;
}

DatabaseOptions DbOptions(const ServerConfig& c) {
  DatabaseOptions o;
  o.synchronousFull = c.synchronousFull;
  return o;
}

// shutdownGrace is not set from the configuration, so it keeps its default of 10000 ms.
http::Limits HttpLimits(const ServerConfig& c) {
  http::Limits l;
  l.maxHeaderBytes = c.http.maxHeaderBytes;
  l.maxHeaderCount = c.http.maxHeaders;
  l.maxBodyBytes = c.maxBodyBytes;
  l.maxConnections = c.http.maxConnections;
  l.requestTimeout = std::chrono::milliseconds(c.http.requestTimeoutMs);
  l.idleTimeout = std::chrono::milliseconds(c.http.idleTimeoutMs);
  return l;
}

int IoThreads(const ServerConfig& c) {
  if (c.threads > 0) return c.threads;
  // hardware_concurrency may return 0 when the count is unknown; two threads are used then.
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 2 : static_cast<int>(n);
}

}  // namespace

KorvalaServer::KorvalaServer(ServerConfig config, const std::string& dataDir)
    : config_(std::move(config)),
      dataDir_(Prepared(dataDir)),
      db_(dataDir_ + "/korvala.db", DbOptions(config_)),
      pictures_(dataDir_ + "/pictures"),
      accounts_(db_, config_, pictures_),
      wallet_(db_, config_),
      history_(db_, config_),
      sms_(config_.sms, dataDir_ + "/sms-outbox.jsonl"),
      redeem_(db_, config_),
      sessions_(db_),
      codes_(config_, sms_),
      chat_(config_.chat, log_),
      services_{config_, accounts_, wallet_, history_, sms_, redeem_, pictures_, log_, db_, sessions_, codes_, limits_, metrics_},
      http_(HttpLimits(config_), IoThreads(config_), config_.workers, metrics_),
      realtimeDb_(db_, config_, sessions_, http_) {
  chmod(pictures_.folder().c_str(), 0700);
  log_.OpenFile(dataDir_ + "/korvala-server.log");
  log_.SetFlushInterval(config_.logFlushMs);
  log_.AddSecret(config_.sms.apiKey);
  log_.AddSecret(config_.adminKey);
  for (const auto& [code, amount] : config_.redeem.codes) log_.AddSecret(code);

  CreateSchema(db_);
  realtimeDb_.Prepare();
  sessions_.Load();
  // metrics_ is declared before db_ and so destroyed after it, which keeps this callback's target
  // alive as long as db_ exists.
  db_.OnBatch([this](std::size_t n, double seconds) { metrics_.RecordBatch(n, seconds); });
  metrics_.SetDatabaseSize([this] { return db_.FileSizes(); });
  metrics_.SetOpenStreams([this] { return static_cast<std::int64_t>(realtimeDb_.OpenStreams()); });

  InstallErrorHandling(http_, log_, config_.logRequests);
  RegisterRoutes(http_, services_);
  realtimeDb_.RegisterRoutes(http_);
  services_.chat = &chat_;
  services_.onBanned = [this](const std::string& playerId) {
    realtimeDb_.PlayerBanned(playerId);
    chat_.Disable(playerId);
  };
}

int KorvalaServer::Bind(const std::string& host, int port) { return http_.Bind(host, port); }

bool KorvalaServer::Run() {
  log_.Line("serving " + std::to_string(config_.redeem.codes.size()) + " redeem codes on " +
            std::to_string(IoThreads(config_)) + " I/O threads, data in " + dataDir_);
  choresThread_ = std::thread([this] { Chores(); });
  chat_.Start();
  http_.Run();
  chat_.Shutdown();
  {
    // The flag changes under the mutex so that the change cannot fall between the chores thread's
    // test of it and its wait, which would lose the wake-up.
    std::lock_guard<std::mutex> lock(chores_);
    choresStop_ = true;
  }
  choresWake_.notify_all();
  choresThread_.join();
  log_.Flush();
  return true;
}

// The pause is a quarter of transferBindSeconds, held between 1 and 60 seconds: 120 gives 30, 2
// gives 1 and 600 gives 60. The first pass comes after one pause, not at the start.
void KorvalaServer::Chores() {
  // Often enough that a debit comes back soon after its time is up, at most once a minute.
  auto every = std::chrono::seconds(std::clamp(config_.transferBindSeconds / 4, 1, 60));
  std::unique_lock<std::mutex> lock(chores_);
  while (!choresWake_.wait_for(lock, every, [this] { return choresStop_; })) {
    // The wallet call runs unlocked, so Run can set the stop flag meanwhile; its join then waits
    // for this pass to end.
    lock.unlock();
    try {
      int n = wallet_.ReturnUnboundTransfers(NowSeconds());
      if (n > 0) log_.Line("gave " + std::to_string(n) + " unbound transfer debits back to their senders");
    } catch (const std::exception& e) {
      // An exception leaving the thread function would end the process, so it is logged and the
      // next pass tries again.
      log_.Line(std::string("returning unbound transfer debits failed: ") + e.what());
    }
    lock.lock();
  }
}

void KorvalaServer::Stop() { http_.Stop(); }

}  // namespace korvala
