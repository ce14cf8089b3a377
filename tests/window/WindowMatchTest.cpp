// The window front-end under a virtual display, driven like a player with a mouse: Xvfb on a free
// display number, the client in its window, clicks generated with xdotool (XTest) at the places the
// client's read-only commands report. Signs in through the provider road against a local
// korvala-server, plays a match against the computer to its end and leaves to the menu.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ServerProcess.h"

extern char** environ;

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// A program found on PATH, or empty.
std::string Which(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string d;
  while (std::getline(dirs, d, ':')) {
    fs::path p = fs::path(d) / name;
    if (!d.empty() && access(p.c_str(), X_OK) == 0) return p.string();
  }
  return {};
}

std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> v;
  for (auto& a : args) v.push_back(a.data());
  v.push_back(nullptr);
  return v;
}

// The environment of this process with `changes` ("NAME=value") put over it.
std::vector<std::string> Environment(const std::vector<std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    bool replaced = false;
    for (auto& c : changes)
      if (kv.compare(0, c.find('=') + 1, c, 0, c.find('=') + 1) == 0) replaced = true;
    if (!replaced) env.push_back(kv);
  }
  env.insert(env.end(), changes.begin(), changes.end());
  return env;
}

// Starts a program whose life is tied to this test process: it gets SIGTERM when the test dies
// (a time-out kill), so no display server or client outlives its test. `dups` are (from, to)
// descriptor copies made in the child.
pid_t SpawnTied(std::vector<std::string> args, std::vector<std::string> env,
                const std::vector<std::pair<int, int>>& dups) {
  auto argv = Argv(args);
  auto envp = Argv(env);
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    for (auto [from, to] : dups) {
      // dup2 onto itself would keep close-on-exec: clear it by hand then.
      if (from == to ? fcntl(to, F_SETFD, 0) < 0 : dup2(from, to) < 0) _exit(127);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

// Waits for `pid` up to `limit`; kills it when it has not ended by then. Returns the exit code, or -1.
int Reap(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0) return -1;
    if (Clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Runs a short program to its end (at most 10 s) and answers what it printed.
std::string RunProgram(std::vector<std::string> args, const std::vector<std::string>& env, int* code = nullptr) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  auto envs = Environment(env);
  auto argv = Argv(args);
  auto envp = Argv(envs);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0].c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  std::string text;
  if (rc == 0) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    char buf[4096];
    for (;;) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, size_t(n));
      }
      if (Clock::now() > end) break;
    }
    int c = Reap(pid, std::chrono::seconds(2));
    if (code) *code = c;
  }
  close(out[0]);
  return text;
}

// Xvfb on a display number it picks itself (-displayfd), stopped by its pid.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const std::string& xvfb) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_ = SpawnTied({xvfb, "-displayfd", "3", "-screen", "0", "720x1100x24", "-nolisten", "tcp", "-noreset"},
                     Environment({}), {{fds[1], 3}, {devnull, 2}});  // dup2 clears close-on-exec on fd 3
    close(devnull);
    close(fds[1]);
    // Xvfb writes the number once it listens.
    std::string got;
    const auto end = Clock::now() + std::chrono::seconds(15);
    while (pid_ > 0 && got.find('\n') == std::string::npos && Clock::now() < end) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[32];
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, size_t(n));
    }
    close(fds[0]);
    if (got.find('\n') != std::string::npos) display_ = ":" + got.substr(0, got.find('\n'));
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      Reap(pid_, std::chrono::seconds(5));
    }
  }
  const std::string& display() const { return display_; }  // empty when it did not start

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The client in its window, read through its standard input and output.
class WindowClient {
 public:
  WindowClient(const std::vector<std::string>& extra, const std::vector<std::string>& env, const fs::path& errFile) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::vector<std::string> args = {KORVALA_BIN, "--automation"};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = SpawnTied(args, Environment(env), {{in[0], 0}, {out[1], 1}, {err, 2}});
    if (err >= 0) close(err);
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~WindowClient() {
    if (in_ >= 0) close(in_);  // the end of the commands closes the window
    if (pid_ > 0) Reap(pid_, std::chrono::seconds(10));
    if (out_ >= 0) close(out_);
  }
  bool started() const { return pid_ > 0; }

  // One command, one answer line (null when none came within 20 s).
  json Send(const std::string& command) {
    std::string line = command + "\n";
    if (write(in_, line.data(), line.size()) != ssize_t(line.size())) return nullptr;
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (buffer_.find('\n') == std::string::npos) {
      if (Clock::now() > end) return nullptr;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[65536];
      ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) return nullptr;
      buffer_.append(buf, size_t(n));
    }
    std::string answer = buffer_.substr(0, buffer_.find('\n'));
    buffer_.erase(0, answer.size() + 1);
    return json::parse(answer, nullptr, false);
  }
  int Quit() {
    Send("quit");
    close(in_);
    in_ = -1;
    int code = Reap(pid_, std::chrono::seconds(10));
    pid_ = -1;
    return code;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffer_;
};

class WindowMatch : public ::testing::Test {
 protected:
  void SetUp() override {
    xvfb_ = Which("Xvfb");
    xdotool_ = Which("xdotool");
    if (xvfb_.empty() || xdotool_.empty()) GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/install-deps)";
    dir_ = fs::temp_directory_path() /
           ("korvala-window-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty() && !HasFailure()) fs::remove_all(dir_);
    else if (!dir_.empty()) std::fprintf(stderr, "window test: the client's log is in %s\n", dir_.c_str());
  }

  std::vector<std::string> Env() const { return {"DISPLAY=" + display_, "SDL_AUDIODRIVER=dummy"}; }

  bool Ok(const std::string& command) { return c_->Send(command).value("ok", false); }

  // Waits (real time, bounded) until `done` holds.
  bool WaitFor(const std::function<bool()>& done, double seconds) {
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return done();
  }
  std::string Scene() { return c_->Send("scene").value("scene", ""); }

  // The window's id on the display.
  std::string Window() {
    if (window_.empty())
      WaitFor([&] {
        std::string ids = RunProgram({xdotool_, "search", "--name", "^Korvala$"}, Env());
        window_ = ids.substr(0, ids.find('\n'));
        return !window_.empty();
      }, 10);
    return window_;
  }

  // Clicks the middle of `path` with the mouse, once it is shown and can be tapped. False when it
  // did not become clickable within `seconds`.
  bool Click(const std::string& path, double seconds = 10) {
    json where;
    if (!WaitFor([&] {
          where = c_->Send("where " + path);
          return where.value("ok", false) && where.value("active", false) && where.value("tappable", false);
        }, seconds))
      return false;
    int code = -1;
    RunProgram({xdotool_, "mousemove", "--window", Window(), std::to_string(where["x"].get<int>()),
         std::to_string(where["y"].get<int>()), "mousedown", "1", "sleep", "0.05", "mouseup", "1"},
        Env(), &code);
    ++clicks_;
    return code == 0;
  }

  std::string xvfb_, xdotool_, display_, window_;
  fs::path dir_;
  std::unique_ptr<WindowClient> c_;
  int clicks_ = 0;
};

TEST_F(WindowMatch, SignsInPlaysAMatchAgainstTheComputerToItsEndAndReturnsToTheMenu) {
  ServerProcess server({{"provider_account",
                         {{"id", "w-" + std::to_string(getpid())},
                          {"email", "window-" + std::to_string(getpid()) + "@example.org"},
                          {"name", "Window Player"},
                          {"picture", ""}}}});
  VirtualDisplay x(xvfb_);
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  display_ = x.display();
  // Five game seconds for each real one: the same fixed steps as the headless front-end, more of them.
  c_ = std::make_unique<WindowClient>(
      std::vector<std::string>{"--seed", "7", "--speed", "5", "--data", (dir_ / "data").string(), "--set",
                               "baseURL=" + server.baseUrl()},
      Env(), dir_ / "client.err");
  ASSERT_TRUE(c_->started());
  ASSERT_EQ(Scene(), "LoginSplash");

  // Sign-in: the provider road, then the refer-code panel closed.
  ASSERT_TRUE(Click("GoogleButton", 20));
  ASSERT_TRUE(Click("ReferClose", 20)) << "the refer-code panel did not open";
  ASSERT_TRUE(WaitFor([&] { return Scene() == "MenuScene"; }, 20));
  EXPECT_EQ(c_->Send("prefs")["prefs"].value("login", ""), "YES");

  // A match against one computer, every local turn played with the mouse.
  ASSERT_TRUE(Click("PlayComputer2", 20));
  json st;
  ASSERT_TRUE(WaitFor([&] { return !(st = c_->Send("state")["match"]).is_null(); }, 20));
  EXPECT_EQ(st["kind"], "offline");
  int diceClicks = 0, pawnClicks = 0;
  const auto start = Clock::now();
  while (Clock::now() - start < std::chrono::seconds(150)) {
    st = c_->Send("state")["match"];
    ASSERT_FALSE(st.is_null()) << "the match screen closed";
    if (st["over"].get<bool>()) break;
    if (st["current"] == st["local"]) {
      const std::string dice = "Dice" + std::to_string(st["seats"][st["local"].get<size_t>()]["slot"].get<int>());
      json d = c_->Send("where " + dice);
      if (d.value("active", false) && d.value("tappable", false) && Click(dice, 1)) {
        ++diceClicks;
        continue;
      }
      // Then one of the player's highlighted pawns, when the roll leaves a choice.
      bool moved = false;
      const std::string slot = std::to_string(st["seats"][st["local"].get<size_t>()]["slot"].get<int>());
      for (int i = 0; i < 4 && !moved; ++i) {
        const std::string pawn = "Pawn" + slot + "_" + std::to_string(i);
        json w = c_->Send("where " + pawn);
        if (w.value("active", false) && w.value("tappable", false) && Click(pawn, 1)) {
          ++pawnClicks;
          moved = true;
        }
      }
      if (moved) continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(st["over"].get<bool>()) << "the match did not end in time: " << st.dump();
  EXPECT_GT(diceClicks, 0);
  EXPECT_GT(pawnClicks, 0);
  // The winner has every pawn home, and the finish window shows.
  const std::string winner = st["finishOrder"][0];
  for (auto& s : st["seats"]) {
    if (s["id"] != winner) continue;
    for (auto& p : s["pawns"]) EXPECT_EQ(p.get<int>(), 56) << "the winner's pawns are all home";
  }
  EXPECT_TRUE(c_->Send("dump GameScene/GameFinishWindow/Window")["object"].value("active", false));

  // Back to the menu through the finish window.
  ASSERT_TRUE(Click("FinishLeaveButton", 20));
  ASSERT_TRUE(WaitFor([&] { return Scene() == "MenuScene"; }, 20));
  EXPECT_EQ(c_->Quit(), 0);
}

// Commands that would move the game or press for the player are refused in the window: its input
// comes through the display, its time from the clock.
TEST_F(WindowMatch, TheWindowAnswersOnlyTheCommandsThatChangeNothing) {
  VirtualDisplay x(xvfb_);
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  display_ = x.display();
  c_ = std::make_unique<WindowClient>(
      std::vector<std::string>{"--data", (dir_ / "data").string(), "--set", "baseURL=http://127.0.0.1:9/"}, Env(),
      dir_ / "client.err");
  ASSERT_TRUE(c_->started());
  EXPECT_EQ(Scene(), "LoginSplash");
  for (const char* refused : {"tap GoogleButton", "advance 5", "type MobileNumber 1", "setpref N text x", "wait 1"}) {
    json a = c_->Send(refused);
    EXPECT_FALSE(a.value("ok", true)) << refused;
  }
  EXPECT_EQ(Scene(), "LoginSplash");
  json w = c_->Send("where GoogleButton");
  ASSERT_TRUE(w.value("ok", false)) << w.dump();
  EXPECT_FALSE(c_->Send("where NoSuchObject").value("ok", true));
  EXPECT_EQ(c_->Quit(), 0);
}

}  // namespace
