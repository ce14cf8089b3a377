// The realtime database's request paths and the frames its listeners are sent, in process: which
// targets name which keys, and what a listener at, under or above a written path receives.
#include <gtest/gtest.h>

#include "backend/DbPath.h"
#include "backend/DbStreams.h"

namespace korvala::db {
namespace {

using nlohmann::json;

// Takes its path by value, so the caller's stays as it was: With(list, "k1") gives five levels
// while list keeps its four for the cases that follow.
Path With(Path path, const std::string& key) {
  path.push_back(key);
  return path;
}

// Push keys sort in the order they were made, also when many are made in one millisecond.
TEST(DbPath, PushKeysSortInTheOrderTheyWereMade) {
  // A tight loop of 2,000 keys puts many into one millisecond, where a time part alone would tie.
  std::vector<std::string> keys;
  for (int i = 0; i < 2000; ++i) keys.push_back(PushKey());
  for (std::size_t i = 1; i < keys.size(); ++i) {
    ASSERT_EQ(keys[i].size(), 20u);
    // Strictly less, so this also rules out duplicates; the comparison is bytewise.
    ASSERT_LT(keys[i - 1], keys[i]) << "key " << i;
  }
}

TEST(DbPath, TargetsNameTheirDecodedKeys) {
  struct Case {
    const char* target;
    // An empty Path is the root and a valid answer; nullopt means that the target is refused.
    std::optional<Path> keys;
  };
  // Keys are judged after decoding: "%2E%2E" is refused like "..", and "%2F" is refused rather
  // than splitting a level. Only the last ".json" is the suffix, so "a.b.json" leaves the key
  // "a.b", refused for its dot.
  const Case cases[] = {
      {"/db/.json", Path{}},
      {"/db/Player/LUDO000001/Coin%20Transfer%20Hestory/Send.json",
       Path{"Player", "LUDO000001", "Coin Transfer Hestory", "Send"}},
      {"/db/Player/LUDO000001/Coin%20Transfer%20Hestory/Received/9:5:7-On-18:12:2026.json",
       Path{"Player", "LUDO000001", "Coin Transfer Hestory", "Received", "9:5:7-On-18:12:2026"}},
      {"/db/a+b.json", Path{"a+b"}},  // "+" is not a blank in a path
      {"/db/%C3%A9t%C3%A9.json", Path{"\xC3\xA9t\xC3\xA9"}},
      {"/db/depnumber/settings/.json", Path{"depnumber", "settings"}},
      {"/db/a", std::nullopt},
      {"/dbx/a.json", std::nullopt},
      {"/db/a//b.json", std::nullopt},
      {"/db//a.json", std::nullopt},
      {"/db/../a.json", std::nullopt},
      {"/db/a/%2E%2E.json", std::nullopt},
      {"/db/a%2Fb.json", std::nullopt},
      {"/db/a.b.json", std::nullopt},
      {"/db/%5Ba%5D.json", std::nullopt},
      {"/db/a%09b.json", std::nullopt},
      {"/db/a%7F.json", std::nullopt},
      {"/db/%C0%AF.json", std::nullopt},  // an overlong "/"
      {"/db/%ED%A0%80.json", std::nullopt},  // a surrogate
  };
  // The longest case has five keys, so the limit of 32 decides none of them.
  for (const Case& c : cases) EXPECT_EQ(ParsePath(c.target, 32), c.keys) << c.target;
  // The limit is inclusive: three keys exceed 2, two just fit.
  EXPECT_FALSE(ParsePath("/db/a/b/c.json", 2));
  EXPECT_TRUE(ParsePath("/db/a/b.json", 2));
}

TEST(DbPath, BodiesAreStoredWithoutNullsAndWithArraysAsObjects) {
  Limits limits;
  // Index 0 becomes the key "0"; index 1 is null, and index 2 is empty once its own null is gone,
  // so both vanish, as does the empty "c".
  EXPECT_EQ(ParseBody(R"({"a":[1,null,{"b":null}],"c":{}})", 0, limits), json({{"a", {{"0", 1}}}}));
  EXPECT_EQ(ParseBody("{}", 0, limits), json(nullptr));
  // Unlike a body, a patch keeps a null directly under its root.
  EXPECT_EQ(ParsePatch(R"({"a":null,"b":{"c":1}})", 0, limits), json({{"a", nullptr}, {"b", {{"c", 1}}}}));
  EXPECT_FALSE(ParsePatch("[1]", 0, limits));
  // The second argument counts levels already above the body: 1 + 2 levels reach the limit of 3,
  // while 1 + 3 exceed it.
  limits.maxDepth = 3;
  EXPECT_TRUE(ParseBody(R"({"a":{"b":1}})", 1, limits));
  EXPECT_FALSE(ParseBody(R"({"a":{"b":{"c":1}}})", 1, limits));
  // One level deep, the array passes the depth limit, so its three leaves alone cause the refusal.
  limits.maxLeaves = 2;
  EXPECT_FALSE(ParseBody("[1,2,3]", 0, limits));
}

TEST(DbStreams, ListenersSeeChangesAtUnderAndAboveTheirPath) {
  Path list{"Player", "P", "Coin Transfer Hestory", "Received"};
  Event added{"put", {"Player", "P", "Coin Transfer Hestory", "Received", "k1"}, "5|Q|Unclam"};
  Event patched{"patch", {"Player", "P", "Coin Transfer Hestory"}, {{"Received", {{"k2", "6|Q|Unclam"}}}, {"Send", nullptr}}};
  Event elsewhere{"put", {"Player", "Q"}, {{"x", 1}}};
  Event removedAbove{"put", {"Player", "P"}, nullptr};
  struct Case {
    const char* what;
    Path listen;
    // A reference, so the events must be declared before the cases and outlive them.
    const Event& event;
    std::optional<std::pair<std::string, json>> frame;
  };
  // Paths in frames are relative to the listener. A write at or above it arrives as a put at "/"
  // with just its part of the data, even when the write was a patch; a patch below it stays a
  // patch.
  const Case cases[] = {
      {"a child added", list, added, std::make_pair(std::string("put"), json{{"path", "/k1"}, {"data", "5|Q|Unclam"}})},
      {"the same at the root", {}, added,
       std::make_pair(std::string("put"), json{{"path", "/Player/P/Coin Transfer Hestory/Received/k1"}, {"data", "5|Q|Unclam"}})},
      {"at the record itself", With(list, "k1"), added, std::make_pair(std::string("put"), json{{"path", "/"}, {"data", "5|Q|Unclam"}})},
      {"a sibling record", With(list, "k9"), added, std::nullopt},
      {"a patch above, naming the list", list, patched,
       std::make_pair(std::string("put"), json{{"path", "/"}, {"data", {{"k2", "6|Q|Unclam"}}}})},
      {"a patch above, not naming the listened child", {"Player", "P", "Coin Transfer Hestory", "Other"}, patched, std::nullopt},
      {"a patch at an ancestor of the listener",
       {"Player", "P"}, patched,
       std::make_pair(std::string("patch"),
                      json{{"path", "/Coin Transfer Hestory"}, {"data", {{"Received", {{"k2", "6|Q|Unclam"}}}, {"Send", nullptr}}}})},
      {"another player's path", list, elsewhere, std::nullopt},
      {"removed above", list, removedAbove, std::make_pair(std::string("put"), json{{"path", "/"}, {"data", nullptr}})},
  };
  for (const Case& c : cases) EXPECT_EQ(EventFor(c.listen, c.event), c.frame) << c.what;
  // The blank line ends an event in the server-sent events format.
  EXPECT_EQ(Frame("keep-alive", nullptr), "event: keep-alive\ndata: null\n\n");
}

}  // namespace
}  // namespace korvala::db
