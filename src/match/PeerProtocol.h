// What the devices at one table say to each other: every event code and remote call of the match
// and the room, each message as a struct with one encode and one decode. A decode checks every
// field against the table (seat within the table, pawn 0-3, dice 1-6, player ids known) and
// answers nothing when any field is wrong; a receiver then drops the message whole. Whether the
// sender may say it (speaks for its own seat, or is the room's master) is SenderMaySpeakFor.
//
// Wire forms: texts are decimal fields joined by ";" (or "|"), with no escaping, so a free text
// field (a chat line, a display name) must not contain its separator; Encode cuts a chat line at
// its first ";" for that reason.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "match/MatchRoom.h"
#include "rules/RuleInterfaces.h"

namespace match::peer {

// --- codes ----------------------------------------------------------------------------------
// Every code of the channel. The pieces' three (EnumGame) are defined with the pieces, which
// raise them; the match's and the room's codes follow.
enum class Code : uint8_t {
  DiceRoll = static_cast<uint8_t>(rules::EnumGame::DiceRoll),
  PawnMove = static_cast<uint8_t>(rules::EnumGame::PawnMove),
  PawnRemove = static_cast<uint8_t>(rules::EnumGame::PawnRemove),
  BeginPrivateGame = 171,
  NextPlayerTurn = 172,
  StartWithBots = 173,
  StartGame = 174,
  SendChatMessage = 175,
  SendChatEmojiMessage = 176,
  AddFriend = 177,
  FinishedGame = 178,
  ReadyToPlay = 179,
  GameInit = 198,      // the room creator's game screen started; nothing handles it
  MatchStarting = 199, // the matching screen saw the match start
};
inline constexpr uint8_t Byte(Code c) { return static_cast<uint8_t>(c); }

// Names of the remote calls.
inline constexpr char kSyncNames[] = "SyncNames";
inline constexpr char kSynClock[] = "SynClock";
inline constexpr char kTellServerToSync[] = "TellServerToSync";
inline constexpr char kSyncPos[] = "SyncPos";
inline constexpr char kForcedYellow[] = "ForcedPwanYellowUpdate";
inline constexpr char kForcedRed[] = "ForcedPwanRedUpdate";

inline constexpr int kPawnsPerSeat = 4;
inline constexpr int kMatchClockStart = 50000;
inline constexpr size_t kMaxText = 256;  // longest free text accepted (chat line, display name)

// What a decode checks against: the seats of the running match, by seat index.
struct Table {
  std::vector<std::string> ids;   // player id per seat; empty before the seats are built
  std::vector<bool> bots;         // computer seat per seat (same length as ids)
  int avatarCount = 0;            // pictures a SyncNames index may name (0: any index >= 0)
  int pathLength = 57;            // positions of a pawn's own path (a forced update's range)
  int emojiCount = 0;             // pictures an emoji number may name (0: any number >= 0)

  int Seats() const { return int(ids.size()); }
  bool HasSeat(int seat) const { return seat >= 0 && seat < Seats(); }
  int SeatOfId(const std::string& id) const;  // -1 when nobody at the table has it
  bool IsBot(int seat) const { return HasSeat(seat) && size_t(seat) < bots.size() && bots[size_t(seat)]; }
};

// --- events ----------------------------------------------------------------------------------
struct DiceRoll { int value = 0; int seat = 0; };
struct PawnMove { int pawn = 0; int seat = 0; int steps = 0; };
struct PawnRemove { int seat = 0; int pawn = 0; };
struct NextPlayerTurn { int seat = 0; };
struct ChatLine { std::string line; std::string senderName; };     // senderName: "display|id"
struct ChatEmoji { int number = 0; std::string senderName; };
struct AddFriend { std::string name; std::string id; std::string addressee; };
struct FinishedGame { std::string playerId; };
struct ReadyToPlay {};
// The events without content: 171, 173, 174, 198, 199.
struct RoomSignal { Code code = Code::StartGame; };

EventContent Encode(const DiceRoll&);
EventContent Encode(const PawnMove&);
EventContent Encode(const PawnRemove&);
EventContent Encode(const NextPlayerTurn&);
EventContent Encode(const ChatLine&);
EventContent Encode(const ChatEmoji&);
EventContent Encode(const AddFriend&);
EventContent Encode(const FinishedGame&);
EventContent Encode(const ReadyToPlay&);
EventContent Encode(const RoomSignal&);

std::optional<DiceRoll> DecodeDiceRoll(const EventContent&, const Table&);
std::optional<PawnMove> DecodePawnMove(const EventContent&, const Table&);
std::optional<PawnRemove> DecodePawnRemove(const EventContent&, const Table&);
std::optional<NextPlayerTurn> DecodeNextPlayerTurn(const EventContent&, const Table&);
std::optional<ChatLine> DecodeChatLine(const EventContent&, const Table&);
std::optional<ChatEmoji> DecodeChatEmoji(const EventContent&, const Table&);
std::optional<AddFriend> DecodeAddFriend(const EventContent&, const Table&);
std::optional<FinishedGame> DecodeFinishedGame(const EventContent&, const Table&);
std::optional<ReadyToPlay> DecodeReadyToPlay(const EventContent&);
std::optional<RoomSignal> DecodeRoomSignal(uint8_t code, const EventContent&);

using Event = std::variant<DiceRoll, PawnMove, PawnRemove, NextPlayerTurn, ChatLine, ChatEmoji, AddFriend,
                           FinishedGame, ReadyToPlay, RoomSignal>;
// Any event of the channel; nothing for an unknown code or bad content.
std::optional<Event> DecodeEvent(uint8_t code, const EventContent&, const Table&);

// --- remote calls ----------------------------------------------------------------------------
struct SyncNames { std::array<std::string, 3> names; std::array<int, 3> avatars{}; };
struct SynClock { int timer = 0; };
struct TellServerToSync {};
// The answer to TellServerToSync: the fill of the sender's slot-0 and slot-2 rings, whether it
// is the sender's turn, and the skip counts of those two frames.
struct SyncPos {
  std::array<float, 2> fills{};
  bool sendersTurn = false;
  std::array<int, 2> skips{};
};
struct ForcedPawnUpdate { bool red = false; int pawn = 0; int position = 0; };  // yellow unless red

std::vector<CallArg> Encode(const SyncNames&);
std::vector<CallArg> Encode(const SynClock&);
std::vector<CallArg> Encode(const TellServerToSync&);
std::vector<CallArg> Encode(const SyncPos&);
std::vector<CallArg> Encode(const ForcedPawnUpdate&);
const char* CallName(const SyncNames&);
const char* CallName(const SynClock&);
const char* CallName(const TellServerToSync&);
const char* CallName(const SyncPos&);
const char* CallName(const ForcedPawnUpdate&);

std::optional<SyncNames> DecodeSyncNames(const std::vector<CallArg>&, const Table&);
std::optional<SynClock> DecodeSynClock(const std::vector<CallArg>&);
std::optional<TellServerToSync> DecodeTellServerToSync(const std::vector<CallArg>&);
std::optional<SyncPos> DecodeSyncPos(const std::vector<CallArg>&);
std::optional<ForcedPawnUpdate> DecodeForcedPawnUpdate(const std::string& name, const std::vector<CallArg>&,
                                                       const Table&);

using Call = std::variant<SyncNames, SynClock, TellServerToSync, SyncPos, ForcedPawnUpdate>;
std::optional<Call> DecodeCall(const std::string& name, const std::vector<CallArg>&, const Table&);

// --- who may say it --------------------------------------------------------------------------
// A message about `seat` is accepted from the device that owns the seat (the sender's room id
// is the seat's id), or, for a computer seat when `masterPlaysBots`, from the room's master.
bool SenderMaySpeakFor(const RoomSender& sender, int seat, const Table& table, const std::string& masterName,
                       bool masterPlaysBots);
// Messages only the room's master sends (SyncNames, SynClock, the room signals): the sender's
// player id is the master's.
bool FromMaster(const RoomSender& sender, const std::string& masterName);

}  // namespace match::peer
