// korvala-server's realtime database under "/db/", through the real server: the REST round
// trips, the paths and bodies it refuses, its rules (every forbidden write refused with nothing
// changed), the binding of a transfer debit to its "Received" record and its one credit, and the
// event stream (first put, later put and patch frames, keep-alive, a slow reader dropped).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "DbTestSupport.h"
#include "ServerProcess.h"
#include "ServerTestApi.h"

namespace {

using dbtest::As;
using dbtest::Db;
using dbtest::DbReply;
using dbtest::Keys;
using dbtest::StreamReader;
using dbtest::With;
using nlohmann::json;
using servertest::Api;
using servertest::Reply;

// GoogleTest constructs the fixture anew for each test, so a case starts with its own server
// process and sees only the players and records it made itself. Two separate views are checked
// throughout: `db` reads the record tree, while `api` reads the coin balances and posts the
// credits.
class Database : public ::testing::Test {
 protected:
  // The default argument lets a plain test use the server's normal settings. Derived fixtures pass
  // overrides here to shorten a time or lower a limit.
  explicit Database(json overrides = {}) : server(overrides) {}
  // Must stay declared before `api` and `db`: both are initialised from it, and members are built
  // in declaration order and destroyed in reverse.
  ServerProcess server;
  Api api{server};
  Db db{server};

  // Answers the player's id. E-mail and device token are derived from the name, so names must
  // differ within a test. The racing test spells out the same derived values by hand to sign the
  // same player in a second time.
  std::string Player(const std::string& name) { return api.Register(name + "@example.org", "device-" + name, name); }
  As Auth(const std::string& id) { return As::Token(api.Token(id)); }
  // The credit call of a transfer, with the record's time key when given.
  Reply Claim(const std::string& id, int amount, const std::optional<std::string>& key = std::nullopt, const Api* as = nullptr) {
    // A credit with an entry of 0, so the whole change to the balance is `winamount`. The server's
    // answer is judged by its notice text: "User Win Status Update" when credited, "Credit Not
    // Allowed" when refused.
    httplib::Params form{{"playerid", id}, {"entrycoin", "0"}, {"winamount", std::to_string(amount)},
                         {"status", "win"},  {"wintype", "twoplayerwin"}};
    // Left out entirely when no key is given, since the server treats the two calls differently:
    // with the field only that record can back the credit, without it any bound transfer of that
    // amount to the player will do.
    if (key) form.emplace("transfer", *key);
    // `as` selects another session for the call, which the racing test needs to speak as two
    // devices of one player.
    return (as ? *as : api).Post("/api/gameplay/status", form);
  }
  // The sender's debit, then its two records, as the client writes them.
  void Transfer(const std::string& from, const std::string& to, int amount, const std::string& key) {
    // The debit has to come first, because a Received record is accepted only against an unbound
    // debit of the same sender and amount. For 250 coins the three steps are a credit of "-250",
    // "250|<to>" in the sender's Send list, and "250|<from>|Unclam" in the recipient's Received
    // list. A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(Api::Notice(api.Credit(from, "0", "-" + std::to_string(amount))), "User Win Status Update");
    ASSERT_EQ(db.Put(With(dbtest::SendList(from), key), std::to_string(amount) + "|" + to, Auth(from)).status, 200);
    // Written into the recipient's list with the sender's session. This is the write that binds
    // the debit to the recipient; from here on the recipient can claim it.
    DbReply r = db.Put(With(dbtest::ReceivedList(to), key), std::to_string(amount) + "|" + from + "|Unclam", Auth(from));
    ASSERT_EQ(r.status, 200) << r.body;
  }
  // A stream carries its session in the `auth` query parameter of the target.
  std::string StreamTarget(const Keys& keys, const std::string& id) { return dbtest::DbTarget(keys) + "?auth=" + api.Token(id); }
};

TEST_F(Database, RestRoundTrips) {
  // The operator's access is used throughout so that the player write rules don't get in the way;
  // this case is about the storage behaviour alone.
  const As admin = As::Admin();
  Keys box{"Box"};
  // PUT answers what it stored; nulls and empty objects are not stored, arrays become objects.
  DbReply put = db.Put(box, {{"a", 1}, {"b", {{"c", "text"}, {"d", true}}}, {"gone", nullptr}, {"empty", json::object()},
                             {"list", {10, 20}}},
                       admin);
  ASSERT_EQ(put.status, 200) << put.body;
  // Five members go in and three come out: "gone" and "empty" vanish, and [10, 20] is kept as
  // {"0": 10, "1": 20}. In these initialisers nlohmann makes an object only of a list whose
  // elements are all pairs starting with a string, which is why {10, 20} above is an array.
  json stored = {{"a", 1}, {"b", {{"c", "text"}, {"d", true}}}, {"list", {{"0", 10}, {"1", 20}}}};
  EXPECT_EQ(put.Json(), stored);
  EXPECT_EQ(db.Get(box, admin).Json(), stored);
  EXPECT_EQ(db.Get({"Box", "b", "c"}, admin).Json(), "text");
  // A path that holds nothing reads as null, the same as one whose value was deleted.
  EXPECT_EQ(db.Get({"Box", "nothing"}, admin).Json(), nullptr);

  // PATCH replaces the named children and keeps the others; a null child removes it.
  DbReply patch = db.Patch(box, {{"a", 2}, {"list", nullptr}, {"n", {{"x", 1.5}}}}, admin);
  ASSERT_EQ(patch.status, 200) << patch.body;
  // The answer to a PATCH echoes the children that were sent, the null included, and not the
  // merged value. The merged value has to be read back, as the next line does: "b" is kept and
  // "list" is gone.
  EXPECT_EQ(patch.Json(), json({{"a", 2}, {"list", nullptr}, {"n", {{"x", 1.5}}}}));
  EXPECT_EQ(db.Get(box, admin).Json(), json({{"a", 2}, {"b", {{"c", "text"}, {"d", true}}}, {"n", {{"x", 1.5}}}}));

  // A scalar gives way to an object written under it, and an object to a scalar written over it.
  ASSERT_EQ(db.Put({"Box", "a", "deeper"}, "x", admin).status, 200);
  // The former value 2 of "a" is lost: a node holds either a scalar or children.
  EXPECT_EQ(db.Get({"Box", "a"}, admin).Json(), json({{"deeper", "x"}}));
  ASSERT_EQ(db.Put({"Box", "b"}, 7, admin).status, 200);
  EXPECT_EQ(db.Get({"Box", "b"}, admin).Json(), 7);

  // POST adds a child under a new key; keys of later pushes sort after earlier ones.
  DbReply first = db.Post({"Box", "pushed"}, {{"v", 1}}, admin);
  DbReply second = db.Post({"Box", "pushed"}, {{"v", 2}}, admin);
  ASSERT_EQ(first.status, 200);
  std::string k1 = first.Json()["name"], k2 = second.Json()["name"];
  EXPECT_EQ(k1.size(), 20u);
  // Plain string comparison, so sorting children by key gives the order in which they were pushed.
  EXPECT_LT(k1, k2);
  EXPECT_EQ(db.Get({"Box", "pushed", k2, "v"}, admin).Json(), 2);

  // print=silent answers 204 with no body; key= and ns= are ignored.
  DbReply silent = db.Send("PUT", dbtest::DbTarget({"Box", "s"}), admin, "\"quiet\"", "print=silent&key=anything&ns=x");
  EXPECT_EQ(silent.status, 204);
  EXPECT_EQ(silent.body, "");
  EXPECT_EQ(db.Get({"Box", "s"}, admin).Json(), "quiet");

  // Percent-encoded keys: blanks and other characters stay inside their level.
  ASSERT_EQ(db.Put({"Box", "with blank", "é ü"}, 1, admin).status, 200);
  // Reading the parent shows the last key came back as one child with its blank and its non-ASCII
  // letters intact.
  EXPECT_EQ(db.Get({"Box", "with blank"}, admin).Json(), json({{"é ü", 1}}));

  // DELETE answers null and removes the whole subtree.
  DbReply del = db.Delete(box, admin);
  EXPECT_EQ(del.status, 200);
  EXPECT_EQ(del.Json(), nullptr);
  EXPECT_EQ(db.Get(box, admin).Json(), nullptr);
}

TEST_F(Database, BadPathsBodiesAndCallersAreRefused) {
  // Registered but without any database write, so the check of the whole tree further down can
  // expect nothing of this player's.
  std::string me = Player("asker");
  const As admin = As::Admin();
  struct PathCase {
    const char* target;
  };
  // Refused paths: no ".json", empty levels, "..", forbidden characters (also percent-encoded),
  // control characters, a level too long, too many levels.
  std::string longKey(300, 'k');
  // Forty levels "d" and then "x" make 41, each of them short, so only the depth is at fault.
  std::string deep = "/db/";
  for (int i = 0; i < 40; ++i) deep += "d/";
  deep += "x.json";
  // The ".json" ending is taken off before the levels are judged: "/db/Box/..json" leaves "." as
  // the last level, and "/db/a.b.json" leaves "a.b" with a forbidden dot. Encoded characters count
  // as what they decode to, so %2F is a slash inside a key, %00 and %0A are control characters,
  // and %FF is a byte that cannot occur in UTF-8.
  for (std::string target : {std::string("/db/Box"), std::string("/db/Box//x.json"), std::string("/db/../x.json"),
                             std::string("/db/Box/..json"), std::string("/db/a.b.json"), std::string("/db/a%2Fb.json"),
                             std::string("/db/a%24.json"), std::string("/db/a%23.json"), std::string("/db/a%5B0%5D.json"),
                             std::string("/db/a%00b.json"), std::string("/db/a%0Ab.json"), std::string("/db/a%FF.json"),
                             "/db/" + longKey + ".json", deep}) {
    // Sent as the operator, who may read and write everything, so the 400 comes from the path and
    // not from missing rights.
    EXPECT_EQ(db.Send("GET", target, admin, std::nullopt).status, 400) << target;
    EXPECT_EQ(db.Send("PUT", target, admin, "1").status, 400) << target;
  }
  // Refused bodies: not JSON, forbidden keys, nesting past the limit, more than the size limit.
  std::string nested;
  // Builds {"n":{"n":...1...}} forty objects deep: well-formed JSON that is refused for its
  // nesting.
  for (int i = 0; i < 40; ++i) nested += "{\"n\":";
  nested += "1";
  for (int i = 0; i < 40; ++i) nested += "}";
  // The last body is a valid JSON string of 300 * 1024 = 307,200 characters, so its size is the
  // only thing wrong with it. The forbidden keys are refused in a body just as they are in a path.
  for (std::string body : {std::string("{"), std::string("text"), std::string("{\"a.b\":1}"), std::string("{\"$x\":1}"),
                           std::string("{\"a/b\":1}"), std::string("{\"\":1}"), nested,
                           "\"" + std::string(300 * 1024, 'x') + "\""}) {
    DbReply r = db.Send("PUT", dbtest::DbTarget({"Box"}), admin, body);
    // Only the first 40 characters are printed, otherwise a failure would dump the 300 KB body
    // into the log.
    EXPECT_EQ(r.status, 400) << body.substr(0, 40);
    EXPECT_NE(r.Json().value("error", ""), "");
  }
  // A bare 5 is valid JSON and PUT would store it, but PATCH needs an object, because it works on
  // named children.
  EXPECT_EQ(db.Send("PATCH", dbtest::DbTarget({"Box"}), admin, "5").status, 400);
  // None of the refused writes left anything behind. What remains is the deposit settings, which
  // the test server has from the start; other cases rely on these two numbers.
  EXPECT_EQ(db.All(), json({{"depnumber", {{"settings", {{"BkashNumber", "01700000001"}, {"NagadNumber", "01700000003"}}}}}}));

  // Without a valid session token (or with a wrong operator key) everything is 401.
  Keys own{"Player", me};
  // Both paths used below belong to `me`, and its own session may use them, so the refusals come
  // down to the credentials alone.
  for (const As& who : {As::Nobody(), As::Token("not-a-session"), As::Token(""), As{"admin_key=wrong"}}) {
    DbReply r = db.Get(own, who);
    EXPECT_EQ(r.status, 401) << who.query;
    EXPECT_EQ(r.Json(), json({{"error", "Permission denied"}}));
    EXPECT_EQ(db.Put({me}, {{"coin", 100}}, who).status, 401) << who.query;
  }
  // Read with the valid session: null shows that none of the refused coin writes was stored.
  EXPECT_EQ(db.Get({me}, Auth(me)).Json(), nullptr);
}

TEST_F(Database, APlayerReadsItsOwnRecordsAndTheDepositSettingsOnly) {
  std::string me = Player("reader");
  std::string other = Player("other");
  // Both players get a real coin record so that a refusal for the other one hides an existing
  // value and not an empty path.
  ASSERT_EQ(db.Put({me}, {{"coin", 100}}, Auth(me)).status, 200);
  ASSERT_EQ(db.Put({other}, {{"coin", 100}}, Auth(other)).status, 200);
  json report = {{"PlayerID", other}, {"BkashNumber", "01811111111"}, {"Amount", "500"}, {"TrsnsactionID", "TX1"},
                 {"PaymentMethod", "Bkash"}};
  // A report is stored under the number in its own BkashNumber field, whatever the payment method;
  // a key that differs from the field is refused in the forbidden-writes case.
  ASSERT_EQ(db.Put({"Deposit", "01811111111"}, report, Auth(other)).status, 200);
  struct Case {
    Keys keys;
    bool allowed;
  };
  // Access to a node covers its whole subtree, so the parents of a player's own records are
  // refused too: the root (the empty key list) and "Player" would hand out other players' data.
  // "depnumber" is open at both levels because it holds only the settings. The player's own paths
  // answer 200 even where nothing is stored yet.
  const Case cases[] = {
      {{"Player", me}, true},
      {dbtest::ReceivedList(me), true},
      {{me}, true},
      {{"depnumber", "settings"}, true},
      {{"depnumber"}, true},
      {{}, false},
      {{"Player"}, false},
      {{"Player", other}, false},
      {dbtest::SendList(other), false},
      {{other}, false},
      {{"Deposit"}, false},
      {{"Deposit", "01811111111"}, false},
      {{"Elsewhere"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(db.Get(c.keys, Auth(me)).status, c.allowed ? 200 : 401) << dbtest::DbTarget(c.keys);
  // The report just refused to `me` is readable by the player who filed it.
  EXPECT_EQ(db.Get({"Deposit", "01811111111"}, Auth(other)).Json(), report);
  EXPECT_EQ(db.Get({"depnumber", "settings", "NagadNumber"}, Auth(me)).Json(), "01700000003");
}

TEST_F(Database, EveryForbiddenWriteIsRefusedAndChangesNothing) {
  std::string sender = Player("sender");
  std::string recipient = Player("recipient");
  std::string third = Player("third");
  // One transfer of 250 already made and claimed, one of 100 made and not yet claimed, and a debit
  // of 40 that no record is bound to yet.
  Transfer(sender, recipient, 250, dbtest::TimeKey(1));
  // The credit has to come before the record is marked "clam"; a mark without its credit is one of
  // the refused cases below.
  ASSERT_EQ(Api::Notice(Claim(recipient, 250, dbtest::TimeKey(1))), "User Win Status Update");
  ASSERT_EQ(db.Put(With(dbtest::ReceivedList(recipient), dbtest::TimeKey(1)), "250|" + sender + "|clam", Auth(recipient)).status, 200);
  Transfer(sender, recipient, 100, dbtest::TimeKey(2));
  ASSERT_EQ(Api::Notice(api.Credit(sender, "0", "-40")), "User Win Status Update");
  // Sets the level for the counter cases: with 80 stored, 81 must be refused.
  ASSERT_EQ(db.Put({recipient}, {{"coin", 80}}, Auth(recipient)).status, 200);
  json report = {{"PlayerID", recipient}, {"BkashNumber", "01822222222"}, {"Amount", "500"}, {"TrsnsactionID", "TX9"},
                 {"PaymentMethod", "Nagad"}};
  ASSERT_EQ(db.Put({"Deposit", "01822222222"}, report, Auth(recipient)).status, 200);

  Keys received = dbtest::ReceivedList(recipient);
  // Three states of a Received record are tried below: `claimed` is credited and marked, `open` is
  // bound but not credited, and `fresh` has no record yet while the debit of 40 waits for one.
  Keys claimed = With(received, dbtest::TimeKey(1));
  Keys open = With(received, dbtest::TimeKey(2));
  Keys fresh = With(received, dbtest::TimeKey(3));
  // Balances are asked for through the API and are not part of db.All(), so both are compared. The
  // sender, for example, stands at 1000 - 250 - 100 - 40 = 610.
  auto money = [&] { return std::vector<std::int64_t>{api.Balance(sender), api.Balance(recipient), api.Balance(third)}; };
  // Taken after the last setup write; anything the cases below change would show up against it.
  json before = db.All();
  auto balancesBefore = money();

  struct Case {
    const char* what;
    // The writes are held as functions, so building the table sends nothing. Each runs in the loop
    // below, where the tree can be compared straight after it.
    std::function<DbReply()> write;
  };
  const As bySender = Auth(sender), byRecipient = Auth(recipient), byThird = Auth(third);
  std::string s = sender, r = recipient;
  // Most cases differ from an allowed write in one point. Against the waiting debit of 40, amounts
  // 41 and 39 fail, and so does "040", since the amount must be written without padding.
  // "40|...|Unclam" on `open` matches that debit but fails because a record is already there. For
  // a player without a counter the ceiling is the start value, so 101 is refused where 100 would
  // be accepted.
  const Case cases[] = {
      {"another player's Send list", [&] { return db.Put(With(dbtest::SendList(sender), "9:9:9-On-1:1:2027"), "5|" + third, byThird); }},
      {"another player's Send list, patched", [&] { return db.Patch(dbtest::SendList(sender), {{"k", "5|" + third}}, byThird); }},
      {"a Send record rewritten", [&] { return db.Put(With(dbtest::SendList(sender), dbtest::TimeKey(1)), "999|" + r, bySender); }},
      {"a Send record removed", [&] { return db.Delete(With(dbtest::SendList(sender), dbtest::TimeKey(1)), bySender); }},
      {"the whole Send list replaced", [&] { return db.Put(dbtest::SendList(sender), json::object({{"k", "1|" + r}}), bySender); }},
      {"a Send record to oneself", [&] { return db.Put(With(dbtest::SendList(sender), "self"), "5|" + s, bySender); }},
      {"a Send record that is not amount|id", [&] { return db.Put(With(dbtest::SendList(sender), "bad"), "5", bySender); }},
      {"a Send record with a padded amount", [&] { return db.Put(With(dbtest::SendList(sender), "pad"), "05|" + r, bySender); }},
      {"Received without a matching debit", [&] { return db.Put(fresh, "41|" + s + "|Unclam", bySender); }},
      {"Received with a different amount", [&] { return db.Put(fresh, "39|" + s + "|Unclam", bySender); }},
      {"Received by a player with no debit", [&] { return db.Put(fresh, "40|" + third + "|Unclam", byThird); }},
      {"Received naming another sender", [&] { return db.Put(fresh, "40|" + third + "|Unclam", bySender); }},
      {"Received written already claimed", [&] { return db.Put(fresh, "40|" + s + "|clam", bySender); }},
      {"Received with a padded amount", [&] { return db.Put(fresh, "040|" + s + "|Unclam", bySender); }},
      {"Received written twice", [&] { return db.Put(open, "100|" + s + "|Unclam", bySender); }},
      {"Received overwritten by the sender", [&] { return db.Put(open, "40|" + s + "|Unclam", bySender); }},
      {"a recipient rewriting the amount", [&] { return db.Put(open, "1000|" + s + "|clam", byRecipient); }},
      {"a recipient rewriting the sender", [&] { return db.Put(open, "100|" + third + "|clam", byRecipient); }},
      {"a recipient marking it claimed before its credit", [&] { return db.Put(open, "100|" + s + "|clam", byRecipient); }},
      {"a second clam", [&] { return db.Put(claimed, "250|" + s + "|clam", byRecipient); }},
      {"a claimed record made unclaimed", [&] { return db.Put(claimed, "250|" + s + "|Unclam", byRecipient); }},
      {"a record claimed by a third player", [&] { return db.Put(open, "100|" + s + "|clam", byThird); }},
      {"a Received record removed", [&] { return db.Delete(open, byRecipient); }},
      {"the Received list removed", [&] { return db.Delete(received, byRecipient); }},
      {"a write under a record", [&] { return db.Put(With(open, "x"), "1", byRecipient); }},
      {"a write to depnumber/settings", [&] { return db.Put({"depnumber", "settings"}, {{"BkashNumber", "0"}, {"NagadNumber", "0"}}, byRecipient); }},
      {"a patch of depnumber/settings", [&] { return db.Patch({"depnumber", "settings"}, {{"BkashNumber", "0"}}, byRecipient); }},
      {"a write above the records", [&] { return db.Put({"Player", recipient}, json::object({{"x", 1}}), byRecipient); }},
      {"a write at the root", [&] { return db.Patch({}, {{"x", 1}}, byRecipient); }},
      {"someone else's coin counter", [&] { return db.Put({recipient}, {{"coin", 1}}, byThird); }},
      {"a coin counter raised", [&] { return db.Put({recipient}, {{"coin", 81}}, byRecipient); }},
      {"a coin counter patched up", [&] { return db.Patch({recipient}, {{"coin", 500}}, byRecipient); }},
      {"a coin counter with more fields", [&] { return db.Put({recipient}, {{"coin", 1}, {"diamond", 9}}, byRecipient); }},
      {"a new coin counter above the start", [&] { return db.Put({third}, {{"coin", 101}}, byThird); }},
      {"a coin counter removed", [&] { return db.Delete({recipient}, byRecipient); }},
      {"another player's deposit report replaced", [&] {
         // The report now correctly names its writer, so the refusal rests on the number already
         // being taken by the recipient's report.
         json other = report;
         other["PlayerID"] = third;
         return db.Put({"Deposit", "01822222222"}, other, byThird);
       }},
      {"a deposit report in another player's name", [&] {
         // The reverse of the case before: the number is unused, but the report still names the
         // recipient while the third player writes it.
         json other = report;
         other["BkashNumber"] = "01833333333";
         return db.Put({"Deposit", "01833333333"}, other, byThird);
       }},
      {"a deposit report keyed by another number", [&] { return db.Put({"Deposit", "01844444444"}, report, byRecipient); }},
      {"a deposit report with a bad amount", [&] {
         // An otherwise acceptable replacement by the report's own player; only the amount "12.5"
         // is wrong.
         json bad = report;
         bad["Amount"] = "12.5";
         return db.Put({"Deposit", "01822222222"}, bad, byRecipient);
       }},
      {"a deposit report removed", [&] { return db.Delete({"Deposit", "01822222222"}, byRecipient); }},
      {"the deposit list removed", [&] { return db.Delete({"Deposit"}, byRecipient); }},
      {"a patch with one good and one bad record", [&] {
         // A patch is applied as a whole or not at all. "fine" would be accepted by itself, but
         // TimeKey(1) already holds a record, so neither child may be stored.
         return db.Patch(dbtest::SendList(sender), {{"fine", "5|" + r}, {dbtest::TimeKey(1), "6|" + r}}, bySender);
       }},
  };
  for (const Case& c : cases) {
    DbReply reply = c.write();
    EXPECT_EQ(reply.status, 401) << c.what << ": " << reply.body;
    EXPECT_EQ(reply.Json(), json({{"error", "Permission denied"}})) << c.what;
    // Compared after each case and not once at the end, so a failure names the write that got
    // through.
    EXPECT_EQ(db.All(), before) << c.what;
  }
  EXPECT_EQ(money(), balancesBefore);
  // The unbound debit of 40 is still there for a record of the sender's.
  EXPECT_EQ(db.Put(fresh, "40|" + sender + "|Unclam", bySender).status, 200);
}

TEST_F(Database, AllowedRecordWritesOfOnesOwn) {
  std::string me = Player("owner");
  // The coin counter: created at the start value or below, then lowered.
  EXPECT_EQ(db.Put({me}, {{"coin", 100}}, Auth(me)).status, 200);
  EXPECT_EQ(db.Put({me}, {{"coin", 60}}, Auth(me)).status, 200);
  // Writing the present value again is allowed: the rule is that the counter may not go up, not
  // that it must go down.
  EXPECT_EQ(db.Patch({me}, {{"coin", 60}}, Auth(me)).status, 200);
  EXPECT_EQ(db.Get({me}, Auth(me)).Json(), json({{"coin", 60}}));
  // A deposit report, and a second one from the same number replacing it.
  json report = {{"PlayerID", me}, {"BkashNumber", "01855555555"}, {"Amount", "500"}, {"TrsnsactionID", "TXA"},
                 {"PaymentMethod", "Bkash"}};
  EXPECT_EQ(db.Put({"Deposit", "01855555555"}, report, Auth(me)).status, 200);
  report["Amount"] = "700";
  report["TrsnsactionID"] = "TXB";
  // Same number and same player, so the second report takes the place of the first; for another
  // player this write is refused.
  EXPECT_EQ(db.Put({"Deposit", "01855555555"}, report, Auth(me)).status, 200);
  EXPECT_EQ(db.Get({"Deposit", "01855555555"}, As::Admin()).Json(), report);
  // A Send record is written once; the same text again is accepted without a change.
  std::string to = Player("payee");
  Keys send = With(dbtest::SendList(me), dbtest::TimeKey(5));
  EXPECT_EQ(db.Put(send, "10|" + to, Auth(me)).status, 200);
  EXPECT_EQ(db.Put(send, "10|" + to, Auth(me)).status, 200);
  // A list can be extended by a patch that names only new keys, while a PUT of the whole list is
  // refused. No debit is needed for a Send record; that check belongs to the Received record.
  EXPECT_EQ(db.Patch(dbtest::SendList(me), {{dbtest::TimeKey(6), "11|" + to}}, Auth(me)).status, 200);
  EXPECT_EQ(db.Get(dbtest::SendList(me), Auth(me)).Json(),
            json({{dbtest::TimeKey(5), "10|" + to}, {dbtest::TimeKey(6), "11|" + to}}));
  // The operator sets the deposit settings.
  EXPECT_EQ(db.Put({"depnumber", "settings"}, {{"BkashNumber", "019"}, {"NagadNumber", "018"}}, As::Admin()).status, 200);
  // Reads with a player's session what the operator has just stored.
  EXPECT_EQ(db.Get({"depnumber", "settings", "BkashNumber"}, Auth(me)).Json(), "019");
}

TEST_F(Database, ATransferIsCreditedOnceToItsAddresseeForExactlyItsAmount) {
  std::string sender = Player("payer");
  std::string recipient = Player("payee");
  std::string third = Player("bystander");
  // Takes the 300 from the sender at once, leaving 700; at this point no one has a right to the
  // coins.
  ASSERT_EQ(Api::Notice(api.Credit(sender, "0", "-300")), "User Win Status Update");
  // An unbound debit backs no one's credit (before, any other player could take it).
  EXPECT_EQ(Api::Notice(Claim(third, 300)), "Credit Not Allowed");
  // Even the intended recipient is refused until the record exists, as the debit alone does not
  // say whom it is for.
  EXPECT_EQ(Api::Notice(Claim(recipient, 300)), "Credit Not Allowed");

  std::string key = dbtest::TimeKey(7);
  // The list this record sits in names the recipient and its text the amount and the sender. With
  // that the debit is bound.
  ASSERT_EQ(db.Put(With(dbtest::ReceivedList(recipient), key), "300|" + sender + "|Unclam", Auth(sender)).status, 200);
  struct Case {
    const char* what;
    std::string player;
    int amount;
    std::optional<std::string> key;
  };
  // Each entry departs from the one valid claim, the recipient's for 300 with this key, in the
  // player, the amount or the key. The last one has the right player and amount, but no record
  // stands under TimeKey(8).
  const Case refused[] = {
      {"a third player", third, 300, std::nullopt},
      {"a third player naming the record", third, 300, key},
      {"the sender", sender, 300, key},
      {"less than the amount", recipient, 299, key},
      {"more than the amount", recipient, 301, std::nullopt},
      {"another record's key", recipient, 300, dbtest::TimeKey(8)},
  };
  for (const Case& c : refused) EXPECT_EQ(Api::Notice(Claim(c.player, c.amount, c.key)), "Credit Not Allowed") << c.what;
  EXPECT_EQ(api.Balance(recipient), 1000);

  Reply credited = Claim(recipient, 300, key);
  EXPECT_EQ(Api::Notice(credited), "User Win Status Update") << credited.body;
  // The record is used up by the first credit. Neither naming it again nor asking by amount alone
  // finds anything left.
  EXPECT_EQ(Api::Notice(Claim(recipient, 300, key)), "Credit Not Allowed");
  EXPECT_EQ(Api::Notice(Claim(recipient, 300)), "Credit Not Allowed");
  // The coins have moved and none were made: 1300 + 700 + 1000 is the 3 * 1000 the players began
  // with.
  EXPECT_EQ(api.Balance(recipient), 1300);
  EXPECT_EQ(api.Balance(sender), 700);
  EXPECT_EQ(api.Balance(third), 1000);

  // Without the record's key the credit takes any transfer bound to the recipient of that amount;
  // redeem grants keep working beside transfers.
  Transfer(sender, recipient, 50, dbtest::TimeKey(9));
  EXPECT_EQ(Api::Notice(Claim(recipient, 50)), "User Win Status Update");
  // Redeeming the code does not pay out by itself; it permits a credit of 100. No transfer of 100
  // is open here, so the claim on the next line can only be backed by that grant, and the balance
  // ends at 1300 + 50 + 100 = 1450.
  EXPECT_EQ(api.PostJson("/redeem", {{"redeem_code", "REDEEM-100"}, {"user_id", recipient}}).Json()["status"], "success");
  EXPECT_EQ(Api::Notice(Claim(recipient, 100)), "User Win Status Update");
  EXPECT_EQ(api.Balance(recipient), 1450);
}

// A debit whose records never came (the sender's client closed in between) goes back to the sender
// once its time to be bound is up, winnings as winnings; a record written after that is refused.
// A bound one stays for its recipient.
class DatabaseUnboundDebits : public Database {
 protected:
  // Two seconds keep the wait short, but they also bound the steps of the test: the records of the
  // 200 transfer must be written, and the balance of 500 checked, before the time of the debits is
  // up.
  DatabaseUnboundDebits() : Database({{"transfer_bind_seconds", 2}}) {}
};
TEST_F(DatabaseUnboundDebits, GoBackToTheirSenderAndBoundOnesStay) {
  std::string sender = Player("forgetful");
  std::string recipient = Player("waiting");
  // 500 coins of the sign-up left and 900 of winnings.
  ASSERT_EQ(Api::Notice(api.Join(sender, "500")), "Coin Updated");
  // The entry of 500 plus the gain of 400 come back as 900 of winnings: balance 500 + 900 = 1400.
  ASSERT_EQ(Api::Notice(api.Credit(sender, "500", "400")), "User Win Status Update");
  // A debit uses up the sign-up coins before it touches the winnings, which leaves a balance of
  // 700, all of it winnings. The transfer of 200 on the next line then brings both figures to 500.
  ASSERT_EQ(Api::Notice(api.Credit(sender, "0", "-700")), "User Win Status Update");  // 500 + 200 of winnings
  Transfer(sender, recipient, 200, dbtest::TimeKey(40));
  ASSERT_EQ(api.Balance(sender), 500);
  ASSERT_EQ(api.Winnings(sender), 500);
  // Polls until the balance moves, so the test ends soon after the return; the 15 seconds only
  // limit how long a failing run takes.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (api.Balance(sender) == 500 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(api.Balance(sender), 1200);
  // Of the 700 returned, 200 had been winnings: 500 + 200 = 700. A wrong split would show here
  // even though the balance of 500 + 700 = 1200 would look right.
  EXPECT_EQ(api.Winnings(sender), 700);
  DbReply late = db.Put(With(dbtest::ReceivedList(recipient), dbtest::TimeKey(41)), "700|" + sender + "|Unclam", Auth(sender));
  EXPECT_NE(late.status, 200) << late.body;
  EXPECT_EQ(Api::Notice(Claim(recipient, 700)), "Credit Not Allowed");
  // The bound 200 is still claimable after the binding time has run out, and the sender's balance
  // below shows it was not returned as well.
  EXPECT_EQ(Api::Notice(Claim(recipient, 200, dbtest::TimeKey(40))), "User Win Status Update");
  EXPECT_EQ(api.Balance(recipient), 1200);
  EXPECT_EQ(api.Balance(sender), 1200);
}

TEST_F(Database, TwoClientsOfTheRecipientRacingClaimOnce) {
  std::string sender = Player("racer-from");
  std::string recipient = Player("racer-to");
  // A second device of the recipient: a second sign-in, a second session.
  Reply again = api.Post("/api/register", {{"first_name", "racer-to"}, {"device_token", "device-racer-to"},
                                           {"email", "racer-to@example.org"}});
  // The notice says the player exists, yet the answer still carries a session, which serves as the
  // second device's.
  ASSERT_EQ(Api::Notice(again), "User Already Exists !");
  std::string secondToken = again.Json()["session"];
  // Two different sessions are the point of the test; with equal ones the claims would all come
  // from one device.
  ASSERT_NE(secondToken, api.Token(recipient));
  Api device2 = api.AsToken(secondToken);
  Api device1 = api.AsToken(api.Token(recipient));

  constexpr int kTransfers = 5;
  // Makes five open records of 100 under TimeKey(20) to TimeKey(24), all of the same amount, so a
  // claim without a key can take any of them.
  for (int i = 0; i < kTransfers; ++i) Transfer(sender, recipient, 100, dbtest::TimeKey(20 + i));
  // Each device claims every record, with and without the key, all at once.
  std::atomic<int> credited{0};
  // Holds the threads back until all of them exist, so that the claims overlap as much as
  // possible.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (const Api* device : {&device1, &device2}) {
    for (int i = 0; i < kTransfers; ++i) {
      // `device` and `i` are copied because they change while the threads run. The rest is
      // captured by reference and outlives the threads, which are joined below.
      threads.emplace_back([&, device, i] {
        while (!go) std::this_thread::yield();
        if (Api::Notice(Claim(recipient, 100, dbtest::TimeKey(20 + i), device)) == "User Win Status Update") ++credited;
        // May take a record that another thread is just claiming by key, so it is open which calls
        // succeed. Only the total is fixed.
        if (Api::Notice(Claim(recipient, 100, std::nullopt, device)) == "User Win Status Update") ++credited;
      });
    }
  }
  go = true;
  for (auto& t : threads) t.join();
  // 2 devices * 5 records * 2 calls make 20 claims, of which exactly 5 may be credited. The
  // balances confirm it from the other side: 1500 and 500.
  EXPECT_EQ(credited.load(), kTransfers);
  EXPECT_EQ(api.Balance(recipient), 1000 + 100 * kTransfers);
  EXPECT_EQ(api.Balance(sender), 1000 - 100 * kTransfers);
  // Both devices then mark a record claimed: one write is kept, the other refused.
  Keys record = With(dbtest::ReceivedList(recipient), dbtest::TimeKey(20));
  int kept = 0;
  for (const std::string& token : {api.Token(recipient), secondToken})
    if (db.Put(record, "100|" + sender + "|clam", As::Token(token)).status == 200) ++kept;
  // The credit was already made, so this is only about the mark: once the record reads "clam", the
  // same write is refused, even from the same player.
  EXPECT_EQ(kept, 1);
}

TEST_F(Database, TheStreamSendsTheValueThenEveryChangeUnderItsPath) {
  std::string me = Player("listener");
  std::string sender = Player("streamer");
  // Made before the stream opens, so the first frame has a value to show.
  Transfer(sender, me, 10, dbtest::TimeKey(30));
  // The spelling is part of the stored path; a corrected key would listen to an empty place.
  Keys history{"Player", me, "Coin Transfer Hestory"};
  StreamReader stream(server.port(), StreamTarget(history, me));
  std::string header = stream.Header();
  EXPECT_NE(header.find("HTTP/1.1 200"), std::string::npos) << header;
  EXPECT_NE(header.find("Content-Type: text/event-stream; charset=utf-8"), std::string::npos) << header;

  auto first = stream.Next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->name, "put");
  // The first frame carries the whole present value under the path "/", which means the listened
  // node itself.
  EXPECT_EQ(first->data, json({{"path", "/"}, {"data", {{"Received", {{dbtest::TimeKey(30), "10|" + sender + "|Unclam"}}}}}}));

  // A child added under the path: put with the path relative to the listened one.
  Transfer(sender, me, 20, dbtest::TimeKey(31));
  // The transfer also writes the sender's own Send list, but that lies under another player's
  // node, so a single frame arrives here.
  auto added = stream.Next();
  ASSERT_TRUE(added);
  EXPECT_EQ(added->name, "put");
  EXPECT_EQ(added->data, json({{"path", "/Received/" + dbtest::TimeKey(31)}, {"data", "20|" + sender + "|Unclam"}}));

  // A patch of a list: patch with the named children.
  ASSERT_EQ(db.Patch(dbtest::SendList(me), {{"k1", "5|" + sender}}, Auth(me)).status, 200);
  auto patched = stream.Next();
  ASSERT_TRUE(patched);
  EXPECT_EQ(patched->name, "patch");
  // The path names the patched list and the data holds only the children that were sent.
  EXPECT_EQ(patched->data, json({{"path", "/Send"}, {"data", {{"k1", "5|" + sender}}}}));

  // Writes elsewhere send nothing; a write above the path arrives as the listened value replaced.
  ASSERT_EQ(db.Put({me}, {{"coin", 1}}, Auth(me)).status, 200);
  ASSERT_EQ(db.Put({"Player", me}, {{"Coin Transfer Hestory", {{"Send", {{"k2", "x"}}}}}, {"other", 1}}, As::Admin()).status, 200);
  auto replaced = stream.Next();
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->name, "put");
  // The write was made one level up, and the frame is cut down to the listened part: "other" is
  // left out, and the earlier Received records are gone because the PUT replaced them.
  EXPECT_EQ(replaced->data, json({{"path", "/"}, {"data", {{"Send", {{"k2", "x"}}}}}}));
  ASSERT_EQ(db.Delete({"Player", me}, As::Admin()).status, 200);
  auto removed = stream.Next();
  ASSERT_TRUE(removed);
  // Removing a parent reaches the listener as its own value becoming null.
  EXPECT_EQ(removed->data, json({{"path", "/"}, {"data", nullptr}}));
}

TEST_F(Database, StreamsFollowTheReadRules) {
  std::string me = Player("peeker");
  std::string other = Player("peeked");
  // Another player's node, the root, "Player" and another player's counter: the same paths that a
  // plain read refuses.
  for (const Keys& keys : {Keys{"Player", other}, Keys{}, Keys{"Player"}, Keys{other}}) {
    StreamReader refused(server.port(), StreamTarget(keys, me));
    // The refusal comes as the HTTP status itself, so a client learns of it before any event.
    std::string header = refused.Header();
    EXPECT_NE(header.find("HTTP/1.1 401"), std::string::npos) << dbtest::DbTarget(keys) << header;
    EXPECT_TRUE(refused.Saw("Permission denied"));
  }
  StreamReader anonymous(server.port(), dbtest::DbTarget({"depnumber"}));
  EXPECT_NE(anonymous.Header().find("HTTP/1.1 401"), std::string::npos);
  StreamReader settings(server.port(), StreamTarget({"depnumber", "settings"}, me));
  auto first = settings.Next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->data["data"]["BkashNumber"], "01700000001");
}

TEST_F(Database, ABannedPlayersStreamsEndAndItsRequestsAreRefused) {
  std::string me = Player("banned");
  std::string other = Player("kept");
  ASSERT_EQ(db.Put({me}, {{"coin", 100}}, Auth(me)).status, 200);
  StreamReader mine(server.port(), StreamTarget({me}, me));
  StreamReader theirs(server.port(), StreamTarget({other}, other));
  // Reading the first frame of both streams makes sure they are up before the ban, and that the
  // next frame can only come from what follows.
  ASSERT_TRUE(mine.Next());
  ASSERT_TRUE(theirs.Next());
  api.Ban(me);
  auto cancel = mine.Next();
  ASSERT_TRUE(cancel);
  // An open stream is told why it ends by a last "cancel" frame, whose data is a plain string and
  // not the usual path and data object. After it the server closes the connection.
  EXPECT_EQ(cancel->name, "cancel");
  EXPECT_EQ(cancel->data, "Permission denied");
  EXPECT_TRUE(mine.ClosedWithin(std::chrono::seconds(5)));
  // The token is the one that worked above; the ban makes the server refuse it for reads and
  // writes alike.
  EXPECT_EQ(db.Get({me}, Auth(me)).status, 401);
  EXPECT_EQ(db.Put({me}, {{"coin", 1}}, Auth(me)).status, 401);
  // The other player's stream goes on.
  ASSERT_EQ(db.Put({other}, {{"coin", 100}}, Auth(other)).status, 200);
  auto next = theirs.Next();
  ASSERT_TRUE(next);
  // The path is "/" because the write hit the listened node itself.
  EXPECT_EQ(next->data, json({{"path", "/"}, {"data", {{"coin", 100}}}}));
}

class DatabaseKeepAlive : public Database {
 protected:
  // One fixture serves two tests: the short interval is for the idle stream, the limit of two for
  // the player who opens a third.
  DatabaseKeepAlive() : Database({{"realtime_db", {{"keep_alive_ms", 100}, {"max_streams_per_player", 2}}}}) {}
};

TEST_F(DatabaseKeepAlive, APlayerHoldsAFewStreamsAtMost) {
  std::string me = Player("hoarder");
  std::string other = Player("neighbour");
  // Held by pointer so that the test can close this stream midway with reset().
  auto first = std::make_unique<StreamReader>(server.port(), StreamTarget({me}, me));
  StreamReader second(server.port(), StreamTarget({"depnumber"}, me));
  ASSERT_TRUE(first->Next());
  // Waiting for both first frames makes sure the two places are taken before the third is asked
  // for. They listen to different paths, so the limit counts streams per player and not per path.
  ASSERT_TRUE(second.Next());
  StreamReader third(server.port(), StreamTarget({me}, me));
  EXPECT_NE(third.Header().find("HTTP/1.1 503"), std::string::npos) << third.Header();
  // Another player is not held back, and a closed stream gives its place back.
  StreamReader others(server.port(), StreamTarget({other}, other));
  EXPECT_TRUE(others.Next());
  first.reset();
  std::optional<StreamReader::Event> reopened;
  // The server may notice the closed connection a little later, so a refusal is tried again, up to
  // 50 times with 20 ms between. A refused reader is destroyed at the end of its round.
  for (int i = 0; i < 50 && !reopened; ++i) {
    StreamReader again(server.port(), StreamTarget({me}, me));
    if (again.Header().find("HTTP/1.1 200") != std::string::npos) reopened = again.Next();
    else std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(reopened);
}

TEST_F(DatabaseKeepAlive, AnIdleStreamGetsKeepAliveFrames) {
  std::string me = Player("idle");
  StreamReader stream(server.port(), StreamTarget({me}, me));
  // This test passes true as the second argument wherever it reads, as the frames it is after are
  // the keep-alive ones.
  auto first = stream.Next(std::chrono::seconds(10), true);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->name, "put");
  // Two in a row, so that a single frame sent once would not pass.
  for (int i = 0; i < 2; ++i) {
    auto beat = stream.Next(std::chrono::seconds(10), true);
    ASSERT_TRUE(beat);
    EXPECT_EQ(beat->name, "keep-alive");
    EXPECT_EQ(beat->data, nullptr);
  }
}

class DatabaseSlowReader : public Database {
 protected:
  // Lowers the backlog a stream may build up to 2 MB, so that the slow reader passes it within the
  // data written below.
  DatabaseSlowReader() : Database({{"realtime_db", {{"max_unsent_bytes", 2 * 1024 * 1024}}}}) {}
};

TEST_F(DatabaseSlowReader, ASlowReaderIsDroppedWhileTheWriterCarriesOn) {
  std::string me = Player("slow");
  Keys box{"Player", me, "Coin Transfer Hestory"};
  // One reader that never reads (a small receive buffer), one that reads everything.
  StreamReader slow(server.port(), StreamTarget(box, me), 4096);
  ASSERT_TRUE(slow.ok());
  // Reads just the answer's header, which proves the stream was accepted. Nothing more is taken
  // from it until the end.
  ASSERT_NE(slow.Header().find("200"), std::string::npos);
  StreamReader fast(server.port(), StreamTarget(box, me));
  // Taken off before the writes begin, so that the reader thread counts only frames of the bulk
  // writes.
  ASSERT_TRUE(fast.Next());
  // 100 writes of about 200 KB each under the listened path (20 MB), far more than the socket
  // buffers (a few MB) and the stream's limit (2 MB) hold.
  constexpr int kWrites = 100;
  std::string big(200 * 1024, 'z');
  std::atomic<int> seen{0};
  // Must run alongside the writes: if this stream were read only afterwards, it would fall behind
  // the limit as well and be dropped.
  std::thread reader([&] {
    for (int i = 0; i < kWrites; ++i) {
      auto e = fast.Next(std::chrono::seconds(30));
      if (!e) break;
      // Each value begins with its number ("x0zzz...", "x1zzz..."), so a frame counts only if it
      // arrives in its turn; a lost or reordered one lowers the total.
      if (e->name == "put" && e->data["data"] == "x" + std::to_string(i) + big) ++seen;
    }
  });
  for (int i = 0; i < kWrites; ++i) {
    DbReply r = db.Put({"Player", me, "Coin Transfer Hestory", "Bulk"}, "x" + std::to_string(i) + big, As::Admin());
    // Each write is answered while the slow stream is stuck, so a stalled reader does not fail the
    // writer.
    ASSERT_EQ(r.status, 200) << i;
  }
  reader.join();
  EXPECT_EQ(seen.load(), kWrites);
  // The slow one was cut off: what it holds ends with the server's close.
  EXPECT_TRUE(slow.ClosedWithin(std::chrono::seconds(20)));
  std::string metrics = api.Get("/metrics").body;
  // The line end is part of the search, otherwise a count of 10 or more would match too. Exactly
  // one stream was dropped, and the one still open is the fast reader.
  EXPECT_NE(metrics.find("korvala_db_streams_dropped_total 1\n"), std::string::npos) << metrics;
  EXPECT_NE(metrics.find("korvala_db_streams_open 1\n"), std::string::npos);
}

}  // namespace
