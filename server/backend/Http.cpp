/*
 * Runs an HTTP/1.1 server on several single-threaded I/O contexts plus a pool of worker threads.
 * Context 0 accepts sockets and deals them out in turn; from then on a connection's state is
 * touched only on its own context's thread, which is why it needs no lock. A connection loops
 * through waiting, reading, dispatching and sending, and handlers run inline, on the pool or
 * asynchronously, their replies being posted back to the connection's thread. A reply that carries
 * a stream ends the loop and turns the connection into a one-way event stream. Routes must be
 * registered before Run, since requests in flight hold pointers into the route table.
 */
#include "Http.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <mutex>
#include <regex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "Metrics.h"

namespace korvala {

namespace http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

// --- requests -----------------------------------------------------------------------------------

std::string Request::get_param_value(const std::string& name) const {
  // Names may repeat in the multimap, and find may return any of the equal entries. An absent name
  // and an empty value both come back as an empty string.
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

FilePart Request::get_file_value(const std::string& name) const {
  auto it = files.find(name);
  return it == files.end() ? FilePart{} : it->second;
}

// The scheme is compared with exact case and one space. "Bearer abc  " gives "abc"; "Bearer "
// alone, or any other scheme, gives an empty string.
std::string Request::BearerToken() const {
  static const std::string prefix = "Bearer ";
  if (authorization.size() <= prefix.size() || authorization.compare(0, prefix.size(), prefix) != 0) return {};
  std::string token = authorization.substr(prefix.size());
  while (!token.empty() && token.back() == ' ') token.pop_back();
  return token;
}

namespace {

// Bounds both the pairs taken by one ParseQuery call and the parts of one multipart body.
constexpr std::size_t kMaxFields = 1000;
constexpr std::size_t kMaxFieldBytes = 8192;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Changes ASCII letters only, so the result does not depend on the locale and other bytes pass
// through.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value of `name` among "; name=value" parameters of a header value; quotes removed.
std::optional<std::string> HeaderParam(std::string_view value, std::string_view name) {
  std::size_t at = 0;
  while (at < value.size()) {
    // Everything before the first semicolon is the main value and is skipped. For form-data;
    // name="a;b" the first round starts after "form-data".
    std::size_t semi = value.find(';', at);
    if (semi == std::string_view::npos) return std::nullopt;
    std::size_t start = semi + 1;
    std::size_t eq = value.find('=', start);
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view key = Trim(value.substr(start, eq - start));
    std::size_t vstart = eq + 1;
    std::string v;
    std::size_t next;
    // A quoted value runs to the next quote, so a semicolon inside it does not end it: name="a;b"
    // gives a;b. Backslash escapes are not interpreted.
    if (vstart < value.size() && value[vstart] == '"') {
      std::size_t close = value.find('"', vstart + 1);
      if (close == std::string_view::npos) return std::nullopt;
      v = std::string(value.substr(vstart + 1, close - vstart - 1));
      next = close + 1;
    } else {
      std::size_t end = value.find(';', vstart);
      v = std::string(Trim(value.substr(vstart, end == std::string_view::npos ? std::string_view::npos : end - vstart)));
      next = end == std::string_view::npos ? value.size() : end;
    }
    // Only the key is lowered, so callers must pass `name` in lower case.
    if (Lower(key) == name) return v;
    at = next;
  }
  return std::nullopt;
}

}  // namespace

// Decodes in one pass, so decoded output is never decoded again. "%41" becomes 4 * 16 + 1 = 65,
// the letter A; a broken escape such as "%4G" or a trailing "%4" is kept as it stands.
std::string PercentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+' && plusIsSpace) {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Appends to `out`, so pairs from the query and from a form body can share one map. "a=1&&b" adds
// a with "1" and b with an empty value; pairs past the limit are ignored without an error.
void ParseQuery(std::string_view text, std::multimap<std::string, std::string>& out) {
  std::size_t count = 0;
  while (!text.empty() && count < kMaxFields) {
    std::size_t amp = text.find('&');
    std::string_view pair = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (pair.empty()) continue;
    std::size_t eq = pair.find('=');
    // Decoding comes after the split at & and =, so an encoded %26 or %3D stays part of its name
    // or value.
    std::string name = PercentDecode(pair.substr(0, eq), true);
    std::string value = eq == std::string_view::npos ? std::string() : PercentDecode(pair.substr(eq + 1), true);
    out.emplace(std::move(name), std::move(value));
    ++count;
  }
}

bool ParseMultipart(std::string_view contentType, std::string_view body, std::multimap<std::string, std::string>& fields,
                    std::multimap<std::string, FilePart>& files) {
  (void)fields;
  auto boundaryParam = HeaderParam(contentType, "boundary");
  if (!boundaryParam || boundaryParam->empty() || boundaryParam->size() > 200) return false;
  const std::string delimiter = "--" + *boundaryParam;
  // A later delimiter counts only at the start of a line, and the CRLF before it belongs to the
  // delimiter: it is not part of the content.
  const std::string between = "\r\n" + delimiter;

  std::size_t at = body.find(delimiter);
  if (at == std::string_view::npos) return false;
  at += delimiter.size();
  std::size_t parts = 0;
  for (;;) {
    // After a delimiter: "--" closes the body, CRLF opens a part.
    if (body.substr(at, 2) == "--") return true;
    // A body that ends right after a delimiter also fails here, because the substring is then
    // empty. Parts already added to `files` stay there when false is returned.
    if (body.substr(at, 2) != "\r\n") return false;
    at += 2;
    if (++parts > kMaxFields) return false;
    std::size_t headersEnd = body.find("\r\n\r\n", at);
    if (headersEnd == std::string_view::npos) return false;
    std::string_view headers = body.substr(at, headersEnd - at);
    std::size_t contentStart = headersEnd + 4;
    // The content is found by searching for the delimiter, not by a declared length, so binary
    // data with CRLFs passes intact.
    std::size_t contentEnd = body.find(between, contentStart);
    if (contentEnd == std::string_view::npos) return false;

    std::optional<std::string> name, filename;
    std::string type;
    while (!headers.empty()) {
      // The header block was cut before its final CRLF, so the last line has no line end and `eol`
      // is npos for it.
      std::size_t eol = headers.find("\r\n");
      std::string_view line = headers.substr(0, eol);
      headers = eol == std::string_view::npos ? std::string_view() : headers.substr(eol + 2);
      std::size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      std::string key = Lower(Trim(line.substr(0, colon)));
      std::string_view value = Trim(line.substr(colon + 1));
      if (key == "content-disposition") {
        name = HeaderParam(value, "name");
        filename = HeaderParam(value, "filename");
      } else if (key == "content-type") {
        type = std::string(value);
      }
    }
    if (!name) return false;
    // Text fields and uploads both land in `files`; a part without a filename gets an empty one,
    // which OptionalField uses to tell the two apart.
    files.emplace(*name, FilePart{filename.value_or(std::string()), type,
                                  std::string(body.substr(contentStart, contentEnd - contentStart))});
    at = contentEnd + between.size();
  }
}

// --- the server ---------------------------------------------------------------------------------

namespace {

struct RouteEntry {
  std::string method;
  std::optional<std::regex> pattern;
  Handler handler;
  AsyncHandler async;
  Mode mode = Mode::kWorker;
  int metric = -1;
};

// Any of these characters makes a pattern a regex, including a plain dot: "/a.txt" is matched as
// an expression, in which the dot stands for any character.
bool IsRegex(const std::string& p) { return p.find_first_of(".+*\\[") != std::string::npos; }

std::string StatusText(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return status >= 500 ? "Internal Server Error" : "Bad Request";
  }
}

Response ErrorReply(int status) {
  Response r;
  ReplyJson(r, {{"error", StatusText(status)}}, status);
  return r;
}

}  // namespace

class Connection;

// Holds what the connections share: contexts, routes, counters and the stop state. Each context
// has one thread, one work guard and one registry, all at the same index.
struct Server::Impl {
  Impl(Server& o, Limits l, int io, int workers, Metrics& m)
      : owner(o), limits(l), ioThreads(io), workerPool(static_cast<std::size_t>(workers)), metrics(m) {
    for (int i = 0; i < ioThreads; ++i) {
      // The hint of 1 says that a single thread runs this context; the handlers of its connections
      // therefore never overlap.
      contexts.push_back(std::make_unique<asio::io_context>(1));
      // The guard keeps run() from returning while a context has nothing to do, as before its
      // first connection. WatchStop releases it.
      guards.emplace_back(asio::make_work_guard(*contexts.back()));
    }
    registries.resize(static_cast<std::size_t>(ioThreads));
    unmatchedMetric = metrics.RouteIndex("unmatched");
  }

  Server& owner;
  Limits limits;
  int ioThreads;
  asio::thread_pool workerPool;
  Metrics& metrics;
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  std::vector<std::unordered_set<Connection*>> registries;  // each touched only by its own thread
  std::unique_ptr<tcp::acceptor> acceptor;
  std::unique_ptr<asio::steady_timer> acceptRetry;
  std::unique_ptr<asio::steady_timer> stopWatch;
  std::chrono::steady_clock::time_point stopDeadline;

  std::vector<RouteEntry> routes;
  std::unordered_map<std::string, std::vector<std::size_t>> exact;
  std::vector<std::size_t> patterns;
  int unmatchedMetric = -1;

  std::atomic<bool> stopping{false};
  std::atomic<std::int64_t> open{0};
  std::atomic<std::size_t> nextContext{0};
  std::once_flag stopOnce;

  // Repeating calls on each I/O thread (EveryOnEachThread); destroyed before the contexts.
  struct Repeater {
    Repeater(asio::io_context& io, std::chrono::milliseconds every, std::function<void()> fn)
        : timer(io), interval(every), work(std::move(fn)) {}
    asio::steady_timer timer;
    std::chrono::milliseconds interval;
    std::function<void()> work;
    void Arm() {
      timer.expires_after(interval);
      timer.async_wait([this](const boost::system::error_code& ec) {
        if (ec) return;
        work();
        // Armed again only after the work has returned, so calls never overlap and the interval
        // counts from the end of one to the start of the next.
        Arm();
      });
    }
  };
  std::vector<std::unique_ptr<Repeater>> repeaters;

  // Exact paths win over patterns, and patterns are tried in the order they were registered, each
  // having to match the whole path. An exact path under another method does not end the search:
  // the patterns are still tried before nullptr, which becomes a 404.
  const RouteEntry* Find(const std::string& method, const std::string& path) const {
    auto it = exact.find(path);
    if (it != exact.end())
      for (std::size_t i : it->second)
        if (routes[i].method == method) return &routes[i];
    for (std::size_t i : patterns)
      if (routes[i].method == method && std::regex_match(path, *routes[i].pattern)) return &routes[i];
    return nullptr;
  }

  void Accept();
  void BeginStop();
  void WatchStop();
};

// One client socket, from its first request to its close. Pending operations hold a shared_ptr to
// it, so it lives as long as something may still call back. Apart from Run and Failed, which a
// worker may call, its methods belong on its own I/O thread.
class Connection : public std::enable_shared_from_this<Connection>, public Stream {
 public:
  Connection(Server::Impl& server, std::size_t context, tcp::socket socket)
      : s_(server),
        context_(context),
        socket_(std::move(socket)),
        timer_(socket_.get_executor()),
        buffer_(server.limits.maxHeaderBytes + 64 * 1024) {}

  // The place in the open count is given back here and not in Close, so a closed connection whose
  // handler is still running goes on counting, and a stop waits for it.
  ~Connection() {
    s_.open.fetch_sub(1, std::memory_order_relaxed);
    s_.metrics.ConnectionClosed();
  }

  void Start() {
    // The registry holds raw pointers and keeps nothing alive; Close takes the entry out again.
    s_.registries[context_].insert(this);
    registered_ = true;
    boost::system::error_code ec;
    auto endpoint = socket_.remote_endpoint(ec);
    if (!ec) remote_ = endpoint.address().to_string();
    // Small replies and event frames go out at once instead of waiting to be merged with later
    // data. A failure here is ignored: it costs only latency.
    socket_.set_option(tcp::no_delay(true), ec);
    WaitIdle();
  }

  // At a stop: an idle connection, or one still receiving its request, closes now; one whose
  // request is being handled or answered closes after its reply.
  void OnStop() {
    if (!busy_) Close();
  }

  // --- an event stream (after a handler answered with Response::stream) ---

  bool Push(std::string_view bytes) override {
    if (closed_ || !streaming_) return false;
    if (unsent_.size() + sending_.size() > stream_->maxUnsentBytes) {
      // A reader this far behind is dropped: its bytes would otherwise pile up without bound.
      // (The check is on what waits already, so one frame larger than the limit still goes.)
      s_.metrics.StreamDropped();
      Close();
      return false;
    }
    unsent_.append(bytes.data(), bytes.size());
    if (!writing_) WriteStream();
    return true;
  }

  void Close() override {
    if (closed_) return;
    // Set first, so that a second call returns above. Closing the socket aborts the pending
    // operations, and their handlers call Close again.
    closed_ = true;
    busy_ = false;
    // Also makes a timeout that is already queued stale, through the generation count.
    Disarm();
    boost::system::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_both, ec);
    socket_.close(ec);
    if (registered_) s_.registries[context_].erase(this);
    registered_ = false;
    if (streaming_ && stream_ && stream_->closed) {
      // Later, not now: Close may be called while the stream's owner walks its list of streams.
      asio::post(socket_.get_executor(), [start = stream_] { start->closed(); });
    }
  }

  void CloseWhenSent() override {
    closeWhenSent_ = true;
    // With a write under way nothing is done now: its completion calls WriteStream, which closes
    // once nothing is left to send.
    if (!writing_) WriteStream();
  }

  bool IsOpen() const override { return !closed_; }
  std::size_t Context() const override { return context_; }

 private:
  void Arm(std::chrono::milliseconds after) {
    // Cancelling a timer does not recall a handler that is already queued with success. Each Arm
    // and Disarm raises the generation, so such a late handler sees another number and does
    // nothing instead of closing a connection that has moved on.
    std::uint64_t generation = ++timerGeneration_;
    timer_.expires_after(after);
    timer_.async_wait([self = shared_from_this(), generation](const boost::system::error_code& ec) {
      if (ec || generation != self->timerGeneration_) return;
      // Lets ReadFailed know that the aborted read was a timeout, so no reply is attempted.
      self->timedOut_ = true;
      self->Close();
    });
  }

  void Disarm() {
    ++timerGeneration_;
    timer_.cancel();
  }

  void WaitIdle() {
    busy_ = false;
    // Catches a connection that finished its reply, or was only started, after the stop had
    // already walked the registry.
    if (s_.stopping.load()) return Close();
    if (buffer_.size() > 0) return BeginRequest();  // a pipelined request is waiting
    Arm(s_.limits.idleTimeout);
    // Waits for readability without reading, so the idle limit covers this wait and the request
    // deadline starts with the first bytes.
    socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](const boost::system::error_code& ec) {
      if (ec) return self->Close();
      self->BeginRequest();
    });
  }

  void BeginRequest() {
    // One deadline for the whole request, header and body: slow bytes do not extend it.
    Arm(s_.limits.requestTimeout);
    // A parser serves one message only, so each request gets a new one. `buffer_` is kept, as it
    // may already hold the start of this request.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(s_.limits.maxHeaderBytes));
    parser_->body_limit(s_.limits.maxBodyBytes);
    bhttp::async_read_header(socket_, buffer_, *parser_,
                             [self = shared_from_this()](const boost::system::error_code& ec, std::size_t) {
                               self->OnHeader(ec);
                             });
  }

  void OnHeader(const boost::system::error_code& ec) {
    if (ec) return ReadFailed(ec);
    const auto& header = parser_->get();
    std::size_t count = 0;
    for (auto it = header.begin(); it != header.end(); ++it) ++count;
    if (count > s_.limits.maxHeaderCount) return Refuse(431);
    // A declared length that is too large is refused before any of the body is read. A chunked
    // body declares none and is stopped by the parser's body limit instead.
    if (auto length = parser_->content_length(); length && *length > s_.limits.maxBodyBytes) return Refuse(413);
    bhttp::async_read(socket_, buffer_, *parser_, [self = shared_from_this()](const boost::system::error_code& e, std::size_t) {
      self->OnBody(e);
    });
  }

  void ReadFailed(const boost::system::error_code& ec) {
    // A socket closed on this side can carry no reply, so the error code no longer matters.
    if (timedOut_ || !socket_.is_open()) return Close();
    if (ec == bhttp::error::header_limit || ec == bhttp::error::buffer_overflow) return Refuse(431);
    if (ec == bhttp::error::body_limit) return Refuse(413);
    if (ec == bhttp::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
        ec == asio::error::operation_aborted)
      return Close();
    // Anything else is a request that is not HTTP.
    return Refuse(400);
  }

  void OnBody(const boost::system::error_code& ec) {
    if (ec) return ReadFailed(ec);
    Disarm();
    Dispatch();
  }

  void Refuse(int status) {
    s_.metrics.RequestRefused();
    // After a refused request the rest of its bytes may still be on the way and could not be told
    // from a new request, so the connection ends with this reply.
    keepAlive_ = false;
    // Goes straight to Send: no request was built, so there is nothing for the logger or the route
    // metrics.
    Send(ErrorReply(status));
  }

  void Dispatch() {
    busy_ = true;  // from here on the request is in flight: a stop lets it finish
    auto message = parser_->release();
    parser_.reset();
    keepAlive_ = message.keep_alive();
    // Shared, because a worker or an async handler may use the request after Dispatch has
    // returned, and Answer still passes it to the logger.
    auto request = std::make_shared<Request>();
    Request& req = *request;
    req.method = std::string(message.method_string());
    std::string_view target(message.target().data(), message.target().size());
    std::size_t q = target.find('?');
    // The path stays percent-encoded: routes are matched against the raw text.
    req.path = std::string(target.substr(0, q));
    if (q != std::string_view::npos) ParseQuery(target.substr(q + 1), req.params);
    if (auto it = message.find(bhttp::field::content_type); it != message.end())
      req.contentType = std::string(it->value());
    if (auto it = message.find(bhttp::field::authorization); it != message.end())
      req.authorization = std::string(it->value());
    if (auto it = message.find(bhttp::field::accept); it != message.end()) req.accept = std::string(it->value());
    req.remoteAddress = remote_;
    req.body = std::move(message.body());
    // Media types are compared without regard to case, but ParseMultipart gets the original
    // header, since a boundary is case-sensitive.
    std::string type = Lower(req.contentType);
    if (type.rfind("application/x-www-form-urlencoded", 0) == 0) {
      ParseQuery(req.body, req.params);
    } else if (type.rfind("multipart/form-data", 0) == 0) {
      if (!ParseMultipart(req.contentType, req.body, req.params, req.files)) return Answer(request, nullptr, ErrorReply(400));
    }

    // No field of the catalogue comes near this; a longer one is not a request of the client.
    for (const auto& [name, value] : req.params)
      if (name.size() + value.size() > kMaxFieldBytes) return Answer(request, nullptr, ErrorReply(400));

    const RouteEntry* route = s_.Find(req.method, req.path);
    started_ = std::chrono::steady_clock::now();
    if (!route) return Answer(request, nullptr, ErrorReply(404));

    auto self = shared_from_this();
    if (route->async) {
      // Done may be called from any thread. It posts `make` to the connection's thread and runs it
      // there, so `make` should be quick; the captures keep connection and request alive until
      // then.
      Done done = [self, request, route](std::function<Response()> make) {
        asio::post(self->socket_.get_executor(), [self, request, route, make = std::move(make)]() {
          Response r;
          try {
            r = make();
          } catch (const std::exception& e) {
            self->Failed(*request, e.what());
            r = ErrorReply(500);
          }
          self->Answer(request, route, std::move(r));
        });
      };
      try {
        route->async(req, std::move(done));
      } catch (const std::exception& e) {
        Failed(req, e.what());
        Answer(request, route, ErrorReply(500));
      }
      return;
    }
    // An inline handler runs on the I/O thread, and while it runs every other connection of that
    // context waits.
    if (route->mode == Mode::kInline) return Answer(request, route, Run(*route, req));
    // The worker touches only the handler and the request. The response is posted back, because
    // sending changes connection state that belongs to the I/O thread.
    asio::post(s_.workerPool, [self, request, route]() {
      Response r = self->Run(*route, *request);
      asio::post(self->socket_.get_executor(),
                 [self, request, route, r = std::move(r)]() mutable { self->Answer(request, route, std::move(r)); });
    });
  }

  Response Run(const RouteEntry& route, const Request& req) {
    Response res;
    try {
      route.handler(req, res);
    } catch (const std::exception& e) {
      Failed(req, e.what());
      // Replaces the whole response, so nothing a handler had filled in before it threw reaches
      // the client.
      res = ErrorReply(500);
    } catch (...) {
      Failed(req, "unknown error");
      res = ErrorReply(500);
    }
    return res;
  }

  void Failed(const Request& req, const std::string& what) {
    if (s_.owner.errorReport()) s_.owner.errorReport()(req, what);
  }

  // The way out for every request that was parsed, matched or not: counted, logged, then sent. A
  // null route is counted under the unmatched metric.
  void Answer(const std::shared_ptr<Request>& request, const RouteEntry* route, Response r) {
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    s_.metrics.RecordRequest(route ? route->metric : s_.unmatchedMetric, r.status, seconds);
    if (s_.owner.logger()) s_.owner.logger()(*request, r.status);
    Send(std::move(r));
  }

  void Send(Response r) {
    // The client may have gone while the handler ran. A stream start in `r` is then dropped
    // without being opened.
    if (!socket_.is_open()) return Close();
    if (r.stream) return BeginStream(std::move(r));
    busy_ = true;
    auto reply = std::make_shared<bhttp::response<bhttp::string_body>>(static_cast<bhttp::status>(r.status), 11);
    reply->set(bhttp::field::content_type, r.contentType);
    // insert, unlike set, keeps earlier fields of the same name, so a handler can send a header
    // more than once.
    for (auto& [name, value] : r.headers) reply->insert(name, value);
    reply->body() = std::move(r.body);
    // Captured by the completion below, so the connection then does what this reply's header
    // promised, even if a stop begins during the write.
    bool keep = keepAlive_ && !s_.stopping.load();
    reply->keep_alive(keep);
    reply->prepare_payload();
    Arm(s_.limits.requestTimeout);  // a client that does not read its reply is cut off too
    // The write uses the message in place; capturing `reply` keeps it alive until the write
    // completes.
    bhttp::async_write(socket_, *reply, [self = shared_from_this(), reply, keep](const boost::system::error_code& ec, std::size_t) {
      self->Disarm();
      if (ec || !keep) return self->Close();
      self->WaitIdle();
    });
  }

  // The stream's header goes out as plain bytes (no length: the body ends when the connection
  // does); the request's buffers are given back, and the connection only watches for the peer
  // going away from here on.
  void BeginStream(Response r) {
    // Push refuses bytes until this is set, and it reads `stream_` for its limit, so both must be
    // in place before the header is pushed.
    streaming_ = true;
    busy_ = false;
    keepAlive_ = false;
    // A stream may stay quiet for any length of time, so no deadline runs from here on. A reader
    // that falls behind is caught by the limit in Push.
    Disarm();
    stream_ = std::move(r.stream);
    parser_.reset();
    buffer_.consume(buffer_.size());
    buffer_.shrink_to_fit();
    std::string head = "HTTP/1.1 " + std::to_string(r.status) + " OK\r\nContent-Type: " + r.contentType +
                       "\r\nCache-Control: no-cache\r\nConnection: close\r\n";
    for (auto& [name, value] : r.headers) head += name + ": " + value + "\r\n";
    head += "\r\n";
    Push(head);
    WatchPeer();
    // Called after the header is queued, so frames pushed from `opened` follow it on the wire.
    if (!closed_ && stream_->opened) stream_->opened(shared_from_this());
  }

  void WriteStream() {
    if (closed_ || unsent_.empty()) {
      writing_ = false;
      if (closeWhenSent_) Close();
      return;
    }
    writing_ = true;
    // The buffer of a running write must not change, so new frames gather in `unsent_`. If B and C
    // are pushed while A is being written, A's completion swaps them in and sends both in one
    // write, in order.
    sending_.swap(unsent_);
    unsent_.clear();
    asio::async_write(socket_, asio::buffer(sending_), [self = shared_from_this()](const boost::system::error_code& ec, std::size_t) {
      if (ec) return self->Close();
      self->sending_.clear();
      self->WriteStream();
    });
  }

  // A stream's client sends nothing more; what it sends is dropped, its end closes the stream.
  void WatchPeer() {
    socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](const boost::system::error_code& ec) {
      if (ec || self->closed_) return self->Close();
      char scratch[512];
      boost::system::error_code e;
      // The bytes must be taken out of the socket, or the next wait would return at once again and
      // again. The socket is readable, so this call does not block.
      std::size_t n = self->socket_.read_some(asio::buffer(scratch), e);
      if (e || n == 0) return self->Close();
      self->WatchPeer();
    });
  }

  Server::Impl& s_;
  std::size_t context_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  std::uint64_t timerGeneration_ = 0;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  std::string remote_;
  std::chrono::steady_clock::time_point started_;
  bool busy_ = false;
  bool keepAlive_ = true;
  bool closed_ = false;
  bool timedOut_ = false;
  bool registered_ = false;
  bool streaming_ = false;
  bool writing_ = false;
  bool closeWhenSent_ = false;
  std::shared_ptr<StreamStart> stream_;
  std::string unsent_;   // pushed, not yet handed to the socket
  std::string sending_;  // being written
};

// Keeps one accept pending at a time; its handler starts the next. After Run's first call it runs
// only on context 0, the acceptor's own.
void Server::Impl::Accept() {
  if (stopping.load() || !acceptor) return;
  // Deals sockets out in turn: with 4 contexts the indexes go 0, 1, 2, 3, 0. The socket is created
  // on the chosen context, so its later handlers run there.
  std::size_t index = nextContext.fetch_add(1, std::memory_order_relaxed) % contexts.size();
  acceptor->async_accept(*contexts[index], [this, index](const boost::system::error_code& ec, tcp::socket socket) {
    if (stopping.load()) return;
    if (ec) {
      if (ec == asio::error::operation_aborted) return;
      // Out of descriptors or a similar passing trouble: try again shortly instead of spinning.
      acceptRetry->expires_after(std::chrono::milliseconds(50));
      acceptRetry->async_wait([this](const boost::system::error_code& e) {
        if (!e) Accept();
      });
      return;
    }
    if (static_cast<std::size_t>(open.load()) >= limits.maxConnections) {
      metrics.ConnectionRefused();
      boost::system::error_code ignored;
      // Over the limit the socket is closed without a reply and was never added to the open count.
      socket.close(ignored);
    } else {
      open.fetch_add(1, std::memory_order_relaxed);
      metrics.ConnectionOpened();
      auto connection = std::make_shared<Connection>(*this, index, std::move(socket));
      // This handler runs on context 0, while the registry and the connection belong to the chosen
      // context, so Start has to be posted there.
      asio::post(*contexts[index], [connection] { connection->Start(); });
    }
    Accept();
  });
}

void Server::Impl::BeginStop() {
  // Only the first call has an effect. The work is posted to the contexts, because the acceptor
  // and each registry belong to their own threads.
  std::call_once(stopOnce, [this] {
    stopping.store(true);
    stopDeadline = std::chrono::steady_clock::now() + limits.shutdownGrace;
    asio::post(*contexts[0], [this] {
      boost::system::error_code ec;
      if (acceptor) acceptor->close(ec);
    });
    for (std::size_t i = 0; i < contexts.size(); ++i) {
      asio::post(*contexts[i], [this, i] {
        // Closing erases from the set: take a copy first.
        std::vector<Connection*> all(registries[i].begin(), registries[i].end());
        for (Connection* c : all) c->OnStop();
      });
    }
    asio::post(*contexts[0], [this] { WatchStop(); });
  });
}

void Server::Impl::WatchStop() {
  // Polls every 10 ms until the last connection is gone or the grace period is over. Stopping the
  // contexts then makes each run() return, and replies still queued at the deadline are not sent.
  if (open.load() <= 0 || std::chrono::steady_clock::now() >= stopDeadline) {
    for (auto& g : guards) g.reset();
    for (auto& c : contexts) c->stop();
    return;
  }
  stopWatch->expires_after(std::chrono::milliseconds(10));
  stopWatch->async_wait([this](const boost::system::error_code&) { WatchStop(); });
}

Server::Server(Limits limits, int ioThreads, int workerThreads, Metrics& metrics)
    : impl_(std::make_unique<Impl>(*this, limits, std::max(1, ioThreads), std::max(1, workerThreads), metrics)) {
  impl_->acceptRetry = std::make_unique<asio::steady_timer>(*impl_->contexts[0]);
  impl_->stopWatch = std::make_unique<asio::steady_timer>(*impl_->contexts[0]);
}

Server::~Server() {
  impl_->workerPool.join();
}

void Server::Route(const std::string& method, const std::string& pattern, Handler handler, Mode mode) {
  RouteEntry e;
  e.method = method;
  e.handler = std::move(handler);
  e.mode = mode;
  // Looked up once at registration, so answering a request needs only the stored index.
  e.metric = impl_->metrics.RouteIndex(method + " " + pattern);
  if (IsRegex(pattern)) e.pattern.emplace(pattern);
  impl_->routes.push_back(std::move(e));
  std::size_t index = impl_->routes.size() - 1;
  if (IsRegex(pattern))
    impl_->patterns.push_back(index);
  else
    impl_->exact[pattern].push_back(index);
}

void Server::RouteAsync(const std::string& method, const std::string& pattern, AsyncHandler handler) {
  // The null handler is never called, because Dispatch looks at `async` before the mode.
  Route(method, pattern, nullptr, Mode::kInline);
  impl_->routes.back().async = std::move(handler);
}

int Server::Bind(const std::string& host, int port) {
  try {
    auto address = asio::ip::make_address(host);
    tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    auto acceptor = std::make_unique<tcp::acceptor>(*impl_->contexts[0]);
    acceptor->open(endpoint.protocol());
    acceptor->set_option(asio::socket_base::reuse_address(true));
    acceptor->bind(endpoint);
    acceptor->listen(4096);
    // Read back from the socket: with port 0 the system picks a free port, and the caller learns
    // it here.
    int bound = acceptor->local_endpoint().port();
    // Stored only when every step has worked. After a failure `acceptor` stays as it was and -1 is
    // returned.
    impl_->acceptor = std::move(acceptor);
    return bound;
  } catch (const std::exception&) {
    return -1;
  }
}

// Blocks until a stop has finished. The calling thread serves context 0 itself, so with 4 contexts
// only 3 threads are started.
void Server::Run() {
  impl_->Accept();
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < impl_->contexts.size(); ++i)
    threads.emplace_back([this, i] { impl_->contexts[i]->run(); });
  impl_->contexts[0]->run();
  for (auto& t : threads) t.join();
  // Handlers still running on the pool are waited for, so none of them is left when Run returns.
  impl_->workerPool.join();
}

void Server::Stop() { impl_->BeginStop(); }

std::size_t Server::IoThreadCount() const { return impl_->contexts.size(); }

void Server::Post(std::size_t context, std::function<void()> work) {
  // The index wraps: with 4 contexts, 5 means context 1. The work runs later on that thread, even
  // when the caller is already on it.
  asio::post(*impl_->contexts[context % impl_->contexts.size()], std::move(work));
}

void Server::EveryOnEachThread(std::chrono::milliseconds interval, std::function<void(std::size_t)> work) {
  for (std::size_t i = 0; i < impl_->contexts.size(); ++i) {
    auto r = std::make_unique<Impl::Repeater>(*impl_->contexts[i], interval, [work, i] { work(i); });
    Impl::Repeater* raw = r.get();
    impl_->repeaters.push_back(std::move(r));
    // Armed on its own thread, where the timer's handlers run as well. The raw pointer stays valid
    // when `repeaters` grows, since the vector moves only the owning pointers.
    asio::post(*impl_->contexts[i], [raw] { raw->Arm(); });
  }
}

std::int64_t Server::OpenConnections() const { return impl_->open.load(); }

}  // namespace http

// --- handler helpers -------------------------------------------------------------------------------

std::optional<std::string> OptionalField(const http::Request& req, const std::string& name) {
  // Query and form values come before a multipart part of the same name. A part with a filename is
  // an upload and does not count as a field.
  if (req.has_param(name)) return req.get_param_value(name);
  if (req.has_file(name)) {
    auto part = req.get_file_value(name);
    if (part.filename.empty()) return part.content;  // a text part, not a file
  }
  return std::nullopt;
}

std::string Field(const http::Request& req, const std::string& name) {
  // Absent and empty look the same here; use OptionalField where the difference matters.
  return OptionalField(req, name).value_or(std::string());
}

void ReplyJson(http::Response& res, const nlohmann::json& body, int status) {
  res.status = status;
  // Invalid UTF-8 in a string is replaced by U+FFFD; the default handler would throw, and this
  // also builds the error replies.
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

void ReplyText(http::Response& res, const std::string& body, int status) {
  res.status = status;
  res.set_content(body, "text/plain; charset=utf-8");
}

void ReplyHtml(http::Response& res, const std::string& body, int status) {
  res.status = status;
  res.set_content(body, "text/html; charset=utf-8");
}

}  // namespace korvala
