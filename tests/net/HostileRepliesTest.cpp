// The real HTTP client against replies a hostile path can send: a body over its cap ends the
// transfer while it streams in, a server that sends its headers and then nothing runs into the
// whole-request deadline, pictures are checked from their header and decoded off the main thread,
// and a request carries no header of libcurl's own and the session header only where it belongs.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/engine/Engine.h"
#include "platform/net/CurlHttp.h"

using namespace eng;
using namespace eng::net;
using namespace std::chrono_literals;

namespace {

class HostileReplies : public ::testing::Test {
 protected:
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::atomic<bool> stop{false};
  std::mutex mu;
  std::vector<httplib::Headers> heads;
  std::string picture;

  Engine engine{Engine::Options{7, {}, false}};
  std::unique_ptr<CurlHttp> http;

  void SetUp() override {
    auto record = [this](const httplib::Request& req) {
      std::lock_guard lock(mu);
      heads.push_back(req.headers);
    };
    server.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/json", [this](size_t, httplib::DataSink& sink) {
        static const std::string chunk(64 * 1024, 'x');
        return !stop && sink.write(chunk.data(), chunk.size());
      });
    });
    server.Get("/silence", [this](const httplib::Request&, httplib::Response& res) {
      // The headers go out; the 100 bytes they announce never come.
      res.set_content_provider(100, "application/json", [this](size_t, size_t, httplib::DataSink& sink) {
        for (int i = 0; i < 200 && !stop && sink.is_writable(); ++i) std::this_thread::sleep_for(10ms);
        return false;
      });
    });
    server.Get("/small", [record](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.set_content("{\"notice\":\"ok\"}", "application/json");
    });
    server.Post("/small", [record](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.set_content("{\"notice\":\"ok\"}", "application/json");
    });
    server.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/small"); });
    server.Get("/picture", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(picture, "application/octet-stream");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    Limits({});
  }
  void TearDown() override {
    stop = true;
    http.reset();
    server.stop();
    thread.join();
  }
  void Limits(HttpLimits l) {
    http.reset();
    http = std::make_unique<CurlHttp>(engine, l);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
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
    if (!reply.Ready()) return HttpResult::NetworkError("never answered");
    return reply.await_resume();
  }
};

TEST_F(HostileReplies, ABodyOverItsCapEndsTheTransferAsItStreamsIn) {
  HttpLimits l;
  l.maxJsonBytes = 200 * 1024;
  Limits(l);
  auto r = Await(http->Get(Url("/endless")));
  EXPECT_TRUE(r.IsNetworkError());
  EXPECT_NE(r.error.find("larger than 204800 bytes"), std::string::npos) << r.error;
  EXPECT_TRUE(r.body.empty());
  EXPECT_EQ(http->InFlight(), 0u);
  // The cap of pictures is its own: the same endless body as a picture ends at the picture cap.
  auto p = Await(http->GetPicture(Url("/endless")));
  EXPECT_NE(p.error.find("larger than " + std::to_string(l.maxPictureBytes) + " bytes"), std::string::npos) << p.error;
}

TEST_F(HostileReplies, HeadersThenSilenceRunIntoTheDeadline) {
  HttpLimits l;
  l.timeoutMs = 300;
  Limits(l);
  auto r = Await(http->Get(Url("/silence")));
  EXPECT_TRUE(r.IsNetworkError());
  EXPECT_FALSE(r.error.empty());
  EXPECT_FALSE(r.Ok());
  // The client goes on: the next request is answered.
  EXPECT_TRUE(Await(http->Get(Url("/small"))).Ok());
}

TEST_F(HostileReplies, NoHeaderOfLibcurlsOwnAndTheSessionHeaderOnlyWhereItBelongs) {
  EXPECT_FALSE(http->SetSessionHeader("Authorization: Bearer x\r\nX-Evil: 1", Url("/")));
  EXPECT_FALSE(http->SetSessionHeader("no colon", Url("/")));
  EXPECT_FALSE(http->SetSessionHeader("Authorization: Bearer t", ""));
  ASSERT_TRUE(http->SetSessionHeader("Authorization: Bearer t0k3n", Url("/")));
  Await(http->Get(Url("/small")));
  Await(http->PostForm(Url("/small"), {{"big", std::string(4000, 'a')}}));  // large enough for Expect
  // A redirect is not followed with the session header on (so it cannot carry it elsewhere).
  auto moved = Await(http->Get(Url("/moved")));
  EXPECT_EQ(moved.status, 302);
  ASSERT_TRUE(http->SetSessionHeader("Authorization: Bearer t0k3n", "http://other.test/"));
  Await(http->Get(Url("/small")));
  ASSERT_TRUE(http->SetSessionHeader("", ""));
  Await(http->PostJson(Url("/small"), "{}"));
  std::lock_guard lock(mu);
  ASSERT_EQ(heads.size(), 4u);
  for (size_t i = 0; i < heads.size(); ++i) {
    EXPECT_EQ(heads[i].count("Accept"), 0u) << i;
    EXPECT_EQ(heads[i].count("Expect"), 0u) << i;
    EXPECT_EQ(heads[i].count("Authorization"), i < 2 ? 1u : 0u) << i;
  }
}

TEST_F(HostileReplies, PicturesAreCheckedFromTheirHeaderAndDecodedOffTheMainThread) {
  // A PNG header stating 16000 x 16000: refused before anything is decoded.
  picture = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x3e\x80\0\0\x3e\x80\x08\x02\0\0\0", 29);
  auto huge = Await(http->GetPicture(Url("/picture")));
  EXPECT_FALSE(huge.Ok());
  EXPECT_FALSE(huge.picture);
  EXPECT_NE(huge.error.find("16000 x 16000"), std::string::npos) << huge.error;

  // A small picture decodes; the decoder runs on another thread.
  struct Recording : PictureDecoder {
    mutable std::atomic<bool> onMain{false};
    std::thread::id main = std::this_thread::get_id();
    Picture Decode(std::string_view bytes, const std::string& name) const override {
      if (std::this_thread::get_id() == main) onMain = true;
      return BuiltinPictureDecoder().Decode(bytes, name);
    }
  };
  auto decoder = std::make_shared<Recording>();
  http->SetPictureDecoder(decoder);
  picture = std::string("P6\n2 1\n255\n", 11) + std::string("\xff\x00\x00\x00\x00\xff", 6);
  auto ok = Await(http->GetPicture(Url("/picture")));
  ASSERT_TRUE(ok.Ok()) << ok.ErrorText();
  ASSERT_TRUE(ok.picture);
  EXPECT_EQ(ok.picture->width(), 2);
  EXPECT_FALSE(decoder->onMain);

  // A picture whose request is cancelled while it is being decoded is never delivered.
  struct Gate : PictureDecoder {
    mutable std::atomic<bool> entered{false}, open{false};
    Picture Decode(std::string_view bytes, const std::string& name) const override {
      entered = true;
      while (!open) std::this_thread::sleep_for(1ms);
      return BuiltinPictureDecoder().Decode(bytes, name);
    }
  };
  auto gate = std::make_shared<Gate>();
  http->SetPictureDecoder(gate);
  bool called = false;
  HttpRequest req;
  req.method = HttpMethod::GetPicture;
  req.url = Url("/picture");
  uint64_t id = http->Start(req, [&](HttpResult) { called = true; });
  ASSERT_TRUE(RunUntil([&] { return gate->entered.load(); }));  // frames go on while it decodes
  EXPECT_EQ(http->InFlight(), 1u);
  http->Cancel(id);
  gate->open = true;
  for (int i = 0; i < 30; ++i) {
    engine.Frame(1.0f / 60);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_FALSE(called);
  EXPECT_EQ(http->InFlight(), 0u);
}

}  // namespace
