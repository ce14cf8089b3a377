// The endpoint table of korvala-server: every path the client calls, the outside services' local
// counterparts and the operator's endpoints.
#pragma once

#include <httplib.h>

#include "Accounts.h"
#include "Config.h"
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
};

void RegisterRoutes(httplib::Server& server, Services& services);

// The error handler (a JSON body for every refusal that has none) and the request logger.
void InstallErrorHandling(httplib::Server& server, ServerLog& log);

}  // namespace korvala
