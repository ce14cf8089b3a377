// Coin transfers and the database coin counter on the loopback database and a small stand-in for
// the backend's credit call: the send checks, the order debit -> records, claims marked only after
// their credit, one claim per record, and the debug inputs behind "debugInputs".
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "../backend/BackendFixture.h"
#include "config/PrefKeys.h"
#include "platform/net/RealtimeDatabaseLoopback.h"
#include "wallet/CoinSystem.h"
#include "wallet/TransferCoin.h"

using namespace backend_test;
using eng::net::HttpRequest;
using eng::net::HttpResult;
using eng::net::LoopbackDatabase;
using nlohmann::json;
namespace msg = wallet::transfer;

namespace {

// The marker "<absent>" keeps a field that was not sent apart from one sent empty; FakeWallet
// relies on this to tell a transfer credit from any other.
std::string FieldOf(const HttpRequest& r, const std::string& name) {
  for (auto& [k, v] : r.fields)
    if (k == name) return v;
  return "<absent>";
}

// ---- pure parts ------------------------------------------------------------------------------

TEST(TransferChecks, EachInputGetsItsOutcome) {
  // message is the text shown to the player and may be empty when the red mark alone tells what is
  // wrong. The two flags say which input is marked.
  struct Row {
    const char* recipient;
    const char* amount;
    bool send;
    const char* message;
    bool recipientRed, amountRed;
  };
  // The rows are checked with a balance of 12000 and a limit of 10000. 10001 fails on the limit
  // alone, and 20001, above both, gets the same outcome without the text about missing coins, so
  // the limit is checked before the balance. Ids of nine or eleven characters or in small letters
  // are refused, while XLUDO00002, ten characters with LUDO not at the start, passes.
  const Row rows[] = {
      {"", "10", false, msg::kNotEnoughCoins, true, false},
      {"LUDO000001", "10", false, msg::kNotEnoughCoins, true, false},  // the own id
      {"LUDO000002", "", false, "", false, true},
      {"LUDO000002", "0", false, msg::kNotPositive, false, true},
      {"LUDO000002", "000", false, msg::kNotPositive, false, true},
      {"LUDO000002", "-1", false, msg::kNotPositive, false, true},
      {"LUDO000002", "-0.5", false, msg::kNotWhole, false, true},
      {"LUDO000002", "2.5", false, msg::kNotWhole, false, true},
      {"LUDO000002", "1e3", false, msg::kNotWhole, false, true},
      {"LUDO000002", "+5", false, msg::kNotWhole, false, true},
      {"LUDO000002", "ten", false, msg::kNotWhole, false, true},
      {"LUDO000002", "10001", false, "", false, true},
      {"LUDO000002", "99999999999999999999", false, "", false, true},
      {"LUDO000002", "10000", true, "", false, false},
      {"LUDO000002", " 250 ", true, "", false, false},
      {"LUDO000002", "20001", false, "", false, true},
      {"LUDO00002", "10", false, msg::kWrongPlayerId, false, false},
      {"ludo000002", "10", false, msg::kWrongPlayerId, false, false},
      {"LUDO0000023", "10", false, msg::kWrongPlayerId, false, false},
      {"XLUDO00002", "1", true, "", false, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.recipient) + " / " + r.amount);
    // The arguments after the two inputs are the player's own id, the balance copy and the
    // smallest and largest amount.
    auto c = wallet::CheckTransfer(r.recipient, r.amount, "LUDO000001", 12000, 1, 10000);
    EXPECT_EQ(c.send, r.send);
    EXPECT_EQ(c.message, r.message);
    EXPECT_EQ(c.recipientRed, r.recipientRed);
    EXPECT_EQ(c.amountRed, r.amountRed);
  }
  // Blanks around the number are ignored, and the parsed amount is handed back for the debit.
  EXPECT_EQ(wallet::CheckTransfer("LUDO000002", " 250 ", "LUDO000001", 5000, 1, 10000).amount, 250);
  // Above the balance copy (checked before the recipient's form).
  auto poor = wallet::CheckTransfer("bad", "6000", "LUDO000001", 5000, 1, 10000);
  EXPECT_FALSE(poor.send);
  EXPECT_EQ(poor.message, msg::kNotEnoughCoins);
}

TEST(TransferRecords, KeysAndValuesReadBack) {
  std::tm t{};
  // std::tm counts months from 0 and years from 1900, so 11 and 126 stand for December 2026. The
  // key writes its numbers without leading zeros.
  t.tm_hour = 9, t.tm_min = 5, t.tm_sec = 7, t.tm_mday = 18, t.tm_mon = 11, t.tm_year = 126;
  EXPECT_EQ(wallet::TransferTimeKey(t), "9:5:7-On-18:12:2026");
  // A record is amount, other player's id and state, joined by "|". Only "Unclam" in the third
  // place makes it claimable; a sent record has no third part and reads as not unclaimed.
  auto r = wallet::ReadTransferRecord("250|LUDO000001|Unclam");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->amount, 250);
  EXPECT_EQ(r->otherId, "LUDO000001");
  EXPECT_TRUE(r->unclaimed);
  EXPECT_FALSE(wallet::ReadTransferRecord("250|LUDO000001|clam")->unclaimed);
  EXPECT_FALSE(wallet::ReadTransferRecord("250|LUDO000002")->unclaimed);
  // Refused are records with a missing or empty part, an amount that is no number or not above
  // zero, and values that are not strings. Such a record must never turn into a credit.
  for (json bad : {json("250"), json("|LUDO1"), json("x|LUDO000001|Unclam"), json("0|LUDO000001|Unclam"),
                   json("-5|LUDO000001|Unclam"), json("250||Unclam"), json(250), json(nullptr)})
    EXPECT_FALSE(wallet::ReadTransferRecord(bad)) << bad.dump();
  // Only the state changes; amount and sender stay as they were.
  EXPECT_EQ(wallet::ClaimedValue("250|LUDO000001|Unclam"), "250|LUDO000001|clam");
}

// ---- the component -------------------------------------------------------------------------------

// The backend's credit call as korvala-server keeps it, reduced: balances by player, a debit
// refused beyond the balance, and a transfer credit granted once per record key.
struct FakeWallet {
  std::map<std::string, int> balance;
  // Holds "player/record key", so the same time key can still be granted to a different player.
  std::set<std::string> granted;
  bool refuseAll = false, unreachable = false;
  std::optional<HttpResult> Answer(const HttpRequest& r) {
    // No answer for other addresses; this wallet knows only the credit call.
    if (r.url != Url("api/gameplay/status")) return std::nullopt;
    if (unreachable) return HttpResult::NetworkError("connection refused");
    const std::string id = FieldOf(r, "playerid");
    int amount = std::stoi(FieldOf(r, "winamount"));
    std::string notice = "User Win Status Update";
    // A debit is a negative amount: -250 against 1000 passes and leaves 750, while -250 against
    // 100 is refused. The key is inserted only for a positive amount with a transfer field, after
    // the first test has passed, so a refused call never uses up a grant. A failed insert means
    // the key was granted before.
    if (refuseAll || (amount < 0 && balance[id] < -amount)) notice = "Not Enough Coins";
    else if (amount > 0 && FieldOf(r, "transfer") != "<absent>" && !granted.insert(id + "/" + FieldOf(r, "transfer")).second)
      notice = "Credit Not Allowed";
    else balance[id] += amount;
    HttpResult res;
    res.status = 200;
    // A refusal also comes with status 200 and the current balance, so the client has to read the
    // notice to tell the two apart.
    res.body = json{{"notice", notice}, {"totalcoin", std::to_string(balance[id])}}.dump();
    return res;
  }
};

// Runs the transfer screen against a loopback database for the records and FakeWallet for the
// coins. The clock is set by hand, because record keys are made from the time to the second.
class Transfers : public BackendFixture {
 protected:
  LoopbackDatabase db{engine};
  FakeWallet backend;
  // The current time as the component sees it. It stands still until a test moves it, which makes
  // the expected keys exact.
  std::tm now{};
  eng::ScreenObject* screen = nullptr;
  TransferCoin* t = nullptr;

  void SetUp() override {
    BackendFixture::SetUp();
    now.tm_hour = 10, now.tm_min = 0, now.tm_sec = 0, now.tm_mday = 25, now.tm_mon = 11, now.tm_year = 126;
    TransferCoin::Clock() = [this] { return now; };
    // Used keys are remembered outside the component and outlive a test. Every test starts at
    // 10:00:00, so a key left from the one before would block its first transfer.
    TransferCoin::ForgetUsedKeys();
    http.SetFallback([this](const HttpRequest& r) { return backend.Answer(r); });
  }
  void TearDown() override {
    // The clock set in SetUp holds a pointer to this fixture, so the real local time is put back
    // before the fixture goes.
    TransferCoin::Clock() = [] {
      std::time_t n = std::time(nullptr);
      std::tm out{};
      localtime_r(&n, &out);
      return out;
    };
    BackendFixture::TearDown();
  }
  // Gives the local copy and the backend the same balance, so a later difference can only come
  // from the calls under test.
  void SignIn(const std::string& id, int coins) {
    prefs().SetString(PrefKeys::PID, id);
    prefs().SetInt(PrefKeys::Coins, coins);
    backend.balance[id] = coins;
  }
  eng::ScreenObject* Field(const std::string& name) {
    auto* o = screen->CreateChild(name);
    o->AddPicture();
    o->AddInput();
    return o;
  }
  // Tests put their records, held answers and refusals in place before calling this, since
  // claiming starts as soon as the screen runs.
  void Open() {
    screen = engine.CreateRoot("Transfer");
    engine.BeginBuild();
    t = screen->AddComponent<TransferCoin>();
    t->PlayerID = Field("PlayerID")->handle();
    t->Amount = Field("Amount")->handle();
    t->MyID = Field("MyID")->handle();
    auto* send = screen->CreateChild("SendButton");
    send->AddButton();
    t->SendButton = send->handle();
    t->ErrorObject = screen->CreateChild("Message")->handle();
    t->loG = screen->CreateChild("MessageText")->handle();
    t->TransferContainerReceived = screen->CreateChild("Received")->handle();
    t->TransferContainerSend = screen->CreateChild("Sent")->handle();
    // Stands in for the row template: the component calls it with a list container and gets back a
    // row with its three parts attached. The tests then find a row as "Row " plus its record key.
    t->TransferItem = [](eng::ScreenObject* container) {
      auto* row = container->CreateChild("Row");
      auto* c = row->AddComponent<TransferCointaner>();
      c->ID = row->CreateChild("ID")->handle();
      c->Date = row->CreateChild("Date")->handle();
      c->Amount = row->CreateChild("Amount")->handle();
      return c;
    };
    engine.EndBuild();
    Frames();
  }
  void Close() {
    engine.Destroy(screen);
    Frames();
  }
  void Send(const std::string& to, const std::string& amount) {
    t->PlayerID->input()->text = to;
    t->Amount->input()->text = amount;
    t->SendButton->Click();
    // Six frames cover the check of the key, the debit and both record writes when nothing is held
    // back.
    Frames(6);
  }
  std::string Message() { return t->loG->text() ? t->loG->text()->text : ""; }
  std::vector<HttpRequest> Credits() { return http.RequestsTo(Url("api/gameplay/status")); }
  // Counts every database operation except reads, so zero means the component changed nothing
  // there.
  size_t Writes() {
    size_t n = 0;
    for (auto& op : db.ops()) n += op.method != "GET";
    return n;
  }
  std::string Received(const std::string& id, const std::string& key) {
    json v = db.At(wallet::ReceivedListPath(id) + "/" + key);
    // A missing record comes back as the text "null", which cannot be mistaken for a record.
    return v.is_string() ? v.get<std::string>() : v.dump();
  }
};

TEST_F(Transfers, TheRecordsFollowAConfirmedDebit) {
  SignIn("LUDO000001", 1000);
  Open();
  Send("LUDO000002", "250");
  auto credits = Credits();
  ASSERT_EQ(credits.size(), 1u);
  EXPECT_EQ(FieldOf(credits[0], "winamount"), "-250");
  EXPECT_EQ(FieldOf(credits[0], "entrycoin"), "0");
  // The debit carries the same time key under which both records are then written.
  EXPECT_EQ(FieldOf(credits[0], "transfer"), "10:0:0-On-25:12:2026");
  EXPECT_EQ(db.At(wallet::SendListPath("LUDO000001") + "/10:0:0-On-25:12:2026"), "250|LUDO000002");
  // The recipient's copy names the sender and starts as unclaimed; the sender's copy above names
  // the recipient and has no state.
  EXPECT_EQ(Received("LUDO000002", "10:0:0-On-25:12:2026"), "250|LUDO000001|Unclam");
  EXPECT_EQ(Message(), msg::kSent);
  // 1000 less 250, as answered by the backend.
  EXPECT_EQ(ReadPrefInt(prefs(), PrefKeys::Coins), 750);
  // The sent list shows it.
  EXPECT_TRUE(t->TransferContainerSend->FindChild("Row 10:0:0-On-25:12:2026"));
}

TEST_F(Transfers, ASendWhoseDebitIsOutGoesOnWhenTheScreenGoes) {
  SignIn("LUDO000001", 1000);
  Open();
  // Keeps the debit's answer back, so the screen can be destroyed exactly between the debit and
  // the records.
  http.Hold(true);
  Send("LUDO000002", "250");
  ASSERT_EQ(Credits().size(), 1u);
  Close();
  http.Hold(false);
  http.ReleaseAll();
  Frames(6);
  // The backend took the coins when it answered. If the send ended with the screen, the sender
  // would have lost 250 coins that no record mentions and the recipient could never claim.
  EXPECT_EQ(Received("LUDO000002", "10:0:0-On-25:12:2026"), "250|LUDO000001|Unclam");
  EXPECT_EQ(db.At(wallet::SendListPath("LUDO000001") + "/10:0:0-On-25:12:2026"), "250|LUDO000002");
}

TEST_F(Transfers, ARefusedOrFailedDebitWritesNothingAndSaysSo) {
  struct Case {
    bool refuse, unreachable;
    const char* message;
  };
  for (Case c : {Case{true, false, msg::kDebitRefused}, Case{false, true, msg::kDebitUnreachable}}) {
    SCOPED_TRACE(c.message);
    SignIn("LUDO000001", 1000);
    backend.refuseAll = c.refuse;
    backend.unreachable = c.unreachable;
    // Operations and requests are cleared for each case, so the counts below belong to this case
    // alone.
    db.ClearOps();
    Open();
    Send("LUDO000002", "250");
    // The debit was tried once and not repeated.
    EXPECT_EQ(Credits().size(), 1u);
    EXPECT_EQ(Writes(), 0u);
    EXPECT_TRUE(db.At("Player").is_null());
    EXPECT_EQ(Message(), c.message);
    EXPECT_EQ(ReadPrefInt(prefs(), PrefKeys::Coins), 1000);
    // The button must be usable again, or the player could not try a second time.
    EXPECT_TRUE(t->SendButton->button()->interactable);
    Close();
    http.ClearRequests();
    // Moves to a new key, so the second case cannot be refused for reusing the second of the
    // first.
    now.tm_sec++;
  }
}

TEST_F(Transfers, ASecondTransferInTheSameSecondIsRefusedAndTheNextSecondGoes) {
  SignIn("LUDO000001", 1000);
  Open();
  Send("LUDO000002", "100");
  // Another recipient and amount, but the same second and so the same key. In the sender's list
  // the record would replace the one for 100 coins, which is why the transfer stops before its
  // debit.
  Send("LUDO000003", "200");
  EXPECT_EQ(Message(), msg::kWaitASecond);
  EXPECT_EQ(Credits().size(), 1u);
  EXPECT_EQ(db.At(wallet::SendListPath("LUDO000001") + "/10:0:0-On-25:12:2026"), "100|LUDO000002");
  now.tm_sec = 1;
  Send("LUDO000003", "200");
  EXPECT_EQ(Message(), msg::kSent);
  EXPECT_EQ(Received("LUDO000003", "10:0:1-On-25:12:2026"), "200|LUDO000001|Unclam");
  // Another device of the sender used this second already: its Send record is there.
  now.tm_sec = 2;
  // This key was never used on this device, so only the record in the database can reveal that it
  // is taken.
  db.Set(wallet::SendListPath("LUDO000001") + "/10:0:2-On-25:12:2026", "5|LUDO000009");
  Send("LUDO000002", "1");
  EXPECT_EQ(Message(), msg::kWaitASecond);
  // Only the transfers at 10:0:0 and 10:0:1 were debited; neither refused one reached the backend.
  EXPECT_EQ(Credits().size(), 2u);
}

TEST_F(Transfers, AKeyTakenAtTheRecipientMovesTheRecordsToTheNextSecond) {
  SignIn("LUDO000001", 1000);
  bool refused = false;
  // Refuses just the write of the recipient's record under the first key; returning nullopt lets
  // the other operations through.
  db.SetGate([&](const LoopbackDatabase::Op& op) -> std::optional<eng::net::DbResult> {
    if (op.method == "PUT" && op.path == "Player/LUDO000002/Coin Transfer Hestory/Received/10:0:0-On-25:12:2026") {
      refused = true;
      now.tm_sec = 1;  // time goes on while the sender waits
      return eng::net::DbResult::Failure(401, "Permission denied");
    }
    return std::nullopt;
  });
  Open();
  Send("LUDO000002", "250");
  // Two seconds of engine time, because the sender has to wait for the next second before it tries
  // a new key, and six frames are too short for that.
  for (int i = 0; i < 120; ++i) engine.Frame(1.0f / 60);
  EXPECT_TRUE(refused);
  // The retry covers the records only. A second debit would charge the sender twice for one
  // transfer.
  EXPECT_EQ(Credits().size(), 1u);
  EXPECT_EQ(Received("LUDO000002", "10:0:1-On-25:12:2026"), "250|LUDO000001|Unclam");
  EXPECT_EQ(db.At(wallet::SendListPath("LUDO000001") + "/10:0:1-On-25:12:2026"), "250|LUDO000002");
  // Nothing stays under the first key: the sent and the received record must share one key.
  EXPECT_TRUE(db.At(wallet::SendListPath("LUDO000001") + "/10:0:0-On-25:12:2026").is_null());
  EXPECT_EQ(Message(), msg::kSent);
}

TEST_F(Transfers, AClaimIsMarkedOnlyAfterItsCreditAndOnlyOnce) {
  SignIn("LUDO000002", 0);
  const std::string key = "9:5:7-On-18:12:2026";
  db.Set(wallet::ReceivedListPath("LUDO000002") + "/" + key, "250|LUDO000001|Unclam");
  db.Set(wallet::ReceivedListPath("LUDO000002") + "/8:0:0-On-18:12:2026", "40|LUDO000003|clam");
  db.Set(wallet::ReceivedListPath("LUDO000002") + "/bad", "nonsense");
  // Set before the screen opens, so the credit goes out but stays unanswered while the record is
  // looked at.
  http.Hold(true);
  Open();
  Frames(4);
  auto credits = Credits();
  ASSERT_EQ(credits.size(), 1u);  // the claimed and the malformed record credit nothing
  EXPECT_EQ(FieldOf(credits[0], "winamount"), "250");
  EXPECT_EQ(FieldOf(credits[0], "transfer"), key);
  EXPECT_EQ(Received("LUDO000002", key), "250|LUDO000001|Unclam");  // not before the credit
  // A claimed record is still listed; it only earns no further credit.
  EXPECT_TRUE(t->TransferContainerReceived->FindChild("Row 8:0:0-On-18:12:2026"));
  // A reconnect while the credit is out asks for nothing more.
  db.ReconnectStreams();
  Frames(4);
  EXPECT_EQ(Credits().size(), 1u);
  http.Hold(false);
  http.ReleaseAll();
  Frames(6);
  // With the credit confirmed the record is marked, and the stored coins follow the backend's
  // balance.
  EXPECT_EQ(Received("LUDO000002", key), "250|LUDO000001|clam");
  EXPECT_EQ(ReadPrefInt(prefs(), PrefKeys::Coins), 250);
  db.ReconnectStreams();
  Frames(4);
  EXPECT_EQ(Credits().size(), 1u);
  // The next start sees it claimed.
  Close();
  // A newly opened screen reads the list again and must skip the record because of its "clam"
  // mark.
  Open();
  Frames(4);
  EXPECT_EQ(Credits().size(), 1u);
  // One credit of 250 in total, after two reconnects and a second start.
  EXPECT_EQ(backend.balance["LUDO000002"], 250);
}

TEST_F(Transfers, AFailedCreditLeavesTheRecordForTheNextStart) {
  SignIn("LUDO000002", 0);
  const std::string key = "9:5:7-On-18:12:2026";
  db.Set(wallet::ReceivedListPath("LUDO000002") + "/" + key, "250|LUDO000001|Unclam");
  // The credit call fails as a network error, so the client cannot know of any granted coins and
  // must leave the record claimable.
  backend.unreachable = true;
  Open();
  Frames(6);
  EXPECT_EQ(Credits().size(), 1u);
  EXPECT_EQ(Received("LUDO000002", key), "250|LUDO000001|Unclam");
  // Records placed with db.Set are not counted, so this shows that the component itself wrote
  // nothing.
  EXPECT_EQ(Writes(), 0u);
  backend.unreachable = false;
  Close();
  Open();
  Frames(6);
  // One failed request and one from the second start: the failed attempt must not leave the key
  // blocked for good.
  EXPECT_EQ(Credits().size(), 2u);
  EXPECT_EQ(Received("LUDO000002", key), "250|LUDO000001|clam");
  EXPECT_EQ(backend.balance["LUDO000002"], 250);
}

// A credit the backend refuses adds nothing here; the mark is still asked for, and the database
// (which takes "clam" only for a record whose coins reached this player) decides.
TEST_F(Transfers, ACreditTheBackendRefusesIsMarkedOnlyWhenTheDatabaseTakesIt) {
  for (bool databaseTakesIt : {false, true}) {
    SCOPED_TRACE(databaseTakesIt ? "credited before" : "never credited");
    SignIn("LUDO000002", 0);
    // A separate key per round, because the record of the first round stays unclaimed in the
    // database.
    const std::string key = databaseTakesIt ? "9:5:8-On-18:12:2026" : "9:5:7-On-18:12:2026";
    const std::string path = wallet::ReceivedListPath("LUDO000002") + "/" + key;
    // With the key already granted, FakeWallet answers "Credit Not Allowed" and leaves the balance
    // at 0.
    backend.granted.insert("LUDO000002/" + key);  // another device of the recipient got it
    db.Set(path, "250|LUDO000001|Unclam");
    // Only in the first round does the database turn the mark down, and the record then stays
    // unclaimed.
    if (!databaseTakesIt) db.Refuse("PUT", path);
    Open();
    Frames(6);
    EXPECT_EQ(Received("LUDO000002", key), databaseTakesIt ? "250|LUDO000001|clam" : "250|LUDO000001|Unclam");
    EXPECT_EQ(ReadPrefInt(prefs(), PrefKeys::Coins), 0);
    EXPECT_TRUE(LogContains("was not credited"));
    Close();
  }
}

TEST_F(Transfers, TheSecondaryMouseButtonCreditsOnlyWithDebugInputs) {
  SignIn("LUDO000002", 0);
  Open();
  // Off first, then on, with the same press both times; the single credit of 5000 must come from
  // the second round.
  for (bool on : {false, true}) {
    StaticStrings::Deployment().debugInputs = on;
    engine.input().MouseButton(1, true);
    Frames(2);
    engine.input().MouseButton(1, false);
    Frames(4);
  }
  auto credits = Credits();
  ASSERT_EQ(credits.size(), 1u);
  EXPECT_EQ(FieldOf(credits[0], "winamount"), "5000");
}

// ---- the database coin counter ---------------------------------------------------------------------

class CoinCounter : public BackendFixture {
 protected:
  LoopbackDatabase db{engine};
  CoinSystem* c = nullptr;
  eng::ScreenObject* text = nullptr;
  // The player id must be in the preferences before this call, since the counter looks up or
  // creates that player's record during these frames.
  void Open() {
    auto* o = engine.CreateRoot("Coins");
    text = o->CreateChild("Text");
    engine.BeginBuild();
    c = o->AddComponent<CoinSystem>();
    c->coinText = text->handle();
    engine.EndBuild();
    Frames(6);
  }
};

TEST_F(CoinCounter, ANewPlayerGetsTheStartingRecordAndItShows) {
  prefs().SetString(PrefKeys::PID, "LUDO000005");
  Open();
  // The whole record is compared, so a new player gets 100 coins and no other field.
  EXPECT_EQ(db.At("LUDO000005"), json({{"coin", 100}}));
  EXPECT_EQ(text->text()->text, "100");
  c->minusCoin(30, "LUDO000005");
  Frames(6);
  EXPECT_EQ(db.At("LUDO000005"), json({{"coin", 70}}));
  // 500 is more than the 70 left after 100 - 30, so nothing is taken and the display stays at 70.
  c->minusCoin(500, "LUDO000005");
  Frames(6);
  EXPECT_EQ(text->text()->text, "70");
  c->showCoinTable();
  EXPECT_EQ(prefs().GetInt(PrefKeys::isCoinMode), 1);
  c->showDiamondTable();
  EXPECT_EQ(prefs().GetInt(PrefKeys::isCoinMode), 0);
}

TEST_F(CoinCounter, ARefusedCreationIsLoggedAndNotRetried) {
  prefs().SetString(PrefKeys::PID, "LUDO000005");
  // Set before the counter opens, so its first write, the creation of the record, is the one
  // refused.
  db.Refuse("PUT", "", 401);
  Open();
  EXPECT_TRUE(LogHas(">>>>>Permission denied"));
  // One PUT in all the frames run means the refused creation was tried once and then given up.
  size_t puts = 0;
  for (auto& op : db.ops()) puts += op.method == "PUT";
  EXPECT_EQ(puts, 1u);
}

TEST_F(CoinCounter, KeyPCreditsOnlyWithDebugInputs) {
  prefs().SetString(PrefKeys::PID, "LUDO000005");
  GameManager::Instance().payoutCoins = 0;
  // The answer does not matter here. The request is recorded even though it fails, and only its
  // fields are checked.
  http.SetFallback([](const HttpRequest&) -> std::optional<HttpResult> { return HttpResult::NetworkError("x"); });
  Open();
  for (bool on : {false, true}) {
    StaticStrings::Deployment().debugInputs = on;
    engine.input().Key("P", true);
    Frames(2);
    engine.input().Key("P", false);
    Frames(2);
  }
  auto credits = http.RequestsTo(Url("api/gameplay/status"));
  ASSERT_EQ(credits.size(), 1u);
  EXPECT_EQ(FieldOf(credits[0], "winamount"), "1000");
  // This credit names no win type, unlike the one for a redeemed code, which sends "twoplayerwin".
  EXPECT_EQ(FieldOf(credits[0], "wintype"), "<absent>");
}

}  // namespace
