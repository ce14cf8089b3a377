// The real HTTP client against a small local server: what each request shape puts on the wire,
// how failures are told apart, and what happens to a request whose task goes away.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/net/CurlHttp.h"

using namespace eng;
using namespace eng::net;
using namespace std::chrono_literals;

namespace {

// Puts the real client to work against a server on its own threads and compares what arrived there
// with what the reply delivers. The fixture runs engine frames by hand: Await and RunUntil pump
// them until a reply is ready or 30 seconds have passed. The server's recording handlers append to
// a list under a mutex, and tests read a copy of it once the reply is in. The /slow route blocks
// on a condition variable, so a test can drop a request that the server is holding and only then
// let the answer go.
struct Seen {
  std::string method, path, query, body, contentType;
  httplib::Headers headers;
  std::multimap<std::string, httplib::MultipartFormData> files;
};

// A cpp-httplib server on a free 127.0.0.1 port, recording what arrives.
class LocalServer {
 public:
  LocalServer() {
    auto record = [this](const httplib::Request& req) {
      std::lock_guard lock(mu_);
      Seen s{req.method, req.path, {}, req.body, req.get_header_value("Content-Type"), req.headers, req.files};
      // The query is cut from the raw target, where it is still percent-encoded. For
      // "/echo?x=a%26b" this keeps "x=a%26b"; decoded, the %26 would look like a separator.
      auto q = req.target.find('?');
      if (q != std::string::npos) s.query = req.target.substr(q + 1);
      seen_.push_back(std::move(s));
    };
    server_.Get("/echo", [record](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.set_content("hello", "text/plain");
    });
    server_.Post("/echo", [record](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.set_content("{\"notice\":\"ok\"}", "application/json");
    });
    server_.Get("/boom", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("server fault", "text/plain");
    });
    server_.Get("/picture", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(picture_, "image/x-portable-pixmap");
    });
    server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mu_);
      slowArrived_ = true;
      // The wait gives up mu_ while it blocks, so other handlers, seen() and SlowArrived() can go
      // on. Because of the predicate, a release that came before the request lets it straight
      // through.
      cv_.wait(lock, [this] { return slowReleased_; });
      res.set_content("late", "text/plain");
    });
    // The port is bound before the thread starts, so Url() is right as soon as the constructor
    // returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~LocalServer() {
    // Must come before stop and join: a /slow handler still waiting would keep its server thread,
    // and so the join, from ending.
    ReleaseSlow();
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::vector<Seen> seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }
  void SetPicture(std::string bytes) { picture_ = std::move(bytes); }
  bool SlowArrived() {
    std::lock_guard lock(mu_);
    return slowArrived_;
  }
  void ReleaseSlow() {
    {
      std::lock_guard lock(mu_);
      slowReleased_ = true;
    }
    // Notified after the lock is given up, so a woken handler can take mu_ at once.
    cv_.notify_all();
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Seen> seen_;
  std::string picture_;
  bool slowArrived_ = false, slowReleased_ = false;
};

// A 127.0.0.1 port with nothing listening on it.
int ClosedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed port asks the system to choose a free one, getsockname reads back which it was, and
  // the socket is closed without ever listening.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

class RealHttp : public ::testing::Test {
 protected:
  LocalServer server;  // outlives the client, whose kept-alive connections close first
  Engine engine{Engine::Options{7, {}, false}};
  // Takes the engine by reference to work on, so it is declared after it and destroyed before it.
  CurlHttp http{engine};

  // Runs frames (with a short real pause, the server lives on other threads) until `done` holds.
  // The bound only keeps a broken build from hanging; nothing here measures speed.
  template <class Pred>
  bool RunUntil(Pred done) {
    auto start = std::chrono::steady_clock::now();
    while (!done()) {
      if (std::chrono::steady_clock::now() - start > 30s) return false;
      engine.Frame(1.0f / 60);
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  HttpResult Await(Reply<HttpResult> reply) {
    EXPECT_TRUE(RunUntil([&] { return reply.Ready(); }));
    // EXPECT_TRUE does not leave the function, so a reply that never came becomes an error result
    // here instead of being read without an answer.
    if (!reply.Ready()) return HttpResult::NetworkError("never answered");
    return reply.await_resume();
  }
  static std::string Header(const Seen& s, const std::string& name) {
    // httplib compares header names without regard to case. A missing header and an empty one both
    // come back as an empty string.
    auto it = s.headers.find(name);
    return it == s.headers.end() ? std::string() : it->second;
  }
};

TEST_F(RealHttp, GetCarriesItsQueryAndNoBody) {
  auto r = Await(http.Get(server.Url("/echo?apicall=numbers&x=a%26b")));
  ASSERT_TRUE(r.Ok()) << r.ErrorText();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "hello");
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].query, "apicall=numbers&x=a%26b");
  EXPECT_EQ(seen[0].body, "");
}

TEST_F(RealHttp, FormFieldsArriveInTheirOrderWithValuesUnchanged) {
  // Each field tries something an encoder could spoil: an empty value, a separator inside a value,
  // "=" inside a name, percent and plus signs, leading and doubled blanks. The names are not in
  // alphabetical order, so a sorted body would fail too.
  FormFields fields = {{"playerid", ""}, {"number", "017 & 018"}, {"a=b", "x+y%z/?#"}, {"name", "  two  blanks  "}};
  auto r = Await(http.PostForm(server.Url("/echo"), fields));
  ASSERT_TRUE(r.Ok()) << r.ErrorText();
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].contentType, "application/x-www-form-urlencoded");
  // The raw body keeps the order; decoding each pair gives back every name and value exactly.
  std::vector<std::pair<std::string, std::string>> got;
  std::string body = seen[0].body;
  size_t pos = 0;
  while (pos <= body.size()) {
    // One pair per turn, and the last one has no '&' after it. Splitting at the first '=' works
    // only if the client encodes an '=' inside a name, as in "a=b".
    size_t amp = body.find('&', pos);
    std::string pair = body.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    size_t eq = pair.find('=');
    ASSERT_NE(eq, std::string::npos) << pair;
    got.push_back({PercentDecode(pair.substr(0, eq)), PercentDecode(pair.substr(eq + 1))});
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  EXPECT_EQ(got, fields);
}

TEST_F(RealHttp, MultipartCarriesTextFieldsAndTheFileBytesUnchanged) {
  // The length is given because the bytes contain zeros: 8 for the signature, 3 for 00 ff 00 and 6
  // for " & end" make 17. Without it the string would end after the first 8.
  std::string bytes("\x89PNG\r\n\x1a\n\0\xff\x00 & end", 17);
  auto r = Await(http.PostMultipart(server.Url("/echo"), {{"playerid", "LUDO000001"}},
                                    FilePart{"profile_img", "ppLUDO000001.jpg", "image/jpg", bytes}));
  ASSERT_TRUE(r.Ok()) << r.ErrorText();
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  // Only the start is compared, since the multipart boundary follows it.
  EXPECT_EQ(seen[0].contentType.rfind("multipart/form-data", 0), 0u) << seen[0].contentType;
  auto text = seen[0].files.find("playerid");
  ASSERT_NE(text, seen[0].files.end());
  EXPECT_EQ(text->second.content, "LUDO000001");
  EXPECT_EQ(text->second.filename, "");
  auto file = seen[0].files.find("profile_img");
  ASSERT_NE(file, seen[0].files.end());
  EXPECT_EQ(file->second.filename, "ppLUDO000001.jpg");
  EXPECT_EQ(file->second.content_type, "image/jpg");
  EXPECT_EQ(file->second.content, bytes);
}

TEST_F(RealHttp, JsonPostSendsTheTextAsIsWithItsContentType) {
  // Form encoding would change the ampersand and the blank, so an equal body shows that the text
  // was sent as it is.
  std::string json = R"({"redeem_code":"A&B C","user_id":""})";
  auto r = Await(http.PostJson(server.Url("/echo"), json));
  ASSERT_TRUE(r.Ok()) << r.ErrorText();
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].contentType, "application/json");
  EXPECT_EQ(seen[0].body, json);
}

TEST_F(RealHttp, NoCookiesCredentialsOrExtraHeadersAreSent) {
  Await(http.Get(server.Url("/echo")));
  Await(http.PostForm(server.Url("/echo"), {{"a", "1"}}));
  for (const auto& s : server.seen()) {
    for (const char* h : {"Cookie", "Authorization", "Proxy-Authorization", "User-Agent", "Expect", "Referer"})
      EXPECT_EQ(Header(s, h), "") << h << " sent with " << s.method;
  }
}

TEST_F(RealHttp, HttpErrorStatusAndRefusedConnectionAreToldApart) {
  auto fault = Await(http.Get(server.Url("/boom")));
  EXPECT_FALSE(fault.Ok());
  EXPECT_FALSE(fault.IsNetworkError());
  EXPECT_TRUE(fault.IsHttpError());
  EXPECT_EQ(fault.status, 500);
  // An HTTP error still hands over the status and the body the server sent.
  EXPECT_EQ(fault.body, "server fault");
  EXPECT_EQ(fault.ErrorText(), "HTTP 500");

  auto refused = Await(http.Get("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/echo"));
  EXPECT_FALSE(refused.Ok());
  EXPECT_TRUE(refused.IsNetworkError());
  EXPECT_FALSE(refused.IsHttpError());
  EXPECT_EQ(refused.status, 0);
  EXPECT_FALSE(refused.ErrorText().empty());
}

TEST_F(RealHttp, PictureDownloadIsDecodedAndAnUndecodableOneIsAnError) {
  // Two pixels of three bytes each, red then blue. The explicit lengths, 11 and 6, keep the zero
  // bytes; At() then gives red, green, blue and a full alpha in the lowest byte.
  server.SetPicture(std::string("P6\n2 1\n255\n", 11) + std::string("\xff\x00\x00\x00\x00\xff", 6));
  auto ok = Await(http.GetPicture(server.Url("/picture")));
  ASSERT_TRUE(ok.Ok()) << ok.ErrorText();
  ASSERT_TRUE(ok.picture);
  EXPECT_EQ(ok.picture->width(), 2);
  EXPECT_EQ(ok.picture->height(), 1);
  EXPECT_EQ(ok.picture->At(0, 0), 0xFF0000FFu);
  EXPECT_EQ(ok.picture->At(1, 0), 0x0000FFFFu);

  server.SetPicture("<html>not a picture</html>");
  auto bad = Await(http.GetPicture(server.Url("/picture")));
  EXPECT_FALSE(bad.Ok());
  EXPECT_FALSE(bad.picture);
  // The transfer itself succeeded, so the status stays 200 while Ok() is false: callers cannot go
  // by the status alone.
  EXPECT_EQ(bad.status, 200);
  EXPECT_FALSE(bad.ErrorText().empty());
}

TEST_F(RealHttp, EngineIsBusyExactlyWhileARequestIsInFlight) {
  EXPECT_FALSE(engine.Busy());
  // The reply is kept in a variable because dropping it would cancel the request. The engine
  // counts as busy right after the call, before a frame has run.
  auto reply = http.Get(server.Url("/echo"));
  EXPECT_TRUE(engine.Busy());
  EXPECT_EQ(http.InFlight(), 1u);
  ASSERT_TRUE(RunUntil([&] { return reply.Ready(); }));
  EXPECT_FALSE(engine.Busy());
  EXPECT_EQ(http.InFlight(), 0u);
}

// Suspends its task on one request. The flag is set only after the co_await, so as long as it is
// false the coroutine has not been resumed with an answer.
struct Waiter : Behaviour {
  std::string url;
  bool* resumed = nullptr;  // lives in the test: the component itself is gone when it matters
  void Start() override { StartTask(Fetch()); }
  Task Fetch() {
    auto r = co_await HttpClient::Current().Get(url);
    *resumed = true;
  }
};

TEST_F(RealHttp, TaskDestroyedMidRequestNeverResumesAndItsRequestIsDropped) {
  auto* obj = engine.CreateRoot("Screen");
  bool resumed = false;
  auto* w = obj->AddComponent<Waiter>();
  // The fields have to be filled before Start runs, which happens in the frames that RunUntil
  // pumps below.
  w->url = server.Url("/slow");
  w->resumed = &resumed;
  auto handle = w->handle<Waiter>();
  // Once the server holds the request it is truly under way, not merely queued in the client.
  ASSERT_TRUE(RunUntil([&] { return server.SlowArrived(); }));
  EXPECT_EQ(http.InFlight(), 1u);

  engine.Destroy(obj);
  engine.Settle();  // the component and its task go at the end of the frame
  EXPECT_EQ(http.InFlight(), 0u);
  EXPECT_FALSE(engine.Busy());

  // The server answers after all; nothing may reach the destroyed task.
  server.ReleaseSlow();
  // At least 120 ms of real time, so that a late answer would have had its chance to reach the
  // task.
  for (int i = 0; i < 60; ++i) {
    engine.Frame(1.0f / 60);
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_FALSE(resumed);
  EXPECT_FALSE(handle);
  EXPECT_EQ(http.InFlight(), 0u);
}

TEST_F(RealHttp, ReplyDroppedBeforeItsAnswerCancelsTheRequest) {
  {
    // The reply dies at the end of this block, and the request must be gone right then, without a
    // frame in between.
    auto reply = http.Get(server.Url("/slow"));
    ASSERT_TRUE(RunUntil([&] { return server.SlowArrived(); }));
  }
  EXPECT_EQ(http.InFlight(), 0u);
  // A request made afterwards is served normally.
  server.ReleaseSlow();
  EXPECT_TRUE(Await(http.Get(server.Url("/echo"))).Ok());
}

}  // namespace
