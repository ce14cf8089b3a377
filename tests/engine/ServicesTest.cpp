// Prefs, random numbers, input, settings and the log.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Settings.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

// Gives a test a fresh folder and removes it with its contents at scope end. Declare it before the
// stores that use it: locals are destroyed in reverse order, so those close before the folder
// goes.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "korvala-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in the string's own buffer, so it needs writable
    // storage and not a temporary or a literal.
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
    // This scope closes the store before the fork, so the child does not inherit an open database
    // connection. The old values show later that the child's writes replaced something.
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
    // SIGKILL cannot be caught, so whatever the parent reads afterwards must have been stored
    // during the Set calls themselves. The _exit below would be reached only if raise returned,
    // and would then fail the WIFSIGNALED check.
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
    // The result is not needed, but the draw is: it keeps b at the same place in its stream as a.
    // Without it the next b.Range would be compared with a different draw.
    b.Value();
    EXPECT_GE(f, 0.f);
    EXPECT_LT(f, 1.f);
  }
  EXPECT_EQ(seen.size(), 6u);
  EXPECT_EQ(a.Range(3, 3), 3);
  // With the bounds given in reverse, the test asks only for a result between them, 2 to 5, not
  // for a particular draw.
  int swapped = a.Range(5, 2);
  EXPECT_TRUE(swapped >= 2 && swapped <= 5);
}

// The rules draw the same whatever the screen draws in between, and --seed fixes both streams.
TEST(Random, CosmeticDrawsNeverShiftTheRulesStream) {
  // Each call makes its own engine from seed 42, and the static Random and CosmeticRandom draw
  // from that running engine. The 50 rules draws are compared between a run without cosmetic draws
  // and one with two after each.
  auto rules = [](bool cosmeticsInBetween) {
    Engine e{Engine::Options{42, {}, false}};
    std::vector<int> out;
    for (int i = 0; i < 50; ++i) {
      out.push_back(Random::Range(1, 6));
      if (cosmeticsInBetween) {
        CosmeticRandom::Range(0.f, 1.f);
        CosmeticRandom::Range(5, 8);
      }
    }
    return out;
  };
  EXPECT_EQ(rules(false), rules(true));

  Engine a{Engine::Options{42, {}, false}};
  Engine b{Engine::Options{42, {}, false}};
  std::vector<uint64_t> ra, ca;
  // The streams are read through a and b directly, so it does not matter that b, made last, is the
  // running engine.
  for (int i = 0; i < 8; ++i) {
    ra.push_back(a.random().Next());
    ca.push_back(a.cosmetics().Next());
    EXPECT_EQ(b.cosmetics().Next(), ca.back());  // the same seed: the same screen
  }
  EXPECT_NE(ra, ca);  // two streams, not one stream read twice
}

TEST(Random, AnUnseededEngineDrawsFromTheSystemNotTheClock) {
  // Two engines made in the same instant would share a clock seed.
  Engine a{Engine::Options{0, {}, false}};
  Engine b{Engine::Options{0, {}, false}};
  EXPECT_NE(a.random().Next(), b.random().Next());
  EXPECT_NE(a.cosmetics().Next(), b.cosmetics().Next());
}

TEST(Entropy, CodesCoverTheirRangeAndIdsAreHexAndFresh) {
  std::set<int> digits;
  // With 500 draws the chance that one of the ten digits never shows up is about 1 in 10^22, so
  // the size check below does not fail by bad luck.
  for (int i = 0; i < 500; ++i) {
    int d = Entropy::Range(0, 9);
    ASSERT_GE(d, 0);
    ASSERT_LE(d, 9);
    digits.insert(d);
    int code = Entropy::Range(100000, 999998);
    ASSERT_GE(code, 100000);
    ASSERT_LE(code, 999998);
  }
  EXPECT_EQ(digits.size(), 10u);
  std::string id = Entropy::Hex(32);
  ASSERT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  EXPECT_NE(Entropy::Hex(32), id);
  // Seeding an engine does not make them reproducible.
  Engine e{Engine::Options{1, {}, false}};
  std::vector<int> first, second;
  for (int i = 0; i < 4; ++i) first.push_back(Entropy::Range(100000, 999998));
  Engine f{Engine::Options{1, {}, false}};
  for (int i = 0; i < 4; ++i) second.push_back(Entropy::Range(100000, 999998));
  // Four codes out of 899,999 possible values each: two equal lists by chance are practically
  // impossible, so equality would mean that the engine's seed reached Entropy.
  EXPECT_NE(first, second);
}

TEST(Input, KeyIsDownForOneFrameAndHeldUntilReleased) {
  // Key records a change that the queries report after the next BeginFrame. Down and up last for
  // that one frame, while GetKey stays true from press to release.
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
  // An assignment needs an equals sign. A refused one answers false, as does JSON whose top level
  // is not an object, further down.
  EXPECT_FALSE(s.SetAssignment("novalue"));
  EXPECT_EQ(s.GetString("baseURL"), "http://example.test/");
  EXPECT_FALSE(s.GetBool("debugInputs", true));
  EXPECT_EQ(s.GetInt("port"), 8740);
  // The stored value is text that is no number, so the typed read falls back to the caller's
  // default.
  EXPECT_EQ(s.GetInt("baseURL", -1), -1);
  EXPECT_FALSE(s.LoadJson("[1,2]"));
}

TEST(Log, SecretsNeverReachTheLog) {
  Log::SetStderr(false);
  Log::AddSecret("sk-123456");
  // The secret has to be registered before the line is written. It stands here twice to show that
  // all its occurrences in a line are masked, not just the first.
  Log::Line("sending code with key sk-123456 twice sk-123456");
  auto last = Log::Last(1);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0], "sending code with key *** twice ***");
  Log::SetStderr(true);
}

TEST(DeviceFacts, UniqueIdIsGeneratedOnceAndStored) {
  TempDir dir;
  PlatformCalls calls;
  // This Device is a temporary, gone by the end of the statement. The next one over the same
  // folder must still answer the same id, so the id cannot live in the object alone.
  std::string first = Device(calls, dir.path.string()).UniqueIdentifier();
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(Device(calls, dir.path.string()).UniqueIdentifier(), first);
  Device d(calls, dir.path.string());
  d.OpenURL("http://127.0.0.1/x");
  d.Vibrate();
  // Last(2) gives the two latest calls with the older one first, hence open before vibrate.
  auto last = calls.Last(2);
  EXPECT_EQ(last[0].kind, "open");
  EXPECT_EQ(last[1].kind, "vibrate");
}

}  // namespace
