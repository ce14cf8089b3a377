// Who plays what at the table, beyond GameManager's match-kind predicates.
#pragma once

namespace match {

// Whether the room's master plays the computer seats and tells the other devices their rolls,
// moves and turn ends (an online table with two or more people); otherwise every device plays
// them itself.
bool MasterPlaysComputerSeats();

}  // namespace match
