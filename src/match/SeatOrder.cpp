/*
 * Computes the order, screen slots, prizes and clock text of a match from its arguments alone,
 * without shared state, so equal inputs give equal results wherever it runs. SortSeatsById rests
 * on CompareIds; the other functions are independent of each other.
 */
#include "match/SeatOrder.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "config/PlayerObject.h"

namespace match {

namespace {

// Primary weight of a character: signs first, then digits, then letters without case.
int Primary(unsigned char c) {
  // The offsets keep the classes apart: a sign is at most 255, '9' weighs 1057 and 'a' 2097.
  if (c >= '0' && c <= '9') return 1000 + c;
  if (c >= 'a' && c <= 'z') return 2000 + c;
  if (c >= 'A' && c <= 'Z') return 2000 + (c - 'A' + 'a');
  return c;  // signs and everything else, by code
}

int Sign(long v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

}  // namespace

int CompareIds(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int d = Primary(static_cast<unsigned char>(a[i])) - Primary(static_cast<unsigned char>(b[i]));
    if (d) return Sign(d);
  }
  // Length decides before case does, so "AB" sorts before "abc".
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // Same letters: lower case first.
  for (size_t i = 0; i < n; ++i) {
    bool la = a[i] >= 'a' && a[i] <= 'z', lb = b[i] >= 'a' && b[i] <= 'z';
    if (la != lb) return la ? -1 : 1;
  }
  return Sign(a.compare(b));
}

void SortSeatsById(std::vector<std::shared_ptr<PlayerObject>>& seats) {
  const size_t n = seats.size();
  // Swapping on strictly greater leaves seats with equal ids in their given order. Every entry
  // must be non-null, since its id is read directly.
  for (size_t pass = 0; pass < n; ++pass)
    for (size_t j = 0; j + 1 < n; ++j)
      if (CompareIds(seats[j]->id, seats[j + 1]->id) > 0) std::swap(seats[j], seats[j + 1]);
}

std::vector<int> SlotsFromLocalSeat(int seats, bool secondOnDiagonal) {
  if (seats == 2) return {0, secondOnDiagonal ? 2 : 1};
  std::vector<int> slots;
  for (int k = 0; k < seats && k < 4; ++k) slots.push_back(k);
  return slots;
}

Prizes ComputePrizes(int taking, int fee, float comm) {
  const long long pct = 100 - static_cast<long long>(std::trunc(comm));
  // The share is cut to a whole number before it is multiplied: fee 25 with commission 10.5 gives
  // pct 90 and share 22, so four seats play for 66, not 67.
  const long long share = static_cast<long long>(fee) * pct / 100;
  auto clamp = [](long long v) { return int(std::clamp<long long>(v, INT_MIN, INT_MAX)); };
  Prizes p;
  switch (taking) {
    case 4: p = {clamp(share * 3), fee}; break;
    case 3: p = {clamp(share * 2), fee}; break;
    case 2: p = {clamp(share * 2), 0}; break;
    default: p = {fee, 0}; break;
  }
  return p;
}

std::string FormatClock(int seconds) {
  if (seconds < 0) seconds = 0;
  auto two = [](int v) { return v < 10 ? "0" + std::to_string(v) : std::to_string(v); };
  return two(seconds / 60) + " : " + two(seconds % 60);
}

}  // namespace match
