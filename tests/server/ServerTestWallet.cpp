// The wallet through the real server: entry charges, credits and their backing, transfers,
// withdrawals, deposits, the payment page, redeem codes and the histories; and that
// concurrent requests neither lose nor double a change.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "DbTestSupport.h"
#include "ServerProcess.h"
#include "ServerTestApi.h"

namespace {

using servertest::Api;
using servertest::json;
using servertest::Reply;

// Checks how coins move through the server: tests send the requests a client would, then compare
// the answer with the balance, winnings and histories read back. A new player holds 1000 coins and
// no winnings, and with credit checks on a credit needs something unspent behind it: the newest
// entry charge, a transfer bound to its receiver, or a redeemed code. Calls within a test build on
// each other, so their order is part of what is tested. The concurrent tests race several threads
// on one player and count how many requests won. Tests that change settings or edit the database
// file start a server of their own.
class Wallet : public ::testing::Test {
 protected:
  ServerProcess server;
  Api api{server};
  // The email and the device both derive from the name, so names must differ within a test; a
  // repeated one would reach the existing account instead of making a new player.
  std::string Player(const std::string& name) { return api.Register(name + "@example.org", "device-" + name, name); }
  // Joins a table and reports the win the client computes for a two-seat table (commission 10).
  void WinTwoSeatMatch(const std::string& id, int fee) {
    // A failed ASSERT leaves just this helper, not the calling test, so checks further on may then
    // fail as a consequence.
    ASSERT_EQ(Api::Notice(api.Join(id, std::to_string(fee))), "Coin Updated");
    // For a fee of 500 this is 500 * 90 / 100 = 450, times two seats = 900, so the reported win is
    // 400. The division comes before the doubling and rounds down: a fee of 505 gives 454 * 2 =
    // 908. A new player ends a 500 match with a balance of 1400 and winnings of 900.
    int prize = fee * 90 / 100 * 2;
    Reply r = api.Credit(id, std::to_string(fee), std::to_string(prize - fee));
    ASSERT_EQ(Api::Notice(r), "User Win Status Update") << r.body;
  }
};

TEST_F(Wallet, TheEntryChargeIsRefusedWhenTheBalanceIsShort) {
  std::string id = Player("joiner");
  struct Case {
    const char* fee;
    bool charged;
    std::int64_t balanceAfter;
  };
  // The rows share one player and run in order: 1000 falls to 500, 600 is refused, 500 empties the
  // balance, 1 is refused, and a fee of 0 still passes at a balance of 0. Reordering them changes
  // the expected balances.
  const Case cases[] = {{"500", true, 500}, {"600", false, 500}, {"500", true, 0}, {"1", false, 0}, {"0", true, 0}};
  for (const Case& c : cases) {
    Reply r = api.Join(id, c.fee);
    json j = r.Json();
    EXPECT_EQ(Api::Notice(r) == "Coin Updated", c.charged) << c.fee << " " << r.body;
    if (c.charged) {
      EXPECT_EQ(j["totalcoin"], std::to_string(c.balanceAfter));
    }
    EXPECT_EQ(api.Balance(id), c.balanceAfter) << c.fee;
  }
  // Three joins were accepted but two are counted: the free one does not add to the games played.
  EXPECT_EQ(api.PlayerData(id)["GamePlayed"], "2");
}

TEST_F(Wallet, AmountsAreDecimalIntegers) {
  std::string id = Player("amounts");
  // Signs, fractions, exponents, spaces, hex and empty text must all be refused rather than read
  // in part. The twenty nines overflow 64 bits; 5000000000 fits in 64 but not in 32.
  for (const char* fee : {"-5", "+5", "12.5", "1e3", " 5", "5 ", "", "abc", "0x10", "99999999999999999999", "5000000000"}) {
    Reply r = api.Join(id, fee);
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(Api::Notice(r), "Coin Updated") << '"' << fee << '"';
    EXPECT_NE(Api::Notice(api.Credit(id, fee, "0")), "User Win Status Update") << '"' << fee << '"';
  }
  // A single leading minus is missing from this list because it is valid here: a negative win with
  // entry 0 is how a transfer leaves the sender. Hence the doubled sign.
  for (const char* win : {"12.5", "1e3", "--5", "", " 1"})
    EXPECT_NE(Api::Notice(api.Credit(id, "0", win)), "User Win Status Update") << '"' << win << '"';
  // Notices alone would not show a partly read amount being applied, so the balance is checked
  // after the whole run.
  EXPECT_EQ(api.Balance(id), 1000);
}

TEST_F(Wallet, ConcurrentEntryChargesNeitherLoseNorDoubleAChange) {
  std::string id = Player("crowd");  // 1000 coins: 20 charges of 50
  // Five clients at once, ten requests each: as many connections in flight as the server's listen
  // queue holds, so every request reaches it and the race is between the charges themselves.
  constexpr int kClients = 5, kEach = 10, kRequests = kClients * kEach;
  // Given its full size before the threads start: client c writes slots c * 10 to c * 10 + 9 and
  // no others, so the threads need no lock and nothing is reallocated under them.
  std::vector<Reply> replies(kRequests);
  // Holds the clients back until all threads exist; without it the first could finish its requests
  // before the last one starts, and there would be little race left.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int c = 0; c < kClients; ++c)
    threads.emplace_back([&, c] {
      while (!go) std::this_thread::yield();
      for (int k = 0; k < kEach; ++k) replies[c * kEach + k] = api.Join(id, "50");
    });
  go = true;
  for (auto& t : threads) t.join();

  int charged = 0;
  std::set<std::string> totals;
  for (const Reply& r : replies) {
    ASSERT_EQ(r.status, 200) << r.body;
    if (Api::Notice(r) == "Coin Updated") {
      ++charged;
      totals.insert(r.Json()["totalcoin"].get<std::string>());
    } else {
      EXPECT_EQ(Api::Notice(r), "Insufficient Balance");
    }
  }
  // 1000 coins pay for 20 charges of 50, so 20 of the 50 requests succeed and the other 30 must
  // report a short balance.
  EXPECT_EQ(charged, 20);
  // Every charge saw the one before it: the totals are 950, 900, ... 0, each once.
  std::set<std::string> expected;
  for (int left = 0; left < 1000; left += 50) expected.insert(std::to_string(left));
  // The set drops repeats, so two charges that had both read the same balance would leave fewer
  // than 20 totals, even with the right number of successes.
  EXPECT_EQ(totals, expected);
  EXPECT_EQ(api.Balance(id), 0);
  EXPECT_EQ(api.PlayerData(id)["GamePlayed"], "20");
}

TEST_F(Wallet, AWinCreditsTheEntryAndTheWinOncePerCharge) {
  std::string id = Player("winner");
  ASSERT_EQ(Api::Notice(api.Join(id, "500")), "Coin Updated");
  // Fee 500, commission 10, two seats: prize 900, reported as entry 500 and win 400.
  Reply won = api.Credit(id, "500", "400");
  ASSERT_EQ(Api::Notice(won), "User Win Status Update") << won.body;
  // 1000 - 500 + 500 + 400: the credit returns the entry and adds the win on top.
  EXPECT_EQ(won.Json()["totalcoin"], "1400");
  json p = api.PlayerData(id);
  EXPECT_EQ(p["wincoin"], "900");  // the prize can be withdrawn
  EXPECT_EQ(p["twoPlayWin"], "1");

  // The same report again has no open charge behind it.
  EXPECT_EQ(Api::Notice(api.Credit(id, "500", "400")), "Credit Not Allowed");
  EXPECT_EQ(api.Balance(id), 1400);

  json board = api.Get("/api/player/leaderboard").Json()["leaderboard"];
  ASSERT_EQ(board.size(), 1u);
  EXPECT_EQ(board[0]["username"], "winner");
  // The board counts the win without the entry, 400, while the player's own wincoin above holds
  // the whole prize of 900.
  EXPECT_EQ(board[0]["wincoin"], "400");
  // A missing picture is a JSON null on the board, whereas the player details answer it as the
  // text "null".
  EXPECT_TRUE(board[0]["photo"].is_null());
}

TEST_F(Wallet, CreditsNeedSomethingBehindThem) {
  struct Case {
    const char* name;
    const char* joinFee;  // charged first ("500 700": one after the other); "" for none
    const char* entry;
    const char* win;
    const char* winType;
    bool credited;
  };
  // The limits follow from the fee of 500: a two-seat prize is 900, so the win may be at most 400;
  // a four-seat prize is 1350, so at most 850. A report settles only the newest charge, which is
  // why "500 300" refuses a 500 report and "300 500" accepts it. Smaller wins pass, and an empty
  // win type is held to a win that fits two seats.
  const Case cases[] = {
      {"no charge behind the win", "", "500", "400", "twoplayerwin", false},
      {"a charge of another fee", "700", "500", "400", "twoplayerwin", false},
      {"an older charge of the fee, then one of another", "500 300", "500", "400", "twoplayerwin", false},
      {"the newest charge of the fee", "300 500", "500", "400", "twoplayerwin", true},
      {"more than a two-seat prize", "500", "500", "401", "twoplayerwin", false},
      {"a four-seat prize", "500", "500", "850", "fourplayerwin", true},
      {"more than a four-seat prize", "500", "500", "851", "fourplayerwin", false},
      {"a private table's prize", "500", "500", "850", "Private", true},
      {"no wintype (one caller omits it)", "500", "500", "400", "", true},
      {"a smaller prize than the rule gives", "500", "500", "100", "twoplayerwin", true},
      {"an unknown wintype", "500", "500", "400", "threeplayerwin", false},
      {"coins from nowhere", "", "0", "1000", "twoplayerwin", false},
      {"nothing", "", "0", "0", "twoplayerwin", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh player keeps an unsettled charge of one case from backing the credit of the next.
    std::string id = Player("case" + std::to_string(++n));  // a player of its own per case
    // Splits the fees at the spaces; an empty string yields none, so such a case credits without a
    // join.
    std::istringstream fees(c.joinFee);
    for (std::string fee; fees >> fee;) {
      ASSERT_EQ(Api::Notice(api.Join(id, fee)), "Coin Updated");
    }
    std::int64_t before = api.Balance(id);
    Reply r = api.Credit(id, c.entry, c.win, c.winType);
    EXPECT_EQ(Api::Notice(r) == "User Win Status Update", c.credited) << r.body;
    // A refused credit must leave the balance as it was, while an accepted one adds entry and win
    // together: 500 and 850 add 1350.
    std::int64_t expected = before + (c.credited ? std::stoll(c.entry) + std::stoll(c.win) : 0);
    EXPECT_EQ(api.Balance(id), expected);
  }
}

// A store written before the player's row named its open entry kept the open entries in an index;
// opening it moves each player's newest entry into the row, and a win still settles it once.
TEST(WalletStore, AnOlderStoresOpenEntriesStillSettle) {
  ServerProcess server;
  Api api(server);
  std::string id = api.Register("older@example.org", "device-older");
  ASSERT_EQ(Api::Notice(api.Join(id, "300")), "Coin Updated");
  ASSERT_EQ(Api::Notice(api.Join(id, "500")), "Coin Updated");
  // The server has to be down before the test changes the database file directly, so that the two
  // never work on it at once.
  server.Stop();
  auto exec = [&](const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((server.dataDir() + "/korvala.db").c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    // The error text is allocated by SQLite and must be freed by it; after a success the pointer
    // is null, which sqlite3_free accepts.
    sqlite3_free(error);
    sqlite3_close(db);
  };
  // Turns the file back into the older form: the column naming the open entry goes and the partial
  // index over unsettled entries returns. The rows for 300 and 500 stay, so the restart has to
  // find the newest of them by itself.
  exec("ALTER TABLE players DROP COLUMN open_entry;"
       "CREATE INDEX entries_open ON entries(player, amount) WHERE settled = 0;");
  server.Restart();
  EXPECT_EQ(Api::Notice(api.Credit(id, "500", "400")), "User Win Status Update");
  EXPECT_EQ(Api::Notice(api.Credit(id, "500", "400")), "Credit Not Allowed");
  // 240 is the full two-seat win for a fee of 300 (270 * 2 - 300), so the amount is acceptable and
  // the age of the entry is what refuses it.
  EXPECT_EQ(Api::Notice(api.Credit(id, "300", "240")), "Credit Not Allowed");  // not the newest
  EXPECT_EQ(api.Balance(id), 1000 - 300 - 500 + 900);
  server.Stop();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((server.dataDir() + "/korvala.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  // sqlite_schema lists indexes as well as tables, so a count of 0 means the restart removed the
  // index.
  sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM sqlite_schema WHERE name = 'entries_open'", -1, &s, nullptr);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(s, 0), 0);  // joins no longer write into it
  sqlite3_finalize(s);
  sqlite3_close(db);
}

TEST(WalletOpenCredits, WithoutCreditChecksEveryCreditIsAppliedAsSent) {
  // With the checks off a credit needs no charge, transfer or code behind it: the first one below
  // has no join, and the second claims a win of 5000 on an entry of 500.
  ServerProcess server({{"credit_checks", false}});
  Api api(server);
  std::string id = api.Register("open@example.org", "device-o");
  EXPECT_EQ(Api::Notice(api.Credit(id, "0", "1000")), "User Win Status Update");
  EXPECT_EQ(Api::Notice(api.Credit(id, "500", "5000", "")), "User Win Status Update");
  EXPECT_EQ(api.Balance(id), 1000 + 1000 + 5500);
  // A debit still cannot take the balance below 0.
  EXPECT_EQ(Api::Notice(api.Credit(id, "0", "-9000")), "Insufficient Balance");
  EXPECT_EQ(api.Balance(id), 7500);
}

TEST_F(Wallet, ATransferIsPaidBeforeItCanBeClaimedOnce) {
  std::string sender = Player("sender");
  std::string receiver = Player("receiver");
  EXPECT_EQ(Api::Notice(api.Credit(sender, "0", "-5000")), "Insufficient Balance");
  EXPECT_EQ(api.Balance(sender), 1000);

  // Entry 0 with a negative win takes coins from the sender at once. They are gone from this
  // balance before anyone can claim them.
  EXPECT_EQ(Api::Notice(api.Credit(sender, "0", "-300")), "User Win Status Update");
  EXPECT_EQ(api.Balance(sender), 700);
  EXPECT_EQ(Api::Notice(api.Credit(sender, "0", "300")), "Credit Not Allowed");  // not to oneself
  // The debit backs a credit only once the sender's "Received" record has bound it to its recipient.
  EXPECT_EQ(Api::Notice(api.Credit(receiver, "0", "300")), "Credit Not Allowed");
  dbtest::Db db(server);
  // The record sits in the receiver's list but is written with the sender's token, so the paying
  // player is the one who names the recipient. Its text holds the amount, the sender and a state,
  // separated by bars.
  ASSERT_EQ(db.Put(dbtest::With(dbtest::ReceivedList(receiver), dbtest::TimeKey(1)), "300|" + sender + "|Unclam",
                   dbtest::As::Token(api.Token(sender)))
                .status,
            200);
  EXPECT_EQ(Api::Notice(api.Credit(sender, "0", "300")), "Credit Not Allowed");
  // Neither the wrong player nor the wrong amount may use up the transfer, or the correct claim
  // that follows would fail.
  EXPECT_EQ(Api::Notice(api.Credit(receiver, "0", "301")), "Credit Not Allowed");
  EXPECT_EQ(Api::Notice(api.Credit(receiver, "0", "300")), "User Win Status Update");
  EXPECT_EQ(Api::Notice(api.Credit(receiver, "0", "300")), "Credit Not Allowed");
  EXPECT_EQ(api.Balance(receiver), 1300);
  // 1300 + 700 is the 2000 both players started with, so the transfer neither made nor lost coins.
  EXPECT_EQ(api.Balance(sender), 700);
}

TEST_F(Wallet, WithdrawalsTakeWinningsWithOneOpenRequest) {
  std::string id = Player("cashout");
  WinTwoSeatMatch(id, 500);  // winnings 900, balance 1400
  // Sends the same account text in each of the account fields, so a test need not know which one
  // the chosen method reads. The bank code and bank name are filled in for bank requests only.
  auto withdraw = [&](const std::string& method, const std::string& amount, const std::string& account = "01234567890") {
    return api.Post("/api/amount/withdraw", {{"playerid", id},
                                             {"withdrawmethod", method},
                                             {"requestAmount", amount},
                                             {"ifsc", method == "bank" ? "IFSC0001" : ""},
                                             {"upi_id", account},
                                             {"Paytm_ID", account},
                                             {"account_number", account},
                                             {"bank_name", method == "bank" ? "Test Bank" : ""}});
  };
  struct Refused {
    const char* method;
    const char* amount;
  };
  // Below the minimum, above the winnings, no method chosen, not an integer.
  for (const Refused& c : {Refused{"paytm", "49"}, Refused{"paytm", "901"}, Refused{"null", "100"},
                           Refused{"paytm", "12.5"}, Refused{"bank", "-1"}}) {
    Reply r = withdraw(c.method, c.amount);
    EXPECT_NE(Api::Notice(r), "Final Amount Update") << c.method << " " << c.amount;
    // Refusals must not leave an open request behind: if the first bad attempt had opened one, the
    // next would answer "Already Requested".
    EXPECT_NE(Api::Notice(r), "Already Requested") << c.method << " " << c.amount;
  }
  EXPECT_NE(Api::Notice(withdraw("paytm", "100", "")), "Final Amount Update");

  Reply ok = withdraw("paytm", "300");
  ASSERT_EQ(Api::Notice(ok), "Final Amount Update") << ok.body;
  // The request itself takes the coins, before any decision: winnings go from 900 to 600 and the
  // balance from 1400 to 1100.
  EXPECT_EQ(ok.Json()["wincoin"], "600");
  EXPECT_EQ(api.Balance(id), 1100);
  EXPECT_EQ(Api::Notice(withdraw("paytm", "100")), "Already Requested");

  json h = api.Post("/api/payment/history", {{"playerid", id}}).Json();
  ASSERT_EQ(h["notice"], "Player Withdraw & Transaction History");
  ASSERT_EQ(h["withdrawhistory"].size(), 1u);
  EXPECT_EQ(h["withdrawhistory"][0]["amount"], "300");
  EXPECT_EQ(h["withdrawhistory"][0]["account_number"], "01234567890");
  EXPECT_EQ(h["withdrawhistory"][0]["status"], "0");
  EXPECT_EQ(h["transactionhistory"], json::array());

  // The operator rejects it: the winnings come back and a new request is possible.
  EXPECT_EQ(Api::Notice(api.Admin("/admin2/withdraw/decide", {{"id", "1"}, {"decision", "reject"}})), "Withdraw Updated");
  // A rejection gives back the 300 held by the request, which makes the full 900 available to the
  // bank withdrawal below.
  EXPECT_EQ(api.Winnings(id), 900);
  EXPECT_EQ(api.Post("/api/payment/history", {{"playerid", id}}).Json()["withdrawhistory"][0]["status"], "2");
  Reply bank = withdraw("bank", "900", "ACC-77");
  EXPECT_EQ(Api::Notice(bank), "Final Amount Update") << bank.body;
  EXPECT_EQ(bank.Json()["wincoin"], "0");
  json p = api.PlayerData(id);
  EXPECT_EQ(p["accountNumber"], "ACC-77");
  EXPECT_EQ(p["ifsc"], "IFSC0001");
  // The form carries no holder name, yet the details must answer one after a bank request.
  EXPECT_NE(p["accountHolder"], "");
  // The bank request has id 2 although several attempts were refused before it: those take no id.
  EXPECT_EQ(Api::Notice(api.Admin("/admin2/withdraw/decide", {{"id", "2"}, {"decision", "paid"}})), "Withdraw Updated");
  // A decision is final. Rejecting a paid request would hand back coins that have already left, so
  // the winnings must still be 0 below.
  EXPECT_EQ(Api::Notice(api.Admin("/admin2/withdraw/decide", {{"id", "2"}, {"decision", "reject"}})), "No Pending Withdraw");
  EXPECT_EQ(api.Winnings(id), 0);
}

TEST_F(Wallet, ConcurrentWithdrawalsOpenOneRequest) {
  std::string id = Player("twice");
  WinTwoSeatMatch(id, 500);
  constexpr int kRequests = 5;  // no more connections at once than the listen queue holds
  // One slot per thread, sized in advance, so the threads can write their notices without a lock.
  std::vector<std::string> notices(kRequests);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRequests; ++i)
    threads.emplace_back([&, i] {
      notices[i] = Api::Notice(api.Post("/api/amount/withdraw", {{"playerid", id},
                                                                 {"withdrawmethod", "upi"},
                                                                 {"requestAmount", "100"},
                                                                 {"account_number", "u@bank"}}));
    });
  for (auto& t : threads) t.join();
  int requested = 0;
  for (const auto& n : notices) {
    if (n == "Final Amount Update") {
      ++requested;
    } else {
      // The losers of the race must get the ordinary answer for an open request, not some failure
      // caused by the collision.
      EXPECT_EQ(n, "Already Requested");
    }
  }
  EXPECT_EQ(requested, 1);
  // 900 - 100. Had all five requests gone through, 400 would be left.
  EXPECT_EQ(api.Winnings(id), 800);
}

TEST_F(Wallet, DepositReportsWaitForTheOperator) {
  std::string id = Player("depositor");
  EXPECT_EQ(api.Get("/admin2/deposit/get-number.php?apicall=numbers").body, "01700000001,01700000002,01700000003");

  auto report = [&](const std::string& amount, const std::string& trx) {
    // The ampersand in the number checks the encoding: sent raw, it would end the field early and
    // start another one.
    httplib::Params q = {{"username", id}, {"amount", amount}, {"number", "017&55"}, {"trxid", trx}, {"method", "bkash"}};
    return api.Get("/admin2/deposit/add-deposit.php?" + servertest::Query(q)).body;
  };
  // 99 and 5001 lie just outside the accepted range, whose ends 100 and 5000 pass below. These
  // refused reports must not use up T1, which is still accepted afterwards.
  EXPECT_EQ(report("99", "T1"), "0");
  EXPECT_EQ(report("5001", "T1"), "0");
  EXPECT_EQ(report("1e3", "T1"), "0");
  EXPECT_EQ(report("100", "T1"), "1");
  EXPECT_EQ(report("5000", "T2"), "1");
  EXPECT_EQ(report("100", "T1"), "0");  // a transaction id counts once
  EXPECT_EQ(api.Balance(id), 1000);     // nothing is credited before the operator decides

  json h = api.Post("/api/payment/history", {{"playerid", id}}).Json();
  // Two rows for six reports: the refused ones leave nothing in the history.
  ASSERT_EQ(h["transactionhistory"].size(), 2u);
  EXPECT_EQ(h["transactionhistory"][0]["amount"], "100");
  EXPECT_EQ(h["transactionhistory"][0]["txn_id"], "T1");
  EXPECT_EQ(h["transactionhistory"][0]["status"], "Pending");
  EXPECT_EQ(h["transactionhistory"][0]["created_at"].get<std::string>().size(), 19u);

  EXPECT_EQ(Api::Notice(api.Admin("/admin2/deposit/decide", {{"txn_id", "T1"}, {"decision", "approve"}})), "Deposit Updated");
  // The first approval ends the pending state, so a repeated click cannot credit the deposit
  // again.
  EXPECT_EQ(Api::Notice(api.Admin("/admin2/deposit/decide", {{"txn_id", "T1"}, {"decision", "approve"}})), "No Pending Deposit");
  EXPECT_EQ(Api::Notice(api.Admin("/admin2/deposit/decide", {{"txn_id", "T2"}, {"decision", "reject"}})), "Deposit Updated");
  // 1000 + 100: the approved T1 is added, and the rejected T2 with its 5000 is not.
  EXPECT_EQ(api.Balance(id), 1100);
  EXPECT_EQ(api.Winnings(id), 0);  // bought coins are not winnings
  h = api.Post("/api/payment/history", {{"playerid", id}}).Json();
  EXPECT_EQ(h["transactionhistory"][0]["status"], "Success");
  EXPECT_EQ(h["transactionhistory"][1]["status"], "Rejected");
}

TEST_F(Wallet, APaymentOnThePageCreditsItsAmountOnce) {
  std::string id = Player("payer");
  Reply page = api.Get("/pay/cashfree/payment?Player_ID=" + id + "&amount=500&name=%3Cscript%3E&email=a%40b.c");
  ASSERT_EQ(page.status, 200);
  // The name arrives as %3Cscript%3E and decodes to a script tag, so the page must show it
  // escaped; the raw tag must not occur.
  EXPECT_NE(page.body.find("&lt;script&gt;"), std::string::npos);
  EXPECT_EQ(page.body.find("<script>"), std::string::npos);
  auto at = page.body.find("name=\"order\" value=\"");
  ASSERT_NE(at, std::string::npos);
  std::string order = page.body.substr(at + 20, 32);

  Reply paid = api.Post("/pay/cashfree/pay", {{"order", order}});
  // A 303 makes the browser fetch the result page with GET, so reloading that page does not post
  // the payment again.
  EXPECT_EQ(paid.status, 303);
  EXPECT_EQ(paid.location, "/pay//payment/success");
  // Paying a second time leads to the success page as well, since the order is paid, but the
  // balance below shows that it was credited once.
  EXPECT_EQ(api.Post("/pay/cashfree/pay", {{"order", order}}).location, "/pay//payment/success");
  EXPECT_EQ(api.Balance(id), 1500);
  api.Post("/pay/cashfree/cancel", {{"order", order}});  // a paid order stays paid
  EXPECT_EQ(api.Post("/pay/cashfree/pay", {{"order", order}}).location, "/pay//payment/success");
  EXPECT_EQ(api.Balance(id), 1500);

  json h = api.Post("/api/payment/history", {{"playerid", id}}).Json();
  ASSERT_EQ(h["transactionhistory"].size(), 1u);
  EXPECT_EQ(h["transactionhistory"][0]["status"], "Success");

  // Cancelling another order goes to the failure page and credits nothing.
  Reply second = api.Get("/pay/cashfree/payment?Player_ID=" + id + "&amount=100&name=n&email=e");
  std::string other = second.body.substr(second.body.find("name=\"order\" value=\"") + 20, 32);
  Reply cancelled = api.Post("/pay/cashfree/cancel", {{"order", other}});
  EXPECT_EQ(cancelled.location, "/pay//payment/failed");
  // Cancelling is final too: a later payment of this order goes to the failure page and adds
  // nothing.
  EXPECT_EQ(api.Post("/pay/cashfree/pay", {{"order", other}}).location, "/pay//payment/failed");
  EXPECT_EQ(api.Post("/pay/cashfree/pay", {{"order", "unknown"}}).location, "/pay//payment/failed");
  EXPECT_EQ(api.Balance(id), 1500);

  for (const char* path : {"/pay//payment/success", "/pay/payment/success", "/pay//payment/failed", "/pay/payment/failed"})
    EXPECT_EQ(api.Get(path).status, 200) << path;
  // These amounts are refused when the page is requested, with status 400, so no payment form is
  // offered for them.
  for (const char* amount : {"0", "-5", "abc", "100001"})
    EXPECT_EQ(api.Get("/pay/cashfree/payment?Player_ID=" + id + "&amount=" + amount + "&name=n&email=e").status, 400) << amount;
  EXPECT_EQ(api.Get("/pay/cashfree/payment?Player_ID=LUDO000000&amount=100&name=n&email=e").status, 400);
}

// A desktop client names a loopback address of its own for the result pages; nothing else is ever
// a place the page sends the browser to.
TEST_F(Wallet, ThePaymentPageReturnsOnlyToALoopbackAddressOfTheClient) {
  std::string id = Player("desktop");
  // The accepted form: plain http, a literal loopback address, a port, and a path of 32 lowercase
  // hex digits.
  const std::string mine = "http://127.0.0.1:41234/0123456789abcdef0123456789abcdef";
  struct Case {
    std::string returnUrl;
    bool kept;
  };
  // The refused rows each spoil a different part: a foreign host, a host that merely begins like
  // loopback, the scheme, a port above 65535, capital hex digits, an extra path segment, markup
  // that would close the attribute, and no address at all.
  const Case cases[] = {
      {mine, true},
      {"http://[::1]:8080/ffffffffffffffffffffffffffffffff", true},
      {"http://evil.example/0123456789abcdef0123456789abcdef", false},
      {"http://127.0.0.1.evil.example:80/0123456789abcdef0123456789abcdef", false},
      {"https://127.0.0.1:41234/0123456789abcdef0123456789abcdef", false},
      {"http://127.0.0.1:99999/0123456789abcdef0123456789abcdef", false},
      {"http://127.0.0.1:41234/0123456789ABCDEF0123456789ABCDEF", false},
      {"http://127.0.0.1:41234/0123456789abcdef0123456789abcdef/x", false},
      {"http://127.0.0.1:41234/0123456789abcdef\"><script>", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.returnUrl);
    Reply page = api.Get("/pay/cashfree/payment?Player_ID=" + id + "&amount=100&name=n&email=e&" +
                         servertest::Query({{"return_url", c.returnUrl}}));
    // A refused address does not stop the payment: the page still opens with an order, and just
    // leaves the return field out.
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.body.find("<script>"), std::string::npos);
    std::string order = page.body.substr(page.body.find("name=\"order\" value=\"") + 20, 32);
    EXPECT_EQ(page.body.find("name=\"return_url\"") != std::string::npos, c.kept);
    // The browser posts the form back as it got it; a tampered field is checked again.
    std::string base = c.kept ? c.returnUrl : "/pay/";
    // The address is posted even when the page dropped it, which shows that this route checks it
    // again. A refused one falls back to /pay/, and appending the rest gives /pay//payment/failed.
    EXPECT_EQ(api.Post("/pay/cashfree/cancel", {{"order", order}, {"return_url", c.returnUrl}}).location,
              base + "/payment/failed");
  }
  Reply page = api.Get("/pay/cashfree/payment?Player_ID=" + id + "&amount=100&name=n&email=e&" +
                       servertest::Query({{"return_url", mine}}));
  std::string order = page.body.substr(page.body.find("name=\"order\" value=\"") + 20, 32);
  EXPECT_EQ(api.Post("/pay/cashfree/pay", {{"order", order}, {"return_url", mine}}).location, mine + "/payment/success");
  // 1000 + 100 from this one payment; the orders cancelled in the loop added nothing.
  EXPECT_EQ(api.Balance(id), 1100);
}

TEST_F(Wallet, ARedeemedCodeAuthorisesOneCreditOfItsAmount) {
  std::string id = Player("redeemer");
  std::string other = Player("other");
  auto redeem = [&](const std::string& code, const std::string& user) {
    return api.PostJson("/redeem", {{"redeem_code", code}, {"user_id", user}}).Json();
  };
  json ok = redeem("REDEEM-250", id);
  EXPECT_EQ(ok["status"], "success");
  EXPECT_EQ(ok["amount"], 250);
  EXPECT_EQ(api.Balance(id), 1000);  // the service itself credits nothing

  // A code is spent for everyone, not per player: after the first player's success another one is
  // refused as well.
  json used = redeem("REDEEM-250", other);
  EXPECT_NE(used["status"], "success");
  EXPECT_EQ(used["message"], "Redeem code already used");
  json unknown = redeem("NO-SUCH-CODE", id);
  EXPECT_NE(unknown["status"], "success");
  EXPECT_TRUE(unknown["message"].is_string());
  EXPECT_NE(redeem("", id)["status"], "success");

  // The client's credit of the accepted amount goes through once, and only for its player.
  EXPECT_EQ(Api::Notice(api.Credit(other, "0", "250")), "Credit Not Allowed");
  // Redeeming and crediting are two steps: the accepted code leaves a permission for 250 coins in
  // this player's name, and the credit uses it up. The other player's attempt just before must not
  // have consumed it.
  EXPECT_EQ(Api::Notice(api.Credit(id, "0", "250")), "User Win Status Update");
  EXPECT_EQ(Api::Notice(api.Credit(id, "0", "250")), "Credit Not Allowed");
  EXPECT_EQ(api.Balance(id), 1250);
  // Redeemed coins can be played with, but they do not count as winnings and so cannot be
  // withdrawn.
  EXPECT_EQ(api.Winnings(id), 0);

  // The same path under the redeem service's usual name; a request that is not JSON is refused.
  EXPECT_EQ(api.PostJson("/redeem/api/v1/redeem.php", {{"redeem_code", "REDEEM-100"}, {"user_id", id}}).Json()["amount"], 100);
  EXPECT_EQ(api.PostJson("/redeem", json::array()).status, 400);
}

TEST_F(Wallet, RedeemAttemptsAreLimitedPerPlayer) {
  std::string id = Player("guesser");
  int refused = 0;
  for (int i = 0; i < 10; ++i) {
    json r = api.PostJson("/redeem", {{"redeem_code", "GUESS-" + std::to_string(i)}, {"user_id", id}}).Json();
    // An unknown code and a reached limit both count here, so the loop does not fix where the
    // limit begins, only that ten guesses are enough to reach it.
    if (r["status"] != "success") ++refused;
  }
  EXPECT_EQ(refused, 10);
  // Past the limit even a good code is refused for now.
  json r = api.PostJson("/redeem", {{"redeem_code", "REDEEM-100"}, {"user_id", id}}).Json();
  EXPECT_NE(r["status"], "success");
  // The same code works for another player, which shows both that the limit belongs to the player
  // and that the refused attempt did not spend the code.
  EXPECT_EQ(api.PostJson("/redeem", {{"redeem_code", "REDEEM-100"}, {"user_id", Player("patient")}}).Json()["status"], "success");
}

TEST_F(Wallet, HistoryNoticesAndMatchRecords) {
  std::string id = Player("history");
  EXPECT_EQ(Api::Notice(api.Post("/api/payment/history", {{"playerid", id}})), "No Any History Found");
  // An unknown id must not get the answer of a real player whose history is empty.
  EXPECT_NE(Api::Notice(api.Post("/api/payment/history", {{"playerid", "LUDO000000"}})), "No Any History Found");

  httplib::Params record = {{"playerid", id},     {"status", "loss"}, {"bid_amount", "500"}, {"Win_amount", "0"},
                            {"loss_amount", "500"}, {"seat_limit", "2"}, {"oppo1", "Bot"},     {"oppo2", "Bot"},
                            {"oppo3", "Bot"}};
  EXPECT_EQ(Api::Notice(api.Post("/api/player/playerhistory", record)), "History Added");
  // Params is a multimap, so the entry is changed in place; adding the key again would send the
  // field twice.
  record.find("seat_limit")->second = "";  // a private room
  EXPECT_EQ(Api::Notice(api.Post("/api/player/playerhistory", record)), "History Added");
  record.find("status")->second = "draw";
  // The empty seat limit was accepted just before, so the status "draw" is the one thing that can
  // cause this refusal.
  EXPECT_NE(Api::Notice(api.Post("/api/player/playerhistory", record)), "History Added");
}

}  // namespace
