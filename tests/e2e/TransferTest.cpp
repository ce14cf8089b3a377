// Coin transfers between headless clients against korvala-server and its realtime database:
// A sends 250 to B by taps; B's balance grows by exactly 250 once, with a second client signed in
// as B; a debit the server refuses writes no record and moves no coin; and a bounded soak of
// 1,000 transfers between three signed-in clients, sent with the database and credit calls
// directly and claimed by the clients, keeps the sum of all balances.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <iostream>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include "Client.h"
#include "ServerProcess.h"
#include "ServerTools.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr long long kBonus = 1000;

std::string Encode(const std::string& path) {
  std::string out;
  for (unsigned char c : path) {
    if (isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.') out.push_back(char(c));
    else {
      char buf[4];
      snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

std::string DbUrl(const ServerProcess& server, const std::string& path, const std::string& pid) {
  return server.baseUrl() + "db/" + Encode(path) + ".json?auth=" + e2e::SessionOf(pid);
}

json DbGet(const ServerProcess& server, const std::string& path, const std::string& pid) {
  return json::parse(e2e::RunProgram({"curl", "-s", "--max-time", "10", DbUrl(server, path, pid)}), nullptr, false);
}

long long Balance(const ServerProcess& server, const std::string& pid) {
  json d = e2e::PlayerDetails(server, pid);
  if (!d.is_object() || !d.contains("playerdata")) return -1;
  const json& v = d["playerdata"]["totalcoin"];
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_string()) return std::stoll(v.get<std::string>());
  return -1;
}

std::string Received(const std::string& pid) { return "Player/" + pid + "/Coin Transfer Hestory/Received"; }
std::string Sent(const std::string& pid) { return "Player/" + pid + "/Coin Transfer Hestory/Send"; }

// A signed-in device on the menu: its own folder, the player's id and session stored first.
class Device {
 public:
  Device(const ServerProcess& server, const std::string& pid, const std::string& tag)
      : data_(fs::temp_directory_path() / ("korvala-transfer-" + tag + "-" + std::to_string(getpid()))) {
    fs::remove_all(data_);
    std::vector<std::string> args = {"--seed", "3", "--data", data_.string(), "--set", "baseURL=" + server.baseUrl()};
    {
      e2e::Client first(args);
      first.Send("setpref PID text " + pid);
      first.Send("setpref session_token text " + e2e::SessionOf(pid));
      first.Quit();
    }
    args.insert(args.end(), {"--scene", "MenuScene"});
    client = std::make_unique<e2e::Client>(args);
  }
  ~Device() {
    client->Quit();
    fs::remove_all(data_);
  }
  json Send(const std::string& c) { return client->Send(c); }
  std::string Text(const std::string& path) { return Send("dump " + path)["object"].value("text", ""); }
  long long Coins() { return Send("prefs")["prefs"].value("Coins", -1LL); }
  std::unique_ptr<e2e::Client> client;

 private:
  fs::path data_;
};

// Runs the devices at the real clock's pace until `done` holds or `seconds` have passed.
template <class Pred>
bool WaitFor(std::vector<Device*> devices, Pred done, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    for (auto* d : devices) d->Send("wait 0.1");
  }
  return true;
}

// The message the transfer window shows once its send has an outcome.
std::string SendByTaps(Device& d, const std::string& to, const std::string& amount) {
  auto shown = [&] { return d.Send("dump TransferMessage")["object"].value("active", false); };
  if (shown()) d.Send("tap TransferMessageClose");
  EXPECT_FALSE(shown());
  for (const std::string& c : {std::string("tap TransferButton"), "type TransferPlayerID " + to, "type TransferAmount " + amount,
                                std::string("tap TransferSendButton")}) {
    json answer = d.Send(c);
    EXPECT_TRUE(answer.value("ok", false)) << c << ": " << answer.dump();
  }
  std::string message;
  WaitFor({&d}, [&] {
    message = d.Text("TransferMessageText");
    return !message.empty() && shown();
  }, 20);
  return message;
}

TEST(Transfers, ASendByTapsCreditsTheRecipientOnceOnBothOfItsDevices) {
  ServerProcess server({{"signup_bonus", kBonus}});
  const std::string tag = std::to_string(getpid());
  const std::string a = e2e::RegisterPlayer(server, "Asha", "asha-" + tag + "@example.org");
  const std::string b = e2e::RegisterPlayer(server, "Bilal", "bilal-" + tag + "@example.org");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  Device da(server, a, "a"), db1(server, b, "b1"), db2(server, b, "b2");
  for (auto* d : {&da, &db1, &db2}) ASSERT_TRUE(d->Send("net-idle 10")["idle"].get<bool>());
  ASSERT_TRUE(WaitFor({&da}, [&] { return da.Coins() == kBonus; }, 10));

  EXPECT_EQ(SendByTaps(da, b, "250"), "Coin sent successfully");
  EXPECT_TRUE(WaitFor({&da, &db1, &db2}, [&] { return db1.Coins() == kBonus + 250 && db2.Coins() == kBonus + 250; }, 30));
  // Let every device's claim and the details polls settle, then look at the server's numbers.
  WaitFor({&da, &db1, &db2}, [] { return false; }, 5);
  EXPECT_EQ(Balance(server, b), kBonus + 250);
  EXPECT_EQ(Balance(server, a), kBonus - 250);
  EXPECT_EQ(da.Coins(), kBonus - 250);
  json received = DbGet(server, Received(b), b);
  ASSERT_TRUE(received.is_object()) << received.dump();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received.begin().value(), "250|" + a + "|clam");
  json sent = DbGet(server, Sent(a), a);
  ASSERT_TRUE(sent.is_object()) << sent.dump();
  EXPECT_EQ(sent.begin().key(), received.begin().key());
  EXPECT_EQ(sent.begin().value(), "250|" + b);

  // A debit the server refuses: the client believes it has plenty, the server knows better.
  WaitFor({&da}, [] { return false; }, 1.1);  // a new second, a new key
  da.Send("setpref Coins int 100000");
  EXPECT_EQ(SendByTaps(da, b, "5000"), "Coins not sent: the server refused the payment") << da.Send("log 40").dump();
  WaitFor({&da, &db1, &db2}, [] { return false; }, 3);
  EXPECT_EQ(DbGet(server, Sent(a), a).size(), 1u);
  EXPECT_EQ(DbGet(server, Received(b), b).size(), 1u);
  EXPECT_EQ(Balance(server, a), kBonus - 250);
  EXPECT_EQ(Balance(server, b), kBonus + 250);
}

TEST(Transfers, ASoakOfAThousandTransfersKeepsTheSumOfAllBalances) {
  ServerProcess server({{"signup_bonus", kBonus}});
  const std::string tag = std::to_string(getpid());
  std::vector<std::string> ids;
  for (const char* n : {"Chandra", "Dipa", "Emon"}) {
    ids.push_back(e2e::RegisterPlayer(server, n, std::string(n) + "-" + tag + "@example.org"));
    ASSERT_FALSE(ids.back().empty());
  }
  std::vector<std::unique_ptr<Device>> devices;
  for (size_t i = 0; i < ids.size(); ++i) devices.push_back(std::make_unique<Device>(server, ids[i], "soak" + std::to_string(i)));
  std::vector<Device*> all;
  for (auto& d : devices) all.push_back(d.get());
  for (auto* d : all) ASSERT_TRUE(d->Send("net-idle 10")["idle"].get<bool>());

  // Each transfer as a sending client makes it: the debit, then the recipient's record, then the
  // sender's, in order, one curl run per batch of transfers. Keys are unique per transfer.
  constexpr int kTransfers = 1000, kBatch = 50;
  std::mt19937 rng(7);
  int made = 0;
  std::map<std::string, int> expectedReceived;
  for (int start = 0; start < kTransfers; start += kBatch) {
    std::vector<std::string> argv = {"curl", "-s", "-o", "/dev/null", "--max-time", "20"};
    bool first = true;
    for (int i = start; i < start + kBatch; ++i) {
      size_t from = rng() % 3, to = (from + 1 + rng() % 2) % 3;
      const int amount = 1 + int(rng() % 20);
      const std::string key = std::to_string(i / 3600) + ":" + std::to_string(i / 60 % 60) + ":" +
                              std::to_string(i % 60) + "-On-25:12:2026";
      const std::string& s = ids[from];
      const std::string& r = ids[to];
      auto next = [&] {
        if (!first) argv.push_back("--next");
        first = false;
        argv.insert(argv.end(), {"-s", "-o", "/dev/null", "--max-time", "20"});
      };
      next();
      argv.insert(argv.end(), {"-H", "Authorization: Bearer " + e2e::SessionOf(s), "--data-urlencode", "playerid=" + s,
                               "--data-urlencode", "entrycoin=0", "--data-urlencode", "winamount=-" + std::to_string(amount),
                               "--data-urlencode", "status=win", "--data-urlencode", "wintype=twoplayerwin",
                               server.baseUrl() + "api/gameplay/status"});
      next();
      argv.insert(argv.end(), {"-X", "PUT", "-H", "Content-Type: application/json", "--data",
                               json(std::to_string(amount) + "|" + s + "|Unclam").dump(),
                               DbUrl(server, Received(r) + "/" + key, s)});
      next();
      argv.insert(argv.end(), {"-X", "PUT", "-H", "Content-Type: application/json", "--data",
                               json(std::to_string(amount) + "|" + r).dump(), DbUrl(server, Sent(s) + "/" + key, s)});
      ++made;
      ++expectedReceived[r];
    }
    e2e::RunProgram(argv);
    for (auto* d : all) d->Send("wait 0.05");
  }
  ASSERT_EQ(made, kTransfers);

  // Every record the clients see is claimed, within a bound.
  auto unclaimed = [&] {
    size_t n = 0, total = 0;
    for (auto& id : ids) {
      json list = DbGet(server, Received(id), id);
      if (!list.is_object()) continue;
      for (auto& [k, v] : list.items()) {
        ++total;
        if (v.is_string() && v.get<std::string>().ends_with("|Unclam")) ++n;
      }
    }
    return std::pair{n, total};
  };
  bool settled = WaitFor(all, [&] { return unclaimed().first == 0; }, 120);
  auto [left, total] = unclaimed();
  EXPECT_TRUE(settled) << left << " of " << total << " records unclaimed";
  // Amounts of 1 to 20 against balances of 1000: nearly every debit is covered.
  EXPECT_GT(total, size_t(kTransfers * 9 / 10));
  long long sum = 0;
  std::string balances;
  for (auto& id : ids) {
    long long b = Balance(server, id);
    sum += b;
    balances += " " + std::to_string(b);
  }
  EXPECT_EQ(sum, 3 * kBonus) << balances;
  std::cout << "[soak] " << total << " transfers recorded and claimed; balances" << balances << "\n";
}

}  // namespace
