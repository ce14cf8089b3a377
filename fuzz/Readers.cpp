// The road every reply takes in the client, from the bytes that came to the typed answer:
// the size and depth checks, the parse, the reader of that reply, and the log form of the body.
// Any input must end in an answer (read or unreadable), never in a crash or a sanitizer report.
#include "Readers.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "backend/Replies.h"
#include "platform/net/PictureDecoder.h"
#include "platform/net/RoomClient.h"
#include "platform/net/RoomFrames.h"

namespace fuzz {

namespace {

eng::net::HttpResult Result(const uint8_t* data, size_t size) {
  eng::net::HttpResult r;
  r.status = 200;
  r.body.assign(reinterpret_cast<const char*>(data), size);
  return r;
}

// What every answer must hold, whatever came.
void Check(const backend::Answer& a, size_t size) {
  if (a.bodyBytes != size) std::abort();
  if (a.body.size() > 4 * backend::kLogBodyChars + 64) std::abort();  // the log form stays short
  if (a.outcome == backend::Outcome::TransportError) std::abort();   // a 200 is never a transport error
}

template <class T>
void Run(const uint8_t* data, size_t size, void (*read)(T&, const nlohmann::json&)) {
  auto r = Result(data, size);
  T a = backend::detail::ConvertJson<T>(r, read);
  Check(a, size);
}

}  // namespace

void VersionCheck(const uint8_t* d, size_t n) { Run<backend::AppVersionAnswer>(d, n, &backend::ReadAppVersion); }
void Details(const uint8_t* d, size_t n) {
  auto r = Result(d, n);
  auto a = backend::detail::ConvertJson<backend::DetailsAnswer>(r, &backend::ReadDetails);
  Check(a, n);
  // What the menu does next with the texts: decimal readings of any text.
  for (const auto& s : {a.playerdata.playcoin, a.playerdata.totalcoin, a.gameconfig.min_withdraw})
    (void)backend::ParseDecimal(s), (void)backend::TolerantInt(s);
  for (const auto& s : a.bidvalues) (void)backend::ParseDecimal(s);
}
void SignIn(const uint8_t* d, size_t n) {
  Run<backend::RegisterAnswer>(d, n, &backend::ReadRegister);
  Run<backend::MessageAnswer>(d, n, &backend::ReadMessage);
  Run<backend::NoticeAnswer>(d, n, &backend::ReadNotice);
}
void History(const uint8_t* d, size_t n) { Run<backend::PaymentHistoryAnswer>(d, n, &backend::ReadPaymentHistory); }
void Leaderboard(const uint8_t* d, size_t n) { Run<backend::LeaderboardAnswer>(d, n, &backend::ReadLeaderboard); }
void Settlement(const uint8_t* d, size_t n) {
  Run<backend::CoinAnswer>(d, n, &backend::ReadCoins);
  Run<backend::WithdrawAnswer>(d, n, &backend::ReadWithdraw);
}
void Picture(const uint8_t* d, size_t n) {
  std::string_view bytes(reinterpret_cast<const char*>(d), n);
  std::string why;
  eng::net::BuiltinPictureDecoder decoder;
  auto p = eng::net::DecodeWithinLimits(decoder, bytes, "fuzz", &why);
  if (p && (p->width() > eng::kMaxPictureSide || p->height() > eng::kMaxPictureSide)) std::abort();
}

namespace {
// A room client with no transport: only the state the messages build.
class BareRoomClient : public eng::net::RoomClient {
 public:
  void Connect() override {}
  void RequestPlayersCount() override {}
  void JoinRandom(const eng::net::RoomValue&) override {}
  void Create(const eng::net::CreateOptions&) override {}
  void JoinById(const std::string&) override {}
  void Leave() override {}
  bool RaiseEvent(int, const eng::net::RoomValue&) override { return false; }
  bool RemoteCall(const std::string&, const std::vector<eng::net::RoomValue>&, bool) override { return false; }
  bool SetProperties(const eng::net::RoomProps&, std::optional<bool>, std::optional<bool>) override { return false; }
  void JoinLobby() override {}
  void LeaveLobby() override {}
  bool Reconnect() override { return false; }
};
}  // namespace

// The input is a run of frames, each preceded by a two-byte length: a room joined, then whatever
// follows, as one socket would deliver it. The first byte picks the room or the lobby reader.
void RoomFrames(const uint8_t* d, size_t n) {
  using namespace eng::net;
  if (n == 0) return;
  bool lobby = d[0] & 1;
  BareRoomClient client;
  // A room to dispatch into, so the member and property paths run too.
  auto seed = ReadFrame(DataFrame("room", nlohmann::json{{"id", "1"}, {"you", 1}, {"master", 1},
                                                        {"members", {{{"a", 1}, {"n", "A|1"}}}}}),
                        nullptr);
  if (!seed) std::abort();
  client.Apply(*ReadRoomMessage(*seed, nullptr));
  for (size_t at = 1; at + 2 <= n;) {
    size_t len = (size_t(d[at]) << 8) | d[at + 1];
    at += 2;
    len = std::min(len, n - at);
    std::string_view bytes(reinterpret_cast<const char*>(d + at), len);
    at += len;
    std::string why;
    auto f = ReadFrame(bytes, &why, lobby ? frame_limit::kLobbyFrameBytes : frame_limit::kRoomFrameBytes);
    if (!f) {
      if (why.empty()) std::abort();  // every refusal says why
      continue;
    }
    if (f->kind != FrameKind::Data) continue;
    auto m = lobby ? ReadLobbyMessage(*f, &why) : ReadRoomMessage(*f, &why);
    if (!m) {
      if (why.empty()) std::abort();
      continue;
    }
    client.Apply(*m);
    // The state stays well formed: members by number, each once.
    const auto& ms = client.room().members;
    for (size_t i = 1; i < ms.size(); ++i)
      if (ms[i - 1].number >= ms[i].number) std::abort();
  }
}

}  // namespace fuzz
