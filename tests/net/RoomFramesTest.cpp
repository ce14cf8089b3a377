// The bytes of the room socket: frames as the service sends them (captured forms), frames it must
// never be able to hurt us with, our own outbound frames, and the matchmaking replies of the real
// client, which come over the engine's HTTP client.
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/net/ColyseusRoomClient.h"
#include "platform/net/LoopbackHttp.h"
#include "platform/net/RoomFrames.h"

using namespace eng;
using namespace eng::net;
using nlohmann::json;

namespace {

// Bytes from numbers and texts: B({0x0d, "ev", 0x80}) appends each text's characters.
struct Part {
  // Held by length, so a zero byte inside a frame survives the joining in B.
  std::string s;
  // Not explicit, so numbers and texts can be mixed in one brace list. Values above 127 wrap into
  // char with their bits kept, and a literal 0 picks this constructor as an exact match rather
  // than being taken as a null pointer.
  Part(int b) : s(1, char(b)) {}                  // NOLINT
  // Copies up to the terminating zero, so zero bytes have to be given as numbers.
  Part(const char* t) : s(t) {}                   // NOLINT
  Part(const std::string& t) : s(t) {}            // NOLINT
};
std::string B(std::initializer_list<Part> parts) {
  std::string s;
  for (auto& p : parts) s += p.s;
  return s;
}
// Turns bytes into spaced pairs, 0xcd 0x01 into "cd 01 ", so that a failed comparison of frames
// prints something readable.
std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string h;
  // The unsigned type matters: with a signed char, 0xcd would be negative and the shift would
  // index before the digit table.
  for (unsigned char c : s) {
    h += d[c >> 4];
    h += d[c & 15];
    h += ' ';
  }
  return h;
}

TEST(RoomFrames, ReadsTheFramesTheServiceSends) {
  // JOIN_ROOM: token "pZH2tlFW-", serializer "none" (no handshake bytes).
  auto j = ReadFrame(B({0x0a, 9, "pZH2tlFW-", 4, "none"}), nullptr);
  // ASSERT rather than EXPECT, because the lines after it dereference the result; the same holds
  // for the other pointer-like results in these tests.
  ASSERT_TRUE(j);
  EXPECT_EQ(j->kind, FrameKind::JoinRoom);
  EXPECT_EQ(j->token, "pZH2tlFW-");
  EXPECT_EQ(j->serializer, "none");
  // ERROR frames: code 0 and 4215 (little-endian u16).
  auto e0 = ReadFrame(B({0x0b, 0x00, 0xb9, "seat reservation expired."}), nullptr);
  ASSERT_TRUE(e0);
  // Code 0 fits in a single byte. The text's head byte carries its length: 0xb9 is 0xa0 + 25, the
  // length of the message.
  EXPECT_EQ(e0->errorCode, 0);
  EXPECT_EQ(e0->errorMessage, "seat reservation expired.");
  auto e1 = ReadFrame(B({0x0b, 0xcd, 0x77, 0x10, 0xad, "onAuth failed"}), nullptr);
  ASSERT_TRUE(e1);
  // 0xcd announces a 16-bit number, and its bytes come low first: 0x77 + 0x10 * 256 = 4215. Read
  // high byte first it would be 30480.
  EXPECT_EQ(e1->errorCode, 4215);
  // ROOM_DATA: the service writes every map as map16; numeric types read as their digits.
  auto d = ReadFrame(B({0x0d, 0xa7, "welcome", 0xde, 0x00, 0x02, 0xa3, "you", 0xa9, "p5POc3pv7", 0xa1, "n", 0x01}), nullptr);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->type, "welcome");
  // The map16 count 0x00 0x02 is high byte first, as MessagePack has it, unlike the error code
  // above.
  EXPECT_EQ(d->payload, (json{{"you", "p5POc3pv7"}, {"n", 1}}));
  auto n = ReadFrame(B({0x0d, 0x07, 0xde, 0x00, 0x01, 0xa4, "echo", 0xa4, "ping"}), nullptr);
  ASSERT_TRUE(n);
  // The type was the number 7, not a text; it comes out as the text "7", so callers handle only
  // one form of type.
  EXPECT_EQ(n->type, "7");
  auto bare = ReadFrame(B({0x0d, 0xa2, "ev"}), nullptr);
  ASSERT_TRUE(bare);
  // A frame that ends right after its type is valid and is told apart from one that carries a
  // payload.
  EXPECT_FALSE(bare->hasPayload);
  // A float64, a timestamp extension and an "undefined" (fixext1) inside a payload.
  auto x = ReadFrame(B({0x0d, 0xa1, "x", 0x93, 0xcb, 0x3f, 0xf8, 0, 0, 0, 0, 0, 0, 0xd7, 0xff, 1, 2, 3, 4, 5, 6, 7, 8, 0xd4, 0, 0}), nullptr);
  ASSERT_TRUE(x);
  // 0x93 opens a list of three. 0x3ff8 followed by zeros is the float64 1.5; 0xd7 takes a type
  // byte and eight data bytes, 0xd4 a type byte and one. Both extensions must be consumed whole
  // and come out as null, or the rest of the list would be misread.
  EXPECT_EQ(x->payload, (json{1.5, nullptr, nullptr}));
  // State frames are not used by our rooms: read as ignorable.
  for (int code : {0x0e, 0x0f, 0x11}) EXPECT_EQ(ReadFrame(B({code, 0x80, 0x01}), nullptr)->kind, FrameKind::Ignored);
}

TEST(RoomFrames, RefusesMalformedFramesWithAReason) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Forty one-element lists inside each other, closed by a nil. The bytes are complete, so only
  // the nesting depth can be the reason for refusal.
  std::string deep(40, char(0x91));
  deep += char(0xc0);
  // Several cases announce far more than they carry, such as a map of 4294967295 entries with none
  // following, so a count has to be checked against the bytes left. In the last case the announced
  // length 0x00010001 is 65537 and just as many characters follow, so only its size is at fault.
  std::vector<Case> cases = {
      {"empty", ""},
      {"unknown first byte", B({0x05, 0x00})},
      {"data without a type", B({0x0d})},
      {"empty type text", B({0x0d, 0xa0})},
      {"type text cut short", B({0x0d, 0xa5, "ab"})},
      {"payload cut short", B({0x0d, 0xa2, "ev", 0xde, 0x00, 0x02, 0xa1, "c"})},
      {"unused byte c1", B({0x0d, 0xa2, "ev", 0xc1})},
      {"bytes after the payload", B({0x0d, 0xa2, "ev", 0x80, 0x80})},
      {"map count past the end", B({0x0d, 0xa2, "ev", 0xdf, 0xff, 0xff, 0xff, 0xff})},
      {"array count past the end", B({0x0d, 0xa2, "ev", 0xdd, 0x7f, 0xff, 0xff, 0xff, 0x01})},
      {"string length past the end", B({0x0d, 0xa2, "ev", 0xdb, 0x7f, 0xff, 0xff, 0xff, "x"})},
      {"non-text map key", B({0x0d, 0xa2, "ev", 0x81, 0x01, 0x02})},
      {"nested too deep", B({0x0d, 0xa2, "ev"}) + deep},
      {"join token cut short", B({0x0a, 9, "ab"})},
      {"join without serializer", B({0x0a, 2, "ab"})},
      {"error code cut short", B({0x0b, 0xcd, 0x77})},
      {"error message not a text", B({0x0b, 0x01, 0x93})},
      {"too large", B({0x0d, 0xa1, "x", 0xdb, 0x00, 0x01, 0x00, 0x01}) + std::string(65537, 'a')},
  };
  for (auto& c : cases) {
    std::string why;
    // A refusal must come back as an empty result together with a reason; the case's own words
    // name it when the check fails.
    EXPECT_FALSE(ReadFrame(c.bytes, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

// Builds the decoded frame directly from JSON, so these tests exercise only the shape rules of
// ReadRoomMessage and not the byte reader. It also allows payloads such as a float or a 64-bit
// number to be given as they are.
std::optional<RoomMessage> Msg(const std::string& type, const json& payload, std::string* why = nullptr) {
  InboundFrame f;
  f.kind = FrameKind::Data;
  f.type = type;
  f.hasPayload = true;
  f.payload = payload;
  return ReadRoomMessage(f, why);
}

TEST(RoomFrames, ReadsOurRoomMessages) {
  auto ev = Msg("ev", {{"c", 50}, {"d", "4;1"}, {"f", 2}});
  ASSERT_TRUE(ev);
  EXPECT_EQ(ev->kind, RoomMessage::Kind::Event);
  EXPECT_EQ(ev->code, 50);
  EXPECT_EQ(ev->content, RoomValue("4;1"));
  EXPECT_EQ(ev->from, 2);
  // An explicit null is valid content and reads as nil.
  EXPECT_TRUE(Msg("ev", {{"c", 174}, {"d", nullptr}, {"f", 1}})->content.IsNil());
  // The lowest int32 must still pass. It is written as a subtraction because 2147483648 does not
  // fit an int literal.
  EXPECT_EQ(Msg("ev", {{"c", 1}, {"d", -2147483647 - 1}, {"f", 1}})->content.Int(), -2147483647 - 1);
  auto rpc = Msg("rpc", {{"n", "SyncNames"}, {"a", {"Bob", 7}}, {"f", 3}});
  ASSERT_TRUE(rpc);
  EXPECT_EQ(rpc->args, (std::vector<RoomValue>{"Bob", 7}));
  auto room = Msg("room", {{"id", "12345678"}, {"you", 2}, {"master", 1}, {"max", 4},
                           {"members", {{{"a", 2}, {"n", "Bob|2"}, {"i", false}}, {{"a", 1}, {"n", "Ann|1"}, {"i", true}}}},
                           {"p", {{"m", "ClassicFourPlayer500"}, {"x", 3}, {"on", true}}}, {"open", false}, {"visible", true}});
  ASSERT_TRUE(room);
  // The members were sent as 2, 1 and come out ordered by number, each with its inactive flag.
  EXPECT_EQ(room->room.members, (std::vector<RoomMember>{{1, "Ann|1", true}, {2, "Bob|2", false}}));
  // A flag keeps its own kind in a property instead of turning into the number 1.
  EXPECT_EQ(room->room.props.at("on"), RoomValue::Flag(true));
  EXPECT_FALSE(room->room.open);
  EXPECT_EQ(Msg("out", {{"a", 3}, {"i", true}})->inactive, true);
  EXPECT_EQ(Msg("players", {{"n", 1234}})->players, 1234);
  auto prop = Msg("prop", {{"p", {{"bt", nullptr}}}, {"open", false}, {"visible", false}});
  ASSERT_TRUE(prop);
  // A property sent as null stays in the map as nil; if it were dropped, at() would throw here.
  EXPECT_TRUE(prop->props.at("bt").IsNil());
  EXPECT_EQ(prop->open, false);
}

TEST(RoomFrames, RefusesRoomMessagesOfTheWrongShape) {
  struct Case {
    const char* what;
    std::string type;
    json payload;
  };
  // Each payload breaks one rule. 4294967296 is 2^32 and would become 0 if merely narrowed to 32
  // bits. A flag is refused as event content although properties may hold one. A room must list
  // the receiver's own number among its members, and no number twice.
  std::vector<Case> cases = {
      {"not a map", "ev", json::array({1, 2})},
      {"code over 255", "ev", {{"c", 256}, {"f", 1}}},
      {"negative code", "ev", {{"c", -1}, {"f", 1}}},
      {"no sender", "ev", {{"c", 1}}},
      {"sender zero", "ev", {{"c", 1}, {"f", 0}}},
      {"content a float", "ev", {{"c", 1}, {"d", 1.5}, {"f", 1}}},
      {"content beyond int32", "ev", {{"c", 1}, {"d", 4294967296LL}, {"f", 1}}},
      {"content a flag", "ev", {{"c", 1}, {"d", true}, {"f", 1}}},
      {"content a map", "ev", {{"c", 1}, {"d", json::object()}, {"f", 1}}},
      {"call without name", "rpc", {{"a", json::array()}, {"f", 1}}},
      {"arguments not a list", "rpc", {{"n", "X"}, {"a", "x"}, {"f", 1}}},
      {"argument a map", "rpc", {{"n", "X"}, {"a", {json::object()}}, {"f", 1}}},
      {"room without members", "room", {{"id", "1"}, {"you", 1}}},
      {"room where I am not a member", "room", {{"id", "1"}, {"you", 3}, {"members", {{{"a", 1}, {"n", "A|1"}}}}}},
      {"member listed twice", "room", {{"id", "1"}, {"you", 1}, {"members", {{{"a", 1}, {"n", "A|1"}}, {{"a", 1}, {"n", "B|2"}}}}}},
      {"property a list", "prop", {{"p", {{"x", json::array()}}}}},
      {"players negative", "players", {{"n", -1}}},
      {"unknown type", "hello", json::object()},
  };
  for (auto& c : cases) {
    std::string why;
    EXPECT_FALSE(Msg(c.type, c.payload, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

TEST(RoomFrames, ReadsTheLobbyListingOfOurRoomsOnly) {
  json listing = {{"roomId", "11674527"}, {"name", "ludo"}, {"clients", 1}, {"maxClients", 2}, {"locked", false},
                  {"private", false}, {"metadata", {{"m", "ClassicTwoPlayer500"}, {"c", "Classic/TwoPlayer/500"}, {"open", true}, {"visible", true}}}};
  // A second entry that is not one of our rooms, with an infinite maximum that no integer can
  // hold. It must be skipped without spoiling the rest of the list.
  json lobby = {{"roomId", "abc"}, {"name", "lobby"}, {"clients", 5}, {"maxClients", 1.0 / 0.0}};
  InboundFrame f;
  f.kind = FrameKind::Data;
  f.type = "rooms";
  f.payload = json::array({listing, lobby});
  auto m = ReadLobbyMessage(f, nullptr);
  ASSERT_TRUE(m);
  // Two entries went in and one comes out, keyed by its room id.
  ASSERT_EQ(m->list.size(), 1u);
  const RoomListing& l = m->list.at("11674527");
  EXPECT_EQ(l.players, 1);
  EXPECT_EQ(l.maxPlayers, 2);
  EXPECT_TRUE(l.open);
  // "open" and "visible" travel in the metadata too but are lifted out into their own fields, so
  // they must not show up among the properties.
  EXPECT_EQ(l.props, (RoomProps{{"m", "ClassicTwoPlayer500"}, {"c", "Classic/TwoPlayer/500"}}));
  // Locked reads as not open; "-" removes.
  listing["locked"] = true;
  f.type = "+";
  f.payload = json::array({"11674527", listing});
  // The metadata still says open, so the lock alone is enough to close the listing.
  EXPECT_FALSE(ReadLobbyMessage(f, nullptr)->listing.open);
  f.type = "-";
  f.payload = "11674527";
  EXPECT_EQ(ReadLobbyMessage(f, nullptr)->id, "11674527");
  // A removal must name the room by a text id; a number is refused.
  f.payload = 5;
  EXPECT_FALSE(ReadLobbyMessage(f, nullptr));
}

TEST(RoomFrames, OutboundFramesAreTheFrameworksFormWithSmallestIntegers) {
  // 50 is below 128 and takes one byte, 0x32.
  EXPECT_EQ(Hex(EventFrame(50, "4;1")), Hex(B({0x0d, 0xa2, "ev", 0x82, 0xa1, "c", 0x32, 0xa1, "d", 0xa3, "4;1"})));
  // 174 no longer fits the one-byte form and needs the 0xcc prefix. Empty content is written as an
  // explicit nil, 0xc0, and not left out.
  EXPECT_EQ(Hex(EventFrame(174, {})), Hex(B({0x0d, 0xa2, "ev", 0x82, 0xa1, "c", 0xcc, 0xae, 0xa1, "d", 0xc0})));
  // Keys go out in alphabetical order, a, b, n, whatever order the arguments have. -1 is the
  // single byte 0xff, and 300 is 0xcd 0x01 0x2c, high byte first: 256 + 44.
  EXPECT_EQ(Hex(CallFrame("X", {-1, 300}, true)),
            Hex(B({0x0d, 0xa3, "rpc", 0x83, 0xa1, "a", 0x92, 0xff, 0xcd, 0x01, 0x2c, 0xa1, "b", 0xc3, 0xa1, "n", 0xa1, "X"})));
  // Here a nil property and an unset option differ: "bt" is sent as 0xc0, while the unset last
  // argument is left out altogether, so the map has two entries (0x82) and not three.
  EXPECT_EQ(Hex(PropsFrame({{"bt", {}}}, false, {})),
            Hex(B({0x0d, 0xa4, "prop", 0x82, 0xa4, "open", 0xc2, 0xa1, "p", 0x81, 0xa2, "bt", 0xc0})));
  EXPECT_EQ(JoinAckFrame(), B({0x0a}));
  EXPECT_EQ(LeaveRoomFrame(), B({0x0c}));
  // What we send reads back with our own reader.
  auto back = ReadFrame(CallFrame("SyncNames", {"Ann", 2147483647}, false), nullptr);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->payload, (json{{"n", "SyncNames"}, {"a", {"Ann", 2147483647}}, {"b", false}}));
}

// ---- the real client's handling of what arrives (no socket: frames handed in directly) ------------

struct Heard : RoomListener {
  // One list for all callbacks, so a comparison checks their order and also catches a callback
  // that should not have come.
  std::vector<std::string> log;
  void OnJoinedRoom() override { log.push_back("joined"); }
  void OnCreatedRoom() override { log.push_back("created"); }
  void OnEvent(int code, const RoomValue& d, int from) override {
    log.push_back("ev " + std::to_string(code) + " " + d.ToString() + " " + std::to_string(from));
  }
  void OnMemberLeft(const RoomMember& m, bool inactive) override {
    log.push_back("out " + std::to_string(m.number) + (inactive ? " inactive" : ""));
  }
  void OnMasterChanged(int a) override { log.push_back("master " + std::to_string(a)); }
  void OnJoinRandomFailed(int code, const std::string& msg) override { log.push_back("random failed " + std::to_string(code) + " " + msg); }
  void OnCreateFailed(int code, const std::string& msg) override { log.push_back("create failed " + std::to_string(code) + " " + msg); }
  void OnJoinFailed(int code, const std::string& msg) override { log.push_back("join failed " + std::to_string(code) + " " + msg); }
  void OnConnected() override { log.push_back("connected"); }
  void OnPlayersCount(int n) override { log.push_back("players " + std::to_string(n)); }
  void OnDisconnected(int code, const std::string&) override { log.push_back("disconnected " + std::to_string(code)); }
};

// Encodes with the outbound writer and feeds the result in as if it had arrived, which relies on
// both directions sharing the data frame form.
std::string Data(const std::string& type, const json& payload) { return DataFrame(type, payload); }

class RealClient : public ::testing::Test {
 protected:
  // Declared before http and client because both take a reference to it in their constructors, and
  // members are built in order of declaration.
  Engine engine{Engine::Options{7, {}, false}};
  LoopbackHttp http{engine};
  // This address is the prefix of the URLs scripted in the tests below; an answer is found only if
  // the two agree.
  ColyseusRoomClient client{engine, http, "http://127.0.0.1:9"};
  Heard heard;
  void SetUp() override { client.AddListener(&heard); }
  // Replies reach the client only as the engine runs, so a test steps it after each request and
  // before looking at the log.
  void Frames(int n = 2) {
    for (int i = 0; i < n; ++i) engine.Frame(1.0f / 60);
  }
};

TEST_F(RealClient, DispatchesFramesAndSkipsRefusedOnesWithoutHarm) {
  ASSERT_TRUE(client.HandleRoomFrame(B({0x0a, 9, "tok123456", 4, "none"})));
  EXPECT_EQ(client.reconnectionToken(), "tok123456");
  ASSERT_TRUE(client.HandleRoomFrame(Data("room", {{"id", "12345678"}, {"you", 2}, {"master", 1}, {"max", 4},
                                                    {"members", {{{"a", 1}, {"n", "A|1"}}, {{"a", 2}, {"n", "B|2"}}}}})));
  EXPECT_TRUE(client.inRoom());
  // Three refusals at different depths: unreadable bytes, a readable event with code 999, and a
  // type nobody knows. Each returns false, and the frames after them must still work.
  EXPECT_FALSE(client.HandleRoomFrame(B({0x0d, 0xa2, "ev", 0xc1})));
  EXPECT_FALSE(client.HandleRoomFrame(Data("ev", {{"c", 999}, {"f", 1}})));
  EXPECT_FALSE(client.HandleRoomFrame(Data("nonsense", json::object())));
  EXPECT_TRUE(client.HandleRoomFrame(Data("ev", {{"c", 50}, {"d", "4;1"}, {"f", 1}})));
  EXPECT_TRUE(client.HandleRoomFrame(Data("out", {{"a", 1}, {"i", true}})));
  EXPECT_TRUE(client.HandleRoomFrame(Data("master", {{"a", 2}})));
  // The refused frames leave no entry, neither an event nor a disconnect.
  EXPECT_EQ(heard.log, (std::vector<std::string>{"joined", "ev 50 \"4;1\" 1", "out 1 inactive", "master 2"}));
  // The master frame moved the role to number 2, which is our own number in this room.
  EXPECT_TRUE(client.room().IsMaster());
  // Leaving as inactive keeps the member in the room with a mark, so it can still be looked up.
  EXPECT_TRUE(client.room().Member(1)->inactive);
}

TEST_F(RealClient, MatchmakingFailuresReachTheListenerOfTheirOperation) {
  http.AnswerJson("http://127.0.0.1:9/matchmake/join/ludo", R"({"code":4211,"error":"no rooms found with provided criteria"})");
  http.AnswerJson("http://127.0.0.1:9/matchmake/create/ludo", R"({"code":4213,"error":"room id taken"})");
  http.AnswerNetworkError("http://127.0.0.1:9/matchmake/joinById/12345678");
  client.JoinRandom("ClassicTwoPlayer500");
  // Run before the next request, so each reply is handled while its own operation is the current
  // one.
  Frames();
  client.Create(CreateOptions{});
  Frames();
  client.JoinById("12345678");
  Frames();
  client.JoinById("../etc");  // never put into the address
  Frames();
  // Scripts the same URL again, this time with a room id holding a slash, which would change the
  // path of an address built from it.
  http.AnswerJson("http://127.0.0.1:9/matchmake/join/ludo", R"({"room":{"roomId":"a/b","processId":"p"},"sessionId":"s"})");
  client.JoinRandom("x");
  Frames();
  http.AnswerBody("http://127.0.0.1:9/matchmake/join/ludo", "", 503);
  client.JoinRandom("x");
  Frames();
  // The code tells the cause: the service's own code when the body has one, 0 when there was no
  // connection, -1 for a reply that cannot be used, and the HTTP status when the body is empty.
  // The malformed id gives the same kind of failure as a missing room.
  EXPECT_EQ(heard.log, (std::vector<std::string>{
                           "random failed 4211 no rooms found with provided criteria",
                           "create failed 4213 room id taken",
                           "join failed 0 the room service cannot be reached: connection refused",
                           "join failed 4212 room \"../etc\" not found",
                           "random failed -1 matchmaking reply with unusable ids",
                           "random failed 503 the room service answered HTTP 503",
                       }));
  ASSERT_FALSE(http.requests().empty());
  // No name or session was set in this test, so the default name is sent and there is no "session"
  // key at all.
  EXPECT_EQ(http.requests().front().json, R"({"m":"ClassicTwoPlayer500","name":"Player|0"})");
}

TEST_F(RealClient, TheSessionGoesWithEveryJoinAndCreateButNotWithTheLobbyOrARejoin) {
  // The service checks with the backend that the name's player id is the session's.
  client.SetPlayerName("Ann|LUDO000001");
  client.SetSessionToken("secret-session-token");
  client.JoinRandom("ClassicTwoPlayer500");
  Frames();
  client.Create(CreateOptions{});
  Frames();
  client.JoinById("12345678");
  Frames();
  client.JoinLobby();
  Frames();
  // Keyed by the path from "/matchmake/" on. "-" stands for a body without a session and "?" for
  // one that is not a JSON object, so the two cannot be confused.
  std::map<std::string, std::string> sessionOf;
  for (const auto& r : http.requests()) {
    // With exceptions switched off, a bad body gives a discarded value, which then fails
    // is_object().
    json body = json::parse(r.json, nullptr, false);
    sessionOf[r.url.substr(r.url.find("/matchmake/"))] = body.is_object() ? body.value("session", "-") : "?";
  }
  EXPECT_EQ(sessionOf, (std::map<std::string, std::string>{{"/matchmake/join/ludo", "secret-session-token"},
                                                            {"/matchmake/create/ludo", "secret-session-token"},
                                                            {"/matchmake/joinById/12345678", "secret-session-token"},
                                                            {"/matchmake/joinOrCreate/lobby", "-"}}));
  // The session token must not leak into the log either, so the latest lines are searched for it.
  for (const auto& line : eng::Log::Last(500)) EXPECT_EQ(line.find("secret-session-token"), std::string::npos) << line;
}

TEST_F(RealClient, ConnectReadsThePlayersCount) {
  http.AnswerJson("http://127.0.0.1:9/players", R"({"players":12})");
  client.Connect();
  Frames();
  EXPECT_EQ(heard.log, (std::vector<std::string>{"connected", "players 12"}));
  http.AnswerNetworkError("http://127.0.0.1:9/players");
  client.Connect();
  Frames();
  // Only the last entry is checked, as the log still holds those of the first connect. Code 0
  // again means that no reply came.
  EXPECT_EQ(heard.log.back(), "disconnected 0");
}

TEST(RoomAddress, SplitsHttpAddressesOnly) {
  std::string h, p, x;
  ASSERT_TRUE(SplitHttpAddress("http://127.0.0.1:2567", h, p, x));
  // The brackets make an empty path visible.
  EXPECT_EQ(h + " " + p + " [" + x + "]", "127.0.0.1 2567 []");
  ASSERT_TRUE(SplitHttpAddress("http://rooms.example/ludo/", h, p, x));
  // Without a port it is 80, and the slash at the end of the path is dropped, so that paths can be
  // appended without doubling it.
  EXPECT_EQ(h + " " + p + " [" + x + "]", "rooms.example 80 [/ludo]");
  // Other schemes, an empty host, an empty port, a space in the host, a query, and a port beyond
  // 65535.
  for (const char* bad : {"https://a:1", "ws://a:1", "http://:1", "http://a:", "http://a b:1", "http://a:1/x?y", "http://a:123456"})
    EXPECT_FALSE(SplitHttpAddress(bad, h, p, x)) << bad;
}

}  // namespace
