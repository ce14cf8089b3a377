// The wallet's roads against korvala-server, each driven by taps through the automation protocol
// of a headless client signed in as a fresh player: a mobile-money deposit reported to the
// backend and to the database, the payment page of a shop pack, a withdrawal, a redeem code, and
// the history and leaderboard windows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <regex>

#include "Client.h"
#include "ServerProcess.h"
#include "ServerTools.h"

namespace fs = std::filesystem;

namespace {

// Each test starts its own server, registers a new player and drives one headless client signed in
// as that player. A test taps through a window, lets the requests settle and reads the client's
// dumps and prefs. It then asks the server directly with curl, so both ends of a road are
// compared. pid and token tie the two sides together: the client gets them as prefs, the direct
// requests send them as fields and bearer token. Money moved behind the client's back reaches it
// only through its details poll, so such tests wait in real time before they read the balance.
class WalletRoads : public ::testing::Test {
 protected:
  std::unique_ptr<ServerProcess> server;
  std::unique_ptr<e2e::Client> c;
  std::string pid, token;
  fs::path data;

  void SetUp() override {
    server = std::make_unique<ServerProcess>();
    // The counter separates the tests of one process and the process id separates processes
    // running side by side, so neither the account's address nor the data directory is shared.
    static int n = 0;
    const std::string tag = std::to_string(getpid()) + "-" + std::to_string(++n);
    pid = e2e::RegisterPlayer(*server, "Wallet" + std::to_string(n), "wallet-" + tag + "@example.org");
    ASSERT_FALSE(pid.empty());
    token = e2e::SessionOf(pid);
    data = fs::temp_directory_path() / ("korvala-wallet-" + tag);
    // Process ids come round again, so a directory left by an earlier run could carry that run's
    // prefs into this one.
    fs::remove_all(data);
    const std::vector<std::string> args = {"--seed", "5", "--data", data.string(), "--set", "baseURL=" + server->baseUrl()};
    {
      // This client only stores the sign-in in the data directory. It must be gone before the next
      // one starts on the same directory, hence the Quit and the block; the second client then
      // finds PID and session_token at startup and can open the menu directly.
      e2e::Client first(args);
      ASSERT_TRUE(first.Send("setpref PID text " + pid)["ok"].get<bool>());
      ASSERT_TRUE(first.Send("setpref session_token text " + token)["ok"].get<bool>());
      first.Quit();
    }
    auto menu = args;
    menu.insert(menu.end(), {"--scene", "MenuScene"});
    c = std::make_unique<e2e::Client>(menu);
    // A menu whose first requests never finish fails here, not later inside a test with a less
    // clear message.
    ASSERT_TRUE(c->Send("net-idle 10")["idle"].get<bool>());
    c->Send("advance 1");
  }
  void TearDown() override {
    // An assertion that fails in SetUp can leave c null, and googletest still runs TearDown then.
    // The client ends before its data directory is removed, so it cannot write there afterwards.
    if (c) c->Quit();
    c.reset();
    fs::remove_all(data);
  }

  // The failed expectation prints the command with its whole reply, and the returned value lets a
  // test wrap the call in ASSERT_TRUE and stop at the first step that fails. A reply without "ok"
  // counts as a failure.
  bool Ok(const std::string& command) {
    auto r = c->Send(command);
    EXPECT_TRUE(r.value("ok", false)) << command << ": " << r.dump();
    return r.value("ok", false);
  }
  // Lets requests and their replies run, then a few frames for what the replies started.
  void Settle() {
    // The frames after the first wait may send a further request from a reply's handler, so the
    // pair is done twice. Together the two advances move game time by 0.4 s, which counts towards
    // any timer a window has running.
    c->Send("net-idle 10");
    c->Send("advance 0.2");
    c->Send("net-idle 10");
    c->Send("advance 0.2");
  }
  // The default covers an object that has no text. A reply without "object" makes value() throw on
  // null, which also fails the test.
  std::string Text(const std::string& path) { return c->Send("dump " + path)["object"].value("text", ""); }
  bool Active(const std::string& path) { return c->Send("dump " + path)["object"].value("active", false); }
  // A missing pref reads as -1, so it cannot be taken for a balance of 0.
  int Coins() { return c->Send("prefs")["prefs"].value("Coins", -1); }
  // Waits (real time) for the next details poll to bring the balance.
  int CoinsAfterPoll(int expected) {
    // Up to 12 rounds of at least one real second each, left as soon as the balance matches. The
    // last value read is returned even when it never matches, so the caller's expectation can show
    // it.
    for (int i = 0; i < 12 && Coins() != expected; ++i) {
      c->Send("wait 1");
      c->Send("net-idle 5");
    }
    return Coins();
  }

  std::string Curl(std::vector<std::string> args) {
    // With -s a failed request prints nothing, so the result is then an empty string; the time
    // limit keeps a silent server from hanging the test.
    std::vector<std::string> argv = {"curl", "-s", "--max-time", "10"};
    argv.insert(argv.end(), args.begin(), args.end());
    return e2e::RunProgram(argv);
  }
  nlohmann::json Post(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields,
                      bool asPlayer = true) {
    std::vector<std::string> argv;
    // The operator's calls pass asPlayer as false and identify themselves by an admin key among
    // the fields instead.
    if (asPlayer) argv = {"-H", "Authorization: Bearer " + token};
    for (auto& [k, v] : fields) {
      // This option makes curl send a POST and encodes what follows the first "=", so values may
      // hold spaces or "&".
      argv.push_back("--data-urlencode");
      argv.push_back(k + "=" + v);
    }
    argv.push_back(server->baseUrl() + path);
    // With exceptions off, a body that is not JSON gives a discarded value, on which contains() is
    // false.
    return nlohmann::json::parse(Curl(argv), nullptr, false);
  }
  int ServerBalance() {
    auto d = e2e::PlayerDetails(*server, pid);
    // The server sends totalcoin as a string, hence the string default and the conversion.
    return std::stoi(d["playerdata"].value("totalcoin", "-1"));
  }
  // A won two-seat match at a table of 500 (prize 900): winnings 900, balance 1400.
  void WinAMatch() {
    // The order counts: the table is reported, then the player joins and pays the 500, then the
    // win is reported. From the starting 1000 that gives 1000 - 500 = 500, and the prize brings it
    // to 1400.
    ASSERT_TRUE(e2e::StartTable(*server, {pid}, 500, 1));  // the room service's report of the table
    ASSERT_EQ(Post("api/join/game", {{"playerid", pid}, {"bidamount", "500"}}).value("notice", ""), "Coin Updated");
    // The prize is the stake plus the gain: entrycoin 500 + winamount 400 = 900.
    ASSERT_EQ(Post("api/gameplay/status", {{"playerid", pid},
                                           {"entrycoin", "500"},
                                           {"winamount", "400"},
                                           {"status", "win"},
                                           {"wintype", "twoplayerwin"}})
                  .value("notice", ""),
              "User Win Status Update");
  }
};

TEST_F(WalletRoads, AMobileMoneyDepositReachesTheServerAndIsCreditedByTheOperator) {
  const int before = Coins();
  // A new player starts with 1000 coins; the 1700 expected at the end is this plus the deposit of
  // 700.
  ASSERT_EQ(before, 1000);
  ASSERT_TRUE(Ok("tap WalletButton"));
  ASSERT_TRUE(Ok("tap DepositButton"));
  Settle();
  EXPECT_EQ(Text("DepositNumber"), "01700000001");  // the server's bKash number
  ASSERT_TRUE(Ok("toggle nagad on"));
  // Read with no Settle in between, so switching the method has to change the number at once.
  EXPECT_EQ(Text("DepositNumber"), "01700000003");
  // An amount that is not whole is refused before anything is sent.
  ASSERT_TRUE(Ok("type DepositAmount 12.5"));
  ASSERT_TRUE(Ok("type DepositFromNumber 01712345678"));
  // The operator's decision below finds the deposit by this id.
  const std::string trx = "TRX" + pid;
  ASSERT_TRUE(Ok("type DepositTrxId " + trx));
  // The other two fields are already filled in, so the amount is the only reason left to refuse
  // the form.
  ASSERT_TRUE(Ok("tap DepositSubmit"));
  EXPECT_EQ(Text("DepositDialogText"), "Please enter a whole number of coins");
  // Only the amount is typed again; the sender's number and the transaction id have to survive the
  // refusal.
  ASSERT_TRUE(Ok("type DepositAmount 700"));
  ASSERT_TRUE(Ok("tap DepositSubmit"));
  Settle();
  EXPECT_EQ(Text("DepositDialogText"), "Deposit request sent successfully");
  // The server lists it as the player's pending deposit.
  auto history = Post("api/payment/history", {{"playerid", pid}});
  ASSERT_TRUE(history.contains("transactionhistory")) << history.dump();
  // Exactly one entry, which also shows that the refused 12.5 left nothing on the server.
  ASSERT_EQ(history["transactionhistory"].size(), 1u);
  EXPECT_EQ(history["transactionhistory"][0].value("txn_id", ""), trx);
  EXPECT_EQ(history["transactionhistory"][0].value("amount", ""), "700");
  // A pending deposit does not count towards the balance yet.
  EXPECT_EQ(ServerBalance(), 1000);
  // The operator approves it; the next poll shows the new balance.
  auto decided = Post("admin2/deposit/decide",
                      {{"admin_key", ServerProcess::kAdminKey}, {"txn_id", trx}, {"decision", "approve"}}, false);
  ASSERT_EQ(decided.value("notice", ""), "Deposit Updated") << decided.dump();
  EXPECT_EQ(CoinsAfterPoll(1700), 1700);
  EXPECT_EQ(Text("Coins"), "1700");
  // The form closed itself 3 s after the request was sent.
  c->Send("advance 3.5");
  EXPECT_FALSE(Active("DepositWindow"));
}

TEST_F(WalletRoads, ADepositReportIsWrittenToTheServersDatabase) {
  ASSERT_TRUE(Ok("tap WalletButton"));
  ASSERT_TRUE(Ok("tap DepositReportButton"));
  Settle();
  EXPECT_EQ(Text("ReportNumber"), "01700000001");  // "depnumber"/"settings" of the server
  ASSERT_TRUE(Ok("type ReportFromNumber 01798765432"));
  ASSERT_TRUE(Ok("type ReportAmount 900"));
  ASSERT_TRUE(Ok("type ReportTrxId DB" + pid));
  ASSERT_TRUE(Ok("tap ReportSubmit"));
  Settle();
  EXPECT_TRUE(Active("ReportSuccess"));
  EXPECT_FALSE(Active("DepositPanel"));
  // The record is read back from the database path itself, keyed by the sender's number and opened
  // with the player's session token.
  auto record = nlohmann::json::parse(
      Curl({server->baseUrl() + "db/Deposit/01798765432.json?auth=" + token}), nullptr, false);
  // The whole object is compared, so an extra or missing field fails too. The key "TrsnsactionID"
  // is spelled this way in the stored record, and the amount is a string.
  EXPECT_EQ(record, (nlohmann::json{{"PlayerID", pid},
                                    {"BkashNumber", "01798765432"},
                                    {"Amount", "900"},
                                    {"TrsnsactionID", "DB" + pid},
                                    {"PaymentMethod", "Bkash"}}));
  // The next report waits.
  ASSERT_TRUE(Ok("tap ReportDone"));
  c->Send("advance 0.2");
  // The default is true, so a dump without the field fails instead of passing for a disabled
  // button.
  EXPECT_FALSE(c->Send("dump ReportSubmit")["object"].value("interactable", true));
  // Only the presence of a minutes part is checked, since the exact time left depends on how long
  // the steps took.
  EXPECT_NE(Text("ReportTimer").find("m "), std::string::npos);
}

TEST_F(WalletRoads, AShopPacksPaymentPageEndsThroughTheLoopbackAndCreditsThePack) {
  ASSERT_EQ(Coins(), 1000);
  ASSERT_TRUE(Ok("tap ShopButton"));
  ASSERT_TRUE(Ok("tap MenuScene/ShopPanel/ShopPanelCard/CoinList/CoinPack/BuyButton"));  // the pack of 100
  std::string opened;
  auto calls = c->Send("platform 50");
  // The client's requests to the platform are recorded; the last "open" among them holds the
  // address meant for the browser.
  for (auto& call : calls["calls"])
    if (call.value("kind", "") == "open") opened = call.value("detail", "");
  // rfind at position 0 is a test for a prefix, so the return address that follows the amount is
  // left for the steps below.
  ASSERT_EQ(opened.rfind(server->baseUrl() + "pay/cashfree/payment?Player_ID=" + pid + "&amount=100", 0), 0u)
      << calls.dump() << "\n" << c->Send("log 20").dump();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(opened, m, std::regex("return_url=([^&]+)")));
  std::string returnUrl = std::regex_replace(m[1].str(), std::regex("%3A"), ":");
  returnUrl = std::regex_replace(returnUrl, std::regex("%2F"), "/");
  ASSERT_EQ(returnUrl.rfind("http://127.0.0.1:", 0), 0u) << returnUrl;

  // The test is the system browser: the form, then "Pay" with the form's fields.
  std::string form = Curl({opened});
  ASSERT_TRUE(std::regex_search(form, m, std::regex("name=\"order\" value=\"([0-9a-f]+)\""))) << form;
  std::string order = m[1].str();
  ASSERT_TRUE(std::regex_search(form, m, std::regex("name=\"return_url\" value=\"([^\"]+)\""))) << form;
  // The page has to hand the client's address on unchanged, because the redirect is built from it.
  EXPECT_EQ(m[1].str(), returnUrl);
  // Without -L curl does not follow the redirect. The body is dropped and -w prints the target, so
  // the result is that address alone.
  std::string back = Curl({"-o", "/dev/null", "-w", "%{redirect_url}", "--data-urlencode", "order=" + order,
                           "--data-urlencode", "return_url=" + m[1].str(), server->baseUrl() + "pay/cashfree/pay"});
  // Checked before the browser returns to the client, so the credit cannot depend on that visit.
  EXPECT_EQ(ServerBalance(), 1100);  // the page's server side credited the pack
  // The server sends the browser back to the client's own address for this payment.
  ASSERT_EQ(back, returnUrl + "/payment/success");
  // No command is running in the client at this moment, so its listener has to answer between
  // commands.
  std::string page = Curl({back});
  EXPECT_NE(page.find("You can close this window"), std::string::npos) << page;
  c->Send("advance 0.2");
  EXPECT_TRUE(Active("Paymentpopup"));
  EXPECT_EQ(Text("PaymentpopupText"), "Payment Successfull !");
  // For this payment only: the listener is gone.
  EXPECT_EQ(Curl({back}), "");
  EXPECT_EQ(CoinsAfterPoll(1100), 1100);
}

TEST_F(WalletRoads, AWithdrawalBelowTheMinimumIsRefusedAndOneAboveIsRecorded) {
  WinAMatch();  // winnings 900
  // The match was reported straight to the server, so the client learns of the winnings from a
  // poll, and that runs in real time.
  c->Send("wait 4.5");
  c->Send("net-idle 5");
  ASSERT_TRUE(Ok("tap WalletButton"));
  ASSERT_TRUE(Ok("tap WithdrawButton"));
  // The window shows the winnings of 900, not the whole balance of 1400.
  EXPECT_EQ(Text("NetAmountText"), "Net Withdraw Money  . 900");
  EXPECT_EQ(Text("WithdrawMinimum"), "Minimum WithDraw is . 50");
  ASSERT_TRUE(Ok("toggle WithdrawPaytm on"));
  // One below the minimum of 50, while the winnings would cover it.
  ASSERT_TRUE(Ok("type WithdrawAmount 49"));
  ASSERT_TRUE(Ok("type WithdrawAccount 03001234567"));
  ASSERT_TRUE(Ok("tap WithdrawSubmit"));
  Settle();
  EXPECT_EQ(Text("WithdrawDialogText"), "You don't have enough Coin");
  // The refused amount left no request on the server.
  EXPECT_EQ(Post("api/payment/history", {{"playerid", pid}}).value("notice", ""), "No Any History Found");
  ASSERT_TRUE(Ok("tap WithdrawDialogClose"));
  ASSERT_TRUE(Ok("type WithdrawAmount 150"));
  ASSERT_TRUE(Ok("type WithdrawAccount 03001234567"));
  ASSERT_TRUE(Ok("tap WithdrawSubmit"));
  Settle();
  EXPECT_EQ(Text("WithdrawDialogText"), "Withdraw Request Successfull");
  // The label now reads "Coin Balance" but still follows the winnings: 900 - 150 = 750, where the
  // whole balance would give 1250.
  EXPECT_EQ(Text("NetAmountText"), "Coin Balance  .750");
  auto history = Post("api/payment/history", {{"playerid", pid}});
  ASSERT_EQ(history["withdrawhistory"].size(), 1u) << history.dump();
  EXPECT_EQ(history["withdrawhistory"][0].value("amount", ""), "150");
  EXPECT_EQ(history["withdrawhistory"][0].value("account_number", ""), "03001234567");
}

TEST_F(WalletRoads, ARedeemCodeCreditsOnceAndASecondUseIsRefused) {
  ASSERT_EQ(Coins(), 1000);
  ASSERT_TRUE(Ok("tap WalletButton"));
  ASSERT_TRUE(Ok("tap RedeemButton"));
  ASSERT_TRUE(Ok("type RedeemCodeInput REDEEM-250"));
  ASSERT_TRUE(Ok("tap RedeemCodeButton"));
  Settle();
  EXPECT_EQ(Text("RedeemMessage"), "Redeem successful! 250 coins added.");
  // Read without waiting for a poll: the redeem reply itself updates the client's balance.
  EXPECT_EQ(Coins(), 1250);
  EXPECT_EQ(ServerBalance(), 1250);
  c->Send("advance 2.5");
  EXPECT_FALSE(Active("RedeemWindow"));  // closed by itself
  ASSERT_TRUE(Ok("tap RedeemButton"));
  // The reopened window must not show the message of the first use.
  EXPECT_EQ(Text("RedeemMessage"), "");
  ASSERT_TRUE(Ok("type RedeemCodeInput REDEEM-250"));
  ASSERT_TRUE(Ok("tap RedeemCodeButton"));
  Settle();
  EXPECT_EQ(Text("RedeemMessage"), "Error: Redeem code already used");
  // Both sides are checked again, so neither the server nor the client alone may have added the
  // 250 a second time.
  EXPECT_EQ(ServerBalance(), 1250);
  EXPECT_EQ(Coins(), 1250);
}

TEST_F(WalletRoads, HistoryAndLeaderboardShowTheServersRows) {
  WinAMatch();
  const std::string trx = "H" + pid;
  // This page takes its values from the query and answers a bare "1", so it is called through Curl
  // and not through Post.
  ASSERT_EQ(Curl({"-H", "Authorization: Bearer " + token,
                  server->baseUrl() + "admin2/deposit/add-deposit.php?username=" + pid +
                      "&amount=300&number=01711110000&trxid=" + trx + "&method=bkash"}),
            "1");
  // The 120 is drawn from the 900 that WinAMatch won, so the match has to come first.
  ASSERT_EQ(Post("api/amount/withdraw", {{"playerid", pid},
                                          {"withdrawmethod", "upi"},
                                          {"requestAmount", "120"},
                                          {"ifsc", ""},
                                          {"upi_id", "03009999999"},
                                          {"Paytm_ID", "03009999999"},
                                          {"account_number", "03009999999"},
                                          {"bank_name", ""}})
                .value("notice", ""),
            "Final Amount Update");
  ASSERT_TRUE(Ok("tap HistoryButton"));
  Settle();
  const std::string text = Text("HistoryText");
  // The layout is compared to the letter, spaces included; the two sections word their pending
  // status differently.
  EXPECT_NE(text.find("Withdraw History \n\nAmount : 120\nPayment ID : 03009999999\nStatus :  Pending ! "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\n\nDeposit History \n\nAmount : 300\nTransaction ID : " + trx + "\nStatus : Pending"),
            std::string::npos)
      << text;
  ASSERT_TRUE(Ok("tap HistoryPanelClose"));
  ASSERT_TRUE(Ok("tap LeaderboardButton"));
  Settle();
  auto server_rows = nlohmann::json::parse(Curl({server->baseUrl() + "api/player/leaderboard"}), nullptr, false);
  ASSERT_TRUE(server_rows.contains("leaderboard")) << server_rows.dump();
  // An empty board would let the loop below pass without comparing anything.
  ASSERT_GE(server_rows["leaderboard"].size(), 1u);
  for (size_t i = 0; i < server_rows["leaderboard"].size() && i < 8; ++i) {
    auto row = c->Send("dump LeaderboardRow" + std::to_string(i));
    // Stops at a missing row before its children are read.
    ASSERT_TRUE(row.value("ok", false)) << i;
    auto& kids = row["object"]["children"];
    // The children are taken by position: 1 is the rank, counted from one, 3 the name and 4 the
    // coins won. Reordering the parts of a row breaks these checks.
    EXPECT_EQ(kids[1].value("text", ""), std::to_string(i + 1));
    EXPECT_EQ(kids[3].value("text", ""), server_rows["leaderboard"][i].value("username", ""));
    // The server may send wincoin as a string or as a number. dump() would put quotes round a
    // string, so a string is taken as it is.
    EXPECT_EQ(kids[4].value("text", ""), server_rows["leaderboard"][i]["wincoin"].is_string()
                                             ? server_rows["leaderboard"][i]["wincoin"].get<std::string>()
                                             : server_rows["leaderboard"][i]["wincoin"].dump());
  }
}

}  // namespace
