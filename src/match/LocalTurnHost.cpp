/*
 * Runs the turns of a Ludo match on one device. Setup sorts the ids into seats, ties each seat to
 * a set of board pieces and applies the mode's rules, so it must run before Begin starts the first
 * turn. From then on SetTurn opens a turn and SendFinishTurn or FinishedGame moves it to the next
 * active seat. The countdown shares timeLeft, timerRunning and expired_ among SetTurn,
 * restartTimer, Update and the two frame-skipping methods.
 */
#include "match/LocalTurnHost.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "config/GameManager.h"
#include "match/LudoGameController.h"
#include "platform/engine/Engine.h"
#include "rules/GameDiceController.h"
#include "rules/LudoPawnController.h"
#include "rules/BoardPosition.h"
#include "rules/Seats.h"

namespace match {

void LocalTurnHost::Setup(LudoGameController* ludo, const rules::BoardObjects& board, std::vector<std::string> ids,
                          const std::string& me) {
  auto& gm = GameManager::Instance();
  ludo_ = ludo->handle<LudoGameController>();
  ludo->GameGui = object()->handle();
  myId = me;
  std::sort(ids.begin(), ids.end());
  const int n = int(ids.size());
  gm.playerObjects.clear();
  for (auto& id : ids) gm.playerObjects.push_back(std::make_shared<PlayerObject>(id, id, eng::Picture{}));
  myIndex = 0;
  for (int i = 0; i < n; ++i)
    if (ids[size_t(i)] == myId) myIndex = i;
  gm.myPlayerIndex = myIndex;

  std::vector<int> slots;
  if (n == 2)
    slots = {0, 2};
  else
    for (int s = 0; s < n && s < rules::kSets; ++s) slots.push_back(s);
  // -1 marks a seat without a set, which happens when there are more ids than sets.
  slotOfSeat.assign(size_t(n), -1);
  std::vector<bool> used(rules::kSets, false);
  for (int j = 0; j < n && j < int(slots.size()); ++j) {
    // Counting from the local seat puts it in slot 0. With three seats and myIndex 1, seats 1, 2
    // and 0 take slots 0, 1 and 2.
    int seatIndex = (myIndex + j) % n;
    int slot = slots[size_t(j)];
    used[size_t(slot)] = true;
    slotOfSeat[size_t(seatIndex)] = slot;
    auto& seat = *gm.playerObjects[size_t(seatIndex)];
    seat.dice = board.dice[size_t(slot)];
    seat.homeLockObjects = board.homeLocks[size_t(slot)];
    seat.pawns.assign(board.pawns[size_t(slot)].begin(), board.pawns[size_t(slot)].end());
    for (int i = 0; i < rules::kPawnsPerSet; ++i)
      if (auto* p = rules::PawnOf(seat, i)) p->setPlayerIndex(seatIndex);
  }
  // Sets that no seat took are hidden, as sets 1 and 3 are in a match of two.
  for (int slot = 0; slot < rules::kSets; ++slot) {
    if (used[size_t(slot)]) continue;
    if (auto* d = board.dice[size_t(slot)].get()) d->SetActive(false);
    for (auto& p : board.pawns[size_t(slot)])
      if (auto* o = p.get()) o->SetActive(false);
  }

  const bool capturesFirst = gm.mode != MyGameMode::Classic;
  gm.needToKillOpponentToEnterHome = capturesFirst;
  for (auto& seat : gm.playerObjects) {
    if (auto* lock = seat->homeLockObjects.get()) lock->SetActive(capturesFirst);
    if (gm.mode == MyGameMode::Master)
      for (int i = 0; i < rules::kPawnsPerSet; ++i)
        if (auto* p = rules::PawnOf(*seat, i)) p->canMakeJoint = false;
  }
  rules::BoardChanged();  // the joints the seats may make
  active.assign(size_t(n), true);
  finishOrder.clear();
  over = false;
  currentPlayerIndex = 0;
  gm.currentPlayer = n > 0 ? gm.playerObjects[0] : nullptr;
}

void LocalTurnHost::Begin(int firstSeat) {
  auto& gm = GameManager::Instance();
  // With no seats the clamp's upper bound would be -1, below its lower bound, which std::clamp
  // does not allow.
  if (gm.playerObjects.empty()) return;
  currentPlayerIndex = std::clamp(firstSeat, 0, int(gm.playerObjects.size()) - 1);
  SetTurn();
}

void LocalTurnHost::SetTurn() {
  auto& gm = GameManager::Instance();
  auto* ludo = ludo_.get();
  if (!ludo || over) return;
  for (auto& seat : gm.playerObjects)
    if (auto* d = rules::DiceOf(*seat)) d->EnableDiceShadow();
  auto seat = gm.playerObjects[size_t(currentPlayerIndex)];
  if (auto* d = rules::DiceOf(*seat)) d->DisableDiceShadow();
  gm.currentPlayer = seat;
  ++turns;
  timeLeft = turnSeconds;
  timerRunning = true;
  expired_ = false;
  // A seat that is neither local nor a bot gets only the countdown; nothing here rolls for it.
  if (seat->id == myId) {
    gm.isMyTurn = true;
    ludo->setMyTurn();
  } else if (seat->isBot) {
    gm.isMyTurn = false;
    ludo->BotTurn(true);
  } else {
    gm.isMyTurn = false;
  }
}

int LocalTurnHost::ActiveCount() const { return int(std::count(active.begin(), active.end(), true)); }

void LocalTurnHost::NextSeat(int from) {
  const int n = int(active.size());
  // k runs up to n, so the search wraps round and tries `from` itself last. With four seats and
  // from 3, it tries 0, 1, 2, 3. If none is active, currentPlayerIndex stays as it was.
  for (int k = 1; k <= n; ++k) {
    int i = (from + k) % n;
    if (active[size_t(i)]) {
      currentPlayerIndex = i;
      break;
    }
  }
  GameManager::Instance().currentPlayer = GameManager::Instance().playerObjects[size_t(currentPlayerIndex)];
}

void LocalTurnHost::restartTimer() {
  ++restarts;
  timeLeft = turnSeconds;
  timerRunning = true;
  expired_ = false;
}

void LocalTurnHost::PauseTimers() {
  ++pauses;
  timerRunning = false;
}

void LocalTurnHost::SendFinishTurn() {
  ++finishTurnCalls;
  if (over || ActiveCount() < 2) return;
  auto& gm = GameManager::Instance();
  if (gm.currentPlayer && gm.currentPlayer->isBot) {
    NextSeat(currentPlayerIndex);
    SetTurn();
    return;
  }
  // At least two seats are active here, so the turn lands on another seat and setOpponentTurn can
  // then disable the local dice.
  NextSeat(myIndex);
  SetTurn();
  if (auto* ludo = ludo_.get()) ludo->setOpponentTurn();
}

void LocalTurnHost::FinishedGame() {
  const int finisher = currentPlayerIndex;
  // A second call for a seat that has already finished is ignored, so finishOrder holds no
  // duplicates.
  if (finisher < 0 || finisher >= int(active.size()) || !active[size_t(finisher)]) return;
  active[size_t(finisher)] = false;
  finishOrder.push_back(finisher);
  if (auto* seat = rules::Seat(finisher))
    if (auto* d = seat->dice.get()) d->SetActive(false);
  if (ActiveCount() < 2) {
    for (size_t i = 0; i < active.size(); ++i)
      if (active[i]) finishOrder.push_back(int(i));
    over = true;
    timerRunning = false;
    return;
  }
  // The others play on: the turn passes from the finished seat.
  Invoke("passAfterFinish", 0.1f, [this, finisher] {
    NextSeat(finisher);
    SetTurn();
    if (finisher == myIndex)
      if (auto* ludo = ludo_.get()) ludo->setOpponentTurn();
  });
}

uint64_t LocalTurnHost::IdleFrames(float dt) const {
  if (!timerRunning || over) return UINT64_MAX;
  if (timeLeft <= 0) {
    // Run out: each Update only holds it at 0, unless the local person's turn is to be passed.
    auto* mine = rules::Seat(myIndex);
    return expired_ && !(currentPlayerIndex == myIndex && mine && !mine->isBot) ? UINT64_MAX : 0;
  }
  // Frames before the countdown reaches 0, less a margin for the rounding of the subtractions.
  double frames = std::floor(double(timeLeft) / double(dt)) - 2;
  // With timeLeft 20 and dt 0.25 this gives 80 - 2 = 78 frames, leaving the last half second to
  // ordinary Updates. 0 means that the next Update must run.
  return frames > 0 ? uint64_t(frames) : 0;
}

void LocalTurnHost::SkipFrames(uint64_t frames, float dt) {
  if (!timerRunning || over || timeLeft <= 0) return;
  for (uint64_t i = 0; i < frames; ++i) timeLeft -= dt;  // the same subtractions as the Updates
}

void LocalTurnHost::Update() {
  if (!timerRunning || over) return;
  timeLeft -= engine().deltaTime();
  if (timeLeft > 0) return;
  timeLeft = 0;
  // timeLeft stays at 0 while a bot's turn runs over, so the flag makes each expiry count once.
  if (!expired_) {
    expired_ = true;
    ++expiries;
  }
  // Only the device's own seat passes its turn when its time runs out.
  auto* mine = rules::Seat(myIndex);
  if (currentPlayerIndex == myIndex && mine && !mine->isBot) {
    // Must come before SendFinishTurn, whose SetTurn starts the countdown again for the next seat;
    // clearing it afterwards would stop that new countdown.
    timerRunning = false;
    SendFinishTurn();
  }
}

}  // namespace match
