/*
 * Decodes one received socket frame in two stages and builds the frames to send. ReadFrame strips
 * the code byte and decodes header and payload into an InboundFrame; ReadRoomMessage or
 * ReadLobbyMessage then picks the message by its type text and pulls typed fields out of the JSON
 * payload. Byte access goes through one bounds-checked cursor, and field access through helpers
 * that give nullopt on a wrong type. A refusal returns nullopt with a reason, so a half-filled
 * message does not reach the caller. Nothing is kept between calls.
 */
#include "RoomFrames.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace eng::net {

using nlohmann::json;

namespace {

// A cursor over bytes that never reads past the end.
struct Reader {
  // A view, not a copy: the caller's bytes must outlive the Reader and the views that Bytes hands
  // out. The cursor `at` stays at or below b.size(), so left() cannot wrap.
  std::string_view b;
  size_t at = 0;
  std::string* error;

  size_t left() const { return b.size() - at; }
  // Keeps the first reason, because the innermost failure is the precise one. A text already in
  // *error also stays, so callers pass an empty string. It returns false so that a check can fail
  // and report in one statement.
  bool Fail(const char* why) {
    if (error && error->empty()) *error = why;
    return false;
  }
  bool Byte(uint8_t& v) {
    if (left() < 1) return Fail("truncated");
    v = uint8_t(b[at++]);
    return true;
  }
  // Big-endian (MessagePack payload) or little-endian (the framework's header) unsigned integer.
  bool Uint(size_t n, uint64_t& v, bool little = false) {
    // Comparing n with left() instead of adding it to `at` cannot overflow, even for a huge n.
    if (left() < n) return Fail("truncated");
    v = 0;
    for (size_t i = 0; i < n; ++i) {
      // Both orders build v from the highest byte down; little-endian just walks the bytes
      // backwards. The bytes 34 12 read little give 0x12 first, then 0x34, so v = 0x1234.
      uint64_t byte = uint8_t(b[at + (little ? n - 1 - i : i)]);
      v = (v << 8) | byte;
    }
    at += n;
    return true;
  }
  bool Bytes(size_t n, std::string_view& out) {
    if (left() < n) return Fail("truncated");
    out = b.substr(at, n);
    at += n;
    return true;
  }
};

// Reinterprets the bits rather than converting the number: 0x3f800000 as f32 gives 1.0. Uint
// leaves a four-byte value in the low half of `bits`, hence the narrowing before the copy.
double AsDouble(uint64_t bits, bool f32) {
  if (f32) {
    uint32_t u = uint32_t(bits);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

// Recursive descent on the first byte. `depth` is the number of container levels still allowed: a
// scalar is fine at 0, an array or map is not, so a limit of 16 accepts 16 nested arrays and
// refuses the 17th. This bounds the call stack. On false, `out` may hold a partly built value.
bool ReadValue(Reader& r, json& out, int depth) {
  uint8_t t;
  if (!r.Byte(t)) return false;
  uint64_t u = 0;
  auto str = [&](size_t n) {
    std::string_view s;
    if (!r.Bytes(n, s)) return false;
    out = std::string(s);
    return true;
  };
  auto array = [&](uint64_t n) {
    if (depth <= 0) return r.Fail("nested too deep");
    // An element takes at least one byte, so a count above the bytes left can never be met.
    // Refusing it here stops a five-byte input that claims four billion elements before the loop
    // starts.
    if (n > r.left()) return r.Fail("array count past the end");
    out = json::array();
    for (uint64_t i = 0; i < n; ++i) {
      json item;
      if (!ReadValue(r, item, depth - 1)) return false;
      out.push_back(std::move(item));
    }
    return true;
  };
  auto map = [&](uint64_t n) {
    if (depth <= 0) return r.Fail("nested too deep");
    // An entry needs at least two bytes, one for the key and one for the value: with 5 bytes left,
    // 2 entries are the most. Halving left() avoids the overflow that doubling n could bring.
    if (n > r.left() / 2) return r.Fail("map count past the end");
    out = json::object();
    for (uint64_t i = 0; i < n; ++i) {
      json key, value;
      if (!ReadValue(r, key, depth - 1)) return false;
      if (!key.is_string()) return r.Fail("map key is not a text");
      if (!ReadValue(r, value, depth - 1)) return false;
      // A key that occurs twice keeps its last value, and the map then has fewer entries than the
      // count announced.
      out[key.get_ref<const std::string&>()] = std::move(value);
    }
    return true;
  };
  auto skip = [&](size_t n) {  // an extension's data: read as null
    std::string_view s;
    if (!r.Bytes(n, s)) return false;
    out = nullptr;
    return true;
  };
  if (t <= 0x7f) { out = int64_t(t); return true; }
  // The cast to int8_t restores the sign: 0xff becomes -1 and 0xe0 becomes -32.
  if (t >= 0xe0) { out = int64_t(int8_t(t)); return true; }
  // The short forms carry their count in the low bits: 0x82 is a map of 2 entries, 0x93 an array
  // of 3, 0xa5 a text of 5 bytes. They are taken out first, so the switch only sees 0xc0 to 0xdf.
  if ((t & 0xf0) == 0x80) return map(t & 0x0f);
  if ((t & 0xf0) == 0x90) return array(t & 0x0f);
  if ((t & 0xe0) == 0xa0) return str(t & 0x1f);
  switch (t) {
    case 0xc0: out = nullptr; return true;
    case 0xc2: out = false; return true;
    case 0xc3: out = true; return true;
    case 0xc4: case 0xc5: case 0xc6: {  // bin: kept as bytes in a text
      // The shift turns the tag into the width of the length field: 0xc4 gives 1 byte, 0xc5 gives
      // 2, 0xc6 gives 4.
      if (!r.Uint(size_t(1) << (t - 0xc4), u)) return false;
      return str(size_t(u));
    }
    case 0xc7: case 0xc8: case 0xc9: {  // ext 8/16/32: length, type, data
      if (!r.Uint(size_t(1) << (t - 0xc7), u)) return false;
      // The length counts the data only, so the type byte is consumed separately; otherwise the
      // cursor would end one byte short.
      uint8_t type;
      if (!r.Byte(type)) return false;
      return skip(size_t(u));
    }
    // Floats become JSON floats, which IntField and ValueOfJson do not accept as integers, not
    // even a whole number such as 5.0.
    case 0xca: if (!r.Uint(4, u)) return false; out = AsDouble(u, true); return true;
    case 0xcb: if (!r.Uint(8, u)) return false; out = AsDouble(u, false); return true;
    // These four forms are stored as unsigned JSON numbers, while the fixints and signed forms are
    // stored as signed ones. Code that reads integers has to handle both.
    case 0xcc: if (!r.Uint(1, u)) return false; out = u; return true;
    case 0xcd: if (!r.Uint(2, u)) return false; out = u; return true;
    case 0xce: if (!r.Uint(4, u)) return false; out = u; return true;
    case 0xcf: if (!r.Uint(8, u)) return false; out = u; return true;
    // Uint zero-extends, so the value is cut to its own width first to bring back the sign: byte
    // 0x80 is 128 in u and -128 after int8_t.
    case 0xd0: if (!r.Uint(1, u)) return false; out = int64_t(int8_t(u)); return true;
    case 0xd1: if (!r.Uint(2, u)) return false; out = int64_t(int16_t(u)); return true;
    case 0xd2: if (!r.Uint(4, u)) return false; out = int64_t(int32_t(u)); return true;
    case 0xd3: if (!r.Uint(8, u)) return false; out = int64_t(u); return true;
    case 0xd4: case 0xd5: case 0xd6: case 0xd7: case 0xd8: {  // fixext 1/2/4/8/16
      uint8_t type;
      if (!r.Byte(type)) return false;
      // The tag gives the data size directly: 0xd4 is 1 byte, 0xd6 is 4, 0xd8 is 16.
      return skip(size_t(1) << (t - 0xd4));
    }
    case 0xd9: if (!r.Uint(1, u)) return false; return str(size_t(u));
    case 0xda: if (!r.Uint(2, u)) return false; return str(size_t(u));
    case 0xdb: if (!r.Uint(4, u)) return false; return str(size_t(u));
    case 0xdc: if (!r.Uint(2, u)) return false; return array(u);
    case 0xdd: if (!r.Uint(4, u)) return false; return array(u);
    case 0xde: if (!r.Uint(2, u)) return false; return map(u);
    case 0xdf: if (!r.Uint(4, u)) return false; return map(u);
    default: return r.Fail("unused MessagePack byte");  // 0xc1
  }
}

// The framework's header encoding: a number (integers little-endian) or a text.
bool ReadHeaderNumber(Reader& r, int64_t& v) {
  // Same tags as ReadValue but the other byte order: 300 is cd 2c 01 here and cd 01 2c in a
  // payload, so the two readers are not interchangeable. 64-bit integers and floats are refused.
  uint8_t t;
  if (!r.Byte(t)) return false;
  uint64_t u = 0;
  if (t <= 0x7f) { v = t; return true; }
  if (t >= 0xe0) { v = int8_t(t); return true; }
  switch (t) {
    case 0xcc: if (!r.Uint(1, u, true)) return false; v = int64_t(u); return true;
    case 0xcd: if (!r.Uint(2, u, true)) return false; v = int64_t(u); return true;
    case 0xce: if (!r.Uint(4, u, true)) return false; v = int64_t(u); return true;
    case 0xd0: if (!r.Uint(1, u, true)) return false; v = int8_t(u); return true;
    case 0xd1: if (!r.Uint(2, u, true)) return false; v = int16_t(u); return true;
    case 0xd2: if (!r.Uint(4, u, true)) return false; v = int32_t(u); return true;
    default: return r.Fail("header number of an unsupported form");
  }
}

bool ReadHeaderText(Reader& r, std::string& s) {
  uint8_t t;
  if (!r.Byte(t)) return false;
  uint64_t n = 0;
  // The low five bits are the length, so 0xa0 is an accepted empty text; the longer forms carry a
  // little-endian length of 1, 2 or 4 bytes.
  if ((t & 0xe0) == 0xa0) n = t & 0x1f;
  else if (t == 0xd9) { if (!r.Uint(1, n, true)) return false; }
  else if (t == 0xda) { if (!r.Uint(2, n, true)) return false; }
  else if (t == 0xdb) { if (!r.Uint(4, n, true)) return false; }
  else return r.Fail("header text expected");
  std::string_view v;
  if (!r.Bytes(size_t(n), v)) return false;
  s = std::string(v);
  return true;
}

// Unlike Reader::Fail, this replaces whatever *error held before.
bool Refuse(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// Reading fields of a payload map, strictly typed.
std::optional<int> IntField(const json& m, const char* key, int lo, int hi) {
  auto it = m.find(key);
  if (it == m.end() || !it->is_number_integer()) return std::nullopt;
  int64_t v = it->get<int64_t>();
  // is_number_integer is also true for unsigned numbers, and one above the int64 maximum would
  // turn negative in v, so it is refused by its unsigned value.
  if (it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) return std::nullopt;
  if (v < lo || v > hi) return std::nullopt;
  return int(v);
}
std::optional<std::string> TextField(const json& m, const char* key) {
  auto it = m.find(key);
  if (it == m.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}
std::optional<bool> FlagField(const json& m, const char* key) {
  auto it = m.find(key);
  if (it == m.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

// Null values are kept as nil entries, since a nil marks a removed key in a property change. On
// false, `out` may already hold some entries; callers drop the whole message then.
bool ReadProps(const json& j, RoomProps& out, std::string* error) {
  if (!j.is_object()) return Refuse(error, "properties are not a map");
  if (j.size() > frame_limit::kProps) return Refuse(error, "too many properties");
  for (auto it = j.begin(); it != j.end(); ++it) {
    auto v = ValueOfJson(it.value(), true);
    if (!v) return Refuse(error, "property " + it.key() + " of an unsupported type");
    out[it.key()] = std::move(*v);
  }
  return true;
}

// Upper bound for member numbers and player counts alike; it fits an int with room to spare.
constexpr int kMaxMember = 1 << 30;

// One listing of the lobby ("rooms", "+"): the framework's listing map.
bool ReadListing(const json& j, RoomListing& l, std::string* error) {
  if (!j.is_object()) return Refuse(error, "listing is not a map");
  auto id = TextField(j, "roomId");
  if (!id || id->empty()) return Refuse(error, "listing without a room id");
  l.id = *id;
  // Only the room id is required. A missing or unusable count falls back to 0, which for
  // maxPlayers also stands for a room without a limit.
  l.players = IntField(j, "clients", 0, kMaxMember).value_or(0);
  // Unlimited rooms carry +Infinity (a float), or null when the listing went through JSON.
  l.maxPlayers = IntField(j, "maxClients", 0, kMaxMember).value_or(0);
  bool locked = FlagField(j, "locked").value_or(false);
  bool priv = FlagField(j, "private").value_or(false);
  l.open = !locked;
  l.visible = !priv;
  // Metadata can only narrow the flags set above: a locked room stays closed even if its metadata
  // says open = true. A value of an unsupported type, or one past the property limit, is skipped
  // rather than refused, so odd metadata does not cost the listing.
  if (auto it = j.find("metadata"); it != j.end() && it->is_object()) {
    for (auto m = it->begin(); m != it->end(); ++m) {
      if (m.key() == "open" && m->is_boolean()) l.open = l.open && m->get<bool>();
      else if (m.key() == "visible" && m->is_boolean()) l.visible = l.visible && m->get<bool>();
      else if (auto v = ValueOfJson(m.value(), true); v && l.props.size() < frame_limit::kProps) l.props[m.key()] = *v;
    }
  }
  return true;
}

// A listing without a text name passes as ours; only a different name excludes it.
bool IsOurListing(const json& j) {
  auto name = TextField(j, "name");
  return !name || *name == "ludo";
}

std::string Header(std::string_view type) {
  // 1-31 ASCII bytes: a fixstr, identical in both encodings.
  std::string s;
  // The length goes in the low five bits: "ev" becomes a2 65 76.
  s.push_back(char(0xa0 | (type.size() & 0x1f)));
  s.append(type.substr(0, 31));
  return s;
}

}  // namespace

// Bytes after the value are no error here. A caller that expects exactly one value compares *used
// with the input size, as ReadFrame does.
bool ReadMsgPack(std::string_view bytes, json& out, size_t* used, std::string* error, int maxDepth) {
  Reader r{bytes, 0, error};
  if (!ReadValue(r, out, maxDepth)) return false;
  if (used) *used = r.at;
  return true;
}

std::optional<InboundFrame> ReadFrame(std::string_view bytes, std::string* error, size_t maxBytes) {
  std::string why;
  auto refuse = [&](const std::string& w) -> std::optional<InboundFrame> {
    if (error) *error = w;
    return std::nullopt;
  };
  if (bytes.empty()) return refuse("empty frame");
  if (bytes.size() > maxBytes) return refuse("frame of " + std::to_string(bytes.size()) + " bytes");
  // The cursor starts past the code byte. `why` is a fresh string, so Fail records this frame's
  // own reason whatever *error held.
  Reader r{bytes, 1, &why};
  InboundFrame f;
  switch (uint8_t(bytes[0])) {
    case 0x0a: {
      f.kind = FrameKind::JoinRoom;
      uint8_t n;
      std::string_view s;
      if (!r.Byte(n) || !r.Bytes(n, s)) return refuse("join frame: " + why);
      f.token = std::string(s);
      if (!r.Byte(n) || !r.Bytes(n, s)) return refuse("join frame: " + why);
      f.serializer = std::string(s);
      return f;  // the rest is the state handshake, unused by our rooms
    }
    case 0x0b:
      f.kind = FrameKind::Error;
      if (!ReadHeaderNumber(r, f.errorCode)) return refuse("error frame: " + why);
      // The message is optional: a frame that ends after the code is accepted with an empty text.
      if (r.left() > 0 && !ReadHeaderText(r, f.errorMessage)) return refuse("error frame: " + why);
      return f;
    case 0x0c:
      f.kind = FrameKind::LeaveRoom;
      return f;
    case 0x0d: {
      f.kind = FrameKind::Data;
      if (r.left() == 0) return refuse("data frame without a type");
      uint8_t t = uint8_t(bytes[1]);
      // Peeks at the tag without consuming it, as both header readers read it themselves. 0xa0,
      // the empty short text, is left out, so it goes to ReadHeaderNumber and is refused.
      if ((t >= 0xa1 && t <= 0xbf) || t == 0xd9 || t == 0xda || t == 0xdb) {
        if (!ReadHeaderText(r, f.type)) return refuse("data frame type: " + why);
      } else {
        int64_t n;
        if (!ReadHeaderNumber(r, n)) return refuse("data frame type: " + why);
        f.type = std::to_string(n);
      }
      if (r.left() > 0) {
        size_t used = 0;
        // ReadMsgPack runs on its own cursor, so r.left() still measures the whole payload below.
        // With the payload 01 02 03, `used` is 1 against 3 bytes left, and the frame is refused.
        if (!ReadMsgPack(bytes.substr(r.at), f.payload, &used, &why)) return refuse("payload: " + why);
        if (used != r.left()) return refuse("bytes after the payload");
        // Separates an explicit null payload (the byte c0) from none at all; `payload` is null in
        // both cases.
        f.hasPayload = true;
      }
      return f;
    }
    case 0x0e: case 0x0f: case 0x11:
      f.kind = FrameKind::Ignored;
      return f;
    default:
      return refuse("unknown frame code " + std::to_string(uint8_t(bytes[0])));
  }
}

// Null gives a filled optional holding a nil value, while nullopt means the value was refused.
// Callers must test the optional, not the value inside it.
std::optional<RoomValue> ValueOfJson(const json& j, bool flags) {
  if (j.is_null()) return RoomValue();
  if (j.is_string()) return RoomValue(j.get<std::string>());
  if (j.is_boolean()) return flags ? std::optional<RoomValue>(RoomValue::Flag(j.get<bool>())) : std::nullopt;
  // Must come before the signed test, which unsigned numbers pass too. 3000000000 exceeds the
  // int32 maximum of 2147483647 and is refused here, not wrapped.
  if (j.is_number_unsigned()) {
    uint64_t u = j.get<uint64_t>();
    if (u > uint64_t(std::numeric_limits<int32_t>::max())) return std::nullopt;
    return RoomValue(int32_t(u));
  }
  if (j.is_number_integer()) {
    int64_t v = j.get<int64_t>();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return RoomValue(int32_t(v));
  }
  return std::nullopt;
}

// Counterpart of ValueOfJson: a value that is no integer, text or flag is written as null.
json JsonOfValue(const RoomValue& v) {
  if (v.IsInt()) return v.Int();
  if (v.IsString()) return v.Str();
  if (v.IsBool()) return v.Bool();
  return nullptr;
}

// The type text selects a branch, which fills only the fields belonging to its kind and leaves the
// rest at their defaults. Payload keys that are not looked up are ignored, so an extra key does
// not break reading.
std::optional<RoomMessage> ReadRoomMessage(const InboundFrame& f, std::string* error) {
  auto refuse = [&](const std::string& w) -> std::optional<RoomMessage> {
    if (error) *error = "\"" + f.type + "\": " + w;
    return std::nullopt;
  };
  if (f.kind != FrameKind::Data) return refuse("not a data frame");
  const json& p = f.payload;
  if (!p.is_object()) return refuse("payload is not a map");
  RoomMessage m;
  std::string why;
  if (f.type == "ev") {
    m.kind = RoomMessage::Kind::Event;
    auto c = IntField(p, "c", 0, 255);
    auto from = IntField(p, "f", 1, kMaxMember);
    if (!c || !from) return refuse("code or sender missing");
    auto d = p.find("d");
    // A missing "d" means nil content, but one that is present with an unsupported type refuses
    // the event. Flags are off, so a boolean counts as unsupported here.
    std::optional<RoomValue> v = d == p.end() ? std::optional<RoomValue>(RoomValue()) : ValueOfJson(*d, false);
    if (!v) return refuse("content of an unsupported type");
    m.code = *c;
    m.content = std::move(*v);
    m.from = *from;
  } else if (f.type == "rpc") {
    m.kind = RoomMessage::Kind::Call;
    auto n = TextField(p, "n");
    auto from = IntField(p, "f", 1, kMaxMember);
    if (!n || n->empty() || !from) return refuse("name or sender missing");
    m.name = *n;
    m.from = *from;
    if (auto a = p.find("a"); a != p.end()) {
      if (!a->is_array() || a->size() > frame_limit::kArgs) return refuse("arguments are not a short list");
      for (auto& x : *a) {
        auto v = ValueOfJson(x, false);
        if (!v) return refuse("argument of an unsupported type");
        m.args.push_back(std::move(*v));
      }
    }
  } else if (f.type == "room") {
    m.kind = RoomMessage::Kind::Room;
    auto id = TextField(p, "id");
    auto you = IntField(p, "you", 1, kMaxMember);
    auto members = p.find("members");
    if (!id || id->empty() || !you || members == p.end() || !members->is_array()) return refuse("id, you or members missing");
    if (members->size() > frame_limit::kMembers) return refuse("too many members");
    RoomState& s = m.room;
    s.id = *id;
    s.me = *you;
    s.master = IntField(p, "master", 0, kMaxMember).value_or(0);
    s.maxPlayers = IntField(p, "max", 0, kMaxMember).value_or(0);
    s.open = FlagField(p, "open").value_or(true);
    s.visible = FlagField(p, "visible").value_or(true);
    for (auto& x : *members) {
      if (!x.is_object()) return refuse("member is not a map");
      auto a = IntField(x, "a", 1, kMaxMember);
      auto n = TextField(x, "n");
      if (!a || !n) return refuse("member without number or name");
      // Checked before the push, so a number repeated in the payload is caught at its second
      // entry. The member limit above keeps these repeated lookups cheap.
      if (s.Member(*a)) return refuse("member listed twice");
      s.members.push_back({*a, *n, FlagField(x, "i").value_or(false)});
    }
    // Sorting makes the order depend on member numbers alone, not on the order in the payload.
    std::sort(s.members.begin(), s.members.end(), [](auto& l, auto& r) { return l.number < r.number; });
    // Has to wait until the loop has added everyone, since our own entry may come last.
    if (!s.Member(s.me)) return refuse("my member number is not among the members");
    if (auto pp = p.find("p"); pp != p.end() && !ReadProps(*pp, s.props, &why)) return refuse(why);
  } else if (f.type == "in") {
    m.kind = RoomMessage::Kind::In;
    auto a = IntField(p, "a", 1, kMaxMember);
    auto n = TextField(p, "n");
    if (!a || !n) return refuse("member or name missing");
    m.member = *a;
    m.name = *n;
  } else if (f.type == "out") {
    m.kind = RoomMessage::Kind::Out;
    auto a = IntField(p, "a", 1, kMaxMember);
    if (!a) return refuse("member missing");
    m.member = *a;
    m.inactive = FlagField(p, "i").value_or(false);
  } else if (f.type == "master") {
    m.kind = RoomMessage::Kind::Master;
    // Unlike "in" and "out", 0 is accepted, the same value a "room" message without a master gets.
    auto a = IntField(p, "a", 0, kMaxMember);
    if (!a) return refuse("member missing");
    m.member = *a;
  } else if (f.type == "prop") {
    m.kind = RoomMessage::Kind::Prop;
    if (auto pp = p.find("p"); pp != p.end() && !ReadProps(*pp, m.props, &why)) return refuse(why);
    // An absent flag stays nullopt, so the receiver can tell "not mentioned" from false.
    m.open = FlagField(p, "open");
    m.visible = FlagField(p, "visible");
  } else if (f.type == "players") {
    m.kind = RoomMessage::Kind::Players;
    auto n = IntField(p, "n", 0, std::numeric_limits<int32_t>::max());
    if (!n) return refuse("count missing");
    m.players = *n;
  } else if (f.type == "refused") {
    m.kind = RoomMessage::Kind::Refused;
    m.name = TextField(p, "why").value_or("");
  } else {
    return refuse("unknown message type");
  }
  return m;
}

std::optional<RoomMessage> ReadLobbyMessage(const InboundFrame& f, std::string* error) {
  auto refuse = [&](const std::string& w) -> std::optional<RoomMessage> {
    if (error) *error = "lobby \"" + f.type + "\": " + w;
    return std::nullopt;
  };
  if (f.kind != FrameKind::Data) return refuse("not a data frame");
  RoomMessage m;
  std::string why;
  if (f.type == "rooms") {
    m.kind = RoomMessage::Kind::Rooms;
    if (!f.payload.is_array() || f.payload.size() > frame_limit::kRooms) return refuse("not a list");
    for (auto& x : f.payload) {
      // Entries that are no map or belong to another room type are skipped, but a malformed
      // listing of our own type refuses the whole list.
      if (!x.is_object() || !IsOurListing(x)) continue;
      RoomListing l;
      if (!ReadListing(x, l, &why)) return refuse(why);
      // If an id is listed twice, the later entry replaces the earlier. Using l.id as the key is
      // fine here: std::move only casts, and the move happens in the assignment, after the lookup.
      m.list[l.id] = std::move(l);
    }
  } else if (f.type == "+") {
    m.kind = RoomMessage::Kind::Upsert;
    const json& p = f.payload;
    // The size test must come first, because indexing a const JSON array past its end is
    // undefined.
    if (!p.is_array() || p.size() != 2 || !p[0].is_string()) return refuse("not [id, listing]");
    if (!p[1].is_object()) return refuse("listing is not a map");
    if (!IsOurListing(p[1])) {
      m.kind = RoomMessage::Kind::Refused;  // a room of another type: nothing to do
      return m;
    }
    if (!ReadListing(p[1], m.listing, &why)) return refuse(why);
    // The id of the pair overrides the listing's own roomId, though ReadListing still insists on a
    // non-empty one.
    m.listing.id = p[0].get<std::string>();
  } else if (f.type == "-") {
    m.kind = RoomMessage::Kind::Remove;
    if (!f.payload.is_string()) return refuse("room id is not a text");
    m.id = f.payload.get<std::string>();
  } else {
    return refuse("unknown message type");
  }
  return m;
}

std::string JoinAckFrame() { return std::string(1, char(0x0a)); }
std::string LeaveRoomFrame() { return std::string(1, char(0x0c)); }

// Code byte, type header, then MessagePack: type "ev" with c = 1 and d = null gives 0d a2 65 76 82
// a1 63 01 a1 64 c0.
std::string DataFrame(std::string_view type, const json& payload) {
  std::string s(1, char(0x0d));
  s += Header(type);
  std::vector<uint8_t> body;
  json::to_msgpack(payload, body);
  s.append(body.begin(), body.end());
  return s;
}

// Carries no sender, whereas ReadRoomMessage requires "f" on an incoming event.
std::string EventFrame(int code, const RoomValue& content) {
  return DataFrame("ev", json{{"c", code}, {"d", JsonOfValue(content)}});
}

std::string CallFrame(const std::string& name, const std::vector<RoomValue>& args, bool buffered) {
  // Starts as an explicit array so that a call without arguments sends an empty list; a default
  // json would be sent as null.
  json a = json::array();
  for (auto& v : args) a.push_back(JsonOfValue(v));
  return DataFrame("rpc", json{{"n", name}, {"a", std::move(a)}, {"b", buffered}});
}

std::string PropsFrame(const RoomProps& props, std::optional<bool> open, std::optional<bool> visible) {
  // An explicit object for the same reason: with no properties, "p" still goes out as an empty
  // map. The two flags are written only when set.
  json p = json::object();
  for (auto& [k, v] : props) p[k] = JsonOfValue(v);
  json body{{"p", std::move(p)}};
  if (open) body["open"] = *open;
  if (visible) body["visible"] = *visible;
  return DataFrame("prop", body);
}

}  // namespace eng::net
