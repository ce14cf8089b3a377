// The plain parts GameGUIController owns and its operations stand on: the seat table, the turn
// order, the finishers and prizes, and the match clock. No engine, no screen objects: each is a
// value with the few operations that change it, so every counter of a match changes in one place.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/PlayerObject.h"
#include "match/SeatOrder.h"

namespace match {

// The seats by index (sorted by id, the same on every device), this device's seat and the
// screen slot of every seat (this device's in slot 0, the two-seat table on the diagonal or not).
class SeatTable {
 public:
  std::vector<std::shared_ptr<PlayerObject>> seats;

  // Orders `seats` by id and places them for the device whose player has `localId`.
  void Build(std::vector<std::shared_ptr<PlayerObject>> all, const std::string& localId, bool secondOnDiagonal);
  int Count() const { return int(seats.size()); }
  PlayerObject* At(int index) const;
  int IndexOf(const std::string& id) const;  // -1 when nobody has it
  int LocalIndex() const { return local_; }
  int SlotOf(int index) const;               // -1 before Build or outside the table
  // The slots in use, from the local seat on (slot of the k-th seat after the local one).
  const std::vector<int>& Slots() const { return slots_; }
  int People() const;                        // seats that are not computer seats

 private:
  int local_ = 0;
  std::vector<int> slots_;
  std::vector<int> slotOfSeat_;
};

// Whose turn it is, and the seat that comes after another.
class TurnOrder {
 public:
  int current = 0;
  // The next seat after `from` that takes turns (`takesTurns`), wrapping; `from` + 1 when none
  // does. Sets and returns it.
  int Advance(int from, int seats, const std::function<bool(int)>& takesTurns);
};

// The seats still taking part, the finishing order and the prizes.
class Finishers {
 public:
  int takingPart = 0;  // seats still in: falls by one per finish and per leaver
  int requiredToStart = 0;
  std::vector<std::shared_ptr<PlayerObject>> order;
  Prizes prizes;

  void Start(int seats, int fee, float commission);
  // A seat finished: it joins the order and stops taking part. Its place (1, 2, ...).
  int Finish(std::shared_ptr<PlayerObject> seat);
  // A player left or was closed (three skips): one seat and one ready player fewer.
  void Leave();
  // A seat that finishes last by default (the match ended around it): joins the order only.
  void Append(std::shared_ptr<PlayerObject> seat) { order.push_back(std::move(seat)); }
  bool Has(const std::string& id) const;
};

// The match clock of an online table: counts down from a very large value, kept in step by the
// room's master every five seconds.
class MatchClock {
 public:
  static constexpr int kStart = 50000;
  int seconds = kStart;
  // One second less; true while time is left.
  bool Tick();
  void Sync(int to) { seconds = to; }
  // The master sends the clock to the others on this second.
  bool SyncDue() const { return seconds % 5 == 0; }
  std::string Text() const { return FormatClock(seconds); }
};

}  // namespace match
