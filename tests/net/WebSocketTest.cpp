// The room socket's WebSocket against a scripted peer of the test's own (Boost.Beast, server side,
// on 127.0.0.1 and a free port): messages both ways, pings answered without the main thread, close
// codes as the peer sent them, oversized messages, a peer that is not there, and teardown at any
// moment.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/net/WebSocket.h"

using namespace eng::net;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;

namespace {

using Stream = websocket::stream<tcp::socket>;

// Accepts one connection and runs `script` on it in a thread of its own.
class Peer {
 public:
  explicit Peer(std::function<void(Stream&)> script) : acceptor_(ioc_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this, script = std::move(script)] {
      try {
        tcp::socket s(ioc_);
        acceptor_.accept(s);
        accepted_ = true;
        Stream ws(std::move(s));
        ws.binary(true);
        ws.accept();
        script(ws);
      } catch (const std::exception&) {
        // The client went away: the script ends.
      }
    });
  }
  ~Peer() {
    if (!accepted_) {
      // The client never came: a connection of our own ends the wait in accept.
      {
        boost::asio::io_context ioc;
        tcp::socket s(ioc);
        boost::system::error_code ec;
        s.connect({boost::asio::ip::make_address("127.0.0.1"), port_}, ec);
      }  // and closed at once, so its handshake fails
      if (thread_.joinable()) thread_.join();
      return;
    }
    if (thread_.joinable()) thread_.join();
  }
  std::string port() const { return std::to_string(port_); }

 private:
  boost::asio::io_context ioc_;
  tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::atomic<bool> accepted_{false};
  std::thread thread_;
};

// Takes events until one of `kind` arrives (5 s at most).
std::vector<WebSocket::Event> Until(WebSocket& ws, WebSocket::Event::Kind kind) {
  std::vector<WebSocket::Event> all;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    for (auto& e : ws.Take()) {
      all.push_back(e);
      if (e.kind == kind) return all;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return all;
}

TEST(WebSocket, CarriesBinaryMessagesBothWaysAndClosesWithTheCodeAsked) {
  std::atomic<int> closeSeen{0};
  Peer peer([&](Stream& ws) {
    beast::flat_buffer b;
    ws.read(b);
    ws.write(b.data());  // echo
    beast::flat_buffer rest;
    beast::error_code ec;
    ws.read(rest, ec);
    if (ec == websocket::error::closed) closeSeen = ws.reason().code;
  });
  WebSocket ws("127.0.0.1", peer.port(), "/p/r?sessionId=s");
  ws.Send(std::string("\x0d\xa2" "ev\x80", 5));
  auto got = Until(ws, WebSocket::Event::Kind::Message);
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got.front().kind, WebSocket::Event::Kind::Open);
  EXPECT_EQ(got.back().data, std::string("\x0d\xa2" "ev\x80", 5));
  ws.Close(4000);
  auto closed = Until(ws, WebSocket::Event::Kind::Closed);
  ASSERT_FALSE(closed.empty());
  EXPECT_EQ(closed.back().kind, WebSocket::Event::Kind::Closed);
  EXPECT_EQ(closed.back().code, 4000);
  for (int i = 0; i < 200 && closeSeen == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(closeSeen, 4000);
}

TEST(WebSocket, AnswersPingsWhileNobodyTakesItsEvents) {
  std::atomic<int> pongs{0};
  Peer peer([&](Stream& ws) {
    ws.control_callback([&](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::pong) ++pongs;
    });
    for (int i = 0; i < 3; ++i) ws.ping({});
    beast::flat_buffer b;
    ws.read(b);  // the pongs arrive before the client's message
    ws.close(websocket::close_code::normal);
  });
  WebSocket ws("127.0.0.1", peer.port(), "/");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the main thread does nothing
  ws.Send("x");
  auto got = Until(ws, WebSocket::Event::Kind::Closed);
  EXPECT_EQ(pongs, 3);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().code, 1000);
}

TEST(WebSocket, ReportsThePeersCloseCodeAndReason) {
  Peer peer([](Stream& ws) {
    websocket::close_reason r;
    r.code = 4002;
    r.reason = "room onMessage for \"x\" not registered.";
    ws.close(r);
    beast::flat_buffer b;
    beast::error_code ec;
    ws.read(b, ec);
  });
  WebSocket ws("127.0.0.1", peer.port(), "/");
  auto got = Until(ws, WebSocket::Event::Kind::Closed);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().code, 4002);
  EXPECT_EQ(got.back().reason, "room onMessage for \"x\" not registered.");
}

TEST(WebSocket, AMessageOverTheLimitEndsTheConnection) {
  Peer peer([](Stream& ws) {
    ws.write(boost::asio::buffer(std::string(5000, 'a')));
    beast::flat_buffer b;
    beast::error_code ec;
    ws.read(b, ec);
  });
  WebSocket::Options o;
  o.maxMessage = 4096;
  WebSocket ws("127.0.0.1", peer.port(), "/", o);
  auto got = Until(ws, WebSocket::Event::Kind::Closed);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().code, 1009);
  for (auto& e : got) EXPECT_NE(e.kind, WebSocket::Event::Kind::Message);
}

TEST(WebSocket, APeerThatIsNotThereIsALostConnection) {
  unsigned short port;
  {
    boost::asio::io_context ioc;
    tcp::acceptor a(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
    port = a.local_endpoint().port();
  }  // closed again: nothing listens there now
  WebSocket ws("127.0.0.1", std::to_string(port), "/");
  auto got = Until(ws, WebSocket::Event::Kind::Closed);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 1006);
  ws.Send("ignored");  // after the end: dropped, no crash
  ws.Close(4000);
}

TEST(WebSocket, CanBeDestroyedAtAnyMoment) {
  Peer peer([](Stream& ws) {
    beast::flat_buffer b;
    beast::error_code ec;
    while (!ec) ws.read(b, ec);
  });
  {
    WebSocket connecting("127.0.0.1", peer.port(), "/");
    connecting.Send("queued");
  }
  Peer second([](Stream& ws) {
    beast::flat_buffer b;
    beast::error_code ec;
    while (!ec) ws.read(b, ec);
  });
  WebSocket open("127.0.0.1", second.port(), "/");
  Until(open, WebSocket::Event::Kind::Open);
  open.Send("x");
  open.Close(4000);  // and destroyed before the close completes
}

}  // namespace
