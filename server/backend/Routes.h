// The endpoint table of korvala-server: every path the client calls, the outside services' local
// counterparts and the operator's endpoints.
#pragma once


#include <functional>

#include "Accounts.h"
#include "ChatAccounts.h"
#include "Config.h"
#include "Database.h"
#include "Http.h"
#include "Metrics.h"
#include "PhoneCodes.h"
#include "RateLimiter.h"
#include "Sessions.h"
#include "History.h"
#include "Pictures.h"
#include "RedeemService.h"
#include "ServerLog.h"
#include "SmsGateway.h"
#include "Wallet.h"

namespace korvala {

struct Services {
  const ServerConfig& config;
  AccountService& accounts;
  WalletService& wallet;
  HistoryService& history;
  SmsGateway& sms;
  RedeemService& redeem;
  PictureStore& pictures;
  ServerLog& log;
  Database& db;
  SessionStore& sessions;
  PhoneCodes& codes;
  RateLimiter& limits;
  Metrics& metrics;
  // The parts of the details reply that come from the configuration alone, serialized once by
  // RegisterRoutes (the configuration does not change while the server runs).
  std::string detailsHead = {};
  std::string detailsTail = {};
  // Called after the operator has banned a player (the realtime database ends its streams).
  std::function<void(const std::string&)> onBanned = {};
  // The chat broker's accounts (the chat token call).
  ChatAccounts* chat = nullptr;
};

void RegisterRoutes(http::Server& server, Services& services);

// The error report and the request logger.
void InstallErrorHandling(http::Server& server, ServerLog& log, bool logRequests);

}  // namespace korvala
