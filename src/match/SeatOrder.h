// The pure parts of building a match: the order of the seats (the same on every device), the
// slots the seats take on this device's screen, the prizes, and the match clock's text.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class PlayerObject;

namespace match {

// The text comparison every device uses to order seats by player id: first by letters and
// digits regardless of case, punctuation and other signs before digits and digits before letters;
// then lower case before upper case; then the character codes. Negative, 0 or positive.
int CompareIds(std::string_view a, std::string_view b);

// Bubble sort of the seats by id with CompareIds: n passes over the neighbours, swapping when the
// left id compares greater.
void SortSeatsById(std::vector<std::shared_ptr<PlayerObject>>& seats);

// The slot (0..3, 0 at the bottom) of the k-th seat counted from the local one, for a table of
// `seats` seats: two seats sit on slots 0 and 2 when `secondOnDiagonal`, else 0 and 1; three or
// four seats take the slots in order.
std::vector<int> SlotsFromLocalSeat(int seats, bool secondOnDiagonal);

struct Prizes {
  int first = 0;
  int second = 0;
};
// The prizes for `taking` seats at a table with entry fee `fee` and commission "Comm" `comm`
// percent: pct = 100 - comm truncated to an integer; four seats: (fee * pct / 100) * 3 and the fee;
// three seats: (fee * pct / 100) * 2 and the fee; two seats: (fee * pct / 100) * 2 and 0; any
// other count: the fee and 0. Integer arithmetic; a result beyond int is held at the int limit.
Prizes ComputePrizes(int taking, int fee, float comm);

// Minutes and seconds joined by " : ", each at least two digits ("833 : 20" for 50000 s).
std::string FormatClock(int seconds);

}  // namespace match
