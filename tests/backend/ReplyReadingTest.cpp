// Reading replies from a hostile network: nesting beyond the limit is refused before anything is
// built, arrays and objects are read in place, and what reaches the log is short, printable and
// free of secrets.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "backend/Replies.h"
#include "config/StaticStrings.h"

using namespace backend;
using nlohmann::json;

namespace {

// The outer object counts as the first level, so levels - 1 arrays go inside it: Nested(3) is
// {"a":[[1]]}. levels must be at least 1, as 0 would turn into a huge size_t count.
std::string Nested(int levels, const std::string& inner = "1") {
  return "{\"a\":" + std::string(size_t(levels - 1), '[') + inner + std::string(size_t(levels - 1), ']') + "}";
}

TEST(ReplyReading, NestingIsLimitedBeforeParsing) {
  struct Case {
    std::string body;
    bool readable;
  };
  // The first two rows sit on either side of the limit. In the last one the text begins with an
  // escaped quote; a scan that took it for the end of the text would count the 70 braces as
  // levels.
  const Case cases[] = {
      {Nested(kMaxJsonDepth), true},
      {Nested(kMaxJsonDepth + 1), false},
      {Nested(60000), false},
      {"{\"a\":" + std::string(60000, '['), false},  // deep and never closed
      {"{\"a\":\"" + std::string(60000, '[') + "\"}", true},  // brackets inside a text do not nest
      {"{\"a\":\"\\\"" + std::string(70, '{') + "\"}", true},  // nor after an escaped quote
  };
  for (const auto& c : cases) {
    json j;
    std::string why;
    // Only the first 80 characters go into the failure message, since some bodies are over 100,000
    // characters long.
    EXPECT_EQ(detail::ParseObject(c.body, j, why), c.readable) << c.body.substr(0, 80);
    if (!c.readable) {
      EXPECT_FALSE(why.empty());
    }
  }
}

TEST(ReplyReading, ADeepReplyIsUnreadableForEveryReader) {
  // The body carries the sentences that mean success to some readers, so one that got as far as
  // its fields would return a filled answer instead of an unreadable one.
  eng::net::HttpResult r;
  r.status = 200;
  r.body = "{\"message\":\"All Details Fetched Successfully\",\"notice\":\"Coin Updated\",\"gameconfig\":" +
           std::string(60000, '[') + std::string(60000, ']') + "}";
  // Every reader of the catalogue, on the same 120 KB of nesting.
  const std::vector<std::pair<const char*, std::function<Answer()>>> readers = {
      {"version", [&] { return Answer(detail::ConvertJson<AppVersionAnswer>(r, &ReadAppVersion)); }},
      {"details", [&] { return Answer(detail::ConvertJson<DetailsAnswer>(r, &ReadDetails)); }},
      {"register", [&] { return Answer(detail::ConvertJson<RegisterAnswer>(r, &ReadRegister)); }},
      {"checkuser", [&] { return Answer(detail::ConvertJson<MessageAnswer>(r, &ReadMessage)); }},
      {"refer", [&] { return Answer(detail::ConvertJson<NoticeAnswer>(r, &ReadNotice)); }},
      {"history", [&] { return Answer(detail::ConvertJson<PaymentHistoryAnswer>(r, &ReadPaymentHistory)); }},
      {"leaderboard", [&] { return Answer(detail::ConvertJson<LeaderboardAnswer>(r, &ReadLeaderboard)); }},
      {"settlement", [&] { return Answer(detail::ConvertJson<CoinAnswer>(r, &ReadCoins)); }},
      {"withdraw", [&] { return Answer(detail::ConvertJson<WithdrawAnswer>(r, &ReadWithdraw)); }},
  };
  // Each reader's own result is turned into an Answer, which lets all nine share one table and the
  // same checks.
  for (const auto& [name, read] : readers) {
    Answer a = read();
    EXPECT_TRUE(a.unreadable()) << name;
    EXPECT_NE(a.error.find("nested deeper"), std::string::npos) << name;
    // The 40 extra characters leave room for the note that gives the full size.
    EXPECT_LE(a.body.size(), kLogBodyChars + 40) << name;  // the log form of 120 KB is short
    // The size is that of the whole reply, even though the body kept for the log is cut.
    EXPECT_EQ(a.bodyBytes, r.body.size()) << name;
  }
  auto d = detail::ConvertJson<DetailsAnswer>(r, &ReadDetails);
  EXPECT_EQ(d.message, "");  // nothing of it was read
}

TEST(ReplyReading, ElementsAndObjectsAreReadInPlace) {
  json j = json::parse(R"({"list":[{"x":"1"},{"x":"2"}],"obj":{"k":"v"},"num":5})");
  auto list = Elements(j, "list");
  ASSERT_EQ(list.size(), 2u);
  // Equal addresses prove that the element was not copied. The list therefore points into j and
  // must not be used after j is gone or changed.
  EXPECT_EQ(&list[0].get(), &j["list"][0]);
  EXPECT_EQ(Text(list[1], "x"), "2");
  EXPECT_EQ(&Object(j, "obj"), &j["obj"]);
  // A value of the wrong kind reads as empty instead of failing: the number 5 asked for as an
  // object, and an object asked for as a list.
  EXPECT_TRUE(Object(j, "num").empty());
  EXPECT_TRUE(Elements(j, "obj").empty());
}

TEST(ReplyReading, LogLinesAreShortPrintableAndHoldNoSecret) {
  EXPECT_EQ(LogBody("{\"notice\":\"Coin Updated\"}"), "{\"notice\":\"Coin Updated\"}");  // short: as it came
  std::string big(50 * 1000 * 1000, 'x');
  std::string shown = LogBody(big);
  EXPECT_LE(shown.size(), kLogBodyChars + 40);
  EXPECT_NE(shown.find("(50000000 bytes)"), std::string::npos);
  EXPECT_EQ(LogBody(std::string("a\nb\0c\xff\xc3\x28", 8)), "a?b?c?" "?(");

  // Secrets at the top level, inside a nested object and as a bare number all have to disappear,
  // while the notice stays readable.
  std::string secret = LogBody(
      R"({"notice":"ok","token":"s3cr3t-t0k3n","session":"5e55-10n","data":{"api_key":"k-123","otp_code":123456}})");
  for (const char* s : {"s3cr3t-t0k3n", "5e55-10n", "k-123", "123456"}) EXPECT_EQ(secret.find(s), std::string::npos) << secret;
  EXPECT_NE(secret.find("\"notice\":\"ok\""), std::string::npos);

  StaticStrings::baseURL = "http://backend.test/";
  // The backend's own address is cut off the front, a foreign host stays in the name, and whatever
  // follows "?" is dropped, since keys and ids travel there.
  EXPECT_EQ(CallName("http://backend.test/api/player/details"), "api/player/details");
  EXPECT_EQ(CallName("http://backend.test/get-referral-code.php?playfab_id=P1"), "get-referral-code.php");
  EXPECT_EQ(CallName("https://gateway.test/send?apikey=K#x"), "gateway.test/send");
  // baseURL is static, so it is put back for the tests that run after this one.
  StaticStrings::ResetDefaults();
}

}  // namespace
