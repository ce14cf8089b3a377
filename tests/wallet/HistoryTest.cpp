// The payment history text and the leaderboard rows from the backend's replies.
#include <gtest/gtest.h>

#include "../backend/BackendFixture.h"
#include "config/PrefKeys.h"
#include "wallet/History.h"
#include "wallet/LeaderboardData.h"

using namespace backend_test;

namespace {

// The code is compared as text and not as a number, so "01" does not count as "1". The spaces
// around the words belong to the result.
TEST(HistoryText, StatusCodes) {
  struct Case {
    const char *code, *shown;
  } cases[] = {{"1", " Successfull ! "}, {"0", " Pending ! "}, {"2", " Rejected ! "}, {"3", ""}, {"", ""}, {"01", ""}};
  for (const auto& c : cases) EXPECT_EQ(History::Status(c.code), c.shown) << c.code;
}

// The notice decides how a reply is read, and the rows are used only under the history notice.
// That notice without rows and the "No Any History Found" notice give two slightly different
// texts.
TEST(HistoryText, TheBlockForEachKindOfReply) {
  using backend::PaymentHistoryAnswer;
  PaymentHistoryAnswer both;
  both.notice = "Player Withdraw & Transaction History";
  // A withdrawal carries a status code that goes through History::Status, while a deposit's status
  // below is already a word and is shown as it is.
  both.withdrawhistory = {{"100", "03001234567", "1"}, {"60", "HBL-77", "2"}};
  both.transactionhistory = {{"500", "TX1", "Pending", "2026-12-24 10:00:00"}};
  PaymentHistoryAnswer depositsOnly = both;
  depositsOnly.withdrawhistory.clear();
  PaymentHistoryAnswer empty;
  empty.notice = both.notice;
  PaymentHistoryAnswer none;
  none.notice = "No Any History Found";
  PaymentHistoryAnswer other;
  // The trailing space is deliberate: the notice must match exactly, and an unknown one yields no
  // text at all.
  other.notice = "Player Withdraw & Transaction History ";
  EXPECT_EQ(History::Text(both),
            "Withdraw History \n\nAmount : 100\nPayment ID : 03001234567\nStatus :  Successfull ! "
            "\nAmount : 60\nPayment ID : HBL-77\nStatus :  Rejected ! "
            "\n\nDeposit History \n\nAmount : 500\nTransaction ID : TX1\nStatus : Pending\nTransaction Date : "
            "2026-12-24 10:00:00");
  // The deposit block keeps its two leading line breaks even when no withdrawals stand before it.
  EXPECT_EQ(History::Text(depositsOnly),
            "\n\nDeposit History \n\nAmount : 500\nTransaction ID : TX1\nStatus : Pending\nTransaction Date : "
            "2026-12-24 10:00:00");
  EXPECT_EQ(History::Text(empty), " No Transaction Yet !");
  EXPECT_EQ(History::Text(none), "No Transactions Yet !");
  EXPECT_EQ(History::Text(other), std::nullopt);
}

class HistoryWindow : public BackendFixture {};

TEST_F(HistoryWindow, LoadsEachTimeItIsShownAndKeepsItsTextOnAFailure) {
  prefs().SetString(PrefKeys::PID, "LUDO000001");
  const std::string url = Url("api/payment/history");
  // Prepared before the window is built, since the panel loads as soon as it is shown.
  http.AnswerJson(url, R"({"notice":"No Any History Found"})");
  engine.BeginBuild();
  auto* panel = engine.CreateRoot("HistoryPanel");
  auto* text = panel->CreateChild("HistoryText");
  text->AddText("old");
  auto* h = panel->AddComponent<History>();
  h->HistoryText = text->handle();
  engine.EndBuild();
  Frames();
  EXPECT_EQ(text->text()->text, "No Transactions Yet !");
  ASSERT_EQ(http.RequestsTo(url).size(), 1u);
  EXPECT_EQ(http.RequestsTo(url)[0].fields, (eng::net::FormFields{{"playerid", "LUDO000001"}}));
  // From here on every load fails. ShowHistory alone leaves the old text in place, whereas showing
  // the panel again clears it first.
  http.AnswerBody(url, "down", 502);
  h->ShowHistory();
  Frames();
  EXPECT_EQ(text->text()->text, "No Transactions Yet !");
  panel->SetActive(false);
  panel->SetActive(true);  // shown again: cleared, and the failed reload leaves it empty
  Frames();
  EXPECT_EQ(text->text()->text, "");
  // One request for the first showing, one for ShowHistory and one for showing the panel again.
  EXPECT_EQ(http.RequestsTo(url).size(), 3u);
}

// Covers the three picture cases: a path whose download fails, a null photo and a missing one. The
// last two are treated alike.
TEST_F(HistoryWindow, LeaderboardRowsInRankOrderWithPicturesOrAvatars) {
  const std::string url = Url("api/player/leaderboard");
  http.AnswerJson(url, R"({"leaderboard":[{"username":"Ayesha","wincoin":"900","photo":"/a1.jpg"},
                                          {"username":"Rafi","wincoin":"450","photo":null},
                                          {"username":"Tania","wincoin":"10"}]})");
  // The photo's path begins with a slash, so it is joined to "storage/Profile" without adding
  // another.
  http.AnswerBody(Url("storage/Profile/a1.jpg"), "not a picture", 404);
  engine.BeginBuild();
  auto* panel = engine.CreateRoot("LeaderboardPanel");
  auto* list = panel->CreateChild("List");
  auto* l = panel->AddComponent<LeaderboardData>();
  l->parentObject = list->handle();
  // With two avatars and the last one not used, only the first remains, so the expected picture is
  // certain.
  eng::Picture a = eng::Canvas(2, 2).Done("a0"), b = eng::Canvas(2, 2).Done("a1");
  l->avatars = {a, b};
  // The row's children are found by position, so their order is fixed: 1 rank, 2 picture, 3 name,
  // 4 winnings. Back only fills place 0, and leaving it out would shift all the others.
  l->leaderboardItem = [](eng::ScreenObject* parent) {
    auto* row = parent->CreateChild("Row");
    row->CreateChild("Back");
    row->CreateChild("Rank")->AddText();
    row->CreateChild("Picture")->AddPicture();
    row->CreateChild("Name")->AddText();
    row->CreateChild("Win")->AddText();
    return row;
  };
  engine.EndBuild();
  // The picture is requested only after the list has arrived, so this needs more frames than a
  // single reply.
  Frames(10);
  ASSERT_EQ(list->childCount(), 3u);
  const char* names[] = {"Ayesha", "Rafi", "Tania"};
  const char* wins[] = {"900", "450", "10"};
  for (size_t i = 0; i < 3; ++i) {
    auto* row = list->Child(i);
    // The reply holds no rank; it is the row's place in the list, counted from 1.
    EXPECT_EQ(row->Child(1)->text()->text, std::to_string(i + 1));
    EXPECT_EQ(row->Child(3)->text()->text, names[i]);
    EXPECT_EQ(row->Child(4)->text()->text, wins[i]);
  }
  // The failed download leaves the template's picture; the others get an avatar, never the last.
  EXPECT_FALSE(list->Child(0)->Child(2)->picture()->image);
  EXPECT_EQ(list->Child(1)->Child(2)->picture()->image, a);
  EXPECT_EQ(list->Child(2)->Child(2)->picture()->image, a);
}

}  // namespace
