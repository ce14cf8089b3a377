// The menu's start and its player-details poll: every field of a good reply in its rule, bad
// numbers skipped while the poll goes on, the shop rows replaced, one request at a time.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../backend/BackendFixture.h"
#include "backend/BuyItemControl.h"
#include "config/PrefKeys.h"
#include "lobby/InitMenuScript.h"

using namespace backend_test;
using nlohmann::json;

namespace {

// Feeds the menu's player-details poll with canned replies and reads back the preferences,
// GameManager, the fee list, the menu's fields and the shop rows. This reply is the good baseline:
// a test changes a few fields, queues it with Answer and lets virtual time run. FirstCycle builds
// the menu and so starts the poll, and NextCycle passes the 4 s pause; loops that keep one menu
// therefore call FirstCycle only while menu is null. Its numbers are strings, and the text "null"
// stands for a value that is not there.
json GoodReply() {
  return {{"message", "All Details Fetched Successfully"},
          {"playerdata",
           {{"playerid", "LUDO42"}, {"username", "Rina"}, {"playcoin", "300"}, {"totalcoin", "450"},
            {"wincoin", "90"}, {"GamePlayed", "12"}, {"twoPlayWin", "5"}, {"FourPlayWin", "2"},
            {"refer_code", "482"}, {"refrelCoin", "null"}, {"photo", "null"}, {"accountHolder", ""},
            {"accountNumber", ""}, {"ifsc", ""}}},
          {"gameconfig",
           {{"signup_bonus", "25"}, {"website_name", "Korvala"}, {"notification", "Welcome"},
            {"min_withdraw", "100"}, {"commission", "10"}, {"bot_status", "1"}, {"youtube_link", "https://yt.test/k"},
            {"whatsapp_link", "https://wa.test/k"}, {"telegram_link", "https://tg.test/k"},
            {"website_url", "https://site.test/"}, {"pemail", "help@korvala.test"}}},
          {"shop_coin", json::array({{{"shop_coin", "100"}}, {{"shop_coin", "500"}}})},
          {"bidvalues", json::array({{{"bid_value", "10"}}, {{"bid_value", "50"}}})}};
}

// Holds a menu with just the objects the poll writes to. The pointers are null until Create has
// run, and the loops use that to tell the first cycle from the later ones.
class MenuPoll : public BackendFixture {
 protected:
  std::string details = Url("api/player/details");
  InitMenuScript* menu = nullptr;
  eng::ScreenObject *coins = nullptr, *list = nullptr, *four = nullptr, *name = nullptr;

  void Create() {
    auto* root = engine.CreateRoot("Menu");
    coins = root->CreateChild("Coins");
    // A known starting text: a poll that skips the balance leaves "0" on the label, which the
    // bad-number test relies on.
    coins->SetText("0");
    name = root->CreateChild("Name");
    list = root->CreateChild("CoinList");
    four = root->CreateChild("FourPlayer");
    menu = root->AddComponent<InitMenuScript>();
    // The handles are filled in right after the component is added and before any frame runs, so
    // the first answer finds them.
    menu->coinsText = coins->handle();
    menu->playerName = name->handle();
    menu->CoinList = list->handle();
    menu->FourPlayerButton = four->handle();
    // Stands in for the row prefab: it builds one row under the list with the two texts the poll's
    // amount is written to, and returns the component that RowAmounts reads back.
    menu->CoinLister = [](eng::ScreenObject* parent) {
      auto* row = parent->CreateChild("Row");
      auto* b = row->AddComponent<BuyItemControl>();
      b->CoinCount = row->CreateChild("CoinCount")->handle();
      b->AmountShow = row->CreateChild("AmountShow")->handle();
      return b;
    };
  }
  void Answer(const json& j) { http.AnswerJson(details, j.dump()); }
  // Runs the first cycle and its answer.
  void FirstCycle() {
    Create();
    // Long enough for the request and its answer, and far below the 4 s pause, so exactly one
    // cycle runs.
    eng::headless::Advance(engine, 0.1);
  }
  // Runs the next cycle, 4 s after the last answer.
  void NextCycle() { eng::headless::Advance(engine, 4.1); }
  // A destroyed row can still be among the children for a while, so such rows are left out;
  // otherwise the old amounts would be mixed with the new ones.
  std::vector<std::string> RowAmounts() const {
    std::vector<std::string> out;
    for (auto& ch : list->children())
      if (!ch->IsDestroyed()) out.push_back(ch->GetComponent<BuyItemControl>()->amt);
    return out;
  }
};

TEST_F(MenuPoll, MenuStartResetsTheTableChoiceAndTakesTheVolumeFromTheSoundSwitch) {
  auto& gm = GameManager::Instance();
  // These flags, the type and the volume all start opposite to what the menu must set, so none of
  // the checks can pass by default.
  gm.isLocalMultiplayer = gm.isLocalPLay = gm.isPlayingWithComputer = true;
  gm.type = MyGameType::FourPlayer;
  StaticStrings::isFourPlayerModeEnabled = false;
  // Stored inverted: 1 switches the sound off, hence the volume of 0 below.
  prefs().SetInt(PrefKeys::EnableSounds, 1);
  engine.SetListenerVolume(1);
  FirstCycle();
  EXPECT_EQ(gm.GameScene, "GameScene");
  EXPECT_FALSE(gm.isLocalMultiplayer);
  EXPECT_FALSE(gm.isLocalPLay);
  EXPECT_FALSE(gm.isPlayingWithComputer);
  EXPECT_EQ(gm.type, MyGameType::TwoPlayer);
  EXPECT_FALSE(four->activeSelf());
  EXPECT_EQ(engine.listenerVolume(), 0.f);
  EXPECT_EQ(gm.initMenuScript.get(), menu);
}

TEST_F(MenuPoll, FourPlayerEntryStaysAndSoundIsOnByDefault) {
  // Starts silent with no sound preference stored, so the 1 below must come from the menu's
  // default.
  engine.SetListenerVolume(0);
  FirstCycle();
  EXPECT_TRUE(four->activeSelf());
  EXPECT_EQ(engine.listenerVolume(), 1.f);
}

// Only the text "null" makes totalcoin take over. In the last row playcoin is "0", a real balance,
// so 0 is shown and the null totalcoin is not looked at.
TEST_F(MenuPoll, BalanceComesFromPlaycoinOrFromTotalcoinWhenPlaycoinIsNull) {
  struct Case {
    const char *playcoin, *totalcoin;
    int shown;
  } cases[] = {{"null", "250", 250}, {"120", "999", 120}, {"0", "null", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.playcoin) + "/" + c.totalcoin);
    json j = GoodReply();
    j["playerdata"]["playcoin"] = c.playcoin;
    j["playerdata"]["totalcoin"] = c.totalcoin;
    Answer(j);
    FirstCycle();
    EXPECT_EQ(coins->text()->text, std::to_string(c.shown));
    EXPECT_EQ(GameManager::Instance().TotalCoins, c.shown);
    EXPECT_EQ(prefs().GetInt(PrefKeys::Coins, -1), c.shown);
    // Each row builds a new menu, so the old one goes first, or its poll would run alongside. The
    // frame after it lets the destruction take effect.
    engine.Destroy(menu->object());
    engine.Frame(0.01f);
  }
}

// The balance must be a whole number from the first character to the last, so even " 40" with its
// leading space is refused. The stored 77 and the label's "0" then both stay.
TEST_F(MenuPoll, ANonIntegerBalanceIsSkippedTheRestAppliesAndThePollGoesOn) {
  prefs().SetInt(PrefKeys::Coins, 77);
  for (const char* bad : {"12.5", "abc", "", " 40"}) {
    SCOPED_TRACE(bad);
    json j = GoodReply();
    j["playerdata"]["playcoin"] = bad;
    // A different name per row proves that this very reply was read, and that the steps after the
    // refused balance ran.
    j["playerdata"]["username"] = std::string("name") + bad;
    Answer(j);
    if (!menu) {
      FirstCycle();
    } else {
      NextCycle();
    }
    EXPECT_EQ(prefs().GetInt(PrefKeys::Coins, -1), 77);
    EXPECT_EQ(coins->text()->text, "0");
    EXPECT_EQ(GameManager::Instance().nameMy, std::string("name") + bad);  // later steps still ran
  }
  // A good number after four bad ones shows that the poll still runs and takes it.
  json j = GoodReply();
  j["playerdata"]["playcoin"] = "640";
  Answer(j);
  NextCycle();
  EXPECT_EQ(prefs().GetInt(PrefKeys::Coins, -1), 640);
  EXPECT_EQ(coins->text()->text, "640");
}

// A missing value and an unreadable one are treated differently: "null" and the empty text store
// 50, while "1.5" is no whole number and leaves the stored value as it was.
TEST_F(MenuPoll, MinimumWithdrawalIs50ForNullOrEmpty) {
  struct Case {
    const char* value;
    int stored;
  } cases[] = {{"null", 50}, {"", 50}, {"100", 100}, {"1.5", 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // 7 is a marker that no reply contains, so a 7 afterwards means nothing was written.
    prefs().SetInt(PrefKeys::MW, 7);
    json j = GoodReply();
    j["gameconfig"]["min_withdraw"] = c.value;
    Answer(j);
    if (!menu) {
      FirstCycle();
    } else {
      NextCycle();
    }
    EXPECT_EQ(prefs().GetInt(PrefKeys::MW, -1), c.stored);
  }
}

TEST_F(MenuPoll, BankDetailsAreStoredOnlyForANamedAccountHolder) {
  prefs().SetString(PrefKeys::HN, "old");
  prefs().SetString(PrefKeys::AN, "oldAN");
  prefs().SetString(PrefKeys::IFSC, "oldIFSC");
  for (const char* holder : {"", "null"}) {
    SCOPED_TRACE(holder);
    // Set back to "YES" for each row, so the "NO" below was written by this row's reply.
    prefs().SetString(PrefKeys::Bank, "YES");
    json j = GoodReply();
    j["playerdata"]["accountHolder"] = holder;
    // An account number is sent along, so the check shows that the holder's name alone decides and
    // the stored number stays "oldAN".
    j["playerdata"]["accountNumber"] = "111";
    Answer(j);
    if (!menu) {
      FirstCycle();
    } else {
      NextCycle();
    }
    EXPECT_EQ(prefs().GetString(PrefKeys::Bank), "NO");
    EXPECT_EQ(prefs().GetString(PrefKeys::HN), "old");
    EXPECT_EQ(prefs().GetString(PrefKeys::AN), "oldAN");
    EXPECT_EQ(prefs().GetString(PrefKeys::IFSC), "oldIFSC");
  }
  json j = GoodReply();
  j["playerdata"]["accountHolder"] = "Rina Das";
  // Kept as text: read as a number, it would lose its leading zero.
  j["playerdata"]["accountNumber"] = "0123456789";
  j["playerdata"]["ifsc"] = "KVB0001";
  Answer(j);
  NextCycle();
  EXPECT_EQ(prefs().GetString(PrefKeys::Bank), "YES");
  EXPECT_EQ(prefs().GetString(PrefKeys::HN), "Rina Das");
  EXPECT_EQ(prefs().GetString(PrefKeys::AN), "0123456789");
  EXPECT_EQ(prefs().GetString(PrefKeys::IFSC), "KVB0001");
}

// Unlike the balance, the commission may have a fraction, so "12.5" is stored. The other three
// values leave the marker 3 untouched, and a missing commission gets no default as the minimum
// withdrawal does.
TEST_F(MenuPoll, CommissionIsLeftAloneByNullEmptyOrNonNumbers) {
  struct Case {
    const char* value;
    float stored;
  } cases[] = {{"null", 3.f}, {"", 3.f}, {"ten", 3.f}, {"12.5", 12.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    prefs().SetFloat(PrefKeys::Comm, 3.f);
    json j = GoodReply();
    j["gameconfig"]["commission"] = c.value;
    Answer(j);
    if (!menu) {
      FirstCycle();
    } else {
      NextCycle();
    }
    EXPECT_FLOAT_EQ(prefs().GetFloat(PrefKeys::Comm, -1), c.stored);
  }
}

TEST_F(MenuPoll, FeesReplaceTheListAndABadFeeKeepsTheOldListWhileThePollGoesOn) {
  const std::vector<int> before = StaticStrings::bidValues;
  json j = GoodReply();
  // The first fee is good and the second is not. The list must stay whole, so the 10 may not get
  // in before the "x" is met.
  j["bidvalues"] = json::array({{{"bid_value", "10"}}, {{"bid_value", "x"}}});
  Answer(j);
  FirstCycle();
  EXPECT_EQ(StaticStrings::bidValues, before);

  // The middle fee is a JSON number among strings; both forms are read.
  j["bidvalues"] = json::array({{{"bid_value", "20"}}, {{"bid_value", 100}}, {{"bid_value", "5000"}}});
  Answer(j);
  NextCycle();
  EXPECT_EQ(StaticStrings::bidValues, (std::vector<int>{20, 100, 5000}));
  // Only a lower bound: the labels may outnumber the fees, and the first three are the ones that
  // must match.
  ASSERT_GE(StaticStrings::bidValuesStrings.size(), 3u);
  EXPECT_EQ(StaticStrings::bidValuesStrings[0], "20");
  EXPECT_EQ(StaticStrings::bidValuesStrings[1], "100");
  EXPECT_EQ(StaticStrings::bidValuesStrings[2], "5000");

  // An empty array is a valid list, not a bad one, so it clears the fees instead of keeping the
  // old ones.
  j["bidvalues"] = json::array();
  Answer(j);
  NextCycle();
  EXPECT_TRUE(StaticStrings::bidValues.empty());
}

TEST_F(MenuPoll, ShopRowsAreReplacedByTheRowsOfEachReplyInOrder) {
  Answer(GoodReply());
  FirstCycle();
  EXPECT_EQ(RowAmounts(), (std::vector<std::string>{"100", "500"}));
  json j = GoodReply();
  j["shop_coin"] = json::array({{{"shop_coin", "50"}}, {{"shop_coin", "200"}}, {{"shop_coin", "1000"}}});
  Answer(j);
  NextCycle();
  EXPECT_EQ(RowAmounts(), (std::vector<std::string>{"50", "200", "1000"}));
  // The last child is the newest row, the one for 1000, because new rows are added at the end.
  auto* row = list->children().back().get();
  EXPECT_EQ(row->FindChild("CoinCount")->text()->text, "1000");
  // The amount follows a rupee sign with a space on each side, and the leading space is part of
  // the text.
  EXPECT_EQ(row->FindChild("AmountShow")->text()->text, " \u20B9 1000");
}

TEST_F(MenuPoll, TheOtherFieldsOfAGoodReply) {
  json j = GoodReply();
  j["playerdata"]["photo"] = "pp42.jpg";
  j["playerdata"]["refrelCoin"] = "35";
  Answer(j);
  int reloads = 0;
  // Create and the time step are called apart here, so that the picture callback is in place
  // before the first answer arrives.
  Create();
  menu->onProfilePicture = [&] { ++reloads; };
  eng::headless::Advance(engine, 0.1);
  EXPECT_EQ(prefs().GetInt(PrefKeys::ReferCode, -1), 482);
  EXPECT_EQ(prefs().GetInt(PrefKeys::SignupBonus, -1), 25);
  EXPECT_EQ(prefs().GetString(PrefKeys::GameName), "Korvala");
  EXPECT_EQ(menu->botEnebal, 1);
  EXPECT_EQ(menu->ContactUSLink, "help@korvala.test");
  // FacebookLink is filled from the reply's telegram_link, whatever the names suggest.
  EXPECT_EQ(menu->FacebookLink, "https://tg.test/k");
  EXPECT_EQ(prefs().GetString(PrefKeys::pic_name), "pp42.jpg");
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(name->text()->text, "Rina");
  EXPECT_EQ(GameManager::Instance().nameMy, "Rina");
  // The order matters, since readers go by index: the first five are wincoin, GamePlayed,
  // totalcoin, twoPlayWin and FourPlayWin.
  EXPECT_EQ(menu->DataArray, (std::vector<std::string>{"90", "12", "450", "5", "2", "12", ""}));
  EXPECT_EQ(prefs().GetString(PrefKeys::refrelCoin), "35");

  j["playerdata"]["refrelCoin"] = "null";
  j["playerdata"]["photo"] = "null";
  // An unreadable bonus is stored as 0 and does not keep the earlier 25, unlike the balance, where
  // a bad number changes nothing.
  j["gameconfig"]["signup_bonus"] = "lots";
  Answer(j);
  NextCycle();
  EXPECT_EQ(prefs().GetString(PrefKeys::refrelCoin), "0");
  EXPECT_EQ(prefs().GetInt(PrefKeys::SignupBonus, -1), 0);
  // Still 1: a photo of "null" neither reloads the picture nor counts as a change.
  EXPECT_EQ(reloads, 1);
}

TEST_F(MenuPoll, AnotherMessageOrAnErrorChangesNothingAndTheNextCycleComes4SecondsLater) {
  prefs().SetInt(PrefKeys::Coins, 5);
  json other = GoodReply();
  other["message"] = "Player Not Found";
  Answer(other);
  FirstCycle();
  EXPECT_EQ(prefs().GetInt(PrefKeys::Coins, -1), 5);
  EXPECT_EQ(http.RequestsTo(details).size(), 1u);
  // Set after the first answer has been handled, so it is the second request that meets the error.
  http.AnswerBody(details, "oops", 500);
  // The first answer came within the first 0.1 s, so at most 3.6 s have passed here and no request
  // may have gone out; the further 0.6 s carry it past 4 s.
  eng::headless::Advance(engine, 3.5);
  EXPECT_EQ(http.RequestsTo(details).size(), 1u);
  eng::headless::Advance(engine, 0.6);
  EXPECT_EQ(http.RequestsTo(details).size(), 2u);
  EXPECT_EQ(prefs().GetInt(PrefKeys::Coins, -1), 5);
  Answer(GoodReply());
  // A failed request is followed by the same pause, after which the good reply is taken.
  NextCycle();
  EXPECT_EQ(prefs().GetInt(PrefKeys::Coins, -1), 300);
}

TEST_F(MenuPoll, ASlowReplyHoldsTheNextCycleAndTheMenuGoneEndsThePoll) {
  Answer(GoodReply());
  http.Hold(true);
  FirstCycle();
  // Time for five pauses of 4 s. Still only one request is out, because the pause starts when the
  // answer has come and not when the request was sent.
  eng::headless::Advance(engine, 20);
  EXPECT_EQ(http.RequestsTo(details).size(), 1u);
  http.ReleaseAll();
  // Releasing frees only what was held; this lets the next request be answered at once.
  http.Hold(false);
  eng::headless::Advance(engine, 0.1);
  EXPECT_EQ(menu->cyclesDone(), 1);
  eng::headless::Advance(engine, 4.1);
  EXPECT_EQ(http.RequestsTo(details).size(), 2u);
  // The poll belongs to the menu's object, so another 20 s after its end bring no third request.
  engine.Destroy(menu->object());
  eng::headless::Advance(engine, 20);
  EXPECT_EQ(http.RequestsTo(details).size(), 2u);
}

TEST_F(MenuPoll, ThePollSendsThePlayerId) {
  prefs().SetString(PrefKeys::PID, "LUDO42");
  Answer(GoodReply());
  FirstCycle();
  ASSERT_EQ(http.RequestsTo(details).size(), 1u);
  auto fields = http.RequestsTo(details)[0].fields;
  // The player's id is the only field sent; an added one would fail here.
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].first, "playerid");
  EXPECT_EQ(fields[0].second, "LUDO42");
}

// The subject is compared letter by letter, in the spelling used here. In the second address the
// question mark would open the mail link's field list and add a cc, so it may not come through as
// it is.
TEST(MenuMail, TheContactMailHasItsSubjectAndCannotGainFields) {
  EXPECT_EQ(InitMenuScript::MailAddress("help@korvala.test"), "mailto:help@korvala.test?subject=Contect%20Us&body=");
  EXPECT_EQ(InitMenuScript::MailAddress("a@b.test?cc=x@y.test").find("?cc="), std::string::npos);
}

}  // namespace
