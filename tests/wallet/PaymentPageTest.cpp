// The payment page: the address opened for a pack, the desktop's return address on the loopback
// and what each finished page does; and the loopback listener's request reading.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../backend/BackendFixture.h"
#include "config/PrefKeys.h"
#include "platform/net/InAppBrowser.h"
#include "platform/net/LoopbackRequest.h"
#include "wallet/WebView.h"

using namespace backend_test;

namespace {

// Each row is one request head handed to the parser. The accepted rows show that the method must
// be in capitals but need not be GET, that HTTP/1.0 and a bare "\n" line end will do, and that the
// part from "#" on is dropped while the query is split off without its "?".
TEST(LoopbackRequestLine, ReadsOnlyAPlainRequestLine) {
  struct Case {
    const char* head;
    const char* path;  // null: refused
    const char* query;
  } cases[] = {
      {"GET /abc/payment/success HTTP/1.1\r\nHost: x\r\n\r\n", "/abc/payment/success", ""},
      {"GET /abc/payment/failed?order=7#top HTTP/1.0\n\n", "/abc/payment/failed", "order=7"},
      {"POST /x HTTP/1.1\r\n\r\n", "/x", ""},
      {"GET  /x HTTP/1.1\r\n\r\n", nullptr, nullptr},
      {"get /x HTTP/1.1\r\n\r\n", nullptr, nullptr},
      {"GET x HTTP/1.1\r\n\r\n", nullptr, nullptr},
      {"GET /x HTTP/2\r\n\r\n", nullptr, nullptr},
      {"GET /x\r\n\r\n", nullptr, nullptr},
      {"GET /a\x01b HTTP/1.1\r\n\r\n", nullptr, nullptr},
      {"GET /a\xC3\xA9 HTTP/1.1\r\n\r\n", nullptr, nullptr},
      {"GET /x HTTP/1.1", nullptr, nullptr},
      {"TOOLONGMETHODNAMEX /x HTTP/1.1\r\n\r\n", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    auto r = eng::net::ParseLoopbackRequest(c.head);
    if (!c.path) {
      EXPECT_FALSE(r) << c.head;
      continue;
    }
    // ASSERT rather than EXPECT, because the next lines dereference the result.
    ASSERT_TRUE(r) << c.head;
    EXPECT_EQ(r->path, c.path);
    EXPECT_EQ(r->query, c.query);
  }
  // The leading "/" plus kMaxTarget letters makes a target one byte over the limit, so an
  // otherwise correct request line is refused.
  EXPECT_FALSE(eng::net::ParseLoopbackRequest("GET /" + std::string(eng::net::kMaxTarget, 'a') + " HTTP/1.1\r\n\r\n"));
}

// The part after the secret must begin with "/" and may hold neither a percent escape nor a query.
// A ".." segment is refused wherever it stands, yet "/..." passes, since three dots are an
// ordinary name.
TEST(LoopbackRequestLine, AResultPathIsPlain) {
  struct Case {
    const char* rest;
    bool plain;
  } cases[] = {{"/payment/success", true}, {"/payment/failed", true}, {"/a-b_c.d", true}, {"", false},
               {"payment", false},         {"/../x", false},          {"/a/..", false},     {"/a%2e%2e", false},
               {"/a?b", false},            {"/...", true}};
  for (const auto& c : cases) EXPECT_EQ(eng::net::PlainResultPath(c.rest), c.plain) << c.rest;
}

// A browser of our own: one GET to the loopback, answered while the engine runs its frames.
struct Fetched {
  // 0 means connected but no HTTP answer came, -1 means the connection was refused; otherwise it
  // is the status code of the answer.
  int status = 0;
  std::string body;
};
// Connects first and only then runs frames: the kernel completes a loopback connection for a
// listening socket before the engine accepts it, so one thread can play both sides. A non-empty
// raw is sent as it stands and target is then ignored.
Fetched Fetch(eng::Engine& engine, int port, const std::string& target, const std::string& raw = {}) {
  Fetched out;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    out.status = -1;  // refused: nobody listens
    return out;
  }
  std::string req = raw.empty() ? "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" : raw;
  (void)send(fd, req.data(), req.size(), MSG_NOSIGNAL);
  std::string got;
  // Each pass runs one frame and then polls without blocking. With nothing to read it sleeps 2 ms,
  // so a silent listener ends the loop after 400 passes, about 0.8 s of sleeping, instead of
  // hanging the test.
  for (int i = 0; i < 400; ++i) {
    engine.Frame(1.0f / 60);
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      got.append(buf, size_t(n));
      continue;
    }
    // Zero bytes means the listener closed its side, so the answer is complete. A negative result,
    // such as nothing there yet, goes on to the sleep.
    if (n == 0) break;
    usleep(2000);
  }
  close(fd);
  // "HTTP/1.1 " is nine characters long, so the three digits from index 9 are the status:
  // "HTTP/1.1 404 ..." gives 404.
  if (got.rfind("HTTP/1.1 ", 0) == 0) out.status = std::stoi(got.substr(9, 3));
  size_t blank = got.find("\r\n\r\n");
  if (blank != std::string::npos) out.body = got.substr(blank + 4);
  return out;
}

// Builds a small "Menu" screen with the WebView and a hidden result popup, then reads results back
// through the popup, the browser and the log of platform calls.
class PaymentPage : public BackendFixture {
 protected:
  WebView* w = nullptr;
  eng::ScreenObject* popup = nullptr;
  void SetUp() override {
    BackendFixture::SetUp();
    prefs().SetString(PrefKeys::PID, "LUDO000001");
    prefs().SetString(PrefKeys::g_name, "Nusrat J");
    prefs().SetString(PrefKeys::g_email, "n@example.org");
    engine.BeginBuild();
    auto* root = engine.CreateRoot("Menu");
    popup = root->CreateChild("Paymentpopup");
    // Hidden from the start, because Result() takes an active popup as the sign that a result was
    // shown.
    popup->SetActive(false);
    auto* text = popup->CreateChild("Text");
    text->AddText();
    w = root->AddComponent<WebView>();
    // Both handles are set before EndBuild and the first frames, so the component is fully wired
    // by the time it runs.
    w->Paymentpopup = popup->handle();
    w->PYSF = text->handle();
    engine.EndBuild();
    Frames();
  }
  eng::net::InAppBrowser& browser() { return eng::net::InAppBrowser::For(engine); }
  // Gives the address of an "open" among the latest 50 platform calls, or an empty string when
  // there was none.
  std::string Opened() {
    for (auto& c : engine.platform().Last(50))
      if (c.kind == "open") return c.detail;
    return "";
  }
  int Port() {
    std::string r = browser().returnAddress();
    return r.empty() ? 0 : std::stoi(r.substr(r.find(':', 6) + 1));
  }
  std::string Secret() {
    std::string r = browser().returnAddress();
    return r.substr(r.find('/', 8));
  }
  std::string Result() { return popup->activeSelf() ? popup->FindChild("Text")->text()->text : "(none)"; }
};

TEST_F(PaymentPage, OpensThePackPageWithAReturnAddressForThisPaymentOnly) {
  w->OnOpenWebView("500");
  EXPECT_EQ(w->amt, "500");
  // The player's values are percent-encoded: the space in the name becomes %20 and the "@" of the
  // mail address %40.
  EXPECT_EQ(w->pageToOpen, std::string(kBase) +
                               "pay/cashfree/payment?Player_ID=LUDO000001&amount=500&name=Nusrat%20J&email=n%40example.org");
  ASSERT_TRUE(browser().IsOpen());
  const std::string ret = browser().returnAddress();
  ASSERT_EQ(ret.rfind("http://127.0.0.1:", 0), 0u) << ret;
  EXPECT_EQ(Secret().size(), 33u);  // "/" and 32 hexadecimal digits
  // pageToOpen stays without the return address. That is encoded as a whole and appended only to
  // what the platform opens, so its own ":" and "/" cannot be read as part of the page's address.
  EXPECT_EQ(Opened(), w->pageToOpen + "&return_url=" + eng::net::PercentEncode(ret));
  // A new payment gets a new secret.
  w->OnOpenWebView("100");
  EXPECT_NE(browser().returnAddress(), ret);
}

TEST_F(PaymentPage, EachResultThroughTheLoopbackEndsThePageAndShowsItsText) {
  struct Case {
    const char* rest;
    const char* shown;
  } cases[] = {{"/payment/success", "Payment Successfull !"}, {"/payment/failed", "Payment Failed !"}};
  for (const auto& c : cases) {
    // The previous case left the popup showing, and Result() must start from "(none)".
    popup->SetActive(false);
    w->OnOpenWebView("250");
    // Port and secret are kept in locals because the last request of the case is made after the
    // page has closed.
    const int port = Port();
    const std::string secret = Secret();
    // Another path, the wrong secret, a malformed request: answered, and the page stays open.
    EXPECT_EQ(Fetch(engine, port, "/favicon.ico").status, 404);
    EXPECT_EQ(Fetch(engine, port, "/" + std::string(32, '0') + c.rest).status, 404);
    // Even with the right secret, a rest that is not a plain path gets 404.
    EXPECT_EQ(Fetch(engine, port, secret + "/../x").status, 404);
    // A request the listener does not take as a request gets 400, in contrast to the 404 for a
    // readable one with the wrong path.
    EXPECT_EQ(Fetch(engine, port, "", "BREW /x HTTP/1.1\r\n\r\n").status, 400);
    EXPECT_EQ(Fetch(engine, port, "", "GET /\x01 HTTP/1.1\r\n\r\n").status, 400);
    EXPECT_EQ(Result(), "(none)");
    EXPECT_TRUE(browser().IsOpen());
    // The query does not take part in the match, so parameters added to the return address do no
    // harm.
    auto done = Fetch(engine, port, secret + c.rest + "?order=12");
    EXPECT_EQ(done.status, 200);
    EXPECT_NE(done.body.find("You can close this window"), std::string::npos);
    EXPECT_EQ(Result(), c.shown);
    EXPECT_FALSE(browser().IsOpen());
    EXPECT_EQ(engine.platform().Last(1)[0].kind, "browser-close");
    // One result only: nobody listens any more.
    EXPECT_EQ(Fetch(engine, port, secret + c.rest).status, -1);
  }
}

// Here no loopback request is made: the browser reports each address it finished loading, and the
// result is recognised by the address alone.
TEST_F(PaymentPage, FinishedPagesReportedByTheBrowserItself) {
  struct Case {
    std::string url;
    const char* shown;
    bool stillOpen;
  } cases[] = {
      {std::string(kBase) + "pay/cashfree/payment?Player_ID=LUDO000001&amount=250", "(none)", true},
      {std::string(kBase) + "pay/payment/success", "(none)", true},  // one "/" short of the success page
      {std::string(kBase) + "pay//payment/failed", "Payment Failed !", false},
      {std::string(kBase) + "pay//payment/success", "Payment Successfull !", false},
  };
  for (const auto& c : cases) {
    popup->SetActive(false);
    w->OnOpenWebView("250");
    // True only says that an open page took the report. It is also returned for addresses that are
    // no result and leave the page open.
    EXPECT_TRUE(browser().ReportFinished(c.url));
    EXPECT_EQ(Result(), c.shown) << c.url;
    EXPECT_EQ(browser().IsOpen(), c.stillOpen) << c.url;
  }
  browser().Close();
  // Once closed, even the success address is turned down.
  EXPECT_FALSE(browser().ReportFinished(std::string(kBase) + "pay//payment/success"));
}

TEST_F(PaymentPage, ThroughTheAutomationProtocol) {
  eng::headless::Hooks hooks;
  // The "page" command reaches the browser through this hook, and the hook's return value comes
  // back as "ok".
  hooks.page = [this](const std::string& url) { return browser().ReportFinished(url); };
  eng::headless::Automation a(engine, hooks);
  // No payment has been opened yet, so the same command that succeeds below is answered with
  // false.
  EXPECT_FALSE(a.Handle("page " + std::string(kBase) + "pay//payment/success")["ok"].get<bool>());
  w->OnOpenWebView("250");
  EXPECT_TRUE(a.Handle("page " + std::string(kBase) + "pay//payment/success")["ok"].get<bool>());
  EXPECT_EQ(Result(), "Payment Successfull !");
  EXPECT_FALSE(a.Handle("page")["ok"].get<bool>());
}

// An amount has to be a positive whole number in plain digits; fractions, exponents, zero,
// negatives and an empty string are turned away before the browser or the platform is called.
TEST_F(PaymentPage, AnAmountThatIsNotAPackOpensNothing) {
  for (const char* amount : {"0", "-100", "12.5", "", "1e3"}) {
    w->OnOpenWebView(amount);
    EXPECT_FALSE(browser().IsOpen()) << amount;
  }
  EXPECT_EQ(Opened(), "");
}

TEST_F(PaymentPage, TheListenerGoesWithTheScreen) {
  w->OnOpenWebView("250");
  // Read before the screen goes, since the return address belongs to the open page.
  const int port = Port();
  engine.Destroy(engine.Find("Menu"));
  // Lets the destruction take effect before the listener is checked.
  Frames();
  EXPECT_FALSE(browser().IsOpen());
  EXPECT_EQ(Fetch(engine, port, "/x").status, -1);
}

}  // namespace
