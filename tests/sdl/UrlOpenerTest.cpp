// Opening addresses: the opener program gets the address as one argument, untouched by a shell.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/sdl/Frontend.h"

namespace {

namespace fs = std::filesystem;

// The opener under test starts a small script instead of a browser. The script records its
// arguments in a file, and Wait polls for that file.
class UrlOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("korvala_open_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    script_ = dir_ / "fake-opener";
    out_ = dir_ / "args";
    // The script writes the argument count, then each argument on its own line. It fills "tmp"
    // first and renames it, so Wait never sees a half-written file.
    std::ofstream(script_) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << (dir_ / "tmp").string()
                           << "\"\nmv \"" << (dir_ / "tmp").string() << "\" \"" << out_.string() << "\"\n";
    fs::permissions(script_, fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // What the fake opener wrote, once it has run (empty if it never did).
  std::string Wait() {
    // Gives up after 500 * 10 ms = 5 s.
    for (int i = 0; i < 500 && !fs::exists(out_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path dir_, script_, out_;
};

TEST_F(UrlOpenerTest, PassesTheAddressAsOneArgument) {
  auto opener = eng::sdl::MakeDesktopUrlOpener(script_.string());
  // A shell would split this at the space and the semicolon and run the embedded commands.
  const std::string url = "https://example.test/pay?a=1&b=two words;$(touch pwned)`id`";
  opener->Open(url);
  EXPECT_EQ(Wait(), "1\n" + url + "\n");
  EXPECT_FALSE(fs::exists(dir_ / "pwned"));
}

TEST_F(UrlOpenerTest, RefusesWhatIsNotAnAddress) {
  auto opener = eng::sdl::MakeDesktopUrlOpener(script_.string());
  // Words starting with a dash could be read as options by the program, and ":nothing" has no
  // scheme before its colon.
  for (const std::string bad : {"", "--help", "-x", "no scheme here", "/etc/passwd", ":nothing"}) opener->Open(bad);
  opener->Open("mailto:support@example.test");  // the one that runs
  EXPECT_EQ(Wait(), "1\nmailto:support@example.test\n");
}

TEST_F(UrlOpenerTest, MissingProgramIsNotFatal) {
  auto opener = eng::sdl::MakeDesktopUrlOpener((dir_ / "no-such-program").string());
  opener->Open("https://example.test/");
  // Reaching this line is the whole check.
  SUCCEED();
}

}  // namespace
