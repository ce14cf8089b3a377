// The chat broker's account file and names, in process: which ids may name a broker account and
// stand as a topic level, and the file a broker starts from (the admin's password only as a
// salted hash, nothing allowed by default).
#include <gtest/gtest.h>

#include "backend/ChatSecurity.h"

namespace korvala::chat {
namespace {

using nlohmann::json;

TEST(ChatBrokerAccounts, OnlyIdsThatStayOneTopicLevelNameAnAccount) {
  struct Case {
    std::string id;
    bool ok;
  };
  const Case cases[] = {
      {"LUDO000123", true},
      {"google-4711_x.y", true},
      {std::string(64, 'a'), true},
      {"", false},
      {std::string(65, 'a'), false},
      {"LUDO/000123", false},
      {"LUDO+", false},
      {"#", false},
      {std::string("LUDO\0x", 6), false},
      {"$SYS", false},
      {"LU DO", false},
      {"LUDO\n", false},
      {"LUD\xc3\x96", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsChatUserId(c.id), c.ok) << c.id;
}

TEST(ChatBrokerAccounts, TheStartFileHoldsTheAdminAsASaltedHashAndAllowsNothingByDefault) {
  const std::string password = "a-long-admin-password-42";
  json file = SecurityFile("korvala-admin", password);
  EXPECT_EQ(file.dump().find(password), std::string::npos);

  const json& defaults = file["defaultACLAccess"];
  EXPECT_EQ(defaults["publishClientSend"], false);
  EXPECT_EQ(defaults["publishClientReceive"], false);
  EXPECT_EQ(defaults["subscribe"], false);

  ASSERT_EQ(file["clients"].size(), 1u);
  const json& admin = file["clients"][0];
  EXPECT_EQ(admin["username"], "korvala-admin");
  EXPECT_TRUE(PasswordMatches(admin, password));
  EXPECT_FALSE(PasswordMatches(admin, password + "x"));
  EXPECT_FALSE(PasswordMatches(admin, ""));
  // A fresh salt each time: two files of one password differ.
  EXPECT_NE(SecurityFile("korvala-admin", password)["clients"][0]["salt"], admin["salt"]);

  EXPECT_THROW(SecurityFile("korvala-admin", "short"), std::runtime_error);
  EXPECT_THROW(SecurityFile("admin/#", password), std::runtime_error);
}

}  // namespace
}  // namespace korvala::chat
