// The prefs store keeps what it is given exactly, and a store that cannot be written says so:
// every write answers false (automation's setpref answers an error), the failure is logged once,
// and the values reach the file once it can be opened. Automation reports a screenshot that
// could not be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Prefs.h"
#include "platform/headless/Automation.h"

namespace fs = std::filesystem;
using namespace eng;

namespace {

struct Folder {
  fs::path path;
  Folder() {
    std::string t = (fs::temp_directory_path() / "korvala-prefs-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~Folder() {
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, ec);
    fs::remove_all(path, ec);
  }
};

int LinesContaining(const std::string& part) {
  int n = 0;
  for (auto& l : Log::Last(1000)) n += l.find(part) != std::string::npos;
  return n;
}

TEST(PrefsStore, TextsComeBackByteForByteAfterARestart) {
  Folder dir;
  std::string file = (dir.path / "prefs.sqlite").string();
  const std::string withNul("before\0after", 12);
  const std::string binary("\xff\xfe\x00\x01 \xc3\x28", 7);
  {
    Prefs p(file);
    EXPECT_TRUE(p.SetString("name", withNul));
    EXPECT_TRUE(p.SetString("raw", binary));
    EXPECT_TRUE(p.SetString("empty", ""));
    EXPECT_FALSE(p.SetString(std::string("bad\0key", 7), "x"));  // a key with a NUL is refused
  }
  Prefs again(file);
  EXPECT_EQ(again.GetString("name"), withNul);
  EXPECT_EQ(again.GetString("raw"), binary);
  EXPECT_TRUE(again.HasKey("empty"));
  EXPECT_EQ(again.All().size(), 3u);
}

TEST(PrefsStore, AStoreThatCannotBeOpenedIsReportedOnceAndRetried) {
  Folder dir;
  fs::path sub = dir.path / "not-yet";
  std::string file = (sub / "prefs.sqlite").string();
  Log::Clear();
  Prefs p(file);  // the folder does not exist: the file cannot be made
  EXPECT_FALSE(p.durable());
  EXPECT_FALSE(p.SetString("PID", "player-1"));
  EXPECT_FALSE(p.SetInt("Coins", 5));
  EXPECT_FALSE(p.DeleteKey("Gone"));
  EXPECT_EQ(p.GetString("PID"), "player-1");  // the session goes on with its values
  EXPECT_EQ(LinesContaining("prefs: cannot open"), 1);

  // The folder appears: the next write opens the file and stores what was kept meanwhile.
  fs::create_directory(sub);
  EXPECT_TRUE(p.SetInt("Level", 2));
  EXPECT_TRUE(p.durable());
  Prefs next(file);
  EXPECT_EQ(next.GetString("PID"), "player-1");
  EXPECT_EQ(next.GetInt("Coins"), 5);
  EXPECT_EQ(next.GetInt("Level"), 2);
}

TEST(PrefsStore, AutomationAnswersAnErrorForEveryWriteThatFailed) {
  Folder dir;
  // The store's place is taken by a folder, so its file cannot be opened (also for root).
  fs::create_directory(dir.path / "prefs.sqlite");
  Engine engine{Engine::Options{1, dir.path.string(), false}};
  int shots = 0;
  headless::Hooks hooks;
  hooks.screenshot = [&shots](const std::string& file, std::string*) {
    ++shots;
    std::ofstream(file, std::ios::binary) << "\x89PNG fake picture";
    return true;
  };
  headless::Automation a(engine, hooks);
  auto denied = a.Handle("setpref PID text player-2");
  EXPECT_EQ(denied["ok"], false) << denied.dump();
  EXPECT_EQ(a.Handle("setpref Coins int 3")["ok"], false);

  auto full = a.Handle("screenshot /dev/full");
  EXPECT_EQ(full["ok"], false) << full.dump();
  auto missing = a.Handle("screenshot " + (dir.path / "no" / "such" / "shot.png").string());
  EXPECT_EQ(missing["ok"], false);
  auto good = a.Handle("screenshot " + (dir.path / "shot.png").string());
  EXPECT_EQ(good["ok"], true);
  EXPECT_EQ(fs::file_size(dir.path / "shot.png"), 17u);
  EXPECT_EQ(shots, 3);
}

}  // namespace
