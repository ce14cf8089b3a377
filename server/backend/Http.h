// The HTTP side of korvala-server: the request and reply records the handlers see, and the
// event-driven server that carries them (Boost.Beast over Asio).
//
// A few I/O threads (one per core by default) serve every connection. A connection costs a
// socket and a small record, never a thread: a client that trickles its bytes, or keeps a
// connection open without sending anything, holds nothing else. Every request has one deadline
// for the whole of its header and body (not per read); an open connection between requests is
// closed after the idle time-out. Header size, header count, body size and the number of open
// connections are bounded; a request over a bound is answered with its status and the
// connection closed.
//
// Handlers come in three kinds:
//   inline  runs on the I/O thread (quick reads on the thread's own database connection);
//   worker  runs on a small pool, for work that may block (files, the account writes);
//   async   receives a `Done` to call later from any thread (the money writes, answered once
//           their batch is on disk).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvala {

class Metrics;

namespace http {

struct FilePart {
  std::string filename;
  std::string contentType;
  std::string content;
};

struct Request {
  std::string method;  // "GET", "POST", ...
  std::string path;    // the target without its query, as sent (not decoded)
  std::string body;
  std::string contentType;
  std::string authorization;  // the "Authorization" header, empty when absent
  std::string accept;         // the "Accept" header, empty when absent
  std::string remoteAddress;  // the peer's IP address as text
  std::multimap<std::string, std::string> params;  // query and url-encoded form fields
  std::multimap<std::string, FilePart> files;      // multipart parts (text parts have no file name)

  bool has_param(const std::string& name) const { return params.count(name) > 0; }
  std::string get_param_value(const std::string& name) const;
  bool has_file(const std::string& name) const { return files.count(name) > 0; }
  FilePart get_file_value(const std::string& name) const;
  // The token of an "Authorization: Bearer <token>" header, empty otherwise.
  std::string BearerToken() const;
};

// An event stream a handler opened (see Response::stream): after the reply's header the
// connection sends whatever is pushed, until the client goes away, Close is called, or the
// bytes still waiting to be sent pass the stream's limit when more are pushed (a reader too slow for its stream is dropped, so it never
// holds up the writers). Push, Close and IsOpen run on the connection's own I/O thread only;
// Post hands work to that thread from anywhere.
class Stream {
 public:
  virtual ~Stream() = default;
  // Queues bytes; false when the stream is closed, or is closed now for passing its limit.
  virtual bool Push(std::string_view bytes) = 0;
  virtual void Close() = 0;
  // Closes once what was pushed has been sent (a last frame that must arrive).
  virtual void CloseWhenSent() = 0;
  virtual bool IsOpen() const = 0;
  virtual std::size_t Context() const = 0;  // the index of its I/O thread
};

struct StreamStart {
  std::size_t maxUnsentBytes = 256 * 1024;
  // On the I/O thread, once the header is queued: the stream is open.
  std::function<void(const std::shared_ptr<Stream>&)> opened;
  // On the I/O thread, once it has closed (for whatever reason).
  std::function<void()> closed;
};

struct Response {
  int status = 200;
  std::string body;
  std::string contentType = "text/plain; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;
  // When set (by an inline handler), the reply is the header of an event stream that stays open;
  // the body is not sent and the connection is not used for further requests.
  std::shared_ptr<StreamStart> stream;

  void set_content(std::string content, std::string type) {
    body = std::move(content);
    contentType = std::move(type);
  }
  void set_header(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
  void set_redirect(const std::string& location, int code = 302) {
    status = code;
    set_header("Location", location);
  }
};

// Parsing of the bodies and queries the handlers read; exposed for the tests and the fuzz target.
// Both stop at their caps and never throw on malformed input.
void ParseQuery(std::string_view text, std::multimap<std::string, std::string>& out);
// Reads the parts of a multipart/form-data body; false when the body is malformed.
bool ParseMultipart(std::string_view contentType, std::string_view body, std::multimap<std::string, std::string>& fields,
                    std::multimap<std::string, FilePart>& files);
std::string PercentDecode(std::string_view text, bool plusIsSpace);

struct Limits {
  std::size_t maxHeaderBytes = 16 * 1024;
  std::size_t maxHeaderCount = 64;
  std::size_t maxBodyBytes = 4 * 1024 * 1024;
  std::size_t maxConnections = 50000;
  std::chrono::milliseconds requestTimeout{10000};  // header and body of one request, in all
  std::chrono::milliseconds idleTimeout{60000};     // an open connection with no request
  std::chrono::milliseconds shutdownGrace{10000};   // requests in flight at a stop
};

// Answers an async request: the maker builds the reply on the connection's I/O thread.
using Done = std::function<void(std::function<Response()>)>;
using Handler = std::function<void(const Request&, Response&)>;
using AsyncHandler = std::function<void(const Request&, Done)>;

enum class Mode { kInline, kWorker };

class Server {
 public:
  Server(Limits limits, int ioThreads, int workerThreads, Metrics& metrics);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // `pattern` is an exact path, or (when it holds one of ".+*\\") a regular expression matched
  // against the whole path. A path that matches with another method answers 404.
  void Route(const std::string& method, const std::string& pattern, Handler handler, Mode mode = Mode::kWorker);
  void RouteAsync(const std::string& method, const std::string& pattern, AsyncHandler handler);

  // Called for every answered request (method, path, status); from any I/O thread.
  void OnAnswered(std::function<void(const Request&, int status)> logger) { logger_ = std::move(logger); }
  // Called when a handler throws; the reply is a 500.
  void OnError(std::function<void(const Request&, const std::string&)> report) { errorReport_ = std::move(report); }

  // Binds host:port with a listen queue of 4096 (port 0: a free port); returns the port or -1.
  int Bind(const std::string& host, int port);
  // Serves on the I/O threads until Stop; then finishes the requests in flight and returns.
  void Run();
  // Stops accepting, closes idle connections, lets the requests in flight finish (up to the
  // grace time) and makes Run return. Safe from any thread, any number of times.
  void Stop();

  std::int64_t OpenConnections() const;

  // The number of I/O threads, work posted to one of them, and a repeating call on each of them
  // (started by Run, ended by Stop). Event streams live on these threads.
  std::size_t IoThreadCount() const;
  void Post(std::size_t context, std::function<void()> work);
  void EveryOnEachThread(std::chrono::milliseconds interval, std::function<void(std::size_t context)> work);

  const std::function<void(const Request&, int)>& logger() const { return logger_; }
  const std::function<void(const Request&, const std::string&)>& errorReport() const { return errorReport_; }

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  std::function<void(const Request&, int)> logger_;
  std::function<void(const Request&, const std::string&)> errorReport_;
};

}  // namespace http

// Small helpers shared by the handlers: reading form fields and writing replies.
std::string Field(const http::Request& req, const std::string& name);
std::optional<std::string> OptionalField(const http::Request& req, const std::string& name);

void ReplyJson(http::Response& res, const nlohmann::json& body, int status = 200);
void ReplyText(http::Response& res, const std::string& body, int status = 200);
void ReplyHtml(http::Response& res, const std::string& body, int status = 200);

}  // namespace korvala
