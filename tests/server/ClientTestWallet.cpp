// The client's settlement and wallet calls against korvala-server, end to end: the sentences,
// the values the client stores, and the refusals.
#include <gtest/gtest.h>

#include "ClientTestSupport.h"
#include "DbTestSupport.h"
#include "backend/OutsideServices.h"
#include "platform/headless/Automation.h"
#include "wallet/Settlement.h"
#include "wallet/UpdateCoinsFrameValue.h"

using namespace clienttest;
using namespace backend;
using nlohmann::json;

namespace {

class ClientWallet : public ClientAgainstServer {
 protected:
  // Compares whole lines, so a longer line that merely contains the text does not count, and looks
  // back over at most 2000 lines.
  bool LogHas(const std::string& line) {
    for (auto& l : eng::Log::Last(2000))
      if (l == line) return true;
    return false;
  }
};

// Coins run 1000 at sign-up, 500 after the entry, then 500 + 400 = 900 more for the win, which
// makes 1400. The client's copy and the backend's total are both checked, since either could drift
// alone.
TEST_F(ClientWallet, EntryChargeAndWinReportSettleATwoPlayerMatch) {
  SignUp("asha@example.org", "device-a");
  // The fee of the match is held in two places, so both get the same 500 before it is charged.
  prefs().SetInt(PrefKeys::EN, 500);
  GameManager::Instance().payoutCoins = 500;
  // Lines from sign-up or an earlier test must not satisfy the checks below.
  eng::Log::Clear();

  Run(wallet::JoinFees());
  EXPECT_TRUE(LogHas("Entry Charged !"));
  EXPECT_EQ(Coins(), 500);
  EXPECT_EQ(BackendBalance(), 500);

  // Starts false, so that true can only come from the settled win.
  bool wonApicalled = false;
  Run(wallet::WinAmount(900, true, "twoplayerwin", wonApicalled));  // prize 900 at fee 500: winamount 400
  EXPECT_TRUE(wonApicalled);
  EXPECT_TRUE(LogHas("Won Amount added !"));
  EXPECT_EQ(Coins(), 1400);
  auto d = Await(PlayerDetails());
  EXPECT_EQ(d.playerdata.totalcoin, "1400");
  // The winnings count the whole prize of 900, entry included, not only the 400 above the fee.
  EXPECT_EQ(d.playerdata.wincoin, "900");
  EXPECT_EQ(d.playerdata.twoPlayWin, "1");
}

TEST_F(ClientWallet, APrizeBelowTheFeeIsReportedAsItsDistance) {
  SignUp("asha@example.org", "device-a");
  prefs().SetInt(PrefKeys::EN, 500);
  GameManager::Instance().payoutCoins = 500;
  Run(wallet::JoinFees());
  bool won = false;
  Run(wallet::WinAmount(300, false, "fourplayerwin", won));  // winamount |300 - 500| = 200
  EXPECT_TRUE(won);
  // 500 left after the entry, the entry of 500 back and the distance of 200: 1200.
  EXPECT_EQ(Coins(), 500 + 500 + 200);
}

// Three refusals in turn: a win without an entry, a fee above the balance, and a second win on one
// entry. After each, the stored coins must be what they were before.
TEST_F(ClientWallet, RefusedSettlementsLeaveTheBalanceCopy) {
  SignUp("asha@example.org", "device-a");
  // SignUp does not store the balance, so the copy is set by hand to the backend's 1000; without
  // it there would be nothing to compare.
  prefs().SetInt(PrefKeys::Coins, 1000);
  GameManager::Instance().payoutCoins = 500;

  // A win with no entry charge behind it.
  bool won = true;
  Run(wallet::WinAmount(900, false, "twoplayerwin", won));
  EXPECT_FALSE(won);
  EXPECT_EQ(Coins(), 1000);

  // A fee above the balance.
  prefs().SetInt(PrefKeys::EN, 5000);
  Run(wallet::JoinFees());
  EXPECT_EQ(Coins(), 1000);
  // JoinFees gives no reply to look at, so the same fee is sent once more directly to see the
  // notice.
  auto refused = Await(JoinGame(5000));
  EXPECT_NE(refused.notice, sentence::CoinUpdated);
  EXPECT_EQ(BackendBalance(), 1000);

  // One charge pays one win.
  prefs().SetInt(PrefKeys::EN, 500);
  Run(wallet::JoinFees());
  Run(wallet::WinAmount(900, false, "twoplayerwin", won));
  EXPECT_TRUE(won);
  // 1000 - 500 + 900 = 1400; the refused win after it must leave this figure alone.
  EXPECT_EQ(Coins(), 1400);
  Run(wallet::WinAmount(900, false, "twoplayerwin", won));
  EXPECT_FALSE(won);
  EXPECT_EQ(Coins(), 1400);
  EXPECT_EQ(BackendBalance(), 1400);
}

TEST_F(ClientWallet, AMissingFeeIsSentAsZeroAndChargesNothing) {
  SignUp("asha@example.org", "device-a");
  // 7 is no balance the server would report here, so reading 1000 afterwards proves that the reply
  // was stored. The fee is left unset on purpose.
  prefs().SetInt(PrefKeys::Coins, 7);
  Run(wallet::JoinFees());
  EXPECT_EQ(Coins(), 1000);  // "Coin Updated" with the unchanged total
  EXPECT_EQ(BackendBalance(), 1000);
}

// Asha pays 75 (1000 - 75 = 925), leaves a record in Bo's list, and Bo claims it (1000 + 75 =
// 1075). The order matters: the claim needs both the debit and the record behind it.
TEST_F(ClientWallet, ATransferIsDebitedOnceAndClaimedOnce) {
  std::string asha = SignUp("asha@example.org", "device-a");
  std::string bo = SignUp("bo@example.org", "device-b");

  Become(asha);
  Run(wallet::UpdateCoin(-75));
  EXPECT_EQ(Coins(), 925);
  // The sender's "Received" record binds the debit to its recipient.
  dbtest::Db db(server);
  // Written with the sender's token into the recipient's list; the text holds the amount, the
  // sender and the state of the claim.
  ASSERT_EQ(db.Put(dbtest::With(dbtest::ReceivedList(bo), dbtest::TimeKey(1)), "75|" + asha + "|Unclam",
                   dbtest::As::Token(tokens[asha]))
                .status,
            200);

  Become(bo);
  auto claim = Await(wallet::TransferCredit(75));
  EXPECT_EQ(claim.notice, sentence::UserWinStatusUpdate);
  // Stores the new balance only for an accepted claim, and its answer tells which it was.
  EXPECT_TRUE(wallet::ApplyWinStatus(claim));
  EXPECT_EQ(Coins(), 1075);

  // The same claim again: the transfer is spent, so neither the notice nor the stored coins may
  // follow.
  auto twice = Await(wallet::TransferCredit(75));
  EXPECT_NE(twice.notice, sentence::UserWinStatusUpdate);
  EXPECT_FALSE(wallet::ApplyWinStatus(twice));
  EXPECT_EQ(Coins(), 1075);
}

TEST_F(ClientWallet, ARedeemedCodeIsCreditedThroughTheCreditCall) {
  SignUp("asha@example.org", "device-a");
  // Asks for the credit before any code was redeemed, to show that the credit call alone gives
  // nothing.
  auto unbacked = Await(wallet::RedeemCredit(100));
  EXPECT_NE(unbacked.notice, sentence::UserWinStatusUpdate);

  auto accepted = Await(Redeem("REDEEM-100"));
  ASSERT_TRUE(accepted.ok()) << accepted.error << " " << accepted.body;
  EXPECT_EQ(accepted.status, sentence::RedeemSuccess);
  EXPECT_EQ(accepted.amount, 100);

  // Redeeming only accepts the code; the coins arrive with this second call, which passes on the
  // amount the server named. 1000 + 100 = 1100.
  auto credit = Await(wallet::RedeemCredit(accepted.amount));
  EXPECT_TRUE(wallet::ApplyWinStatus(credit));
  EXPECT_EQ(Coins(), 1100);

  auto used = Await(Redeem("REDEEM-100"));
  EXPECT_TRUE(used.ok());
  EXPECT_NE(used.status, sentence::RedeemSuccess);
  // The message is optional, so it must be present before the next line reads it.
  ASSERT_TRUE(used.message);
  EXPECT_FALSE(used.message->empty());
}

TEST_F(ClientWallet, DepositsAreReportedAndListed) {
  SignUp("asha@example.org", "device-a");
  EXPECT_EQ(Await(PaymentHistory()).notice, sentence::NoAnyHistoryFound);

  auto numbers = Await(DepositNumbers());
  EXPECT_EQ(numbers.parts, (std::vector<std::string>{"01700000001", "01700000002", "01700000003"}));

  // The text "0" is the refusal: here for an amount of 99, below for a transaction number already
  // reported.
  EXPECT_EQ(Await(AddDeposit("99", "01799999999", "TRX-0", "bkash")).text, "0");
  EXPECT_EQ(Await(AddDeposit("500", "01799999999", "TRX-1", "bkash")).text, sentence::DepositAccepted);
  EXPECT_EQ(Await(AddDeposit("500", "01799999999", "TRX-1", "bkash")).text, "0");  // the same transaction again

  auto h = Await(PaymentHistory());
  EXPECT_EQ(h.notice, sentence::PlayerWithdrawTransactionHistory);
  // Of the three reports only the accepted one is listed.
  ASSERT_EQ(h.transactionhistory.size(), 1u);
  EXPECT_EQ(h.transactionhistory[0].amount, "500");
  EXPECT_EQ(h.transactionhistory[0].txn_id, "TRX-1");
  EXPECT_EQ(h.transactionhistory[0].status, "Pending");
  EXPECT_FALSE(h.transactionhistory[0].created_at.empty());
  EXPECT_TRUE(h.withdrawhistory.empty());
  EXPECT_EQ(BackendBalance(), 1000);  // credited only when the operator approves
}

// A withdrawal draws on winnings, not on the sign-up bonus, so a match is settled first: it leaves
// 900 in winnings, and 100 withdrawn makes 800.
TEST_F(ClientWallet, WinningsCanBeWithdrawnWithOneOpenRequest) {
  SignUp("asha@example.org", "device-a");
  prefs().SetInt(PrefKeys::EN, 500);
  GameManager::Instance().payoutCoins = 500;
  Run(wallet::JoinFees());
  bool won = false;
  Run(wallet::WinAmount(900, false, "twoplayerwin", won));
  ASSERT_TRUE(won);

  auto w = Await(Withdraw({"upi", 100, "", "01712345678", ""}));
  EXPECT_EQ(w.notice, sentence::FinalAmountUpdate);
  EXPECT_EQ(w.wincoin, "800");
  // An identical request while the first is still open; it is turned away and adds no entry to the
  // history.
  EXPECT_EQ(Await(Withdraw({"upi", 100, "", "01712345678", ""})).notice, sentence::AlreadyRequested);

  auto h = Await(PaymentHistory());
  ASSERT_EQ(h.withdrawhistory.size(), 1u);
  EXPECT_EQ(h.withdrawhistory[0].amount, "100");
  EXPECT_EQ(h.withdrawhistory[0].account_number, "01712345678");
  EXPECT_EQ(h.withdrawhistory[0].status, "0");
}

TEST_F(ClientWallet, MatchRecordsAndTheLeaderboard) {
  SignUp("asha@example.org", "device-a", "Asha");
  prefs().SetInt(PrefKeys::EN, 500);
  GameManager::Instance().payoutCoins = 500;
  Run(wallet::JoinFees());
  bool won = false;
  Run(wallet::WinAmount(900, false, "twoplayerwin", won));

  auto record = Await(PlayerHistory({"win", 500, 900, 500, "2", "Bo", "", ""}));
  EXPECT_TRUE(record.ok()) << record.error;

  auto board = Await(Leaderboard());
  ASSERT_TRUE(board.ok()) << board.error;
  ASSERT_FALSE(board.leaderboard.empty());
  EXPECT_EQ(board.leaderboard[0].username, "Asha");
  // The board shows 400, the prize of 900 less the fee of 500, where the player's own details
  // would show 900.
  EXPECT_EQ(board.leaderboard[0].wincoin, "400");
  EXPECT_EQ(board.leaderboard[0].photo, std::nullopt);
}

TEST_F(ClientWallet, TheCoinFramePollsBothValues) {
  std::string id = SignUp("asha@example.org", "device-a");
  auto* frame = engine.CreateRoot("CoinFrame")->AddComponent<UpdateCoinsFrameValue>();
  // A new account has 0 for both, so starting at 9 makes the zeros proof that the frame fetched
  // them.
  frame->coinValue = frame->deductcoinValue = 9;
  ASSERT_TRUE(RunUntil([&] { return frame->coinValue == 0 && frame->deductcoinValue == 0; }));
  // Destroying the frame must end its polling, so no request may remain open once the engine has
  // settled. `frame` is not to be used from here on.
  engine.Destroy(frame->object());
  engine.Settle();
  EXPECT_EQ(http.InFlight(), 0u);
}

TEST_F(ClientWallet, DebugCreditsAreIgnoredWithoutTheSwitch) {
  SignUp("asha@example.org", "device-a");
  Run(wallet::DebugCreditKeyK());
  Run(wallet::DebugCreditMouse());
  EXPECT_EQ(BackendBalance(), 1000);
  // With the switch on, the backend still refuses a credit that nothing backs.
  StaticStrings::Deployment().debugInputs = true;
  // Sets the copy to the true balance, so a credit wrongly applied on the client would show.
  prefs().SetInt(PrefKeys::Coins, 1000);
  Run(wallet::DebugCreditKeyK());
  EXPECT_EQ(Coins(), 1000);
  EXPECT_EQ(BackendBalance(), 1000);
}

class ClientWalletOpenCredits : public ClientAgainstServer {
 protected:
  // The server reads its configuration when it starts, which happens in the fixture's constructor,
  // so these tests need a class of their own.
  ClientWalletOpenCredits() : ClientAgainstServer(json{{"credit_checks", false}}) {}
};

// The totals give the size of each debug credit: 1000 to 2000 is 1000, 2000 to 7000 is 5000, 7000
// to 8000 is 1000.
TEST_F(ClientWalletOpenCredits, DebugCreditsWithTheSwitchOnReachABackendThatTakesThem) {
  SignUp("asha@example.org", "device-a");
  StaticStrings::Deployment().debugInputs = true;
  Run(wallet::DebugCreditKeyK());
  EXPECT_EQ(Coins(), 2000);
  Run(wallet::DebugCreditMouse());
  EXPECT_EQ(Coins(), 7000);
  GameManager::Instance().payoutCoins = 500;
  Run(wallet::DebugCreditKeyP());  // entry 500 + |1000 - 500|, no "wintype"
  EXPECT_EQ(Coins(), 8000);
  EXPECT_EQ(BackendBalance(), 8000);
}

}  // namespace
