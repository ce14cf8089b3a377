// The entry charge, the win report and the other credit calls.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "BackendFixture.h"
#include "backend/Endpoints.h"
#include "config/PrefKeys.h"
#include "wallet/Settlement.h"

using namespace backend_test;
using eng::net::FormFields;
using nlohmann::json;

namespace {

// The total is a json value, so a row can send it as text ("500") or as a number (499).
std::string CoinReply(const std::string& notice, const json& total) {
  return json{{"notice", notice}, {"totalcoin", total}}.dump();
}

// Every test starts with a known player and 1000 coins. The tables use 1000 to mean that the
// balance was left alone, so a confirmed total has to be some other number.
class Settlement : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    prefs().SetString(PrefKeys::PID, "LUDO000001");
    prefs().SetInt(PrefKeys::Coins, 1000);
  }
  // The default of -1 tells a missing key from a balance of zero.
  int Coins() { return prefs().GetInt(PrefKeys::Coins, -1); }
  // The one request made to `path`.
  eng::net::HttpRequest Only(const std::string& path) {
    // A non-fatal check, because ASSERT can't be used in a function that returns a value. With no
    // request at all, an empty one is returned, so the caller's comparison fails instead of
    // reading from an empty list.
    auto sent = http.RequestsTo(Url(path));
    EXPECT_EQ(sent.size(), 1u) << path;
    return sent.empty() ? eng::net::HttpRequest{} : sent.back();
  }
};

// ---- entry charge ------------------------------------------------------------------------------

TEST_F(Settlement, EntryChargeSendsTheTableFeeOrZeroWhenItIsMissing) {
  http.AnswerBody(Url("api/join/game"), CoinReply("Coin Updated", "1"));
  // EN has not been set yet, which is the missing-fee case and must send "0".
  host->StartTask(wallet::JoinFees());
  Frames();
  EXPECT_EQ(Only("api/join/game").fields, (FormFields{{"playerid", "LUDO000001"}, {"bidamount", "0"}}));

  http.ClearRequests();
  prefs().SetInt(PrefKeys::EN, 500);
  host->StartTask(wallet::JoinFees());
  Frames();
  EXPECT_EQ(Only("api/join/game").fields, (FormFields{{"playerid", "LUDO000001"}, {"bidamount", "500"}}));
  EXPECT_TRUE(LogHas("Bud amount 500"));
}

TEST_F(Settlement, EntryChargeStoresTheNewTotalOnlyOnItsSentence) {
  // Only the exact sentence together with a decimal total on a good status changes the balance.
  // The rows break one of these at a time; in "5OO" the last two characters are letters.
  struct Case {
    const char* what;
    std::function<void(eng::net::LoopbackHttp&)> answer;
    int coinsAfter;
  } cases[] = {
      {"confirmed", [](auto& h) { h.AnswerBody(Url("api/join/game"), CoinReply("Coin Updated", "500")); }, 500},
      {"confirmed, number", [](auto& h) { h.AnswerBody(Url("api/join/game"), CoinReply("Coin Updated", 499)); }, 499},
      {"other sentence", [](auto& h) { h.AnswerBody(Url("api/join/game"), CoinReply("Insufficient Coin", "0")); }, 1000},
      {"trailing blank", [](auto& h) { h.AnswerBody(Url("api/join/game"), CoinReply("Coin Updated ", "0")); }, 1000},
      {"total not decimal", [](auto& h) { h.AnswerBody(Url("api/join/game"), CoinReply("Coin Updated", "5OO")); }, 1000},
      {"HTTP error", [](auto& h) { h.AnswerBody(Url("api/join/game"), CoinReply("Coin Updated", "1"), 500); }, 1000},
      {"network error", [](auto& h) { h.AnswerNetworkError(Url("api/join/game")); }, 1000},
      {"not JSON", [](auto& h) { h.AnswerBody(Url("api/join/game"), "Coin Updated"); }, 1000},
  };
  for (const auto& c : cases) {
    // Undoes the previous row, so an unchanged balance reads 1000 again.
    prefs().SetInt(PrefKeys::Coins, 1000);
    eng::Log::Clear();
    c.answer(http);
    host->StartTask(wallet::JoinFees());
    Frames();
    EXPECT_EQ(Coins(), c.coinsAfter) << c.what;
    // No confirmed row ends at 1000, so a changed balance stands for a confirmed charge here, and
    // the log line must appear in exactly those rows.
    EXPECT_EQ(LogHas("Entry Charged !"), c.coinsAfter != 1000) << c.what;
  }
}

TEST_F(Settlement, EntryChargeRefusedAsNotSeatedIsSentAgainOnGameTimeAndNothingElseIs) {
  // The table's start report may reach the backend after the device's charge: that one refusal
  // is repeated, a second apart, a bounded number of times.
  const std::string notSeated = CoinReply("Not Seated At This Table", "1000");
  // The expected count includes the first try: two refusals and a confirmation make 3 requests,
  // and a table that is never seated makes 1 + kSeatRetries.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, long>> answers;  // queued in order; then the last one again
    size_t requests;
    int coinsAfter;
  } cases[] = {
      {"seated at the third try", {{notSeated, 200}, {notSeated, 200}, {CoinReply("Coin Updated", "500"), 200}}, 3, 500},
      {"never seated", {{notSeated, 200}}, 1 + wallet::kSeatRetries, 1000},
      {"another refusal", {{CoinReply("Insufficient Coin", "1000"), 200}}, 1, 1000},
      {"the sentence with an HTTP error", {{notSeated, 500}}, 1, 1000},
  };
  prefs().SetInt(PrefKeys::EN, 500);
  for (const auto& c : cases) {
    http.ClearRequests();
    prefs().SetInt(PrefKeys::Coins, 1000);
    // All answers but the last are queued and used up in turn, and the last becomes the standing
    // answer. With three answers, the first two are queued.
    for (size_t i = 0; i + 1 < c.answers.size(); ++i) http.QueueBody(Url("api/join/game"), c.answers[i].first, c.answers[i].second);
    http.AnswerBody(Url("api/join/game"), c.answers.back().first, c.answers.back().second);
    host->StartTask(wallet::JoinFees());
    Frames();
    EXPECT_EQ(http.RequestsTo(Url("api/join/game")).size(), 1u) << c.what;  // no repeat before a second
    // Runs three retry intervals beyond the last allowed one, at 60 frames a second, so a retry
    // too many would be counted.
    Frames(60 * (wallet::kSeatRetries + 3) * wallet::kSeatRetrySeconds);
    EXPECT_EQ(http.RequestsTo(Url("api/join/game")).size(), c.requests) << c.what;
    EXPECT_EQ(Coins(), c.coinsAfter) << c.what;
    // A repeated charge has to carry the same player and fee as the first one.
    for (const auto& r : http.RequestsTo(Url("api/join/game")))
      EXPECT_EQ(r.fields, (FormFields{{"playerid", "LUDO000001"}, {"bidamount", "500"}})) << c.what;
  }
  // A network error is not repeated: the charge may have been taken.
  http.ClearRequests();
  http.AnswerNetworkError(Url("api/join/game"));
  host->StartTask(wallet::JoinFees());
  // Waits three retry intervals, enough for a repeat to show if one were made.
  Frames(60 * 3 * wallet::kSeatRetrySeconds);
  EXPECT_EQ(http.RequestsTo(Url("api/join/game")).size(), 1u);
}

// ---- win report ------------------------------------------------------------------------------------

TEST_F(Settlement, WinReportSendsTheFeeAndTheDistanceOfThePrizeFromIt) {
  // winamount is the absolute difference between prize and fee: 900 against 500 gives 400, and 300
  // against 500 gives 200. In the last row the difference is 4294967295, which does not fit in an
  // int, so it has to be worked out in a wider type.
  struct Case {
    int fee, prize;
    std::string wintype, entrycoin, winamount;
  } cases[] = {
      {500, 900, "twoplayerwin", "500", "400"},
      {500, 300, "fourplayerwin", "500", "200"},
      {500, 500, "Private", "500", "0"},
      {2147483647, -2147483647 - 1, "Private", "2147483647", "4294967295"},
  };
  for (const auto& c : cases) {
    http.ClearRequests();
    GameManager::Instance().payoutCoins = c.fee;
    bool won = true;
    // won is passed by reference and written when the report ends, so it must outlive the task.
    // The Frames call at the end of the loop body lets the report finish before won goes out of
    // scope.
    host->StartTask(wallet::WinAmount(c.prize, false, c.wintype, won));
    EXPECT_FALSE(won);  // cleared at once, while the report is outstanding
    // No frame has run yet, so the request must already go out while StartTask is being called.
    EXPECT_EQ(Only("api/gameplay/status").fields, (FormFields{{"playerid", "LUDO000001"},
                                                             {"entrycoin", c.entrycoin},
                                                             {"winamount", c.winamount},
                                                             {"status", "win"},
                                                             {"wintype", c.wintype}}))
        << c.fee << " " << c.prize;
    Frames();
  }
  EXPECT_TRUE(LogHas("total win---> 300") || LogHas("total win---> 900"));
}

TEST_F(Settlement, WinReportIsConfirmedOnlyByItsExactSentenceWithADecimalTotal) {
  // The sentence, the total and the status must all be right. One extra blank, another case or
  // "1400.0" is enough to leave both the flag and the balance untouched.
  struct Case {
    const char* what;
    std::string body;
    long status;
    bool confirmed;
    int coinsAfter;
  } cases[] = {
      {"confirmed", CoinReply("User Win Status Update", "1400"), 200, true, 1400},
      {"one trailing blank", CoinReply("User Win Status Update ", "1400"), 200, false, 1000},
      {"other case", CoinReply("user win status update", "1400"), 200, false, 1000},
      {"other sentence", CoinReply("Something is wrong", "1400"), 200, false, 1000},
      {"total with a fraction", CoinReply("User Win Status Update", "1400.0"), 200, false, 1000},
      {"total missing", json{{"notice", "User Win Status Update"}}.dump(), 200, false, 1000},
      {"HTTP error", CoinReply("User Win Status Update", "1400"), 502, false, 1000},
  };
  GameManager::Instance().payoutCoins = 500;
  for (const auto& c : cases) {
    prefs().SetInt(PrefKeys::Coins, 1000);
    eng::Log::Clear();
    http.AnswerBody(Url("api/gameplay/status"), c.body, c.status);
    // Starts false, so a true afterwards can only come from the confirmation.
    bool won = false;
    host->StartTask(wallet::WinAmount(900, true, "twoplayerwin", won));
    Frames();
    EXPECT_EQ(won, c.confirmed) << c.what;
    EXPECT_EQ(Coins(), c.coinsAfter) << c.what;
    EXPECT_EQ(LogHas("Won Amount added !"), c.confirmed) << c.what;
  }
}

TEST_F(Settlement, AWinReportWhoseScreenEndsIsDroppedUnhandled) {
  // A screen of its own, so that destroying it ends this report without taking the fixture's host
  // along.
  auto* screen = engine.CreateRoot("GameScene")->AddComponent<Host>();
  http.Hold(true);
  http.AnswerBody(Url("api/gameplay/status"), CoinReply("User Win Status Update", "9999"));
  bool won = false;  // outlives the screen here only so that the test can look at it afterwards
  screen->StartTask(wallet::WinAmount(900, false, "twoplayerwin", won));
  // Destroying the object ends the tasks started on it, and the request they were waiting for is
  // given up with them.
  engine.Destroy(screen->object());
  Frames();
  EXPECT_EQ(http.InFlight(), 0u);
  EXPECT_EQ(http.abandoned(), 1u);
  // Releasing the replies now must change nothing: the 9999 in the waiting answer may not reach
  // the balance, nor may the flag be set.
  http.ReleaseAll();
  Frames();
  EXPECT_EQ(Coins(), 1000);
  EXPECT_FALSE(won);
}

TEST_F(Settlement, TheLastReplyToArriveDecidesTheBalanceCopy) {
  // With both replies held, the test chooses their order: the charge is sent first but answered
  // last.
  http.Hold(true);
  http.AnswerBody(Url("api/join/game"), CoinReply("Coin Updated", "500"));
  http.AnswerBody(Url("api/gameplay/status"), CoinReply("User Win Status Update", "1400"));
  bool won = false;
  host->StartTask(wallet::JoinFees());
  host->StartTask(wallet::WinAmount(900, false, "twoplayerwin", won));
  http.Release(Url("api/gameplay/status"));
  Frames();
  EXPECT_EQ(Coins(), 1400);
  http.ReleaseAll();
  Frames();
  // Each reply stores its total as it is, not as a difference, so the late reply to the charge
  // overwrites the 1400 of the win. The flag keeps its value all the same.
  EXPECT_EQ(Coins(), 500);
  EXPECT_TRUE(won);
}

// ---- other credits --------------------------------------------------------------------------------

TEST_F(Settlement, OtherCreditsSendTheirOwnFields) {
  // A fee is set on purpose: these credits must send "0" as entrycoin and the signed amount as
  // winamount, not the distance from the fee as the win report does.
  GameManager::Instance().payoutCoins = 500;
  struct Case {
    const char* what;
    std::function<void(Host*)> start;
    FormFields fields;
  } cases[] = {
      {"redeemed code", [](Host*) { (void)wallet::RedeemCredit(250); },
       {{"playerid", "LUDO000001"}, {"entrycoin", "0"}, {"winamount", "250"}, {"status", "win"}, {"wintype", "twoplayerwin"}}},
      {"transfer sent", [](Host* h) { h->StartTask(wallet::UpdateCoin(-75)); },
       {{"playerid", "LUDO000001"}, {"entrycoin", "0"}, {"winamount", "-75"}, {"status", "win"}, {"wintype", "twoplayerwin"}}},
      {"transfer claimed", [](Host*) { (void)wallet::TransferCredit(75); },
       {{"playerid", "LUDO000001"}, {"entrycoin", "0"}, {"winamount", "75"}, {"status", "win"}, {"wintype", "twoplayerwin"}}},
  };
  for (const auto& c : cases) {
    http.ClearRequests();
    c.start(host);
    // Checked before any frame runs. The two calls whose result is thrown away must therefore send
    // their request during the call itself.
    EXPECT_EQ(Only("api/gameplay/status").fields, c.fields) << c.what;
    Frames();
  }
}

TEST_F(Settlement, TransferCreditStoresTheConfirmedTotal) {
  http.AnswerBody(Url("api/gameplay/status"), CoinReply("User Win Status Update", "925"));
  host->StartTask(wallet::UpdateCoin(-75));
  Frames();
  EXPECT_EQ(Coins(), 925);
  // Hands over a ready answer without any request. The total 3 is far below the 925 stored just
  // before, which shows that a confirmed total is taken whichever way it moves.
  EXPECT_TRUE(wallet::ApplyWinStatus([] {
    backend::CoinAnswer a;
    a.notice = "User Win Status Update";
    a.totalcoin = 3;
    return a;
  }()));
  EXPECT_EQ(Coins(), 3);
}

TEST_F(Settlement, DebugCreditsSendNothingUnlessTheSwitchIsOn) {
  // Only key P is expected to send this fee; the other two send "0" as entrycoin.
  GameManager::Instance().payoutCoins = 500;
  host->StartTask(wallet::DebugCreditKeyK());
  host->StartTask(wallet::DebugCreditKeyP());
  host->StartTask(wallet::DebugCreditMouse());
  Frames();
  // Looks at all requests, not just one address, so the switch must be off by default and stop
  // every kind of call.
  EXPECT_TRUE(http.requests().empty());

  StaticStrings::Deployment().debugInputs = true;
  // The key P row differs from the others: it sends the table's fee and has no wintype field.
  struct Case {
    const char* what;
    std::function<eng::Task()> task;
    FormFields fields;
  } cases[] = {
      {"key K", wallet::DebugCreditKeyK,
       {{"playerid", "LUDO000001"}, {"entrycoin", "0"}, {"winamount", "1000"}, {"status", "win"}, {"wintype", "twoplayerwin"}}},
      {"key P", wallet::DebugCreditKeyP,
       {{"playerid", "LUDO000001"}, {"entrycoin", "500"}, {"winamount", "500"}, {"status", "win"}}},
      {"secondary mouse button", wallet::DebugCreditMouse,
       {{"playerid", "LUDO000001"}, {"entrycoin", "0"}, {"winamount", "5000"}, {"status", "win"}, {"wintype", "twoplayerwin"}}},
  };
  http.AnswerBody(Url("api/gameplay/status"), CoinReply("User Win Status Update", "7000"));
  for (const auto& c : cases) {
    http.ClearRequests();
    // Reset so that the 7000 checked below has to come from this row's own reply.
    prefs().SetInt(PrefKeys::Coins, 1000);
    host->StartTask(c.task());
    EXPECT_EQ(Only("api/gameplay/status").fields, c.fields) << c.what;
    Frames();
    EXPECT_EQ(Coins(), 7000) << c.what;
  }
}

}  // namespace
