// The two backend calls that change the coin balance, and the tasks built on them:
//   "api/join/game"        charges the entry fee when a match starts (JoinFees);
//   "api/gameplay/status"  credits coins: a match win (WinAmount), a redeemed code, a coin transfer
//                          (negative for the sender), and the debug credits.
// Both answer with the new total: on the success sentence it becomes the local key "Coins". The
// backend's total is the real balance; nothing here reverses or checks the balance first, and the
// only call repeated is an entry charge refused while the table is not yet known (JoinFees).
//
// The match controller runs the match tasks on itself, so they end with its screen:
//
//   void GameGUIController::JoinFees() { StartTask(wallet::JoinFees()); }
//   void GameGUIController::WinAmount(int win, bool status) {
//     StartTask(wallet::WinAmount(win, status, Wintype, WonApicalled));
//   }
#pragma once

#include <optional>
#include <string>

#include "backend/Endpoints.h"
#include "platform/engine/Task.h"

namespace wallet {

// Entry charge: "playerid" = "PID", "bidamount" = the local key "EN" (0 when missing). Logs
// "Bud amount" and the fee; on "Coin Updated" logs "Entry Charged !" and stores "totalcoin" in
// "Coins". Any failure or other sentence leaves the balance copy as it is. A refusal "Not Seated
// At This Table" (the room service's report of the table not yet at the backend) is sent again
// after kSeatRetrySeconds of game time, at most kSeatRetries times; nothing else is repeated.
inline constexpr int kSeatRetries = 10;
inline constexpr int kSeatRetrySeconds = 1;
eng::Task JoinFees();

// Win report for the prize `win` (`status` is not used): "entrycoin" = GameManager's payoutCoins,
// "winamount" = |win - payoutCoins|, "status" = "win", "wintype" = `wintype`. `wonApicalled` goes
// false at the start and true once the backend confirmed ("User Win Status Update", with "Coins"
// stored). Run it on the component that owns `wonApicalled`: the reference is used until the
// task ends, and the task ends with that component.
eng::Task WinAmount(int win, bool status, std::string wintype, bool& wonApicalled);

// The win amount sent for a prize at a table with entry fee `payoutCoins`: |win - payoutCoins|,
// computed without overflow.
long long WinAmountFor(long long win, long long payoutCoins);

// A confirmed credit: "notice" is "User Win Status Update" and "totalcoin" a decimal integer.
// Logs "Won Amount added !" and stores "Coins"; false (and nothing stored) otherwise.
bool ApplyWinStatus(const backend::CoinAnswer& answer);

// The credit calls of the other callers, with their fields; each caller applies the reply with
// ApplyWinStatus and shows what its screen shows.
//   redeemed code:  "entrycoin" "0", "winamount" = the code's amount, "wintype" "twoplayerwin"
//   coin transfer:  "entrycoin" "0", "winamount" = the signed amount, "wintype" "twoplayerwin"
eng::Reply<backend::CoinAnswer> RedeemCredit(int amount);
eng::Reply<backend::CoinAnswer> TransferCredit(int signedAmount);
// The transfer screen's credit task (`UpdateCoin`): TransferCredit, "Error" logged on failure,
// ApplyWinStatus on the reply.
eng::Task UpdateCoin(int wincoin);

// ---- debug credits ------------------------------------------------------------------------------
// Inputs that credit coins to the own account with no further check: in a game for money they are
// a way in, so they act only when the setting "debugInputs" is on; otherwise these tasks send
// nothing.
bool DebugInputsEnabled();
// Key K (the connection watchdog): "entrycoin" "0", "winamount" "1000", "wintype" "twoplayerwin".
eng::Task DebugCreditKeyK();
// Key P (the realtime-database counter): "entrycoin" = payoutCoins, "winamount" =
// |1000 - payoutCoins|, no "wintype".
eng::Task DebugCreditKeyP();
// Secondary mouse button (the transfer screen): UpdateCoin(5000).
eng::Task DebugCreditMouse();

}  // namespace wallet
