/*
 * Checks the conversion between the three game enums and their texts in both directions. Each
 * listed member is written with ToString and its name is parsed back, so a renamed member shows up
 * here before it breaks room properties. Texts that match no member must parse to an empty result,
 * not to a default member.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/GameEnums.h"

namespace {

// The names travel inside room properties, so they must read back to the same member.
TEST(GameEnumsTest, NamesReadBackToTheirMember) {
  struct ModeCase {
    MyGameMode v;
    const char* name;
  };
  for (auto c : std::vector<ModeCase>{
           {MyGameMode::Classic, "Classic"}, {MyGameMode::Master, "Master"}, {MyGameMode::Quick, "Quick"}}) {
    EXPECT_EQ(ToString(c.v), c.name);
    EXPECT_EQ(ParseMyGameMode(c.name), c.v) << c.name;
  }
  struct TypeCase {
    MyGameType v;
    const char* name;
  };
  for (auto c : std::vector<TypeCase>{{MyGameType::TwoPlayer, "TwoPlayer"},
                                      {MyGameType::FourPlayer, "FourPlayer"},
                                      {MyGameType::Private, "Private"}}) {
    EXPECT_EQ(ToString(c.v), c.name);
    EXPECT_EQ(ParseMyGameType(c.name), c.v) << c.name;
  }
  struct SubCase {
    MyGameSubType v;
    const char* name;
  };
  for (auto c : std::vector<SubCase>{{MyGameSubType::PrivateTwoPlayer, "PrivateTwoPlayer"},
                                     {MyGameSubType::PrivateFourPlayer, "PrivateFourPlayer"}}) {
    EXPECT_EQ(ToString(c.v), c.name);
    EXPECT_EQ(ParseMyGameSubType(c.name), c.v) << c.name;
  }
}

TEST(GameEnumsTest, OtherTextsAreNotMembers) {
  // Parsing wants the exact name: other case, a trailing blank, two names joined, a number or an
  // extra character all fail, as does the empty text.
  for (const char* text : {"", "classic", "Classic ", "ClassicTwoPlayer", "0", "Private2"}) {
    EXPECT_FALSE(ParseMyGameMode(text)) << text;
    EXPECT_FALSE(ParseMyGameType(text)) << text;
    EXPECT_FALSE(ParseMyGameSubType(text)) << text;
  }
  // A value outside the enum gives an empty text, which in turn parses to no member.
  EXPECT_EQ(ToString(static_cast<MyGameMode>(7)), "");
}

}  // namespace
