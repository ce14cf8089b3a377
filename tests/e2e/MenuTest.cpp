// The menu as a signed-in player sees it against korvala-server: the details poll brings the
// balance, the name and the remote fee list onto the screen soon after its first answer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "Client.h"
#include "ServerProcess.h"
#include "ServerTools.h"

namespace fs = std::filesystem;

namespace {

TEST(Menu, TheFirstDetailsAnswerShowsBalanceNameAndTheRemoteFees) {
  ServerProcess server({{"signup_bonus", 1234}, {"bid_values", {100, 300, 700, 1500, 4000}}});
  const std::string pid = e2e::RegisterPlayer(server, "Nusrat", "nusrat-" + std::to_string(getpid()) + "@example.org");
  ASSERT_FALSE(pid.empty());
  auto data = fs::temp_directory_path() / ("korvala-menu-" + std::to_string(getpid()));
  fs::remove_all(data);
  const std::vector<std::string> args = {"--seed", "3", "--data", data.string(), "--set", "baseURL=" + server.baseUrl()};
  {
    // A device that has signed in before: its id is stored, nothing else.
    auto args1 = args;
    e2e::Client first(args1);
    ASSERT_TRUE(first.Send("setpref PID text " + pid)["ok"].get<bool>());
    ASSERT_TRUE(first.Send("setpref session_token text " + e2e::SessionOf(pid))["ok"].get<bool>());
    first.Quit();
  }
  auto args2 = args;
  args2.insert(args2.end(), {"--scene", "MenuScene"});
  e2e::Client c(args2);
  ASSERT_TRUE(c.Send("net-idle 10")["idle"].get<bool>());  // the first poll has its answer
  c.Send("advance 5");
  auto text = [&](const std::string& path) { return c.Send("dump " + path)["object"].value("text", ""); };
  EXPECT_EQ(text("Coins"), "1234");
  EXPECT_EQ(text("Name"), "Nusrat");
  EXPECT_EQ(c.Send("prefs")["prefs"].value("Coins", -1), 1234);
  ASSERT_TRUE(c.Send("tap TwoPlayerOnline")["ok"].get<bool>());
  // Each table row shows its fee in its first child.
  auto fee = [&](int i) {
    auto row = c.Send("dump TableRow" + std::to_string(i));
    if (!row.value("ok", false) || !row["object"]["active"].get<bool>()) return std::string("(none)");
    return row["object"]["children"][0].value("text", "");
  };
  EXPECT_EQ(fee(0), "Entry 100");
  EXPECT_EQ(fee(4), "Entry 4000");
  EXPECT_EQ(fee(5), "(none)");
  c.Quit();
  fs::remove_all(data);
}

}  // namespace
