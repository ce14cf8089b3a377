/*
 * Runs a small HTTP server on a loopback port and answers each path with the shape last set for
 * it, from well-formed JSON to replies that are too deep, endless, stalled, cut short or not
 * UTF-8. An acceptor thread gives each connection its own worker, which reads one request, records
 * it, replies and closes the socket. Shapes, counts, request heads and the worker list are shared
 * under one mutex, while a stop flag ends the acceptor and the replies that would otherwise never
 * finish.
 */
#include "HostileServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace hostile {

using nlohmann::json;

const char* Name(Shape s) {
  switch (s) {
    case Shape::Healthy: return "healthy";
    case Shape::Deep: return "deep";
    case Shape::Endless: return "endless";
    case Shape::Silence: return "silence";
    case Shape::Truncated: return "truncated";
    case Shape::NonUtf8: return "non-utf8";
    case Shape::BigShop: return "big-shop";
    case Shape::HugeShop: return "huge-shop";
    case Shape::Picture: return "picture";
  }
  // Reached only by a value outside the listed shapes. Without a default case the compiler can
  // warn when a new shape has no name.
  return "?";
}

namespace {

// PNG stores its numbers with the highest byte first: 16000 is written as 00 00 3E 80.
void Be32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s += char((v >> (8 * i)) & 0xFF);
}

// The length counts the data alone, but the checksum covers the four type letters as well, hence
// the joined string.
void Chunk(std::string& png, const char* type, const std::string& data) {
  Be32(png, uint32_t(data.size()));
  std::string td = std::string(type, 4) + data;
  png += td;
  Be32(png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(td.data()), uInt(td.size()))));
}

// One send may take only part of the string, so the loop goes on from what was sent. MSG_NOSIGNAL
// turns a hung-up peer into a false result instead of a SIGPIPE that would end the test process.
bool SendAll(int fd, const std::string& s) {
  size_t sent = 0;
  while (sent < s.size()) {
    ssize_t n = send(fd, s.data() + sent, s.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += size_t(n);
  }
  return true;
}

// Waits until the peer hangs up or the server stops.
void HoldUntilClosed(int fd, const std::atomic<bool>& stop) {
  char buf[512];
  while (!stop) {
    pollfd p{fd, POLLIN, 0};
    // The 50 ms timeout bounds how long a stop can go unnoticed while the peer stays quiet.
    int r = poll(&p, 1, 50);
    if (r < 0) return;
    if (r > 0 && recv(fd, buf, sizeof buf, 0) <= 0) return;
  }
}

std::string DetailsJson(int coins, int shopRows, const std::string& photo) {
  // An explicit array, so that zero rows would still give [] and not null.
  json shop = json::array();
  for (int i = 0; i < shopRows; ++i) shop.push_back({{"shop_coin", std::to_string(100 + i)}});
  return json{{"message", "All Details Fetched Successfully"},
              {"playerdata",
               {{"playerid", "P-HOSTILE"}, {"username", "Hostile"}, {"playcoin", std::to_string(coins)},
                {"totalcoin", "1"}, {"wincoin", "0"}, {"GamePlayed", "0"}, {"twoPlayWin", "0"}, {"FourPlayWin", "0"},
                {"refer_code", "1"}, {"refrelCoin", "0"}, {"photo", photo}, {"accountHolder", ""}}},
              {"gameconfig",
               {{"signup_bonus", "0"}, {"website_name", "H"}, {"notification", "hello"}, {"min_withdraw", "50"},
                {"commission", "10"}, {"bot_status", "1"}}},
              {"shop_coin", shop},
              {"bidvalues", json::array({{{"bid_value", "100"}}, {{"bid_value", "500"}}})}}
      .dump();
}

}  // namespace

// Builds a complete PNG whose pixels would take 16000 x 16000 x 3 = 768,000,000 bytes once
// decoded, while the file itself stays small because equal black rows deflate well.
std::string HugePng() {
  const uint32_t side = 16000;
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  Be32(ihdr, side);
  Be32(ihdr, side);
  // The explicit length keeps the zero bytes, at the first of which a plain C string would end.
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  Chunk(png, "IHDR", ihdr);
  // Every row is a filter byte and black pixels; deflated row by row without holding the picture.
  std::string row(1 + size_t(side) * 3, '\0');
  z_stream z{};
  deflateInit(&z, 9);
  std::string idat;
  std::vector<unsigned char> out(1 << 16);
  // One turn more than there are rows: the last passes no input and lets Z_FINISH write out what
  // deflate still holds.
  for (uint32_t y = 0; y <= side; ++y) {
    bool last = y == side;
    z.next_in = last ? nullptr : reinterpret_cast<Bytef*>(row.data());
    z.avail_in = last ? 0 : uInt(row.size());
    // A completely filled buffer means deflate may have more to give, so it is called again until
    // some room is left.
    do {
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      idat.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  Chunk(png, "IDAT", idat);
  Chunk(png, "IEND", "");
  return png;
}

// The picture is built before any thread starts and never changes afterwards, so workers read it
// without the lock.
Server::Server() : png_(HugePng()) {
  listen_ = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname reads back below.
  a.sin_port = 0;
  if (bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_, 64) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  socklen_t len = sizeof a;
  getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

// The acceptor is joined first, so no worker can be added afterwards. The workers are then joined
// outside the lock, because one that is still recording its request needs the same mutex and would
// otherwise deadlock.
Server::~Server() {
  stop_ = true;
  acceptor_.join();
  close(listen_);
  std::vector<std::thread> w;
  {
    std::lock_guard lock(mu_);
    w.swap(workers_);
  }
  for (auto& t : w) t.join();
}

void Server::Set(const std::string& path, Shape s) {
  std::lock_guard lock(mu_);
  shapes_[path] = s;
}

// Counts requests received with that shape, not replies finished: the number rises before the
// answer is sent.
int Server::Count(const std::string& path, Shape s) {
  std::lock_guard lock(mu_);
  auto it = counts_.find({path, s});
  return it == counts_.end() ? 0 : it->second;
}

std::vector<std::string> Server::RequestHeads() {
  std::lock_guard lock(mu_);
  return heads_;
}

void Server::Accept() {
  while (!stop_) {
    pollfd p{listen_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    int fd = accept(listen_, nullptr, nullptr);
    if (fd < 0) continue;
    std::lock_guard lock(mu_);
    workers_.emplace_back([this, fd] {
      Serve(fd);
      close(fd);
    });
  }
}

// The coin totals differ by shape, 777 for the healthy reply and 778 to 780 for the others, so the
// number the client shows tells which reply it took in.
std::string Server::Body(const std::string& path, Shape s) {
  if (path == "provider/account") return json{{"id", "g-hostile"}, {"email", "h@example.org"}, {"name", "Hostile"}}.dump();
  if (path == "api/check/app/version") return json{{"gameconfig", {{"app_version", "1.0"}, {"website_url", "x"}}}}.dump();
  if (path == "api/player/details") {
    if (s == Shape::BigShop) return DetailsJson(778, 20000, "null");
    if (s == Shape::HugeShop) return DetailsJson(779, 100000, "null");
    if (s == Shape::Picture) return DetailsJson(780, 3, "big.png");
    return DetailsJson(777, 3, "null");
  }
  return json{{"notice", "nothing here"}, {"message", "nothing here"}}.dump();
}

void Server::Serve(int fd) {
  // The request: headers up to the blank line, then the body its Content-Length states.
  std::string in;
  char buf[4096];
  size_t headEnd;
  while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    // A peer that sends nothing for 5 seconds before its headers are complete is dropped without
    // being counted.
    if (stop_ || poll(&p, 1, 5000) <= 0) return;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    in.append(buf, size_t(n));
  }
  std::string head = in.substr(0, headEnd);
  size_t want = 0;
  // The search is case-sensitive, so both spellings are tried. With neither present the request is
  // taken to have no body.
  for (const char* key : {"Content-Length: ", "content-length: "})
    if (auto at = head.find(key); at != std::string::npos) want = std::stoul(head.substr(at + std::strlen(key)));
  while (in.size() - headEnd - 4 < want) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    in.append(buf, size_t(n));
  }
  size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
  // Skips the space and the leading slash: "GET /a/b?c=1 HTTP/1.1" gives "a/b?c=1", and the path
  // below is "a/b". Shapes must therefore be set without the slash.
  std::string target = head.substr(sp1 + 2, sp2 - sp1 - 2);
  std::string path = target.substr(0, target.find('?'));
  bool picture = path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0;
  Shape s = Shape::Healthy;
  {
    std::lock_guard lock(mu_);
    heads_.push_back(head);
    if (auto it = shapes_.find(path); it != shapes_.end()) s = it->second;
    // Looked up and counted under one lock, so a concurrent Set cannot make the count disagree
    // with the shape served.
    ++counts_[{path, s}];
  }
  auto answer = [&](const std::string& body, const std::string& type) {
    SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\nConnection: close\r\n\r\n" + body);
  };
  if (picture) return answer(png_, "image/png");
  // The big shop and the picture reply are well-formed and sent at once, so they are left out of
  // the count of open hostile replies.
  bool hostile = s != Shape::Healthy && s != Shape::BigShop && s != Shape::Picture;
  if (hostile) ++openHostile_;
  switch (s) {
    // The first value closes its 60,000 brackets and the second never does, so a parser meets the
    // depth well before the syntax error.
    case Shape::Deep: {
      std::string body = "{\"message\":\"All Details Fetched Successfully\",\"gameconfig\":" +
                         std::string(60000, '[') + std::string(60000, ']') + ",\"playerdata\":" +
                         std::string(60000, '[') + "}";
      answer(body, "application/json");
      break;
    }
    case Shape::Endless: {
      SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n{\"message\":\"");
      std::string chunk(64 * 1024, 'x');
      // No length was announced, so the reply goes on until the client hangs up, which makes
      // SendAll fail, or the server stops.
      while (!stop_ && SendAll(fd, chunk)) {
      }
      break;
    }
    case Shape::Silence:
      // Promises 100 bytes and sends none, which leaves the client waiting until its own deadline.
      SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n");
      HoldUntilClosed(fd, stop_);
      break;
    case Shape::Truncated: {
      std::string body = Body(path, Shape::Healthy);
      // States 500 bytes more than the full body and sends half of it: a 400-byte body is
      // announced as 900 and ends after 200.
      SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                      std::to_string(body.size() + 500) + "\r\nConnection: close\r\n\r\n" + body.substr(0, body.size() / 2));
      break;
    }
    case Shape::NonUtf8: {
      std::string body = Body(path, Shape::Healthy);
      auto at = body.find("Hostile");
      body.replace(at, 7, "\xff\xfe\xc3\x28\xed\xa0\x80");
      answer(body, "application/json");
      break;
    }
    default: answer(Body(path, s), "application/json"); break;
  }
  // Each case breaks to here, so the count returns to zero only when these replies have ended,
  // which the tests wait for.
  if (hostile) --openHostile_;
}

}  // namespace hostile
