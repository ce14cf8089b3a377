// Prefs, random numbers, input, settings and the log.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Settings.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "korvala-test-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

TEST(Prefs, TypedValuesDefaultsAndDeletes) {
  Prefs p;
  p.SetInt("Coins", 250);
  p.SetFloat("Comm", 12.5f);
  p.SetString("PID", "a&b c");
  EXPECT_EQ(p.GetInt("Coins"), 250);
  EXPECT_FLOAT_EQ(p.GetFloat("Comm"), 12.5f);
  EXPECT_EQ(p.GetString("PID"), "a&b c");
  EXPECT_EQ(p.GetInt("Missing", 1), 1);
  EXPECT_EQ(p.GetInt("PID", -1), -1);  // a text read as int answers the default
  p.DeleteKey("Coins");
  EXPECT_FALSE(p.HasKey("Coins"));
  p.DeleteAll();
  EXPECT_TRUE(p.All().empty());
}

TEST(Prefs, WrittenValueSurvivesTheWriterBeingKilled) {
  TempDir dir;
  std::string file = (dir.path / "prefs.sqlite").string();
  {
    Prefs first(file);
    first.SetString("PID", "old");
    first.SetInt("Coins", 1);
  }
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Prefs p(file);
    p.SetString("PID", "player-77");
    p.SetInt("Coins", 990);
    p.DeleteKey("Missing");
    raise(SIGKILL);  // no destructor, no close
    _exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  Prefs next(file);
  EXPECT_EQ(next.GetString("PID"), "player-77");
  EXPECT_EQ(next.GetInt("Coins"), 990);
}

TEST(Random, SameSeedSameDrawsAndRangesIncludeBothEnds) {
  Rng a(7), b(7);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    int x = a.Range(1, 6);
    EXPECT_EQ(x, b.Range(1, 6));
    EXPECT_GE(x, 1);
    EXPECT_LE(x, 6);
    seen.insert(x);
    float f = a.Value();
    b.Value();
    EXPECT_GE(f, 0.f);
    EXPECT_LT(f, 1.f);
  }
  EXPECT_EQ(seen.size(), 6u);
  EXPECT_EQ(a.Range(3, 3), 3);
  int swapped = a.Range(5, 2);
  EXPECT_TRUE(swapped >= 2 && swapped <= 5);
}

TEST(Input, KeyIsDownForOneFrameAndHeldUntilReleased) {
  InputState in;
  in.Key("6", true);
  in.BeginFrame();
  EXPECT_TRUE(in.GetKeyDown("6"));
  EXPECT_TRUE(in.GetKey("6"));
  in.BeginFrame();
  EXPECT_FALSE(in.GetKeyDown("6"));
  EXPECT_TRUE(in.GetKey("6"));
  in.Key("6", false);
  in.BeginFrame();
  EXPECT_TRUE(in.GetKeyUp("6"));
  EXPECT_FALSE(in.GetKey("6"));
  in.TouchesForOneFrame(2);
  in.BeginFrame();
  EXPECT_EQ(in.touchCount(), 2);
  in.BeginFrame();
  EXPECT_EQ(in.touchCount(), 0);
}

TEST(Settings, FileThenOverridesAndTypedReads) {
  Settings s;
  ASSERT_TRUE(s.LoadJson(R"({"baseURL":"http://127.0.0.1:1/","debugInputs":false,"port":8740})"));
  EXPECT_TRUE(s.SetAssignment("baseURL=http://example.test/"));
  EXPECT_FALSE(s.SetAssignment("novalue"));
  EXPECT_EQ(s.GetString("baseURL"), "http://example.test/");
  EXPECT_FALSE(s.GetBool("debugInputs", true));
  EXPECT_EQ(s.GetInt("port"), 8740);
  EXPECT_EQ(s.GetInt("baseURL", -1), -1);
  EXPECT_FALSE(s.LoadJson("[1,2]"));
}

TEST(Log, SecretsNeverReachTheLog) {
  Log::SetStderr(false);
  Log::AddSecret("sk-123456");
  Log::Line("sending code with key sk-123456 twice sk-123456");
  auto last = Log::Last(1);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0], "sending code with key *** twice ***");
  Log::SetStderr(true);
}

TEST(DeviceFacts, UniqueIdIsGeneratedOnceAndStored) {
  TempDir dir;
  PlatformCalls calls;
  std::string first = Device(calls, dir.path.string()).UniqueIdentifier();
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(Device(calls, dir.path.string()).UniqueIdentifier(), first);
  Device d(calls, dir.path.string());
  d.OpenURL("http://127.0.0.1/x");
  d.Vibrate();
  auto last = calls.Last(2);
  EXPECT_EQ(last[0].kind, "open");
  EXPECT_EQ(last[1].kind, "vibrate");
}

}  // namespace
