// korvala-server as an object: the data folder, the services over it, and the HTTP server that
// exposes them. main() builds one, binds it and runs it until a stop signal.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Accounts.h"
#include "ChatAccounts.h"
#include "Config.h"
#include "Database.h"
#include "History.h"
#include "Http.h"
#include "Metrics.h"
#include "PhoneCodes.h"
#include "Pictures.h"
#include "RateLimiter.h"
#include "RealtimeDb.h"
#include "RedeemService.h"
#include "Routes.h"
#include "ServerLog.h"
#include "Sessions.h"
#include "SmsGateway.h"
#include "Wallet.h"

namespace korvala {

class KorvalaServer {
 public:
  // Creates the data folder (0700) when missing and opens DIR/korvala.db, DIR/pictures,
  // DIR/sms-outbox.jsonl and the log DIR/korvala-server.log; files are written 0600.
  KorvalaServer(ServerConfig config, const std::string& dataDir);

  // Binds host:port (port 0: a free port); returns the bound port, or -1.
  int Bind(const std::string& host, int port);
  // Serves until Stop, then finishes the requests in flight; returns false when serving failed.
  bool Run();
  void Stop();

  ServerLog& log() { return log_; }

 private:
  ServerConfig config_;
  std::string dataDir_;
  ServerLog log_;
  Metrics metrics_;
  Database db_;
  PictureStore pictures_;
  AccountService accounts_;
  WalletService wallet_;
  HistoryService history_;
  SmsGateway sms_;
  RedeemService redeem_;
  SessionStore sessions_;
  PhoneCodes codes_;
  RateLimiter limits_;
  ChatAccounts chat_;  // shut down once serving has ended, before the HTTP server goes
  Services services_;
  http::Server http_;
  RealtimeDb realtimeDb_;  // after the HTTP server: its streams live on the server's I/O threads
  // Housekeeping while serving: unbound transfer debits go back to their senders.
  std::mutex chores_;
  std::condition_variable choresWake_;
  bool choresStop_ = false;
  std::thread choresThread_;
  void Chores();
};

}  // namespace korvala
