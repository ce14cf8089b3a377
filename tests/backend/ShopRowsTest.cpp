// The shop's rows follow the list of the last reply: rebuilt only when the list changed, and never
// more rows than a screen shows, however long the list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/BuyItemControl.h"
#include "platform/engine/Engine.h"

namespace {

struct ShopRows : ::testing::Test {
  eng::Engine engine{eng::Engine::Options{3, {}, false}};
  eng::ScreenObject* list = engine.CreateRoot("CoinList");
  std::vector<std::string> shown;
  int made = 0;
  BuyItemControl::RowMaker maker = [this](eng::ScreenObject* parent) {
    ++made;
    auto* row = parent->CreateChild("Row");
    return row->AddComponent<BuyItemControl>();
  };

  std::vector<std::string> Live() {
    std::vector<std::string> out;
    for (auto& ch : list->children())
      if (!ch->IsDestroyed()) out.push_back(ch->GetComponent<BuyItemControl>()->amt);
    return out;
  }
  static std::vector<std::string> Amounts(int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back(std::to_string(100 + i));
    return v;
  }
};

TEST_F(ShopRows, AListIsBuiltOnceAndRebuiltOnlyWhenItChanges) {
  const std::vector<std::string> first{"100", "500", "1000"};
  EXPECT_TRUE(BuyItemControl::FillRows(list, first, shown, maker));
  EXPECT_EQ(Live(), first);
  EXPECT_EQ(made, 3);

  // The same list again (every poll): the rows stay, nothing is made.
  engine.Frame(1.f / 60);
  auto* before = list->children().front().get();
  EXPECT_FALSE(BuyItemControl::FillRows(list, first, shown, maker));
  EXPECT_EQ(made, 3);
  EXPECT_EQ(list->children().front().get(), before);

  // A changed amount, a shorter list, an empty list: each replaces the rows.
  for (const auto& next : {std::vector<std::string>{"100", "600", "1000"}, std::vector<std::string>{"50"},
                           std::vector<std::string>{}}) {
    EXPECT_TRUE(BuyItemControl::FillRows(list, next, shown, maker));
    EXPECT_EQ(Live(), next);
    engine.Frame(1.f / 60);
  }
}

TEST_F(ShopRows, AHugeListShowsTheFirstHundredAndIsNotRebuiltEachPoll) {
  auto huge = Amounts(100000);
  EXPECT_TRUE(BuyItemControl::FillRows(list, huge, shown, maker));
  auto live = Live();
  ASSERT_EQ(live.size(), BuyItemControl::kMaxRows);
  EXPECT_EQ(live.front(), "100");
  EXPECT_EQ(live.back(), std::to_string(100 + BuyItemControl::kMaxRows - 1));
  engine.Frame(1.f / 60);
  EXPECT_FALSE(BuyItemControl::FillRows(list, huge, shown, maker));
  EXPECT_EQ(made, int(BuyItemControl::kMaxRows));
  // A list that differs only beyond what is shown shows the same rows: nothing to rebuild.
  huge.back() = "1";
  EXPECT_FALSE(BuyItemControl::FillRows(list, huge, shown, maker));
}

}  // namespace
