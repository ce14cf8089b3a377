/*
 * Converts the table's messages to and from what the room channel carries: an EventContent for
 * events, a list of CallArg for remote calls. A received event enters through DecodeEvent, which
 * picks a decoder by code, and a call through DecodeCall, which picks by name; the decoder returns
 * its struct only after its checks hold. Nothing is kept between calls. Each Encode must write its
 * fields in the order and number its decoder reads. Decoding does not look at the sender, so
 * FromMaster and SenderMaySpeakFor have to be asked separately.
 */
#include "match/PeerProtocol.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/engine/Text.h"

namespace match::peer {

namespace {

using eng::Split;

// The whole text must be one number that fits an int: "12" gives 12, while "", "12x", " 12", "+12"
// and an overflowing value give nothing. A minus sign is read, so callers check the range
// themselves.
std::optional<int> Int(const std::string& s) {
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<float> Fraction(const std::string& s) {
  if (s.empty() || s.size() > 32) return std::nullopt;
  float v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars also reads "nan", and a NaN fails both range comparisons, so without the isfinite
  // test it would pass as a fraction. Both ends, 0 and 1, are allowed.
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v) || v < 0 || v > 1) return std::nullopt;
  return v;
}

// The decimal fields of a text, exactly `n` of them.
std::optional<std::vector<int>> Ints(const EventContent& c, size_t n) {
  const auto* text = std::get_if<std::string>(&c);
  if (!text) return std::nullopt;
  auto fields = Split(*text, ';');
  if (fields.size() != n) return std::nullopt;
  std::vector<int> out;
  for (auto& f : fields) {
    auto v = Int(f);
    if (!v) return std::nullopt;
    out.push_back(*v);
  }
  return out;
}

bool Dice(int v) { return v >= 1 && v <= 6; }
bool Pawn(int v) { return v >= 0 && v < kPawnsPerSeat; }

// A free text: not too long, no control characters, none of the given separators.
bool PlainText(const std::string& s, const char* separators) {
  // The limit counts bytes, not characters.
  if (s.size() > kMaxText) return false;
  // Unsigned, because with a signed char the bytes of UTF-8 text from 0x80 up would be negative
  // and be refused as control characters.
  for (unsigned char ch : s)
    if (ch < 0x20 || ch == 0x7f) return false;
  for (const char* p = separators; *p; ++p)
    if (s.find(*p) != std::string::npos) return false;
  return true;
}

// A room player name "display|id" whose id sits at the table.
bool KnownRoomName(const std::string& name, const Table& t) {
  auto parts = Split(name, '|');
  // "Ann|42" gives the display name "Ann" and the id "42". An empty display name passes, an empty
  // id does not.
  if (parts.size() != 2 || parts[1].empty() || !PlainText(parts[0], ";|")) return false;
  return t.SeatOfId(parts[1]) >= 0;
}

const std::string* Text(const CallArg& a) { return std::get_if<std::string>(&a); }
const int* Number(const CallArg& a) { return std::get_if<int>(&a); }

std::string Decimal(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", double(v));
  return buf;
}

}  // namespace

// An empty id matches no seat, not even one whose own id is empty. If two seats held the same id,
// the lower index would be returned.
int Table::SeatOfId(const std::string& id) const {
  if (id.empty()) return -1;
  for (int i = 0; i < Seats(); ++i)
    if (ids[size_t(i)] == id) return i;
  return -1;
}

// ---- events -----------------------------------------------------------------------------------

EventContent Encode(const DiceRoll& m) { return std::to_string(m.value) + ";" + std::to_string(m.seat); }
EventContent Encode(const PawnMove& m) {
  return std::to_string(m.pawn) + ";" + std::to_string(m.seat) + ";" + std::to_string(m.steps);
}
// The seat goes first here, while DiceRoll and PawnMove put it second; DecodePawnRemove relies on
// this order.
EventContent Encode(const PawnRemove& m) { return std::to_string(m.seat) + ";" + std::to_string(m.pawn); }
EventContent Encode(const NextPlayerTurn& m) { return m.seat; }
EventContent Encode(const ChatLine& m) {
  // A line cannot carry ";": what follows the first one is not part of the line.
  return m.line.substr(0, m.line.find(';')) + ";" + m.senderName;
}
EventContent Encode(const ChatEmoji& m) { return std::to_string(m.number) + ";" + m.senderName; }
EventContent Encode(const AddFriend& m) { return m.name + ";" + m.id + ";" + m.addressee; }
EventContent Encode(const FinishedGame& m) { return m.playerId; }
// The content is the number 0, not empty content; DecodeReadyToPlay refuses anything else.
EventContent Encode(const ReadyToPlay&) { return 0; }
EventContent Encode(const RoomSignal&) { return std::monostate{}; }

std::optional<DiceRoll> DecodeDiceRoll(const EventContent& c, const Table& t) {
  auto f = Ints(c, 2);
  if (!f || !Dice((*f)[0]) || !t.HasSeat((*f)[1])) return std::nullopt;
  return DiceRoll{(*f)[0], (*f)[1]};
}

// "0;2;5" means pawn 0 of seat 2 moves 5 steps; steps must be a dice value, so 0 and 7 are
// refused.
std::optional<PawnMove> DecodePawnMove(const EventContent& c, const Table& t) {
  auto f = Ints(c, 3);
  if (!f || !Pawn((*f)[0]) || !t.HasSeat((*f)[1]) || !Dice((*f)[2])) return std::nullopt;
  return PawnMove{(*f)[0], (*f)[1], (*f)[2]};
}

std::optional<PawnRemove> DecodePawnRemove(const EventContent& c, const Table& t) {
  auto f = Ints(c, 2);
  if (!f || !t.HasSeat((*f)[0]) || !Pawn((*f)[1])) return std::nullopt;
  return PawnRemove{(*f)[0], (*f)[1]};
}

std::optional<NextPlayerTurn> DecodeNextPlayerTurn(const EventContent& c, const Table& t) {
  const int* s = std::get_if<int>(&c);
  if (!s || !t.HasSeat(*s)) return std::nullopt;
  return NextPlayerTurn{*s};
}

std::optional<ChatLine> DecodeChatLine(const EventContent& c, const Table& t) {
  const auto* text = std::get_if<std::string>(&c);
  if (!text) return std::nullopt;
  // The line ends at the first ";" and the sender's name starts after the last one, so anything
  // between them is dropped. With a single ";" both positions are the same: "hi;Ann|42" gives "hi"
  // and "Ann|42".
  size_t cut = text->find(';');
  size_t last = text->rfind(';');
  if (cut == std::string::npos) return std::nullopt;
  ChatLine m{text->substr(0, cut), text->substr(last + 1)};
  if (!PlainText(m.line, ";") || !KnownRoomName(m.senderName, t)) return std::nullopt;
  return m;
}

std::optional<ChatEmoji> DecodeChatEmoji(const EventContent& c, const Table& t) {
  const auto* text = std::get_if<std::string>(&c);
  if (!text) return std::nullopt;
  auto f = Split(*text, ';');
  if (f.size() != 2) return std::nullopt;
  auto n = Int(f[0]);
  if (!n || *n < 0 || (t.emojiCount > 0 && *n >= t.emojiCount) || !KnownRoomName(f[1], t)) return std::nullopt;
  return ChatEmoji{*n, f[1]};
}

std::optional<AddFriend> DecodeAddFriend(const EventContent& c, const Table& t) {
  const auto* text = std::get_if<std::string>(&c);
  if (!text) return std::nullopt;
  auto f = Split(*text, ';');
  // The second field is a bare player id, the third a full "display|id" name; both must belong to
  // seats at this table.
  if (f.size() != 3 || !PlainText(f[0], ";|") || t.SeatOfId(f[1]) < 0 || !KnownRoomName(f[2], t))
    return std::nullopt;
  return AddFriend{f[0], f[1], f[2]};
}

std::optional<FinishedGame> DecodeFinishedGame(const EventContent& c, const Table& t) {
  const auto* text = std::get_if<std::string>(&c);
  if (!text || t.SeatOfId(*text) < 0) return std::nullopt;
  return FinishedGame{*text};
}

std::optional<ReadyToPlay> DecodeReadyToPlay(const EventContent& c) {
  const int* v = std::get_if<int>(&c);
  if (!v || *v != 0) return std::nullopt;
  return ReadyToPlay{};
}

std::optional<RoomSignal> DecodeRoomSignal(uint8_t code, const EventContent& c) {
  // The codes listed here share one struct, so the code itself is kept in it to tell them apart.
  // Any other code is refused before the content is looked at.
  switch (Code(code)) {
    case Code::BeginPrivateGame:
    case Code::StartWithBots:
    case Code::StartGame:
    case Code::GameInit:
    case Code::MatchStarting:
      break;
    default:
      return std::nullopt;
  }
  if (!std::holds_alternative<std::monostate>(c)) return std::nullopt;
  return RoomSignal{Code(code)};
}

std::optional<Event> DecodeEvent(uint8_t code, const EventContent& c, const Table& t) {
  // Wraps a decoder's result in the variant, passing an empty result on instead of dereferencing
  // it.
  auto lift = [](auto m) -> std::optional<Event> {
    if (!m) return std::nullopt;
    return Event(*m);
  };
  switch (Code(code)) {
    case Code::DiceRoll: return lift(DecodeDiceRoll(c, t));
    case Code::PawnMove: return lift(DecodePawnMove(c, t));
    case Code::PawnRemove: return lift(DecodePawnRemove(c, t));
    case Code::NextPlayerTurn: return lift(DecodeNextPlayerTurn(c, t));
    case Code::SendChatMessage: return lift(DecodeChatLine(c, t));
    case Code::SendChatEmojiMessage: return lift(DecodeChatEmoji(c, t));
    case Code::AddFriend: return lift(DecodeAddFriend(c, t));
    case Code::FinishedGame: return lift(DecodeFinishedGame(c, t));
    case Code::ReadyToPlay: return lift(DecodeReadyToPlay(c));
    // Unknown codes land here too, and DecodeRoomSignal answers nothing for them.
    default: return lift(DecodeRoomSignal(code, c));
  }
}

// ---- remote calls -----------------------------------------------------------------------------

std::vector<CallArg> Encode(const SyncNames& m) {
  // Flat list of six: the three names, then the three avatar indexes, so the avatar of name i is
  // argument i + 3.
  std::vector<CallArg> args;
  for (auto& n : m.names) args.emplace_back(n);
  for (int a : m.avatars) args.emplace_back(a);
  return args;
}
// A list holding one argument, the timer, and not a list of that length.
std::vector<CallArg> Encode(const SynClock& m) { return {m.timer}; }
std::vector<CallArg> Encode(const TellServerToSync&) { return {}; }
std::vector<CallArg> Encode(const SyncPos& m) {
  // Fills 0.25 and 1, the sender's turn and skips 1 and 0 become "0.25|1", "1" and "1|0". The turn
  // is sent as text, since the decoder reads all three arguments as strings.
  return {Decimal(m.fills[0]) + "|" + Decimal(m.fills[1]), std::string(m.sendersTurn ? "1" : "2"),
          std::to_string(m.skips[0]) + "|" + std::to_string(m.skips[1])};
}
std::vector<CallArg> Encode(const ForcedPawnUpdate& m) { return {m.pawn, m.position}; }

const char* CallName(const SyncNames&) { return kSyncNames; }
const char* CallName(const SynClock&) { return kSynClock; }
const char* CallName(const TellServerToSync&) { return kTellServerToSync; }
const char* CallName(const SyncPos&) { return kSyncPos; }
const char* CallName(const ForcedPawnUpdate& m) { return m.red ? kForcedRed : kForcedYellow; }

std::optional<SyncNames> DecodeSyncNames(const std::vector<CallArg>& args, const Table& t) {
  if (args.size() != 6) return std::nullopt;
  SyncNames m;
  for (size_t i = 0; i < 3; ++i) {
    const auto* s = Text(args[i]);
    const int* a = Number(args[i + 3]);
    if (!s || !a || !PlainText(*s, ";|") || *a < 0 || (t.avatarCount > 0 && *a >= t.avatarCount)) return std::nullopt;
    m.names[i] = *s;
    m.avatars[i] = *a;
  }
  return m;
}

std::optional<SynClock> DecodeSynClock(const std::vector<CallArg>& args) {
  if (args.size() != 1) return std::nullopt;
  const int* v = Number(args[0]);
  // Both ends are valid, 0 as well as kMatchClockStart.
  if (!v || *v < 0 || *v > kMatchClockStart) return std::nullopt;
  return SynClock{*v};
}

std::optional<TellServerToSync> DecodeTellServerToSync(const std::vector<CallArg>& args) {
  if (!args.empty()) return std::nullopt;
  return TellServerToSync{};
}

std::optional<SyncPos> DecodeSyncPos(const std::vector<CallArg>& args) {
  if (args.size() != 3) return std::nullopt;
  const auto* timers = Text(args[0]);
  const auto* turn = Text(args[1]);
  const auto* skips = Text(args[2]);
  if (!timers || !turn || !skips) return std::nullopt;
  auto tf = Split(*timers, '|');
  auto sf = Split(*skips, '|');
  if (tf.size() != 2 || sf.size() != 2 || (*turn != "1" && *turn != "2")) return std::nullopt;
  SyncPos m;
  // "1" means the sender's turn and "2" means not; other texts were refused above.
  m.sendersTurn = *turn == "1";
  for (size_t i = 0; i < 2; ++i) {
    auto f = Fraction(tf[i]);
    auto s = Int(sf[i]);
    // A skip count of 3 is still valid: it is the count at which PlayerAvatarController closes a
    // seat.
    if (!f || !s || *s < 0 || *s > 3) return std::nullopt;
    m.fills[i] = *f;
    m.skips[i] = *s;
  }
  return m;
}

std::optional<ForcedPawnUpdate> DecodeForcedPawnUpdate(const std::string& name, const std::vector<CallArg>& args,
                                                       const Table& t) {
  if ((name != kForcedYellow && name != kForcedRed) || args.size() != 2) return std::nullopt;
  const int* pawn = Number(args[0]);
  const int* pos = Number(args[1]);
  // -1 is accepted besides the path positions, so a pathLength of 57 allows -1 to 56.
  if (!pawn || !pos || !Pawn(*pawn) || *pos < -1 || *pos >= t.pathLength) return std::nullopt;
  // The colour travels only in the call's name, not in its arguments.
  return ForcedPawnUpdate{name == kForcedRed, *pawn, *pos};
}

std::optional<Call> DecodeCall(const std::string& name, const std::vector<CallArg>& args, const Table& t) {
  auto lift = [](auto m) -> std::optional<Call> {
    if (!m) return std::nullopt;
    return Call(*m);
  };
  if (name == kSyncNames) return lift(DecodeSyncNames(args, t));
  if (name == kSynClock) return lift(DecodeSynClock(args));
  if (name == kTellServerToSync) return lift(DecodeTellServerToSync(args));
  if (name == kSyncPos) return lift(DecodeSyncPos(args));
  // Every remaining name goes here; the decoder itself refuses those that are not one of the two
  // forced updates.
  return lift(DecodeForcedPawnUpdate(name, args, t));
}

// ---- who may say it ---------------------------------------------------------------------------

bool FromMaster(const RoomSender& sender, const std::string& masterName) {
  const std::string id = sender.Id();
  // Only ids are compared, so display names play no part. The empty test keeps two missing ids
  // from counting as equal.
  return !id.empty() && id == IdOfRoomPlayerName(masterName);
}

bool SenderMaySpeakFor(const RoomSender& sender, int seat, const Table& table, const std::string& masterName,
                       bool masterPlaysBots) {
  if (!table.HasSeat(seat)) return false;
  // A computer seat is settled here and never reaches the id comparison: without masterPlaysBots
  // nobody may speak for it. For a player's seat being the master gives no extra right.
  if (table.IsBot(seat)) return masterPlaysBots && FromMaster(sender, masterName);
  const std::string id = sender.Id();
  return !id.empty() && id == table.ids[size_t(seat)];
}

}  // namespace match::peer
