/*
 * Checks the table of preference keys and the typed readers built on it. The first tests walk
 * PrefKeyTable() for the consistency the readers rely on: unique keys, a meaning, a default of the
 * declared type. The later ones go through a fresh eng::Prefs, so nothing stored by one test
 * reaches another, and compare what is read back for stored and missing keys.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "config/PrefKeys.h"
#include "config/StaticStrings.h"
#include "platform/engine/Prefs.h"

namespace {

TEST(PrefKeysTest, EveryKeyIsDefinedOnce) {
  std::set<std::string_view> seen;
  for (const auto& info : PrefKeyTable()) {
    EXPECT_FALSE(info.key.empty());
    EXPECT_FALSE(info.meaning.empty()) << info.key;
    // insert().second is false when the key is already in the set, so a second row with the same
    // key fails here and is named.
    EXPECT_TRUE(seen.insert(info.key).second) << "twice: " << info.key;
  }
}

// A default of the wrong type would be silently ignored by the typed readers.
TEST(PrefKeysTest, DefaultsHaveTheKeysType) {
  for (const auto& info : PrefKeyTable()) {
    // monostate marks a key without a default, which has no type to compare.
    if (std::holds_alternative<std::monostate>(info.def)) continue;
    switch (info.type) {
      case PrefType::Int:
        EXPECT_TRUE(std::holds_alternative<int>(info.def)) << info.key;
        break;
      case PrefType::Float:
        EXPECT_TRUE(std::holds_alternative<float>(info.def)) << info.key;
        break;
      case PrefType::Text:
        EXPECT_TRUE(std::holds_alternative<std::string_view>(info.def)) << info.key;
        break;
    }
  }
}

TEST(PrefKeysTest, SwitchKeysAreIntKeysOfTheTable) {
  for (const std::string& key :
       {StaticStrings::SoundsKey, StaticStrings::MusicKey, StaticStrings::VibrationsKey,
        StaticStrings::NotificationsKey, StaticStrings::FriendsRequestesKey, StaticStrings::PrivateRoomKey}) {
    const PrefKeyInfo* info = FindPrefKey(key);
    ASSERT_NE(info, nullptr) << key;
    EXPECT_EQ(info->type, PrefType::Int) << key;
  }
}

// A write under either name must be read under the other; one entry in All() proves a shared slot,
// not two kept in step.
TEST(PrefKeysTest, MusicAndSoundAreOneStoredSwitch) {
  eng::Prefs prefs;
  prefs.SetInt(StaticStrings::MusicKey, 1);  // music off
  EXPECT_EQ(prefs.GetInt(StaticStrings::SoundsKey), 1);
  prefs.SetInt(StaticStrings::SoundsKey, 0);  // sound on again
  EXPECT_EQ(prefs.GetInt(StaticStrings::MusicKey), 0);
  EXPECT_EQ(prefs.All().size(), 1u);
}

struct MissingKeyCase {
  const char* key;
  std::string expected;  // as text, whatever the key's type
};

TEST(PrefKeysTest, MissingKeysReadAsTheirDefaults) {
  const std::vector<MissingKeyCase> cases = {
      {PrefKeys::login, "NO"},       {PrefKeys::MW, "50"},   {PrefKeys::GamesPlayed, "1"},
      {PrefKeys::EnableSounds, "0"}, {PrefKeys::Coins, "0"}, {PrefKeys::PID, ""},
  };
  eng::Prefs prefs;
  for (const auto& c : cases) {
    const PrefKeyInfo* info = FindPrefKey(c.key);
    ASSERT_NE(info, nullptr) << c.key;
    // The key's declared type picks the reader. std::to_string prints a float with six decimals,
    // so a Float case would need text such as "0.000000".
    std::string got = info->type == PrefType::Text  ? ReadPrefText(prefs, c.key)
                      : info->type == PrefType::Int ? std::to_string(ReadPrefInt(prefs, c.key))
                                                    : std::to_string(ReadPrefFloat(prefs, c.key));
    EXPECT_EQ(got, c.expected) << c.key;
  }
}

TEST(PrefKeysTest, StoredValuesWinOverDefaults) {
  eng::Prefs prefs;
  prefs.SetInt(PrefKeys::MW, 200);
  prefs.SetString(PrefKeys::login, "YES");
  prefs.SetFloat(PrefKeys::Comm, 12.5f);
  EXPECT_EQ(ReadPrefInt(prefs, PrefKeys::MW), 200);
  EXPECT_EQ(ReadPrefText(prefs, PrefKeys::login), "YES");
  EXPECT_FLOAT_EQ(ReadPrefFloat(prefs, PrefKeys::Comm), 12.5f);
}

}  // namespace
