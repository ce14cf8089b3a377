// A backend of the tests' own that answers with what a hostile network path can send: nesting
// deeper than any parser's stack, bodies that never end, headers and then silence, a picture of
// 16000 x 16000 pixels, shop lists of 100,000 rows, truncated and broken bodies. Plain sockets on
// 127.0.0.1, port 0; one thread per connection, all ended and joined when it goes.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hostile {

enum class Shape {
  Healthy,    // a good reply
  Deep,       // 60,000 levels of nested arrays inside the reply object
  Endless,    // a body that never ends
  Silence,    // the headers, then nothing, until the client hangs up
  Truncated,  // a Content-Length longer than what is sent
  NonUtf8,    // invalid UTF-8 inside the strings
  BigShop,    // a good reply with 20,000 shop rows (under the JSON cap)
  HugeShop,   // a good reply with 100,000 shop rows (4.8 MB, over the JSON cap)
  Picture,    // a good reply whose photo is the 16000 x 16000 PNG
};
const char* Name(Shape s);

// A PNG of 16000 x 16000 black pixels: valid, about 1 MB compressed.
std::string HugePng();

class Server {
 public:
  Server();
  ~Server();
  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  // The shape each path answers with ("api/player/details", ...); others get a good reply.
  void Set(const std::string& path, Shape s);
  // Requests seen on a path, with the shape they were answered with, and whether a connection
  // answered with a hostile shape is still open.
  int Count(const std::string& path, Shape s);
  int OpenHostile() const { return openHostile_.load(); }
  std::vector<std::string> RequestHeads();  // the request line and headers of every request

 private:
  void Accept();
  void Serve(int fd);
  std::string Body(const std::string& path, Shape s);

  int listen_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> openHostile_{0};
  std::thread acceptor_;
  std::mutex mu_;
  std::vector<std::thread> workers_;
  std::map<std::string, Shape> shapes_;
  std::map<std::pair<std::string, Shape>, int> counts_;
  std::vector<std::string> heads_;
  std::string png_;
};

}  // namespace hostile
