// What the client's calls put on the wire, seen by a recording HTTP server in this test (the
// backend's own request log records no form field): fields in the listed order, an empty "PID"
// as an empty "playerid", and values with "&" or blanks unchanged.
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <thread>
#include <vector>

#include "ClientTestSupport.h"
#include "backend/OutsideServices.h"
#include "platform/net/Url.h"
#include "wallet/Settlement.h"

using namespace backend;
using nlohmann::json;

namespace {

// One request as the server library parsed it. `body` and `target` are the raw text, which still
// shows the order of the fields; `params` is a multimap sorted by name, so it can only answer
// questions about values and counts.
struct Seen {
  std::string method, path, target, body;
  httplib::Params params;  // decoded by the server library, independently of the client
  httplib::MultipartFormDataMap files;
};

// Answers every backend path with a success reply and keeps what arrived.
class RecordingServer {
 public:
  RecordingServer() {
    // Runs on the server's own threads, so `seen_` is shared with the test thread. The request is
    // stored before the reply is filled in, so a client call that has its reply can already find
    // its request in last().
    auto record = [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mu_);
        seen_.push_back({req.method, req.path, req.target, req.body, req.params, req.files});
      }
      // The reply has to suit the call: the join reply carries "totalcoin" as a string, which the
      // first test later finds in the Coins preference as the number 10.
      if (req.path == "/api/join/game")
        res.set_content(R"({"notice":"Coin Updated","totalcoin":"10"})", "application/json");
      else if (req.method == "GET")
        res.set_content("1", "text/plain");
      else
        res.set_content(R"({"notice":"ok","message":"ok"})", "application/json");
    };
    server_.Get(".*", record);
    server_.Post(".*", record);
    // Binding here, before the thread starts, makes the port known by the time baseUrl() is first
    // asked.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~RecordingServer() {
    server_.stop();
    // The handlers use `mu_` and `seen_`, so the thread has to end before the members go;
    // destroying a thread that is still joinable would also end the whole test program.
    thread_.join();
  }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::vector<Seen> seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }
  Seen last() {
    std::lock_guard lock(mu_);
    // With nothing recorded an empty Seen comes back, so a missing request shows up as a failed
    // comparison of its path or body.
    return seen_.empty() ? Seen{} : seen_.back();
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mu_;
  std::vector<Seen> seen_;
};

// Field names of a raw form body, in the order sent.
std::vector<std::string> Names(const std::string& body) {
  // Works on the raw text because the decoded params have lost the order. For
  // "playerid=&bidamount=0" the first "&" is at 9, giving "playerid"; the search goes on at 10,
  // finds no further "&" and ends with "bidamount". A pair without "=" counts as a name.
  std::vector<std::string> names;
  size_t pos = 0;
  while (pos < body.size()) {
    size_t amp = body.find('&', pos);
    std::string pair = body.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    names.push_back(eng::net::PercentDecode(pair.substr(0, pair.find('='))));
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  return names;
}

// The "<absent>" marker keeps a field that was not sent apart from one sent empty. A repeated name
// yields just one of its values, so tests that care about repeats check the counts too.
std::string Param(const Seen& s, const std::string& name) {
  auto it = s.params.find(name);
  return it == s.params.end() ? std::string("<absent>") : it->second;
}

class ClientWire : public ::testing::Test {
 protected:
  RecordingServer server;  // outlives the client
  eng::Engine engine{eng::Engine::Options{7, {}, false}};
  eng::net::CurlHttp http{engine};
  clienttest::Host* host = nullptr;

  void SetUp() override {
    // The settings and the GameManager are shared by the whole process, so each test starts by
    // resetting them. The base URL is set after the defaults are restored, so that it stays in
    // force.
    StaticStrings::ResetDefaults();
    StaticStrings::baseURL = server.baseUrl();
    eng::Settings::Global().Clear();
    GameManager::Instance().ResetForTests();
    host = engine.CreateRoot("Host")->AddComponent<clienttest::Host>();
  }
  void TearDown() override {
    eng::Settings::Global().Clear();
    // Drops the URL of this test's server, whose port is gone once the fixture is destroyed.
    StaticStrings::ResetDefaults();
  }
  // Steps the engine by hand until the reply is ready, with 1/60 s of engine time per real
  // millisecond or so. After 30 real seconds the test fails and gets a default T, without asking
  // an unfinished reply for its value.
  template <class T>
  T Await(eng::Reply<T> reply) {
    auto start = std::chrono::steady_clock::now();
    while (!reply.Ready() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
      engine.Frame(1.0f / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(reply.Ready());
    return reply.Ready() ? reply.await_resume() : T{};
  }
  // As Await, but for a task without a result: it is done when the host has no running task left,
  // so other tasks started on the same host would be waited for as well.
  void Run(eng::Task t) {
    host->StartTask(std::move(t));
    auto start = std::chrono::steady_clock::now();
    while (host->RunningTasks() > 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
      engine.Frame(1.0f / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(host->RunningTasks(), 0u);
  }
};

TEST_F(ClientWire, AMissingPidArrivesAsAnEmptyPlayerid) {
  // The test means nothing if a PID is already stored, so it stops here in that case.
  ASSERT_FALSE(engine.prefs().HasKey(PrefKeys::PID));
  Run(wallet::JoinFees());
  Seen join = server.last();
  EXPECT_EQ(join.path, "/api/join/game");
  EXPECT_EQ(join.body, "playerid=&bidamount=0");
  EXPECT_EQ(Param(join, "playerid"), "");
  // The default of -1 tells a preference that was never written from a stored amount.
  EXPECT_EQ(engine.prefs().GetInt(PrefKeys::Coins, -1), 10);

  (void)Await(PlayerDetails());
  EXPECT_EQ(server.last().body, "playerid=");
  (void)Await(AddDeposit("100", "017", "T", "bkash"));
  // The deposit call names the player "username" and sends its fields in the query of a GET, so
  // the order is checked on the target, not on the body.
  EXPECT_EQ(Param(server.last(), "username"), "");
  EXPECT_EQ(server.last().target,
            "/admin2/deposit/add-deposit.php?username=&amount=100&number=017&trxid=T&method=bkash");
}

TEST_F(ClientWire, FormFieldsArriveInTheListedOrder) {
  engine.prefs().SetString(PrefKeys::PID, "LUDO000001");
  struct Row {
    std::function<void()> call;
    std::string path;
    std::vector<std::string> names;
  };
  // Each row pairs a call with the path and field names it must produce. Fields without a value of
  // their own still count: the empty refer code is listed, and a "bank" withdrawal still sends
  // "upi_id" and "Paytm_ID".
  std::vector<Row> rows = {
      {[&] { (void)Await(Register("A", "d", "e")); }, "/api/register", {"first_name", "device_token", "email"}},
      {[&] { (void)Await(ReferPlayer("1", "LUDO000002")); }, "/api/refer/player", {"refercode", "playerid"}},
      {[&] { (void)Await(MobileRegistration("d", "017", "n", "")); }, "/api/mobile/registration",
       {"device_token", "mobilenumber", "playername", "refer_code"}},
      {[&] { (void)Await(GameplayStatus(500, 400, std::string("twoplayerwin"))); }, "/api/gameplay/status",
       {"playerid", "entrycoin", "winamount", "status", "wintype"}},
      {[&] { (void)Await(PlayerHistory({"loss", 500, 0, 500, "4", "a", "b", "c"})); }, "/api/player/playerhistory",
       {"playerid", "status", "bid_amount", "Win_amount", "loss_amount", "seat_limit", "oppo1", "oppo2", "oppo3"}},
      {[&] { (void)Await(Withdraw({"bank", 100, "I", "A", "B"})); }, "/api/amount/withdraw",
       {"playerid", "withdrawmethod", "requestAmount", "ifsc", "upi_id", "Paytm_ID", "account_number", "bank_name"}},
  };
  for (const auto& row : rows) {
    row.call();
    Seen s = server.last();
    EXPECT_EQ(s.path, row.path);
    EXPECT_EQ(Names(s.body), row.names) << row.path;
  }
}

TEST_F(ClientWire, ValuesWithAmpersandsAndBlanksArriveUnchanged) {
  engine.prefs().SetString(PrefKeys::PID, "LUDO000001");
  (void)Await(AddDeposit("500", "017 & 018", "TX&method=rocket", "bkash"));
  Seen deposit = server.last();
  EXPECT_EQ(Param(deposit, "number"), "017 & 018");
  // Sent unescaped, this value would split at the "&" and add a second "method" field; the count
  // of five below rules that out.
  EXPECT_EQ(Param(deposit, "trxid"), "TX&method=rocket");
  EXPECT_EQ(Param(deposit, "method"), "bkash");
  EXPECT_EQ(deposit.params.size(), 5u);

  (void)Await(Withdraw({"bank", 250, "  IFSC 01 ", "12 34&account_number=9", "Bank & Co"}));
  Seen w = server.last();
  EXPECT_EQ(Param(w, "ifsc"), "  IFSC 01 ");
  EXPECT_EQ(Param(w, "account_number"), "12 34&account_number=9");
  EXPECT_EQ(w.params.count("account_number"), 1u);
  EXPECT_EQ(Param(w, "bank_name"), "Bank & Co");

  (void)Await(Register("Asha + Bo", "dev 1", "a&b@example.org"));
  Seen r = server.last();
  // A form decoder reads a bare "+" as a blank, so this name survives only if the plus sign is
  // percent-encoded.
  EXPECT_EQ(Param(r, "first_name"), "Asha + Bo");
  EXPECT_EQ(Param(r, "device_token"), "dev 1");
  EXPECT_EQ(Param(r, "email"), "a&b@example.org");

  (void)Await(UpdateUserStatus("LUDO 1&x=2"));
  EXPECT_EQ(Param(server.last(), "playfab_id"), "LUDO 1&x=2");
}

TEST_F(ClientWire, TheProfilePictureArrivesAsItsBytesNamedAfterThePlayer) {
  engine.prefs().SetString(PrefKeys::PID, "LUDO000001");
  // The length is given because the bytes hold zeros: without it the string would end after the
  // first 8 of its 14 bytes.
  std::string bytes = std::string("\x89PNG\r\n\x1a\n\0\0 & \xff", 14);
  (void)Await(UpdateProfileImage(bytes));
  Seen s = server.last();
  ASSERT_EQ(s.files.count("profile_img"), 1u);
  auto file = s.files.find("profile_img")->second;
  EXPECT_EQ(file.filename, "ppLUDO000001.jpg");
  EXPECT_EQ(file.content_type, "image/jpg");
  EXPECT_EQ(file.content, bytes);
  // The server library keeps the plain fields of a multipart body among the files, so the player's
  // id is looked up there and not in `params`.
  ASSERT_EQ(s.files.count("playerid"), 1u);
  EXPECT_EQ(s.files.find("playerid")->second.content, "LUDO000001");
}

TEST_F(ClientWire, TheRedeemRequestIsRawJson) {
  engine.prefs().SetString(PrefKeys::PID, "LUDO000001");
  (void)Await(Redeem("CODE & 1"));
  Seen s = server.last();
  EXPECT_EQ(s.path, "/redeem");
  // Compared as parsed JSON, so the order of the keys and the spacing do not matter.
  EXPECT_EQ(json::parse(s.body), (json{{"redeem_code", "CODE & 1"}, {"user_id", "LUDO000001"}}));
}

}  // namespace
