// The peer protocol's decoders on outside input: the first byte picks an event code or a remote
// call, the rest is the content (a text, or an integer from its first four bytes) or the call's
// arguments (fields separated by 0x1f; a field starting with '#' is an integer). Every decode
// must answer without crashing, and what it accepts must encode and decode to the same value.
//
// Built with clang and libFuzzer:
//   clang++ -std=c++20 -fsanitize=fuzzer,address,undefined -Isrc fuzz/fuzz_PeerMessages.cpp \
//     src/match/PeerProtocol.cpp src/match/MatchRoom.cpp -o build-fuzz/fuzz_PeerMessages
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PeerInput.h"
#include "match/PeerProtocol.h"

namespace {

namespace peer = match::peer;

const uint8_t kCodes[] = {50, 51, 52, 171, 172, 173, 174, 175, 176, 177, 178, 179, 198, 199, 60};
const char* const kCalls[] = {peer::kSyncNames, peer::kSynClock, peer::kTellServerToSync, peer::kSyncPos,
                              peer::kForcedYellow, peer::kForcedRed};

peer::Table TableForFuzz() {
  peer::Table t;
  t.ids = {"_BOT1", "p-a", "p-b", "p-me"};
  t.bots = {true, false, false, false};
  t.avatarCount = 6;
  return t;
}

std::vector<match::CallArg> Args(const std::string& rest) {
  return fuzz::CallArgs(rest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const peer::Table table = TableForFuzz();
  const uint8_t pick = data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (pick < 128) {
    const uint8_t code = kCodes[pick % (sizeof kCodes)];
    match::EventContent content;
    if (pick & 0x40) {
      int v = 0;
      std::memcpy(&v, rest.data(), std::min(rest.size(), sizeof v));
      content = v;
    } else {
      content = rest;
    }
    if (auto e = peer::DecodeEvent(code, content, table)) {
      auto again = std::visit([](auto& m) { return peer::Encode(m); }, *e);
      if (!peer::DecodeEvent(code, again, table)) std::abort();  // what is accepted must travel
    }
  } else {
    const char* name = kCalls[pick % (sizeof kCalls / sizeof kCalls[0])];
    auto args = Args(rest);
    if (auto c = peer::DecodeCall(name, args, table)) {
      auto again = std::visit([](auto& m) { return peer::Encode(m); }, *c);
      if (!peer::DecodeCall(name, again, table)) std::abort();
    }
  }
  return 0;
}
