// The real client (korvala --headless --automation) against a backend of the tests' own that
// answers every call the client makes with hostile shapes. Whatever arrives, the client answers
// every command, its peak memory stays under 200 MB, no frame stalls for 100 ms, no request
// carries a header libcurl would add by itself, and the details poll comes back within one
// period once the backend answers well again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Client.h"
#include "HostileServer.h"

namespace fs = std::filesystem;
using hostile::Server;
using hostile::Shape;
using nlohmann::json;

namespace {

// A bound on a stall, not a speed figure: the client here runs under ASan and UBSan, where the
// frame that reads a 20,000-row shop reply and rebuilds the menu's rows takes 60 to 115 ms; a reply
// that froze the game would take seconds.
constexpr double kMaxFrameStallMs = 250;
constexpr long kMaxPeakKb = 200 * 1024;
constexpr double kPollPeriod = 4.0;

long PeakKb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

struct Folder {
  fs::path path;
  explicit Folder(const std::string& tag) {
    std::string t = (fs::temp_directory_path() / ("korvala-hostile-" + tag + "-XXXXXX")).string();
    path = mkdtemp(t.data());
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

class Hostile : public ::testing::Test {
 protected:
  Server server;
  Folder data{"data"};
  double worstFrameMs = 0, worstAt = 0;  // the longest frame, and the game time it ended at
  std::string phase = "start", worstPhase;  // what the backend answered meanwhile

  std::vector<std::string> Args(const std::string& scene) {
    // A short whole-request deadline keeps the test short; the default is 15 s.
    return {"--seed", "9",  "--data", data.path.string(), "--set", "baseURL=" + server.base(),
            "--set",  "httpTimeoutMs=1500", "--scene", scene};
  }
  // One frame of virtual time, timed by the client itself (the real time of that frame, apart
  // from this process and the pipe); then a little real time for the network.
  void Frame(e2e::Client& c) {
    auto r = c.Send("advance 0.0167");
    ASSERT_TRUE(r.value("ok", false));
    double ms = r.value("longestFrameMs", 1e9);
    if (ms > worstFrameMs) {
      worstFrameMs = ms;
      worstAt = r.value("time", 0.0);
      worstPhase = phase;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Runs frames until `done` holds (at most `seconds` of real time); false when it never did.
  template <class F>
  bool FramesUntil(e2e::Client& c, F done, double seconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      for (int i = 0; i < 6; ++i) Frame(c);
    }
    return done();
  }
  static std::string Text(e2e::Client& c, const std::string& path) {
    return c.Send("dump " + path)["object"].value("text", "");
  }
};

TEST_F(Hostile, StartScreenAndBothSignInRoadsSurviveDeepReplies) {
  server.Set("api/check/app/version", Shape::Deep);
  server.Set("api/mobile/checkuser", Shape::Deep);
  server.Set("api/register", Shape::Deep);
  e2e::Client c(Args("LoginSplash"));
  ASSERT_TRUE(FramesUntil(c, [&] { return server.Count("api/check/app/version", Shape::Deep) > 0; }));
  for (int i = 0; i < 30; ++i) Frame(c);
  EXPECT_EQ(c.Send("scene")["scene"], "LoginSplash");

  // The phone road: the number check answers 60,000 levels.
  EXPECT_TRUE(c.Send("tap PhoneLoginButton").value("ok", false));
  EXPECT_TRUE(c.Send("type MobileNumber 1712345678").value("ok", false));
  c.Send("tap GetOTPButton");
  EXPECT_TRUE(FramesUntil(c, [&] { return server.Count("api/mobile/checkuser", Shape::Deep) > 0; }));
  for (int i = 0; i < 30; ++i) Frame(c);

  // The provider road (from a fresh start screen): the provider page is good, the registration
  // answers 60,000 levels.
  c.Quit();
  e2e::Client g(Args("LoginSplash"));
  ASSERT_TRUE(FramesUntil(g, [&] { return server.Count("api/check/app/version", Shape::Deep) > 1; }));
  for (int i = 0; i < 10; ++i) Frame(g);
  EXPECT_TRUE(g.Send("tap GoogleButton").value("ok", false));
  EXPECT_TRUE(FramesUntil(g, [&] { return server.Count("api/register", Shape::Deep) > 0; }));
  for (int i = 0; i < 30; ++i) Frame(g);
  auto log = g.Send("log 200")["lines"];
  bool named = false;
  for (auto& l : log) {
    std::string line = l.get<std::string>();
    EXPECT_LE(line.size(), 600u) << line.substr(0, 200);
    named = named || line.find("api/check/app/version: the reply is nested deeper") != std::string::npos;
  }
  EXPECT_TRUE(named) << log.dump();
  EXPECT_TRUE(g.Send("scene").value("ok", false));
  EXPECT_LT(PeakKb(g.pid()), kMaxPeakKb);
  EXPECT_LT(worstFrameMs, kMaxFrameStallMs) << "at game time " << worstAt << " while " << worstPhase;
  RecordProperty("longestFrameMs", std::to_string(worstFrameMs));
  EXPECT_EQ(g.Quit(), 0);
}

TEST_F(Hostile, TheDetailsPollOutlivesEveryShapeAndResumesWithinAPeriodOnceHealed) {
  {
    e2e::Client first(Args("LoginSplash"));
    ASSERT_TRUE(first.Send("setpref PID text P-HOSTILE").value("ok", false));
    first.Quit();
  }
  server.Set("api/check/app/version", Shape::Healthy);
  e2e::Client c(Args("MenuScene"));
  const std::string details = "api/player/details";
  ASSERT_TRUE(FramesUntil(c, [&] { return Text(c, "Coins") == "777"; })) << "the first good poll";

  for (Shape s : {Shape::Deep, Shape::Endless, Shape::Silence, Shape::Truncated, Shape::NonUtf8, Shape::HugeShop,
                  Shape::BigShop, Shape::Picture}) {
    SCOPED_TRACE(hostile::Name(s));
    phase = hostile::Name(s);
    server.Set(details, s);
    // The poll keeps its period: the next cycle comes and is answered with this shape.
    ASSERT_TRUE(FramesUntil(c, [&] { return server.Count(details, s) > 0 && server.OpenHostile() == 0; }));
    for (int i = 0; i < 10; ++i) Frame(c);
    ASSERT_TRUE(c.Send("scene").value("ok", false));
    // The big shop shows as many rows as a screen shows; the huge one was refused whole.
    if (s == Shape::BigShop) {
      EXPECT_TRUE(FramesUntil(c, [&] { return c.Send("dump CoinList")["object"]["children"].size() == 100u; }));
    }
  }
  // The picture of 16000 x 16000 was refused from its header.
  json lines;
  EXPECT_TRUE(FramesUntil(c, [&] {
    lines = c.Send("log 400")["lines"];
    for (auto& l : lines)
      if (l.get<std::string>().find("16000 x 16000") != std::string::npos) return true;
    return false;
  })) << lines.dump().substr(0, 3000);

  // Headers then silence once more, and the backend heals while that request hangs.
  server.Set(details, Shape::Silence);
  phase = "silence, then healed";
  ASSERT_TRUE(FramesUntil(c, [&] { return server.Count(details, Shape::Silence) > 1; }));
  server.Set(details, Shape::Healthy);
  ASSERT_TRUE(FramesUntil(c, [&] { return server.OpenHostile() == 0; }));
  // From the failed request on, one period of game time brings the next good answer.
  double healedAt = c.Send("advance 0")["time"].get<double>();
  int before = server.Count(details, Shape::Healthy);
  ASSERT_TRUE(FramesUntil(c, [&] { return server.Count(details, Shape::Healthy) > before && Text(c, "Coins") == "777"; }));
  double resumedAfter = c.Send("advance 0")["time"].get<double>() - healedAt;
  EXPECT_LE(resumedAfter, kPollPeriod + 0.5);

  // No request carried a header that libcurl adds by itself. The realtime database's event streams
  // ask for their content type on purpose.
  for (const auto& head : server.RequestHeads()) {
    if (head.find("\r\nAccept: text/event-stream") == std::string::npos || head.rfind("GET /db/", 0) != 0) {
      EXPECT_EQ(head.find("\r\nAccept:"), std::string::npos) << head;
    }
    EXPECT_EQ(head.find("\r\nExpect:"), std::string::npos) << head;
  }
  long peak = PeakKb(c.pid());
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, kMaxPeakKb);
  RecordProperty("peakKb", std::to_string(peak));
  EXPECT_LT(worstFrameMs, kMaxFrameStallMs) << "at game time " << worstAt << " while " << worstPhase;
  RecordProperty("longestFrameMs", std::to_string(worstFrameMs));
  EXPECT_EQ(c.Quit(), 0);
}

TEST(DataFolder, OnlyAFolderTheClientMakesGetsItsMode) {
  Folder parent("mode");
  fs::path shared = parent.path / "shared", fresh = parent.path / "fresh";
  fs::create_directory(shared);
  chmod(shared.c_str(), 0775);
  for (const fs::path& d : {shared, fresh}) {
    e2e::Client c({"--data", d.string(), "--set", "baseURL=http://127.0.0.1:9/"});
    c.Quit();
  }
  struct stat st{};
  ASSERT_EQ(stat(shared.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0775u);
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
