// The road every reply takes in the client, from the bytes that came to the typed answer:
// the size and depth checks, the parse, the reader of that reply, and the log form of the body.
// Any input must end in an answer (read or unreadable), never in a crash or a sanitizer report.
#include "Readers.h"

#include <cstdlib>
#include <string>

#include "backend/Replies.h"
#include "platform/net/PictureDecoder.h"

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

}  // namespace fuzz
