// The bytes of the room socket: the framing of the room framework (Colyseus 0.16) and the messages
// of our room type on top of it. Everything read here comes from outside and is checked: sizes,
// nesting, types and ranges; a frame that fails any check is refused whole, with the reason.
//
// Frame layout (first byte):
//   0x0a JOIN_ROOM  u8 n, token[n], u8 m, serializer[m], handshake...   (answered with the byte 0x0a)
//   0x0b ERROR      code (number), message (text)                       (header encoding, see below)
//   0x0c LEAVE_ROOM (client to server; from the server read as "the room ended")
//   0x0d ROOM_DATA  type (text 1-31 bytes or number 0-127), then an optional MessagePack payload
//   0x0e/0x0f/0x11  room state and raw bytes: not used by our rooms, ignored
// The type and the ERROR fields use the framework's header encoding, which writes multi-byte
// integers little-endian; the payload is standard big-endian MessagePack.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RoomClient.h"

namespace eng::net {

namespace frame_limit {
inline constexpr size_t kRoomFrameBytes = 64 * 1024;     // one frame on a room socket
inline constexpr size_t kLobbyFrameBytes = 1024 * 1024;  // the lobby's full room list
inline constexpr size_t kOutboundBytes = 4096;           // what the service accepts from a client
inline constexpr int kDepth = 16;                        // nesting of arrays and maps
inline constexpr size_t kMembers = 64;
inline constexpr size_t kProps = 64;
inline constexpr size_t kArgs = 64;
inline constexpr size_t kRooms = 10000;
}  // namespace frame_limit

enum class FrameKind { JoinRoom, Error, LeaveRoom, Data, Ignored };

struct InboundFrame {
  FrameKind kind = FrameKind::Ignored;
  std::string token, serializer;  // JoinRoom
  int64_t errorCode = 0;          // Error
  std::string errorMessage;
  std::string type;               // Data (a number type is written as its digits)
  bool hasPayload = false;
  nlohmann::json payload;         // Data: the decoded payload (null when absent)
};

// One message of the service, after the frame and its payload were read.
struct RoomMessage {
  enum class Kind { Room, Event, Call, In, Out, Master, Prop, Players, Refused, Rooms, Upsert, Remove };
  Kind kind = Kind::Refused;
  RoomState room;                      // Room
  int code = 0;                        // Event
  RoomValue content;                   // Event
  int from = 0;                        // Event, Call: the sender's member number
  std::string name;                    // Call: its name; In: the member's name; Refused: why
  std::vector<RoomValue> args;         // Call
  int member = 0;                      // In, Out, Master
  bool inactive = false;               // Out
  RoomProps props;                     // Prop: the changed keys (nil = removed)
  std::optional<bool> open, visible;   // Prop
  int players = 0;                     // Players
  RoomList list;                       // Rooms
  RoomListing listing;                 // Upsert
  std::string id;                      // Remove
};

// Standard MessagePack to JSON, bounded: at most `maxDepth` nested arrays/maps, every count
// checked against the bytes left, map keys must be texts, extension values (timestamps) read as
// null. `used` gets the bytes consumed; false with the reason on any malformed input.
bool ReadMsgPack(std::string_view bytes, nlohmann::json& out, size_t* used, std::string* error,
                 int maxDepth = frame_limit::kDepth);

// One frame as received (the framing only). Refused: empty, over `maxBytes`, unknown first
// byte, malformed header or payload, bytes after the payload.
std::optional<InboundFrame> ReadFrame(std::string_view bytes, std::string* error,
                                      size_t maxBytes = frame_limit::kRoomFrameBytes);

// The message a ROOM_DATA frame carries on a room socket / on the lobby socket.
std::optional<RoomMessage> ReadRoomMessage(const InboundFrame& f, std::string* error);
std::optional<RoomMessage> ReadLobbyMessage(const InboundFrame& f, std::string* error);

// A property or content value from JSON: null, an integer in the int32 range, a text, a flag
// (flags only where `flags`). Anything else: nullopt.
std::optional<RoomValue> ValueOfJson(const nlohmann::json& j, bool flags);
nlohmann::json JsonOfValue(const RoomValue& v);

// Outbound frames (client to service).
std::string JoinAckFrame();    // 0x0a
std::string LeaveRoomFrame();  // 0x0c
std::string DataFrame(std::string_view type, const nlohmann::json& payload);
std::string EventFrame(int code, const RoomValue& content);
std::string CallFrame(const std::string& name, const std::vector<RoomValue>& args, bool buffered);
std::string PropsFrame(const RoomProps& props, std::optional<bool> open, std::optional<bool> visible);

}  // namespace eng::net
