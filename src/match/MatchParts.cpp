/*
 * Keeps the seat order and counters of a running match as plain values. SeatTable sorts the seats
 * by id and maps them to screen slots seen from the local player; TurnOrder steps through those
 * seat indexes. Finishers and MatchClock count the seats and seconds down.
 */
#include "match/MatchParts.h"

namespace match {

void SeatTable::Build(std::vector<std::shared_ptr<PlayerObject>> all, const std::string& localId,
                      bool secondOnDiagonal) {
  seats = std::move(all);
  SortSeatsById(seats);
  const int n = Count();
  // An id that no seat has leaves the local index at 0.
  local_ = 0;
  for (int i = 0; i < n; ++i)
    if (seats[size_t(i)]->id == localId) local_ = i;
  slots_ = SlotsFromLocalSeat(n, secondOnDiagonal);
  slotOfSeat_.assign(size_t(n), -1);
  // With 4 seats and local_ = 2, k = 0..3 visits seats 2, 3, 0, 1, so the local seat takes the
  // first slot.
  for (int k = 0; k < n && k < int(slots_.size()); ++k) slotOfSeat_[size_t((local_ + k) % n)] = slots_[size_t(k)];
}

PlayerObject* SeatTable::At(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return seats[size_t(index)].get();
}

int SeatTable::IndexOf(const std::string& id) const {
  for (int i = 0; i < Count(); ++i)
    if (seats[size_t(i)]->id == id) return i;
  return -1;
}

int SeatTable::SlotOf(int index) const {
  if (index < 0 || index >= int(slotOfSeat_.size())) return -1;
  return slotOfSeat_[size_t(index)];
}

int SeatTable::People() const {
  int n = 0;
  for (auto& s : seats) n += !s->isBot;
  return n;
}

int TurnOrder::Advance(int from, int seats, const std::function<bool(int)>& takesTurns) {
  if (seats <= 0) return current;
  for (int tries = 0; tries < seats; ++tries) {
    from = from + 1;
    // Adding `seats` keeps the index in range for a negative `from`: with 4 seats, -3 becomes 1.
    current = ((from % seats) + seats) % seats;
    if (!takesTurns || takesTurns(current)) break;
  }
  return current;
}

void Finishers::Start(int seats, int fee, float commission) {
  takingPart = seats;
  prizes = ComputePrizes(seats, fee, commission);
}

int Finishers::Finish(std::shared_ptr<PlayerObject> seat) {
  --takingPart;
  order.push_back(std::move(seat));
  return int(order.size());
}

void Finishers::Leave() {
  --requiredToStart;
  --takingPart;
}

bool Finishers::Has(const std::string& id) const {
  for (auto& s : order)
    if (s->id == id) return true;
  return false;
}

bool MatchClock::Tick() {
  --seconds;
  return seconds > 0;
}

}  // namespace match
