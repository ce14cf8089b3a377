/*
 * Exercises the process-wide StaticStrings: the fee lists with their labels, the settings taken
 * over by LoadSettings, and the return to defaults. The fields are static, so a change made in one
 * test would show in the next; the fixture therefore resets them around each test. Most tests fill
 * an eng::Settings, load it and then read fields or accessors. Two of them go on to write to
 * eng::Log, because loading a secret also has to keep it out of later log lines.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "config/StaticStrings.h"
#include "platform/engine/Log.h"
#include "platform/engine/Settings.h"

namespace {

// Resetting before the test removes what other suites left behind; resetting after it keeps this
// suite's values from reaching them.
class StaticStringsTest : public ::testing::Test {
 protected:
  void SetUp() override { StaticStrings::ResetDefaults(); }
  void TearDown() override { StaticStrings::ResetDefaults(); }
};

// Labels of the compiled-in fees, position by position: 10000 is "10k" and 1000000 is "1M". Shared
// by the test of the defaults and the test of the reset.
const std::vector<std::string> kDefaultLabels = {"500", "2000", "10k", "50k", "250k", "1M",
                                                 "2M",  "5M",   "6M",  "8M",  "9M"};

TEST_F(StaticStringsTest, DefaultFeeListsAreParallel) {
  EXPECT_EQ(StaticStrings::bidValues,
            (std::vector<int>{500, 2000, 10000, 50000, 250000, 1000000, 2000000, 5000000, 6000000, 8000000, 9000000}));
  EXPECT_EQ(StaticStrings::bidValuesStrings, kDefaultLabels);
}

// Five fees rewrite the first five of eleven labels, so 1500 replaces "250k" at index 4 and the
// six labels from "1M" on stay. The label list can thus be longer than the fee list: loop over
// bidValues, not over the labels.
TEST_F(StaticStringsTest, ShorterRemoteFeeListKeepsTheLaterLabels) {
  StaticStrings::ReplaceBidValues({100, 200, 300, 400, 1500});
  EXPECT_EQ(StaticStrings::bidValues, (std::vector<int>{100, 200, 300, 400, 1500}));
  EXPECT_EQ(StaticStrings::bidValuesStrings,
            (std::vector<std::string>{"100", "200", "300", "400", "1500", "1M", "2M", "5M", "6M", "8M", "9M"}));
}

// Twelve fees against eleven labels: the label list has to grow by one, or the last fee would have
// no label. Rewritten labels are plain digits, so 1000000 becomes "1000000" and not the "1M" of
// the defaults.
TEST_F(StaticStringsTest, LongerRemoteFeeListGivesEveryFeeALabel) {
  std::vector<int> fees = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 1000000};
  StaticStrings::ReplaceBidValues(fees);
  EXPECT_EQ(StaticStrings::bidValues, fees);
  EXPECT_EQ(StaticStrings::bidValuesStrings,
            (std::vector<std::string>{"10", "20", "30", "40", "50", "60", "70", "80", "90", "100", "110", "1000000"}));
}

// Each reply rewrites the labels of the list as it stands, so a later shorter list leaves the
// plain labels of the earlier one behind it, not the compiled-in ones.
TEST_F(StaticStringsTest, ReplacementWorksOnTheCurrentLabels) {
  StaticStrings::ReplaceBidValues({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  // One fee rewrites index 0 only, turning "1" into "500". Labels "2" to "12" come from the
  // twelve-fee call before it.
  StaticStrings::ReplaceBidValues({500});
  EXPECT_EQ(StaticStrings::bidValues, std::vector<int>{500});
  EXPECT_EQ(StaticStrings::bidValuesStrings,
            (std::vector<std::string>{"500", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
}

TEST_F(StaticStringsTest, SettingsComeFromTheDeployment) {
  eng::Settings s;
  s.Set("baseURL", "https://api.example.test/v2/");
  s.Set("PhotonAppID", "11111111-2222-3333-4444-555555555555");
  s.Set("PhotonChatID", "66666666-7777-8888-9999-aaaaaaaaaaaa");
  s.Set("AndroidPackageName", "com.Example.Game");
  s.Set("ShareApkLink", "https://dl.example.test/app.apk");
  s.Set("paymentURl", "https://pay.example.test/form");
  s.Set("addCoinsHackString", "abcdefghijklmn");
  StaticStrings::LoadSettings(s);
  EXPECT_EQ(StaticStrings::baseURL, "https://api.example.test/v2/");
  EXPECT_EQ(StaticStrings::PhotonAppID, "11111111-2222-3333-4444-555555555555");
  EXPECT_EQ(StaticStrings::PhotonChatID, "66666666-7777-8888-9999-aaaaaaaaaaaa");
  EXPECT_EQ(StaticStrings::AndroidPackageName, "com.Example.Game");
  EXPECT_EQ(StaticStrings::ShareApkLink, "https://dl.example.test/app.apk");
  EXPECT_EQ(StaticStrings::paymentURl, "https://pay.example.test/form");
  EXPECT_EQ(StaticStrings::addCoinsHackString, "abcdefghijklmn");
}

// Accepts the 8-4-4-4-12 form: 36 characters, dashes at indexes 8, 13, 18 and 23, hex digits of
// either case elsewhere. The version digits are not looked at.
bool IsUuidText(const std::string& s) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // The cast is needed because isxdigit is undefined for negative values, which a plain char may
    // hold.
    if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

TEST_F(StaticStringsTest, AbsentSettingsFallBackToLocalDefaults) {
  // Values from an earlier load must not survive a load without them.
  eng::Settings earlier;
  earlier.Set("PhotonAppID", "something else");
  earlier.Set("addCoinsHackString", "zzzzzzzzzzzzzz");
  StaticStrings::LoadSettings(earlier);

  // An empty Settings must overwrite the fields set by the load above, not leave them as they are.
  StaticStrings::LoadSettings(eng::Settings{});
  EXPECT_EQ(StaticStrings::baseURL, "http://127.0.0.1:8740/");
  EXPECT_EQ(StaticStrings::AndroidPackageName, "com.Quillmont.Korvala");
  EXPECT_EQ(StaticStrings::paymentURl, "http://127.0.0.1:8740/pay/");
  EXPECT_EQ(StaticStrings::ShareApkLink, "http://127.0.0.1:8740/download");
  EXPECT_TRUE(IsUuidText(StaticStrings::PhotonAppID)) << StaticStrings::PhotonAppID;
  EXPECT_TRUE(IsUuidText(StaticStrings::PhotonChatID)) << StaticStrings::PhotonChatID;
  // The two ids are separate defaults; one value used for both would pass the form checks above.
  EXPECT_NE(StaticStrings::PhotonAppID, StaticStrings::PhotonChatID);
  EXPECT_EQ(StaticStrings::addCoinsHackString, "");  // no built-in code
}

TEST_F(StaticStringsTest, AddressesFollowTheConfiguredBase) {
  eng::Settings s;
  s.Set("baseURL", "http://10.0.0.5:9000");  // the trailing "/" is added
  StaticStrings::LoadSettings(s);
  EXPECT_EQ(StaticStrings::baseURL, "http://10.0.0.5:9000/");
  EXPECT_EQ(StaticStrings::paymentURl, "http://10.0.0.5:9000/pay/");
  EXPECT_EQ(StaticStrings::ShareApkLink, "http://10.0.0.5:9000/download");
}

// The rest of the deployment table: each setting reaches its field, a switch reads its usual
// spellings, and an address left unset follows the base wherever it is used.
TEST_F(StaticStringsTest, EveryDeploymentSettingReachesItsTypedField) {
  // Ties a setting's name to the member it must land in, through a pointer to member, so a new
  // text setting needs just one more row.
  struct Row {
    const char* key;
    const char* value;
    std::string DeploymentSettings::*field;
  };
  const Row rows[] = {
      {"smsGatewayURL", "http://sms.test/send", &DeploymentSettings::smsGatewayURL},
      {"smsGatewayKey", "gateway-key-0000", &DeploymentSettings::smsGatewayKey},
      {"redeemURL", "http://redeem.test/r", &DeploymentSettings::redeemURL},
      {"PicURl", "http://pics.test/p/", &DeploymentSettings::PicURl},
      {"providerAccountURL", "http://provider.test/a", &DeploymentSettings::providerAccountURL},
      {"adminSiteURL", "http://admin.test/", &DeploymentSettings::adminSiteURL},
      {"supportEmail", "help@example.test", &DeploymentSettings::supportEmail},
      {"placeholderName", "Guest", &DeploymentSettings::placeholderName},
      {"placeholderEmail", "guest@example.test", &DeploymentSettings::placeholderEmail},
      {"googleWebClientId", "client-1", &DeploymentSettings::googleWebClientId},
      {"appVersion", "2.5", &DeploymentSettings::appVersion},
  };
  eng::Settings s;
  // All rows go into one load, and their values differ from one another, so two settings swapped
  // between fields would be noticed.
  for (auto& r : rows) s.Set(r.key, r.value);
  StaticStrings::LoadSettings(s);
  for (auto& r : rows) EXPECT_EQ(StaticStrings::Deployment().*r.field, r.value) << r.key;
  EXPECT_EQ(StaticStrings::SmsGatewayURL(), "http://sms.test/send");
  EXPECT_EQ(StaticStrings::PicURl(), "http://pics.test/p/");

  // Unrecognised text such as "maybe" counts as off. Each spelling gets its own Settings, so no
  // earlier value can answer for it.
  for (auto [text, on] : {std::pair{"true", true}, {"on", true}, {"1", true}, {"yes", true}, {"false", false},
                          {"off", false}, {"maybe", false}}) {
    eng::Settings d;
    d.Set("debugInputs", text);
    StaticStrings::LoadSettings(d);
    EXPECT_EQ(StaticStrings::DebugInputs(), on) << text;
  }
}

TEST_F(StaticStringsTest, UnsetAddressesFollowTheBaseWhereTheyAreUsed) {
  StaticStrings::LoadSettings(eng::Settings{});
  // Assigned after the load on purpose: the accessors below must put the address together when
  // called, since a copy made at load time would still hold the local default base.
  StaticStrings::baseURL = "http://backend.test/";  // as a test or a later load sets it
  EXPECT_EQ(StaticStrings::SmsGatewayURL(), "http://backend.test/sms/send");
  EXPECT_EQ(StaticStrings::RedeemURL(), "http://backend.test/redeem");
  EXPECT_EQ(StaticStrings::PicURl(), "http://backend.test/storage/");
  EXPECT_EQ(StaticStrings::ProviderAccountURL(), "http://backend.test/provider/account");
  EXPECT_EQ(StaticStrings::AdminSiteURL(), "http://backend.test/");
  EXPECT_FALSE(StaticStrings::DebugInputs());
  EXPECT_EQ(StaticStrings::Deployment().appVersion, "1.0");
}

// LoadSettings takes the values over at the moment of the call. Changing the Settings object
// afterwards has no effect until it is loaded again, so the base stays at the default used when
// the key was absent.
TEST_F(StaticStringsTest, SettingsAreReadOnceAtTheLoad) {
  eng::Settings s;
  s.Set("debugInputs", "true");
  StaticStrings::LoadSettings(s);
  s.Set("debugInputs", "false");  // a later change of the raw values is not seen
  s.Set("baseURL", "http://elsewhere.test/");
  EXPECT_TRUE(StaticStrings::DebugInputs());
  EXPECT_EQ(StaticStrings::baseURL, "http://127.0.0.1:8740/");
}

// Loading the key is what makes the log hide it, so the load has to come before the line is
// written.
TEST_F(StaticStringsTest, TheGatewayKeyNeverReachesTheLog) {
  eng::Settings s;
  s.Set("smsGatewayKey", "Gateway-Key-For-Tests-42");
  StaticStrings::LoadSettings(s);
  eng::Log::Clear();
  eng::Log::Line("sending with Gateway-Key-For-Tests-42");
  auto last = eng::Log::Last(1);
  // The line itself must still be logged, just without the key; this also guards the access to
  // last[0].
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].find("Gateway-Key-For-Tests-42"), std::string::npos) << last[0];
}

// The same rule for the rename code, which arrives through a different setting and so needs its
// own check.
TEST_F(StaticStringsTest, RenameCodeNeverReachesTheLog) {
  eng::Settings s;
  s.Set("addCoinsHackString", "SecretRename14");
  StaticStrings::LoadSettings(s);
  eng::Log::Clear();
  eng::Log::Line("new name SecretRename14");
  auto last = eng::Log::Last(1);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].find("SecretRename14"), std::string::npos) << last[0];
}

// Disturbs a list pair, a number and a message list, then expects the reset to restore all of
// them: 11 fees, 30 and 18 messages.
TEST_F(StaticStringsTest, ResetDefaultsUndoesRuntimeChanges) {
  StaticStrings::ReplaceBidValues({1});
  StaticStrings::WaitTimeUntilStartWithBots = 1;
  StaticStrings::chatMessages.clear();
  StaticStrings::ResetDefaults();
  EXPECT_EQ(StaticStrings::bidValuesStrings, kDefaultLabels);
  EXPECT_EQ(StaticStrings::bidValues.size(), 11u);
  EXPECT_FLOAT_EQ(StaticStrings::WaitTimeUntilStartWithBots, 30);
  EXPECT_EQ(StaticStrings::chatMessages.size(), 18u);
}

TEST_F(StaticStringsTest, ChatPacksMatchTheirNames) {
  // Packs and names are matched by index, so a pack added without a name, or the reverse, would
  // shift or lose a title.
  ASSERT_EQ(StaticStrings::chatMessagesExtended.size(), StaticStrings::chatNames.size());
  for (const auto& pack : StaticStrings::chatMessagesExtended) EXPECT_EQ(pack.size(), 6u);
}

}  // namespace
