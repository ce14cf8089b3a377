#include "rules/Position.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace rules {

namespace {

int Mod(int a, int m) { return ((a % m) + m) % m; }

bool ValidSeat(const Position& p, int seat) { return seat >= 0 && seat < p.seatCount && seat < kMaxSeats; }

bool InJoint(const Position& p, int seat, int pawn) {
  int q = p.seats[size_t(seat)].pawns[size_t(pawn)].partner;
  return q >= 0 && q < kSeatPawns;
}

struct Occupant {
  int seat, pawn;
  uint32_t arrival;
};

// The pawns standing on one square: at most every pawn of the table, kept in place (this is asked
// for every square a move passes).
struct OccupantList {
  std::array<Occupant, size_t(kMaxSeats * kSeatPawns)> items;
  size_t n = 0;
  size_t size() const { return n; }
  const Occupant& operator[](size_t i) const { return items[i]; }
  const Occupant* begin() const { return items.data(); }
  const Occupant* end() const { return items.data() + n; }
  std::reverse_iterator<const Occupant*> rbegin() const { return std::reverse_iterator<const Occupant*>(end()); }
  std::reverse_iterator<const Occupant*> rend() const { return std::reverse_iterator<const Occupant*>(begin()); }
};

// The square each pawn of the table stands on (-1: none), seat by seat, worked out once for the
// several squares one check looks at.
struct StandingSquares {
  std::array<int, size_t(kMaxSeats * kSeatPawns)> of;
};

StandingSquares SquaresOf(const Position& p) {
  StandingSquares t;
  t.of.fill(-1);
  for (int s = 0; s < p.seatCount && s < kMaxSeats; ++s) {
    const auto& seat = p.seats[size_t(s)];
    for (int i = 0; i < kSeatPawns; ++i) {
      const auto& pw = seat.pawns[size_t(i)];
      if (pw.standing && pw.pos >= 0) t.of[size_t(s * kSeatPawns + i)] = SquareOf(seat.set, pw.pos);
    }
  }
  return t;
}

// The pawns standing on a square, oldest arrival first (equal arrivals in seat and pawn order).
OccupantList Occupants(const Position& p, const StandingSquares& t, int square) {
  OccupantList out;
  if (square < 0) return out;
  for (int s = 0; s < p.seatCount && s < kMaxSeats; ++s) {
    const auto& seat = p.seats[size_t(s)];
    for (int i = 0; i < kSeatPawns; ++i) {
      if (t.of[size_t(s * kSeatPawns + i)] != square) continue;
      const auto& pw = seat.pawns[size_t(i)];
      // A stable insertion by arrival.
      size_t k = out.n++;
      while (k > 0 && out.items[k - 1].arrival > pw.arrival) {
        out.items[k] = out.items[k - 1];
        --k;
      }
      out.items[k] = {s, i, pw.arrival};
    }
  }
  return out;
}

OccupantList Occupants(const Position& p, int square) { return Occupants(p, SquaresOf(p), square); }

// What a movability check asks of a square, for every square at once: how many pawns stand on it
// and which one came first (the first of Occupants).
constexpr int kSquares = kTrackLength + 6 * 4;
struct SquareMap {
  std::array<uint8_t, size_t(kSquares)> count{};
  // Read only where count is not 0, and written by the first pawn counted there.
  std::array<int8_t, size_t(kSquares)> firstSeat, firstPawn;
  std::array<uint32_t, size_t(kSquares)> firstArrival;
};

SquareMap ReadMap(const Position& p) {
  SquareMap m;
  for (int s = 0; s < p.seatCount && s < kMaxSeats; ++s) {
    const auto& seat = p.seats[size_t(s)];
    for (int i = 0; i < kSeatPawns; ++i) {
      const auto& pw = seat.pawns[size_t(i)];
      if (!pw.standing || pw.pos < 0) continue;
      const int q = SquareOf(seat.set, pw.pos);
      if (q < 0 || q >= kSquares) continue;
      const size_t k = size_t(q);
      // Equal arrivals keep seat and pawn order, as in Occupants.
      if (m.count[k] == 0 || pw.arrival < m.firstArrival[k]) {
        m.firstSeat[k] = int8_t(s);
        m.firstPawn[k] = int8_t(i);
        m.firstArrival[k] = pw.arrival;
      }
      ++m.count[k];
    }
  }
  return m;
}

// The map of the last position asked about, with the seats it was read from: the checks of one
// board come one after another (a roll's movable pawns, then the chosen move's own check), so
// the same seats are read again and again. Equal bytes are equal seats; seats equal but not byte
// for byte (their padding) only read the board once more.
struct KeptMap {
  bool valid = false;
  int seatCount = 0;
  std::array<SeatState, kMaxSeats> seats;
  SquareMap map;
};
static_assert(std::is_trivially_copyable_v<SeatState>, "the seats are kept and compared as bytes");
thread_local KeptMap keptMap;

const SquareMap& MapOf(const Position& p) {
  auto& k = keptMap;
  const size_t n = size_t(std::clamp(p.seatCount, 0, kMaxSeats));
  if (!k.valid || k.seatCount != p.seatCount || std::memcmp(k.seats.data(), p.seats.data(), n * sizeof(SeatState)) != 0) {
    k.map = ReadMap(p);
    k.valid = true;
    k.seatCount = p.seatCount;
    std::memcpy(k.seats.data(), p.seats.data(), n * sizeof(SeatState));
  }
  return k.map;
}

enum class Home { ByRules, Closed };
bool LockLapsed(const Position& p, const SquareMap& map, int seat);

MoveCheck Check(const Position& p, const SquareMap& map, int seat, int pawn, int v, Home home) {
  if (!ValidSeat(p, seat)) return MoveCheck::NoSuchSeat;
  if (pawn < 0 || pawn >= kSeatPawns) return MoveCheck::NoSuchPawn;
  if (v < 1 || v > 6) return MoveCheck::BadValue;
  const auto& st = p.seats[size_t(seat)];
  const auto& pw = st.pawns[size_t(pawn)];
  if (pw.pos == kYard) return v == 6 ? MoveCheck::Legal : MoveCheck::NeedsSix;  // nothing else is asked
  const int c = pw.pos;
  if (c < 0 || c >= kPathSquares) return MoveCheck::PastFinish;
  const bool joint = InJoint(p, seat, pawn);
  int s = v;
  if (joint) {
    if (v % 2 != 0) return MoveCheck::OddValueForJoint;
    s = v / 2;
  }
  // A joint on the destination: only another seat's joint may land there, and only a joint.
  if (c + s < kPathSquares) {
    const size_t q = size_t(SquareOf(st.set, c + s));
    if (map.count[q] == 2 && InJoint(p, map.firstSeat[q], map.firstPawn[q]))
      return joint && map.firstSeat[q] != seat ? MoveCheck::Legal : MoveCheck::JointOnDestination;
  }
  // A blockade on the way, the destination included; joints of every seat block: two or more
  // pawns on a square whose first-registered pawn is in a joint.
  for (int k = 1; k <= s && c + k < kPathSquares; ++k) {
    const size_t q = size_t(SquareOf(st.set, c + k));
    if (map.count[q] >= 2 && InJoint(p, map.firstSeat[q], map.firstPawn[q])) return MoveCheck::Blocked;
  }
  if (c == kFinishIndex) return MoveCheck::Finished;
  if (c + s > kFinishIndex) return MoveCheck::PastFinish;
  if (c + s <= kLastTrackIndex) return MoveCheck::Legal;
  if (home == Home::Closed) return MoveCheck::HomeLocked;
  if (!p.needToKillOpponentToEnterHome || st.canEnterHome || LockLapsed(p, map, seat)) return MoveCheck::Legal;
  return MoveCheck::HomeLocked;
}

MoveCheck Check(const Position& p, int seat, int pawn, int v, Home home) {
  return Check(p, MapOf(p), seat, pawn, v, home);
}

bool LockLapsed(const Position& p, const SquareMap& map, int seat) {
  if (!ValidSeat(p, seat)) return false;
  const auto& st = p.seats[size_t(seat)];
  bool waiting = false;
  for (int i = 0; i < kSeatPawns; ++i) {
    const auto& pw = st.pawns[size_t(i)];
    if (pw.pos == kFinishIndex) continue;
    if (pw.pos == kYard) return false;  // it can still come out and capture
    for (int v = 1; v <= 6; ++v)
      if (Check(p, map, seat, i, v, Home::Closed) == MoveCheck::Legal) return false;
    waiting = true;
  }
  return waiting;
}

void ToYard(PawnState& pw) {
  pw.pos = kYard;
  pw.partner = -1;
  pw.leads = false;
  pw.standing = false;
}

}  // namespace

Position NewPosition(RuleSet ruleSet, int seatCount) {
  Position p;
  p.ruleSet = ruleSet;
  p.needToKillOpponentToEnterHome = ruleSet != RuleSet::Classic;
  p.seatCount = std::clamp(seatCount, 0, kMaxSeats);
  for (int s = 0; s < p.seatCount; ++s) {
    auto& seat = p.seats[size_t(s)];
    seat.set = p.seatCount == 2 ? 2 * s : s;
    seat.canMakeJoint = ruleSet != RuleSet::Master;
  }
  return p;
}

int PawnsToFinish(RuleSet ruleSet) { return ruleSet == RuleSet::Quick ? 1 : kSeatPawns; }

int SquareOf(int set, int k) {
  if (k < 0 || k >= kPathSquares) return -1;
  if (set < 0 || set > 3) set = Mod(set, 4);
  if (k <= kLastTrackIndex) {
    const int q = 13 * set + k;  // below twice the track
    return q >= kTrackLength ? q - kTrackLength : q;
  }
  return kTrackLength + 6 * set + (k - kLastTrackIndex - 1);
}

bool IsSafeSquare(int square) {
  if (square < 0) return false;
  if (square < kTrackLength) return square % 13 == 0 || square % 13 == 8;
  return (square - kTrackLength) % 6 == 5;  // the finish squares
}

const char* ToString(MoveCheck c) {
  switch (c) {
    case MoveCheck::Legal: return "legal";
    case MoveCheck::NoSuchSeat: return "no such seat";
    case MoveCheck::NoSuchPawn: return "no such pawn";
    case MoveCheck::BadValue: return "bad value";
    case MoveCheck::NotItsTurn: return "not its turn";
    case MoveCheck::NeedsSix: return "needs a six";
    case MoveCheck::OddValueForJoint: return "odd value for a joint";
    case MoveCheck::JointOnDestination: return "joint on the destination";
    case MoveCheck::Blocked: return "blocked";
    case MoveCheck::Finished: return "finished";
    case MoveCheck::PastFinish: return "past the finish";
    case MoveCheck::HomeLocked: return "home locked";
  }
  return "?";
}

MoveCheck CheckBoardMove(const Position& p, int seat, int pawn, int steps) {
  return Check(p, seat, pawn, steps, Home::ByRules);
}

MoveCheck CheckMove(const Position& p, int seat, int pawn, int steps) {
  if (!ValidSeat(p, seat)) return MoveCheck::NoSuchSeat;
  if (p.turn != seat) return MoveCheck::NotItsTurn;
  return Check(p, seat, pawn, steps, Home::ByRules);
}

std::vector<int> MovablePawns(const Position& p, int seat, int value) {
  std::vector<int> out;
  if (!ValidSeat(p, seat) || p.turn != seat) return out;
  const SquareMap& map = MapOf(p);  // the board is read once for the four pawns
  for (int i = 0; i < kSeatPawns; ++i)
    if (Check(p, map, seat, i, value, Home::ByRules) == MoveCheck::Legal) out.push_back(i);
  return out;
}

bool HomeLockLapsed(const Position& p, int seat) { return LockLapsed(p, MapOf(p), seat); }

RollResult ApplyRoll(Position& p, int value) {
  RollResult r;
  if (value == 6) {
    ++p.sixCount;
    r.thirdSix = p.sixCount >= 3;
    r.anotherRoll = !r.thirdSix;
  } else {
    p.sixCount = 0;
  }
  return r;
}

Landing ApplyMove(Position& p, int seat, int pawn, int value) {
  Landing l;
  l.seat = seat;
  l.pawn = pawn;
  l.check = CheckMove(p, seat, pawn, value);
  if (l.check != MoveCheck::Legal) return l;
  const auto& pw = p.seats[size_t(seat)].pawns[size_t(pawn)];
  const int from = pw.pos;
  const int partner = from != kYard && InJoint(p, seat, pawn) ? pw.partner : -1;
  Walk(p, seat, pawn, value);
  Landing landed = Land(p, seat, pawn, value);
  landed.from = from;
  landed.partner = partner;
  return landed;
}

bool Walk(Position& p, int seat, int pawn, int value) {
  if (!ValidSeat(p, seat) || pawn < 0 || pawn >= kSeatPawns) return false;
  auto& st = p.seats[size_t(seat)];
  auto& pw = st.pawns[size_t(pawn)];
  if (pw.pos == kYard) {
    pw.pos = 0;
    return true;
  }
  const bool joint = InJoint(p, seat, pawn);
  const int s = joint ? value / 2 : value;
  if (pw.pos < 0 || pw.pos + s > kFinishIndex) return false;
  if (joint && st.pawns[size_t(pw.partner)].pos + s > kFinishIndex) return false;
  pw.standing = false;
  pw.pos += s;
  if (joint) {
    auto& q = st.pawns[size_t(pw.partner)];
    q.standing = false;
    q.pos += s;
  }
  return true;
}

Landing Land(Position& p, int seat, int pawn, int value) {
  Landing l;
  l.seat = seat;
  l.pawn = pawn;
  if (!ValidSeat(p, seat)) {
    l.check = MoveCheck::NoSuchSeat;
    return l;
  }
  if (pawn < 0 || pawn >= kSeatPawns) {
    l.check = MoveCheck::NoSuchPawn;
    return l;
  }
  auto& st = p.seats[size_t(seat)];
  // The leader of a joint lands for both.
  int m = pawn;
  if (InJoint(p, seat, pawn) && !st.pawns[size_t(pawn)].leads) m = st.pawns[size_t(pawn)].partner;
  auto& pw = st.pawns[size_t(m)];
  l.to = pw.pos;
  if (pw.pos < 0) return l;  // back in the yard: nothing to land
  const int partner = InJoint(p, seat, m) ? pw.partner : -1;
  // The partner walked first, so it arrives first.
  if (partner >= 0) {
    auto& q = st.pawns[size_t(partner)];
    if (!q.standing) {
      q.standing = true;
      q.arrival = p.arrivals++;
    }
  }
  pw.standing = true;
  pw.arrival = p.arrivals++;

  const int square = SquareOf(st.set, pw.pos);
  if (IsSafeSquare(square)) {
    // No capture and no joint on a safe square; a joint arriving here comes apart.
    if (partner >= 0) {
      auto& q = st.pawns[size_t(partner)];
      q.partner = -1;
      q.leads = false;
      pw.partner = -1;
      pw.leads = false;
      l.jointDissolved = true;
    }
  } else {
    // Everyone else on the square, latest arrival first.
    auto occ = Occupants(p, square);
    for (auto it = occ.rbegin(); it != occ.rend(); ++it) {
      if (it->seat == seat && (it->pawn == m || it->pawn == partner)) continue;
      auto& other = p.seats[size_t(it->seat)].pawns[size_t(it->pawn)];
      if (!other.standing || SquareOf(p.seats[size_t(it->seat)].set, other.pos) != square) continue;  // captured
      if (it->seat == seat) {
        // A joint is formed with a single pawn only, so joints always come in pairs.
        if (st.canMakeJoint && !InJoint(p, seat, m) && !InJoint(p, seat, it->pawn)) {
          pw.partner = it->pawn;
          pw.leads = true;
          other.partner = m;
          other.leads = false;
          l.jointWith = it->pawn;
        }
        continue;
      }
      int count = 0;
      for (auto& o : Occupants(p, square)) count += o.seat == it->seat;
      if (count == 1 || (count > 1 && st.canMakeJoint)) {
        // A capture sends a joint home whole.
        int victimPartner = InJoint(p, it->seat, it->pawn) ? other.partner : -1;
        l.captures.push_back({it->seat, it->pawn});
        ToYard(other);
        if (victimPartner >= 0) {
          l.captures.push_back({it->seat, victimPartner});
          ToYard(p.seats[size_t(it->seat)].pawns[size_t(victimPartner)]);
        }
        st.canEnterHome = true;
      }
    }
  }

  if (pw.pos == kFinishIndex) {
    l.reachedHome = partner >= 0 ? 2 : 1;
    const int need = PawnsToFinish(p.ruleSet);
    const int before = st.finishedPawns;
    st.finishedPawns += l.reachedHome;
    l.seatFinished = before < need && st.finishedPawns >= need;
  }
  l.anotherRoll = !l.seatFinished && (value == 6 || !l.captures.empty() || l.reachedHome > 0);
  l.turnEnds = !l.seatFinished && !l.anotherRoll;
  return l;
}

int NextSeat(const Position& p, int from) {
  const int n = p.seatCount;
  if (n <= 0) return from;
  const int need = PawnsToFinish(p.ruleSet);
  for (int k = 1; k <= n; ++k) {
    int i = Mod(from + k, n);
    if (p.seats[size_t(i)].finishedPawns < need) return i;
  }
  return from;
}

void StartTurn(Position& p, int seat) {
  p.turn = seat;
  p.sixCount = 0;
}

std::vector<uint8_t> CanonicalBytes(const Position& p) {
  std::vector<uint8_t> b;
  b.reserve(8 + kMaxSeats * (4 + 4 * kSeatPawns));
  auto put = [&b](int v) { b.push_back(uint8_t(v & 0xff)); };
  put('K');
  put(1);  // version of this encoding
  put(int(p.ruleSet));
  put(p.needToKillOpponentToEnterHome);
  put(p.seatCount);
  put(p.turn + 1);
  put(p.sixCount);
  const int base = p.seatCount > 0 ? p.seats[0].set : 0;
  for (int s = 0; s < p.seatCount && s < kMaxSeats; ++s) {
    const auto& st = p.seats[size_t(s)];
    put(Mod(st.set - base, 4));
    put(st.canEnterHome);
    put(st.canMakeJoint);
    put(st.finishedPawns);
    for (const auto& pw : st.pawns) {
      put(pw.pos + 1);
      put(pw.partner + 1);
      put(pw.leads);
      put(pw.standing);
    }
  }
  return b;
}

uint64_t Hash(const Position& p) {
  uint64_t h = 14695981039346656037ull;
  for (uint8_t byte : CanonicalBytes(p)) {
    h ^= byte;
    h *= 1099511628211ull;
  }
  return h;
}

std::string Describe(const Position& p) {
  std::string out = "turn " + std::to_string(p.turn) + " sixes " + std::to_string(p.sixCount);
  for (int s = 0; s < p.seatCount && s < kMaxSeats; ++s) {
    const auto& st = p.seats[size_t(s)];
    out += " | seat " + std::to_string(s) + " set " + std::to_string(st.set) + (st.canEnterHome ? " open" : "") +
           " home " + std::to_string(st.finishedPawns) + ":";
    for (const auto& pw : st.pawns) {
      out += " " + std::to_string(pw.pos);
      if (pw.partner >= 0) out += (pw.leads ? "J" : "j") + std::to_string(pw.partner);
      if (pw.pos >= 0 && !pw.standing) out += "~";
    }
  }
  return out;
}

}  // namespace rules
