// The deposit report written to the realtime database: its checks, the record, the receiving
// numbers of "depnumber"/"settings", and the waiting time between two reports.
#include <gtest/gtest.h>

#include "../backend/BackendFixture.h"
#include "config/PrefKeys.h"
#include "platform/net/RealtimeDatabaseLoopback.h"
#include "wallet/DepositManager.h"

using namespace backend_test;

namespace {

// The unit comes from the class under test, so the expected times follow it. kTen adds Unix
// seconds, converted to ticks, to the tick count of 1970-01-01.
constexpr uint64_t kSecond = DepositManager::kTicksPerSecond;
// 2026-12-25 10:00:00 in ticks from 0001-01-01.
constexpr uint64_t kTen = 621355968000000000ull + 1798192800ull * kSecond;

// Fractions of a second are cut off, so 270.9 shows as 270. Seconds have two digits, minutes are
// not padded, and hours do not roll over into days: 90061 = 25 * 3600 + 60 + 1 gives "25h 1m 01s".
TEST(DepositTimer, TheTextOfTheRemainingTime) {
  struct Case {
    double remaining;
    const char* text;
  } cases[] = {{270, "0h 4m 30s"}, {270.9, "0h 4m 30s"}, {245, "0h 4m 05s"}, {600, "0h 10m 00s"},
               {0, "0h 0m 00s"},   {3600, "1h 0m 00s"},  {3725, "1h 2m 05s"},  {90061, "25h 1m 01s"}};
  for (const auto& c : cases) EXPECT_EQ(DepositManager::TimerText(c.remaining), c.text) << c.remaining;
}

// The result is the wait minus the elapsed seconds: 600 - 330 = 270. It may drop below zero, as
// 10000 ticks past the end are one millisecond. Ticks are unsigned, so a clock set back needs its
// own case: it yields the full 600, not 660 or a wrapped value.
TEST(DepositTimer, RemainingTime) {
  struct Case {
    uint64_t now;
    double remaining;
  } cases[] = {{kTen, 600},
               {kTen + 330 * kSecond, 270},
               {kTen + 600 * kSecond, 0},
               {kTen + 600 * kSecond + 10000, -0.001},
               {kTen - 60 * kSecond, 600}};  // a clock that went back
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(DepositManager::Remaining(600, kTen, c.now), c.remaining) << c.now;
}

// Runs DepositManager against an in-memory database and a clock that the tests set by hand. Tests
// call Build first, then fill the inputs, submit, and let frames deliver the database's answers.
class DepositReport : public BackendFixture {
 protected:
  eng::net::LoopbackDatabase db{engine};
  DepositManager* d = nullptr;
  // The component reads this through nowTicks on each call, so assigning a later time and running
  // a frame is enough to let time pass.
  uint64_t now = kTen;
  eng::ScreenObject* form = nullptr;

  // The picture is needed because a refused input is marked by tinting it.
  eng::ScreenObject* Input(const char* name) {
    auto* o = form->CreateChild(name);
    o->AddInput();
    o->AddPicture();
    return o;
  }
  // The component sits on the window and not on the panel, so its timer keeps running after a
  // report has hidden the panel. Loading and Success are outside the panel for the same reason:
  // they must stay visible without it.
  void Build() {
    engine.BeginBuild();
    auto* window = engine.CreateRoot("DepositReportWindow");
    d = window->AddComponent<DepositManager>();
    d->nowTicks = [this] { return now; };
    form = window->CreateChild("DepositPanel");
    d->DepositPanel = form->handle();
    auto* bkash = form->CreateChild("Bkash");
    bkash->AddToggle(true);
    d->BkashToggle = bkash->handle();
    d->Number = form->CreateChild("Number")->handle();
    d->EnterBkashNumber = Input("From")->handle();
    d->EnterAmmount = Input("Amount")->handle();
    d->TrsnsactionID = Input("Trx")->handle();
    d->amountHint = form->CreateChild("Hint")->handle();
    auto* button = form->CreateChild("Submit");
    button->AddButton();
    d->AdButton = button->handle();
    d->timmerText = form->CreateChild("Timer")->handle();
    auto* loading = window->CreateChild("Loading");
    loading->SetActive(false);
    d->Loading = loading->handle();
    auto* success = window->CreateChild("Success");
    success->SetActive(false);
    d->Success = success->handle();
    d->SuccessText = success->CreateChild("Text")->handle();
    engine.EndBuild();
    Frames();
  }
  void SetUp() override {
    BackendFixture::SetUp();
    prefs().SetString(PrefKeys::PID, "LUDO000001");
  }
  // Replaces the window but keeps preferences, database and clock, as a restart of the game would.
  // A window must already exist.
  void Restart() {
    engine.Destroy(engine.Find("DepositReportWindow"));
    Frames(1);
    Build();
  }
  void Fill(const std::string& from, const std::string& amount, const std::string& trx) {
    d->EnterBkashNumber.get()->SetInputText(from);
    d->EnterAmmount.get()->SetInputText(amount);
    d->TrsnsactionID.get()->SetInputText(trx);
  }
  // Works for the three inputs made by Input, since other objects here have no picture.
  bool Red(const eng::Handle<eng::ScreenObject>& h) { return h.get()->picture()->color == eng::Color{255, 0, 0, 255}; }
  std::string Text(const eng::Handle<eng::ScreenObject>& h) { return h.get()->text() ? h.get()->text()->text : ""; }
  bool ButtonOn() { return d->AdButton.get()->button()->interactable; }
};

// Each number falls back on its own: with only BkashNumber stored, Nagad still shows 01800000000.
// A null value stands for a database without settings.
TEST_F(DepositReport, ShowsTheDatabasesNumbersOrTheFallbacks) {
  struct Case {
    nlohmann::json settings;
    const char *bkash, *nagad;
  } cases[] = {
      {{{"BkashNumber", "01711112222"}, {"NagadNumber", "01811112222"}}, "01711112222", "01811112222"},
      {{{"BkashNumber", "01711113333"}}, "01711113333", "01800000000"},
      {nullptr, "01700000000", "01800000000"},
  };
  for (const auto& c : cases) {
    db.Set("depnumber/settings", c.settings);
    // The settings are written before the window is built, and later rounds need a new window to
    // read them again.
    if (engine.Find("DepositReportWindow")) Restart(); else Build();
    Frames();
    EXPECT_EQ(Text(d->Number), c.bkash);
    d->IsShowingNagad(true);
    EXPECT_EQ(Text(d->Number), c.nagad);
    // False leaves the shown number alone. When the player changes the method, the switch going
    // off must not overwrite the number that the other one has just put there.
    d->IsShowingBkash(false);
    EXPECT_EQ(Text(d->Number), c.nagad);
    d->IsShowingBkash(true);
    EXPECT_EQ(Text(d->Number), c.bkash);
  }
}

// The number containing slashes is refused because the number becomes part of the record's path,
// where a slash starts a new level. -200 passes as a whole number and fails at the range, so it
// gets the range hint.
TEST_F(DepositReport, TheFirstMissingOrBadInputIsTintedRedAndNothingIsWritten) {
  Build();
  struct Case {
    const char *from, *amount, *trx;
    int red;  // 0 from, 1 amount, 2 transaction id
    const char* hint;
  } cases[] = {
      {"", "500", "TX1", 0, ""},
      {"017/../x", "500", "TX1", 0, ""},
      {"01700000000", "", "TX1", 1, ""},
      {"01700000000", "500", "", 2, ""},
      {"", "", "", 0, ""},
      {"01700000000", "12.5", "TX1", 1, "Please enter a whole number of coins"},
      {"01700000000", "abc", "TX1", 1, "Please enter a whole number of coins"},
      {"01700000000", "0", "TX1", 1, "Amount must be from 100 to 5000"},
      {"01700000000", "-200", "TX1", 1, "Amount must be from 100 to 5000"},
      {"01700000000", "99", "TX1", 1, "Amount must be from 100 to 5000"},
      {"01700000000", "5001", "TX1", 1, "Amount must be from 100 to 5000"},
  };
  // Drops what Build has read. The list is not cleared inside the loop, so a write from any round
  // would be caught.
  db.ClearOps();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + c.amount + " " + c.trx);
    Fill(c.from, c.amount, c.trx);
    d->Diposit();
    // All three tints are checked because the rounds share the same inputs: a red left over from
    // the previous round fails here.
    EXPECT_EQ(Red(d->EnterBkashNumber), c.red == 0);
    EXPECT_EQ(Red(d->EnterAmmount), c.red == 1);
    EXPECT_EQ(Red(d->TrsnsactionID), c.red == 2);
    EXPECT_EQ(Text(d->amountHint), c.hint);
    Frames();
    for (auto& op : db.ops()) EXPECT_NE(op.method, "PUT");
  }
}

TEST_F(DepositReport, AReportIsOneRecordUnderThePayingNumberAndLocksTheFormForTheWait) {
  Build();
  EXPECT_TRUE(ButtonOn());
  Fill("01799998888", "500", "TX-1");
  d->Diposit();
  // Loading appears within the call, before the database has answered.
  EXPECT_TRUE(d->Loading.get()->activeSelf());
  Frames();
  // The paying number is the record's key, and the amount is stored as text just as it was typed.
  EXPECT_EQ(db.At("Deposit/01799998888"), (nlohmann::json{{"PlayerID", "LUDO000001"},
                                                          {"BkashNumber", "01799998888"},
                                                          {"Amount", "500"},
                                                          {"TrsnsactionID", "TX-1"},
                                                          {"PaymentMethod", "Bkash"}}));
  EXPECT_FALSE(d->Loading.get()->activeSelf());
  EXPECT_FALSE(d->DepositPanel.get()->activeSelf());
  EXPECT_TRUE(d->Success.get()->activeSelf());
  // The time of the report is saved as decimal text, which holds the full 64-bit tick count.
  EXPECT_EQ(prefs().GetString(PrefKeys::LastDepositTime), std::to_string(kTen));
  EXPECT_FALSE(ButtonOn());
  EXPECT_EQ(Text(d->timmerText), "0h 10m 00s");
  // 330 of the 600 seconds have passed, so 270 remain.
  now = kTen + 330 * kSecond;  // 10:05:30
  Frames(1);
  EXPECT_EQ(Text(d->timmerText), "0h 4m 30s");
  // A restart in between keeps the lock.
  Restart();
  // The new component can know this time only from the preferences.
  EXPECT_EQ(d->LastChestOpen, kTen);
  EXPECT_FALSE(ButtonOn());
  EXPECT_EQ(Text(d->timmerText), "0h 4m 30s");
  // The remaining time is exactly 0 here, and the lock opens only below zero. A tenth of a second
  // later it is -0.1 and the button is on again.
  now = kTen + 600 * kSecond;  // 10:10:00: still locked
  Frames(1);
  EXPECT_FALSE(ButtonOn());
  now += kSecond / 10;
  Frames(1);
  EXPECT_TRUE(ButtonOn());
  EXPECT_EQ(Text(d->timmerText), "");
  // A second report from the same number replaces the first, by Nagad this time.
  d->BkashToggle.get()->SetToggle(false);
  Fill("01799998888", "1500", "TX-2");
  d->Diposit();
  Frames();
  EXPECT_EQ(db.At("Deposit/01799998888")["Amount"], "1500");
  EXPECT_EQ(db.At("Deposit/01799998888")["PaymentMethod"], "Nagad");
  // Still one record: the same number means the same path, so the second report overwrote the
  // first.
  EXPECT_EQ(db.At("Deposit").size(), 1u);
}

// The error text appears in the same panel as a success message, so an open Success panel does not
// prove that the report was stored. Without a saved time the player may try again at once.
TEST_F(DepositReport, ARefusedWriteShowsItsErrorAndDoesNotLock) {
  Build();
  db.Refuse("PUT", "Deposit");
  Fill("01799998888", "500", "TX-1");
  d->Diposit();
  Frames();
  EXPECT_TRUE(d->Success.get()->activeSelf());
  EXPECT_EQ(Text(d->SuccessText), "Permission denied");
  EXPECT_TRUE(db.At("Deposit").is_null());
  // The default "none" tells a key that was never written from one that holds some value.
  EXPECT_EQ(prefs().GetString(PrefKeys::LastDepositTime, "none"), "none");
  EXPECT_TRUE(ButtonOn());
}

}  // namespace
