// The readers of the backend's JSON replies, one per reply shape: each fills its answer from the
// parsed document. The endpoint calls use them through CallJson; they are apart so that the
// whole road from bytes to answer (detail::ConvertJson with a reader) can be tried with any bytes.
#pragma once

#include <nlohmann/json.hpp>

#include "Endpoints.h"

namespace backend {

void ReadRegister(RegisterAnswer& a, const nlohmann::json& j);      // "api/register"
void ReadNotice(NoticeAnswer& a, const nlohmann::json& j);          // "notice" only
void ReadMessage(MessageAnswer& a, const nlohmann::json& j);        // "api/mobile/checkuser", "api/mobile/registration"
void ReadAppVersion(AppVersionAnswer& a, const nlohmann::json& j);  // "api/check/app/version"
void ReadDetails(DetailsAnswer& a, const nlohmann::json& j);        // "api/player/details"
void ReadCoins(CoinAnswer& a, const nlohmann::json& j);             // "api/join/game", "api/gameplay/status"
void ReadPaymentHistory(PaymentHistoryAnswer& a, const nlohmann::json& j);  // "api/payment/history"
void ReadLeaderboard(LeaderboardAnswer& a, const nlohmann::json& j);        // "api/player/leaderboard"
void ReadWithdraw(WithdrawAnswer& a, const nlohmann::json& j);              // "api/amount/withdraw"

}  // namespace backend
