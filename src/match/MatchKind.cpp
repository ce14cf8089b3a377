/*
 * Gives the same answer for every table: each device plays computer seats itself.
 */
#include "match/MatchKind.h"

namespace match {

bool MasterPlaysComputerSeats() { return false; }

}  // namespace match
