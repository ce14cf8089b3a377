/*
 * Plays whole matches on virtual time and boils them down to counts, timings and one hash.
 * RunBench makes a single engine, then for each match fills GameManager, builds board, controller
 * and screen under a fresh root, runs frames until the finish window opens or the time limit
 * passes, and destroys that root. Signature and the turn observer write into the same BenchFigures
 * and hash while frames run, so the result depends on the order of events across all matches.
 * FormatBench only prints what RunBench returned.
 */
#include "match/Bench.h"

#include <time.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "config/GameManager.h"
#include "config/StaticGameVariablesController.h"
#include "match/GameGUIController.h"
#include "match/MatchContext.h"
#include "match/MatchScreen.h"
#include "match/LudoGameController.h"
#include "platform/engine/Engine.h"
#include "rules/GameDiceController.h"
#include "rules/LudoBoard.h"
#include "rules/LudoPawnController.h"
#include "rules/Seats.h"

namespace rules {

namespace {

// CPU time of all threads of the process; only the difference between two calls is used.
double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

constexpr float kFrame = 1.0f / 60;
// 21600 virtual seconds; a match still going by then is counted as unfinished, so the loop ends
// even if nobody wins.
constexpr double kMatchLimitSeconds = 6 * 3600;

class Signature : public IRuleObserver {
 public:
  uint64_t h = 1469598103934665603ull;
  BenchFigures* f = nullptr;
  // Hashes a value as eight bytes, lowest first, whatever its size or the machine's byte order, so
  // small and large numbers take the same room in the stream.
  void Mix(uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 1099511628211ull;
    }
  }
  // The first number mixed marks the kind of event, so equal values from different kinds hash
  // differently. Seat 2 rolling a 6 mixes 1, 2, 6.
  void DiceShown(const GameDiceController&, int value) override {
    ++f->rolls;
    Mix(1);
    Mix(uint64_t(CurrentSeatIndex()));
    Mix(uint64_t(value));
  }
  void MoveStarted(const LudoPawnController& p, int value, bool) override {
    ++f->moves;
    Mix(2);
    Mix(uint64_t(p.playerIndex));
    Mix(uint64_t(p.index));
    Mix(uint64_t(value));
  }
  void Captured(const LudoPawnController& by, const LudoPawnController& victim) override {
    ++f->captures;
    Mix(3);
    Mix(uint64_t(by.playerIndex));
    Mix(uint64_t(victim.playerIndex));
    Mix(uint64_t(victim.index));
  }
};

}  // namespace

BenchFigures RunBench(int matches, uint64_t seed, bool jumps, int firstSeatShift, int onlySeats, bool cosmeticMotion) {
  BenchFigures f;
  Signature sig;
  sig.f = &f;
  auto t0 = std::chrono::steady_clock::now();
  double cpu0 = ProcessCpuSeconds();
  eng::Engine e(eng::Engine::Options{seed == 0 ? 1 : seed, {}, false});
  e.random().Seed(seed);
  e.tweens().SetCosmeticMotion(cosmeticMotion);
  // The match code finds this object by its name and reads avatars and emoji from it, so it must
  // exist before a screen starts.
  auto* statics = e.CreateRoot("StaticGameVariablesContainer");
  statics->AddComponent<StaticGameVariablesController>();
  auto& gm = GameManager::Instance();
  for (int m = 0; m < matches; ++m) {
    gm.resetAllData();
    gm.mode = MyGameMode(m % 3);
    // Any other value of onlySeats alternates: matches 0 to 2 have four seats, 3 to 5 two. Match 7
    // gives 7 % 3 = 1 for the mode and 7 / 3 = 2, even, so four seats.
    const int seats = onlySeats == 4 || onlySeats == 2 ? onlySeats : (m / 3) % 2 == 0 ? 4 : 2;
    gm.type = seats == 4 ? MyGameType::FourPlayer : MyGameType::TwoPlayer;
    gm.requiredPlayers = seats;
    // Computer seats only, offline on this device; this device's own seat is one of them.
    gm.SetUpOfflineGame();
    gm.diceShot = false;
    // The remainder keeps the first seat in range: match 5 with shift 1 and two seats starts at 6
    // % 2 = 0.
    gm.firstPlayerInGame = (m + firstSeatShift) % seats;
    // Proceed makes a seat of each opponent slot that holds an id, plus the local one. Four seats
    // thus use _BOT0 to _BOT2 here and _BOT3 as the local id below; two seats use _BOT0 and _BOT1.
    for (int s = 0; s < seats - 1; ++s) {
      gm.opponentsIDs[size_t(s)] = "_BOT" + std::to_string(s);
      gm.opponentsNames[size_t(s)] = "Computer " + std::to_string(s + 1);
    }
    gm.nameMy = "Computer " + std::to_string(seats);
    match::MatchContext context;
    context.localPlayerId = "_BOT" + std::to_string(seats - 1);
    context.reportsToBackend = false;  // nothing at stake: no fee, win report or history

    auto* root = e.CreateRoot("BenchTable");
    root->FillParent();
    match::AttachMatchContext(root, context);
    BoardLook look;
    look.sounds = false;
    auto board = BuildBoardObjects(root, look);
    auto* ludo = match::AttachLudoController(root, board);
    // Both observers are attached before the first frame, so no roll or turn goes by unhashed.
    ludo->observer = &sig;
    match::MatchLook screenLook;
    screenLook.sounds = false;
    auto screen = match::BuildMatchScreen(root, board, ludo, screenLook);
    auto* gui = screen.gui.get();
    // The online player counter has nothing to count here.
    if (auto* counter = root->FindDescendant("PlayersOnline")) e.Destroy(counter);
    gui->turnObserver = [&sig, &f](int seat) {
      ++f.turns;
      sig.Mix(5);
      sig.Mix(uint64_t(seat));
    };
    e.Frame(kFrame);  // the screen starts and the seats are built
    // The seat order, as every device of the table would have it.
    sig.Mix(6);
    for (auto& seat : gui->playerObjects)
      for (char c : seat->id) sig.Mix(uint64_t(uint8_t(c)));
    double start = e.time();
    // Jumps stop short of the time limit, so that the frames near it run one by one as before.
    const double jumpsUntil = start + kMatchLimitSeconds - 2 * kFrame;
    while (!gui->FinishWindowActive && e.time() - start < kMatchLimitSeconds) {
      if (jumps) {
        // One call can pass over many frames: frames grows by the returned count, framesRun by
        // one.
        f.frames += long(e.JumpFrame(kFrame, jumpsUntil));
        ++f.framesRun;
      } else {
        e.Frame(kFrame);
        ++f.frames;
        ++f.framesRun;
      }
    }
    if (!gui->FinishWindowActive) ++f.unfinished;
    f.virtualSeconds += e.time() - start;
    sig.Mix(4);
    // Mixes seat indices in finishing order, so the same finishers in another order change the
    // signature.
    for (auto& seat : gui->playersFinished) sig.Mix(uint64_t(gui->GetPlayerPosition(seat->id)));
    e.Destroy(root);
    e.Settle();
    ++f.matches;
  }
  gm.resetAllData();
  gm.ClearMatchKind();
  // These shared seats hold handles into the local engine, so they are dropped before it ends with
  // this function.
  gm.playerObjects.clear();
  gm.currentPlayer.reset();
  f.signature = sig.h;
  f.realSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  f.cpuSeconds = ProcessCpuSeconds() - cpu0;
  return f;
}

std::string FormatBench(const BenchFigures& f) {
  char buf[500];
  // Everything before " real " is the same for every run of the same matches.
  double cpu = f.cpuSeconds > 0 ? f.cpuSeconds : 1e-9;
  std::snprintf(buf, sizeof buf,
                "signature %016llx matches %d rolls %ld moves %ld captures %ld turns %ld frames %ld "
                "virtual %.0f s real %.3f s cpu %.3f s (%.0f matches and %.0f game-seconds per CPU-second) "
                "unfinished %d run %ld",
                static_cast<unsigned long long>(f.signature), f.matches, f.rolls, f.moves, f.captures, f.turns,
                f.frames, f.virtualSeconds, f.realSeconds, f.cpuSeconds, f.matches / cpu, f.virtualSeconds / cpu,
                f.unfinished, f.framesRun);
  return buf;
}

}  // namespace rules
