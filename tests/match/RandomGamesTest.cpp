// Many complete games on virtual time through the real pieces, computer seats and (in half of
// them) this device's player tapping at random, with the board checked after every landing.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "MatchFixture.h"
#include "platform/engine/Ui.h"
#include "rules/BoardPosition.h"

namespace {

// Plays whole matches on virtual time and judges the board while they run. A BoardChecker,
// attached as the controller's observer, lets the rules core work out each move as it starts and
// compares the real board with that result once the pieces stand; Check also tests pawns and
// squares against each other. RandomTapper plays the human seat through real taps. One checker
// serves several boards in a row, so its markers, mode, finished and lapsed must be renewed before
// each game begins.
std::vector<LudoPawnController*> AllPawns() {
  std::vector<LudoPawnController*> all;
  for (int s = 0; s < rules::SeatCount(); ++s)
    for (int i = 0; i < 4; ++i)
      if (auto* p = rules::PawnOf(*rules::Seat(s), i)) all.push_back(p);
  return all;
}

class BoardChecker : public rules::IRuleObserver {
 public:
  std::vector<eng::Handle<eng::ScreenObject>> markers;
  // Filled by Check when a pawn is seen standing on its last place. The pointers belong to the
  // current board, hence the clearing between games.
  std::set<const LudoPawnController*> finished;
  MyGameMode mode = MyGameMode::Classic;
  // joints counts members seen at each Check, not joints formed: one pair adds 2 every time.
  long landings = 0, moves = 0, captures = 0, joints = 0, agreements = 0;
  std::set<int> lapsed;  // seats whose home opened because all their pawns waited before it
  // What the rules core says the move in progress will leave on the board.
  bool predicting = false;
  // Holds a result only while predicting is true.
  rules::Position predicted;

  void MoveStarted(const LudoPawnController& p, int value, bool) override {
    ++moves;
    EXPECT_FALSE(finished.count(&p)) << "a finished pawn moved";
    EXPECT_GE(value, 1);
    EXPECT_LE(value, 6);
    // Taken before the pawn leaves its square, since the core has to apply the move to the board
    // as it was.
    auto position = rules::SnapshotOfBoard();
    EXPECT_TRUE(rules::SameBoard(rules::CurrentBoard(), position));
    position.turn = p.playerIndex;
    // Judged before the move and remembered for the rest of the game, because Check later accepts
    // this seat's pawns in the home stretch without a capture.
    if (rules::HomeLockLapsed(position, p.playerIndex)) lapsed.insert(p.playerIndex);
    // ApplyMove changes position in place, so the text for a failure message is made first.
    const std::string before = rules::Describe(position);
    auto l = rules::ApplyMove(position, p.playerIndex, rules::PlaceInSeat(p), value);
    EXPECT_EQ(l.check, rules::MoveCheck::Legal) << rules::ToString(l.check) << " in " << before;
    predicted = position;
    predicting = true;
  }
  void Captured(const LudoPawnController& by, const LudoPawnController& victim) override {
    ++captures;
    EXPECT_NE(by.playerIndex, victim.playerIndex);
    EXPECT_FALSE(finished.count(&victim));
  }
  void Landed(const LudoPawnController&) override {
    ++landings;
    Check();
    // The kept position that the pieces read is the one a fresh look at the board gives.
    EXPECT_TRUE(rules::SameBoard(rules::CurrentBoard(), rules::SnapshotOfBoard()))
        << rules::Describe(rules::CurrentBoard()) << "\n" << rules::Describe(rules::SnapshotOfBoard());
    // Once every pawn on the board stands, the board is what the core predicted.
    for (auto* p : AllPawns())
      if (p->IsMoving() && p->currentPosition() >= 0) return;
    // A joint lands twice: the first landing returns above while the partner still moves, the
    // second gets here. A moving pawn at -1 does not hold the comparison up.
    if (!predicting) return;
    predicting = false;
    auto now = rules::SnapshotOfBoard();
    // The turn and sixCount are copied from the prediction, so only the rest of the position is
    // compared.
    now.turn = predicted.turn;
    now.sixCount = predicted.sixCount;
    EXPECT_EQ(rules::Describe(now), rules::Describe(predicted));
    // Counts comparisons carried out, so that the test can tell at the end that they were not
    // simply skipped.
    ++agreements;
  }

  void Check() {
    // What each square should list, worked out from the pawns' own positions. A multiset, so that
    // a pawn listed twice on a square is noticed.
    std::map<const LudoPathObjectController*, std::multiset<const LudoPawnController*>> expected;
    for (auto* p : AllPawns()) {
      const int L = p->PathLength(), c = p->currentPosition();
      // -1 is a pawn not on the board, L - 1 the finish.
      ASSERT_GE(c, -1);
      ASSERT_LE(c, L - 1);
      EXPECT_EQ(p->isOnBoard, c >= 0);
      if (finished.count(p)) {
        EXPECT_EQ(c, L - 1) << "a finished pawn left the finish";
      }
      // Moving pawns are left out, which also means that no square may list one while it is under
      // way.
      if (c >= 0 && !p->IsMoving()) {
        expected[p->Square(c)].insert(p);
        if (c == L - 1) finished.insert(p);
      }
      if (auto* q = p->Partner()) {
        ++joints;
        EXPECT_NE(mode, MyGameMode::Master) << "no joints in Master";
        EXPECT_EQ(q->Partner(), p) << "joints go both ways";
        EXPECT_EQ(q->playerIndex, p->playerIndex);
        EXPECT_EQ(q->currentPosition(), c);
        EXPECT_NE(q->mainInJoint, p->mainInJoint) << "exactly one member leads";
      }
      // The last six places are the home stretch with the finish. With the finish at 56, L is 57
      // and the stretch starts at 51, right after the last track square, 50.
      if (GameManager::Instance().needToKillOpponentToEnterHome && c >= L - 6) {
        EXPECT_TRUE(rules::Seat(p->playerIndex)->canEnterHome || lapsed.count(p->playerIndex))
            << "home entered before a capture";
      }
    }
    for (auto& h : markers) {
      auto* sq = h->GetComponent<LudoPathObjectController>();
      std::multiset<const LudoPawnController*> listed;
      for (int i = 0; i < sq->Count(); ++i) {
        ASSERT_NE(sq->At(i), nullptr);
        listed.insert(sq->At(i));
      }
      // A square no pawn stands on gets an empty set from the map, so it must list nobody.
      EXPECT_EQ(listed, expected[sq]) << "square " << h->name();
    }
    for (int s = 0; s < rules::SeatCount(); ++s) {
      int home = 0;
      for (int i = 0; i < 4; ++i) home += rules::PawnOf(*rules::Seat(s), i)->currentPosition() == 56;
      // The seat's counter may be below the number of pawns standing at the finish, but not above
      // it.
      EXPECT_LE(rules::Seat(s)->finishedPawns, home);
    }
  }
};

// Plays this device's seat: taps the dice and then one of the highlighted pawns, at random.
class RandomTapper : public eng::Behaviour {
 public:
  std::mt19937 rng{1};
  eng::Handle<eng::ScreenObject> dice;
  std::vector<eng::Handle<eng::ScreenObject>> pawns;
  int waitFrames = 0;
  void Update() override {
    if (waitFrames > 0) {
      --waitFrames;
      return;
    }
    // Drawn whether or not there is something to tap: 0 looks again on the next frame, 19 lets 19
    // frames pass first.
    waitFrames = int(rng() % 20);
    // The dice come first, and the return keeps it to one tap per look.
    if (auto* d = dice.get(); d && d->activeInHierarchy() && d->button()->interactable) {
      eng::Tap(d);
      return;
    }
    std::vector<eng::ScreenObject*> can;
    for (auto& h : pawns)
      if (h->button()->interactable) can.push_back(h.get());
    if (!can.empty()) eng::Tap(can[rng() % can.size()]);
  }
};

class RandomGames : public MatchTable {};

TEST_F(RandomGames, EndWithConsistentBoards) {
  auto& gm = GameManager::Instance();
  BoardChecker checker;
  long totalMoves = 0, totalCaptures = 0, totalJoints = 0;
  const int games = 24;
  for (int g = 0; g < games; ++g) {
    SCOPED_TRACE("game " + std::to_string(g));
    // A seed per game, so that game 5 plays from 1005 on every run.
    e.random().Seed(1000 + uint64_t(g));
    // Mode, seats and human seat change at different paces, so games 0 to 11 cover all 12
    // combinations and 12 to 23 repeat them with other seeds. Game 10 has mode 1 (10 % 3), two
    // seats (10 / 3 is odd) and a human (10 / 6 is 1).
    gm.mode = MyGameMode(g % 3);
    const int seatCount = (g / 3) % 2 == 0 ? 4 : 2;
    const bool human = (g / 6) % 2 == 1;
    gm.isPlayingWithComputer = true;
    gm.offlineMode = !human;
    gm.isLocalMultiplayer = false;
    gm.isLocalPLay = false;
    auto* root = e.CreateRoot("Game" + std::to_string(g));
    root->FillParent();
    board = rules::BuildBoardObjects(root);
    ludo = match::AttachLudoController(root, board);
    ludo->observer = &checker;
    checker.mode = gm.mode;
    checker.finished.clear();
    checker.lapsed.clear();
    checker.markers = board.track;
    for (auto& s : board.stretch) checker.markers.insert(checker.markers.end(), s.begin(), s.end());
    auto* turns = root->CreateChild("GameGui")->AddComponent<match::LocalTurnHost>();
    std::vector<std::string> ids;
    for (int s = 0; s < seatCount; ++s) ids.push_back(std::string(1, char('A' + s)) + (human && s == 0 ? "_player" : "_BOT"));
    turns->Setup(ludo, board, ids, ids[0]);
    if (human) {
      auto* tapper = root->CreateChild("Tapper")->AddComponent<RandomTapper>();
      tapper->rng.seed(unsigned(g));
      tapper->dice = board.dice[0];
      tapper->pawns.assign(board.pawns[0].begin(), board.pawns[0].end());
    }
    e.Frame(1.0f / 60);
    turns->Begin(g % seatCount);
    const double start = e.time();
    while (!turns->over && e.time() - start < 4 * 3600) Run(1);
    // Ends the test, since the checks below read the finishing order of a completed game.
    ASSERT_TRUE(turns->over) << "the game did not end";
    EXPECT_EQ(turns->expiries, 0) << "a turn ran out of time";
    checker.Check();
    const int need = rules::PawnsToFinish();
    // Leaves out the last seat in the order, which need not have brought its pawns home. Written
    // as k + 1 because size() - 1 would wrap around on an empty list.
    for (size_t k = 0; k + 1 < turns->finishOrder.size(); ++k) {
      auto* seat = rules::Seat(turns->finishOrder[k]);
      EXPECT_EQ(seat->finishedPawns, need);
      int home = 0;
      for (int i = 0; i < 4; ++i) home += rules::PawnOf(*seat, i)->IsFinished();
      EXPECT_GE(home, need);
    }
    EXPECT_EQ(int(turns->finishOrder.size()), seatCount);
    totalMoves += checker.moves;
    totalCaptures += checker.captures;
    totalJoints += checker.joints;
    // These three are summed per game above, while landings and agreements run on through all
    // games.
    checker.moves = checker.captures = checker.joints = 0;
    e.Destroy(root);
    e.Settle();
    // An ASSERT inside Check only leaves Check, so the loop has to be stopped here.
    if (HasFatalFailure()) return;
  }
  // The games went through the rules that matter.
  EXPECT_GT(totalCaptures, games);
  EXPECT_GT(totalJoints, 0);
  EXPECT_GT(checker.landings, totalMoves);  // a joint's move lands twice
  EXPECT_GT(checker.agreements, totalMoves / 2);
}

// Quick and Master games that start with every pawn of both seats waiting on its last track
// square, where nobody can ever be captured: they end, the same way on every run.
TEST_F(RandomGames, GamesOfWaitingPawnsEnd) {
  auto& gm = GameManager::Instance();
  BoardChecker checker;
  for (auto mode : {MyGameMode::Quick, MyGameMode::Master}) {
    SCOPED_TRACE(int(mode));
    e.random().Seed(42);
    gm.mode = mode;
    gm.isPlayingWithComputer = true;
    gm.offlineMode = true;
    auto* root = e.CreateRoot("Waiting");
    root->FillParent();
    board = rules::BuildBoardObjects(root);
    ludo = match::AttachLudoController(root, board);
    ludo->observer = &checker;
    checker.mode = mode;
    checker.finished.clear();
    checker.lapsed.clear();
    checker.moves = checker.captures = 0;
    checker.markers = board.track;
    for (auto& s : board.stretch) checker.markers.insert(checker.markers.end(), s.begin(), s.end());
    auto* turns = root->CreateChild("GameGui")->AddComponent<match::LocalTurnHost>();
    turns->Setup(ludo, board, {"A_BOT", "B_BOT"}, "A_BOT");
    e.Frame(1.0f / 60);
    for (int s = 0; s < 2; ++s)
      for (int i = 0; i < 4; ++i) {
        auto* p = rules::PawnOf(*rules::Seat(s), i);
        // Sets the pawn's own position; the next line enters it on the square. Check compares the
        // two, so both are needed before Begin.
        p->AddInstantly(50);
        p->Square(50)->AddPawn(p);
      }
    turns->Begin(0);
    const double start = e.time();
    while (!turns->over && e.time() - start < 1800) Run(1);
    EXPECT_TRUE(turns->over) << "the game did not end";
    // From 50 to 56 is six steps, so a single 6 can bring a pawn home. Quick can therefore end
    // after one move, while Master needs at least four.
    EXPECT_GE(checker.moves, mode == MyGameMode::Quick ? 1 : 4);
    EXPECT_EQ(checker.captures, 0);
    // Without a capture, the waiting rule is what must have opened a home.
    EXPECT_FALSE(checker.lapsed.empty());
    e.Destroy(root);
    e.Settle();
  }
}

}  // namespace
