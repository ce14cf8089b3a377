// A live two-seat online match (the real board, pieces, Ludo controller, match controller and
// position repair, headless, on virtual time) fed whatever a room could deliver: every event code
// and remote call of the protocol, with made-up contents and made-up senders. Nothing may crash,
// and a message the decoders refuse, or one from somebody who is not seated at the table, must
// leave the rules core's position hash as it was.
//
// An input is a series of messages, played on a fresh match: per message one byte picks the
// event code or call, one the sender, one the length of what follows; the rest is the content
// (a text, or an integer from its first four bytes) or the call's arguments (fields separated by
// 0x1f; a field starting with '#' is an integer). The match starts with a few pawns of both seats
// on the board. After each message it runs on for a moment, so that accepted moves walk, land
// and pass the turn.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TwoSeatTable.h"
#include "config/StaticStrings.h"
#include "match/PeerProtocol.h"
#include "platform/engine/Log.h"

namespace {

namespace peer = match::peer;

const uint8_t kCodes[] = {50, 51, 52, 171, 172, 173, 174, 175, 176, 177, 178, 179, 198, 199, 60, 192};
const char* const kCalls[] = {peer::kSyncNames, peer::kSynClock, peer::kTellServerToSync, peer::kSyncPos,
                              peer::kForcedYellow, peer::kForcedRed, "Unknown"};
struct Sender {
  const char* name;
  bool seated;  // the room name's id is a seat's id at this table
};
const Sender kSenders[] = {
    {two_seat::kBob, true},  {two_seat::kAlice, true}, {"Bob|p-b|x", true}, {"Eve|p-eve", false},
    {"", false},             {"p-b", false},           {"Bob|", false},      {"Bot|_BOT1", false},
    {"|p-a_", false},
};

std::vector<match::CallArg> Args(const std::string& rest) {
  std::vector<match::CallArg> args;
  if (rest.empty()) return args;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find('\x1f', start);
    std::string f = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!f.empty() && f[0] == '#')
      args.emplace_back(int(std::strtol(f.c_str() + 1, nullptr, 10)));
    else
      args.emplace_back(f);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return args;
}

// Lets walks end and waiting messages apply, within a bound.
void Settle(two_seat::Table& t) {
  for (int i = 0; i < 200 && t.alice.Alive() && (t.alice.Walking() || t.alice.gui->WaitingMessages() > 0); ++i)
    t.Run(0.05);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  eng::Log::SetStderr(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  StaticStrings::ResetDefaults();
  two_seat::Table t(false);
  auto& a = t.alice;
  // A few pawns of both seats on the board, so that a forced position has something to move.
  a.Place(0, 0, 10);
  a.Place(0, 1, 30);
  a.Place(1, 0, 20);
  a.Place(1, 2, 45);
  size_t at = 0;
  int messages = 0;
  while (at + 3 <= size && messages < 24 && a.Alive()) {
    const uint8_t pick = data[at], who = data[at + 1];
    const size_t len = std::min<size_t>(data[at + 2], size - at - 3);
    const std::string rest(reinterpret_cast<const char*>(data + at + 3), len);
    at += 3 + len;
    ++messages;
    const Sender& sender = kSenders[who % (sizeof kSenders / sizeof kSenders[0])];
    two_seat::LoopRoom::Msg m;
    if (pick < 128) {
      m.code = kCodes[pick % sizeof kCodes];
      if (pick & 0x40) {
        int v = 0;
        std::memcpy(&v, rest.data(), std::min(rest.size(), sizeof v));
        m.content = v;
      } else {
        m.content = rest;
      }
    } else {
      m.call = true;
      m.name = kCalls[pick % (sizeof kCalls / sizeof kCalls[0])];
      m.args = Args(rest);
    }
    // On a board that stands still every message applies at once, so its effect shows at once.
    Settle(t);
    if (!a.Alive()) break;
    bool refused = !sender.seated;
    {
      eng::Engine::Use use(*a.e);
      const auto table = a.gui->PeerTable();
      refused = refused || (m.call ? !peer::DecodeCall(m.name, m.args, table) : !peer::DecodeEvent(m.code, m.content, table));
    }
    const uint64_t before = a.Hash();
    two_seat::Table::Inject(a, m, {who % 7 + 2, sender.name});
    if (!a.Alive()) break;
    if (refused && (a.Hash() != before || a.Walking())) std::abort();  // a refused message moved something
    t.Run(0.2 + 0.1 * (who >> 5));
  }
  return 0;
}
