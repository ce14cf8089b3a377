// The HTTP client the game talks to its backend and the outside services with. Four request
// shapes (GET, form POST, multipart POST with one file, raw JSON POST) and picture downloads. Every
// call returns an eng::Reply to co_await from a component's task; the answer always arrives on the
// main thread, from the client's frame hook (at the earliest in the frame of the call, after the
// components' updates), never inside the call itself.
//
//   Task Menu::Poll() {
//     auto r = co_await net::HttpClient::Current().PostForm(url, {{"playerid", id}});
//     if (!r.Ok()) { Log::Line(r.ErrorText()); co_return; }
//     ...r.body...
//   }
//
// A request belongs to the Reply: when the Reply is dropped before its answer (its task ended or
// its component was destroyed), the request is cancelled at once and its answer is never seen.
// Requests carry only what the call says: no cookies, credentials or headers of their own beyond
// the content type of the body, and the one session header a client may be given
// (SetSessionHeader), which goes only to the addresses it was given for.
//
// Pictures are decoded on a worker thread of the client; the answer still arrives on the main
// thread from the frame hook. A picture larger than kMaxPictureSide on a side (read from its
// header before anything is decoded) is refused like a failed download.
//
// One client exists per engine: the real CurlHttp in the program, LoopbackHttp in unit tests of the
// callers. Current() is the running engine's client: of those made for it and not yet destroyed,
// the last one made.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PictureDecoder.h"
#include "Url.h"
#include "platform/engine/Image.h"
#include "platform/engine/Task.h"

namespace eng {
class Engine;
}

namespace eng::net {

enum class HttpMethod {
  Get,            // no body
  PostForm,       // application/x-www-form-urlencoded, fields in order
  PostMultipart,  // multipart/form-data: text fields, then one file
  PostJson,       // raw JSON text, "Content-Type: application/json"
  GetPicture,     // GET, the body decoded to a picture
  PutJson,        // PUT of raw JSON text (the realtime database's writes)
  PatchJson,      // PATCH of raw JSON text
};

const char* MethodName(HttpMethod m);

struct FilePart {
  std::string fieldName;
  std::string fileName;
  std::string contentType;
  std::string bytes;
};

struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  std::string url;
  FormFields fields;             // form and multipart text fields, in the order sent
  std::optional<FilePart> file;  // multipart only
  std::string json;              // the raw body of a JSON POST, PUT or PATCH
  // Extra header lines ("Name: value"); the client adds its session header here when the address
  // is one it was given for. Callers leave it empty.
  std::vector<std::string> headers;
};

// The outcome of one request. Three cases, told apart:
//   network error   no HTTP answer arrived: status 0, `error` says why (refused, unresolved, ...)
//   HTTP error      an answer arrived with a status outside 200-299: `status` and `body` as sent
//   success         status 200-299 and `body`; for a picture download also `picture`
// A downloaded picture that cannot be decoded is an error as well: status and body as received,
// `error` set, no picture.
struct HttpResult {
  long status = 0;
  std::string body;
  std::string error;
  Picture picture;

  bool IsNetworkError() const { return status == 0; }
  bool IsHttpError() const { return status != 0 && (status < 200 || status > 299); }
  bool Ok() const { return status >= 200 && status <= 299 && error.empty(); }
  // What a caller logs when the request failed: the network error, or "HTTP <status>" (with the
  // decoding error for a picture); empty on success.
  std::string ErrorText() const;

  static HttpResult NetworkError(std::string text);
};

class HttpClient {
 public:
  using Done = std::function<void(HttpResult)>;

  explicit HttpClient(Engine& engine);  // becomes that engine's client
  virtual ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The running engine's client (null without an engine or a client).
  static HttpClient* CurrentOrNull();
  static HttpClient& Current();

  // --- the calls ----------------------------------------------------------------------------
  Reply<HttpResult> Get(std::string url);
  Reply<HttpResult> PostForm(std::string url, FormFields fields);
  Reply<HttpResult> PostMultipart(std::string url, FormFields fields, FilePart file);
  Reply<HttpResult> PostJson(std::string url, std::string json);
  Reply<HttpResult> GetPicture(std::string url);
  Reply<HttpResult> Send(HttpRequest request);

  // Sends the request and delivers convert(result) instead of the result itself; `convert` runs
  // on the main thread when the answer has arrived, only if the Reply is still wanted.
  template <class T>
  Reply<T> SendAs(HttpRequest request, std::function<T(HttpResult)> convert) {
    auto made = MakeReply<T>();
    ReplySender<T> sender = made.second;
    uint64_t id = Start(std::move(request), [sender, convert = std::move(convert)](HttpResult r) mutable {
      if (sender.Abandoned()) return;
      sender.Send(convert(std::move(r)));
    });
    std::weak_ptr<int> alive = alive_;
    sender.OnAbandon([this, alive, id] {
      if (!alive.expired()) Cancel(id);
    });
    return std::move(made.first);
  }

  // --- the callback form under the calls ------------------------------------------------------
  // Starts the request; `done` runs once on the main thread from the frame hook, never inside this
  // call, unless the request is cancelled first. Picture downloads are decoded here, for every implementation.
  uint64_t Start(HttpRequest request, Done done);
  // Drops the request at once; its `done` never runs. Unknown or finished ids are ignored.
  void Cancel(uint64_t id);
  // While the engine's device has no internet route (Device::IsReachable), a request started
  // fails with a network error ("the network is unreachable") in the next frame hook, and
  // going off fails every request in flight the same way (its transfer is cancelled).
  static constexpr char kUnreachable[] = "the network is unreachable";

  // Requests started and not yet answered or cancelled (pictures being decoded included).
  virtual size_t InFlight() const = 0;

  // The one deliberate extra header of this client, for example "Authorization: Bearer ...":
  // sent on every request whose address starts with `urlPrefix` (a non-empty prefix; requests
  // to other addresses never carry it). An empty line clears it; a line holding a CR, LF or NUL,
  // or without "Name: ", is refused (false) and the previous header stays. Never logged.
  bool SetSessionHeader(std::string headerLine, std::string urlPrefix);
  const std::string& sessionHeader() const { return sessionHeader_; }

  // The decoder for picture downloads (the built-in one unless the front-end sets its own).
  void SetPictureDecoder(std::shared_ptr<const PictureDecoder> d);
  const PictureDecoder& pictureDecoder() const { return *decoder_; }

 protected:
  virtual uint64_t StartTransfer(HttpRequest request, Done done) = 0;
  virtual void CancelTransfer(uint64_t id) = 0;
  // Implementations call this first in their destructor: replies dropped from then on no longer
  // reach back into the client.
  void Retire();
  // Hands the pictures decoded since the last call to their callers; implementations call it
  // from their frame hook on the main thread.
  void DeliverDecoded();
  // Pictures handed to the decoding thread and not yet delivered.
  size_t Decoding() const { return decoding_.size(); }
  // The real client decodes on the worker thread; the loopback one decodes in the answer's frame,
  // so that tests of the callers see a picture in the frame after the call.
  void DecodeOffThread(bool on) { offThreadDecode_ = on; }

 private:
  class DecodeWorker;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::string sessionHeader_, sessionPrefix_;
  std::unique_ptr<DecodeWorker> worker_;
  std::map<uint64_t, Done> decoding_;
  bool offThreadDecode_ = false;  // by the id of the request whose picture is being decoded
  std::shared_ptr<const PictureDecoder> decoder_;
  struct Clients;  // the clients of one engine, oldest first
  std::weak_ptr<Clients> clients_;
  // Reachability: the engine's device, the requests in flight (their callers' `done`), and the
  // failures waiting for the next frame hook.
  void NetworkChanged(bool reachable);
  uint64_t StartOnline(HttpRequest request, Done done);
  void DeliverOffline();
  Engine* engine_ = nullptr;
  int reachHandler_ = 0, offlineHook_ = 0;
  std::map<uint64_t, std::shared_ptr<Done>> open_;
  std::vector<std::pair<uint64_t, Done>> offline_;
  uint64_t nextOfflineId_ = uint64_t(1) << 62;  // apart from the implementations' ids
};

}  // namespace eng::net
