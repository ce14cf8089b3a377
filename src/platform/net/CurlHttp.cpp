#include "CurlHttp.h"

#include <curl/curl.h>

#include <cstring>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Settings.h"

namespace eng::net {

namespace {

void GlobalInitOnce() {
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

}  // namespace

HttpLimits HttpLimits::FromSettings(const Settings& s) {
  HttpLimits l;
  if (int v = s.GetInt("httpTimeoutMs", 0); v > 0) l.timeoutMs = v;
  if (int v = s.GetInt("httpMaxJsonBytes", 0); v > 0) l.maxJsonBytes = size_t(v);
  if (int v = s.GetInt("httpMaxPictureBytes", 0); v > 0) l.maxPictureBytes = size_t(v);
  return l;
}

struct CurlHttp::Transfer {
  uint64_t id = 0;
  CURL* easy = nullptr;
  curl_mime* mime = nullptr;
  curl_slist* headers = nullptr;
  std::string body;      // the request body; libcurl reads it in place
  std::string received;  // the answer's body
  size_t maxBytes = 0;   // the cap on `received`
  std::string refused;   // why the write callback ended the transfer
  char errorText[CURL_ERROR_SIZE] = {};
  Done done;
  bool finished = false;  // removed from the multi handle, answer in `result`
  HttpResult result;

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (mime) curl_mime_free(mime);
    if (headers) curl_slist_free_all(headers);
  }

  // libcurl's write callback. Returning less than it was given ends the transfer. Nothing may
  // be thrown through libcurl, so an allocation failure ends the transfer as well.
  static size_t Collect(char* data, size_t size, size_t count, void* user) noexcept {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    try {
      if (n > t->maxBytes || t->received.size() > t->maxBytes - n) {
        t->refused = "the reply is larger than " + std::to_string(t->maxBytes) + " bytes";
        return 0;
      }
      t->received.append(data, n);
      return n;
    } catch (...) {
      t->refused = "out of memory while receiving the reply";
      return 0;
    }
  }
};

CurlHttp::CurlHttp(Engine& engine, HttpLimits limits) : HttpClient(engine), engine_(engine), limits_(limits) {
  GlobalInitOnce();
  DecodeOffThread(true);
  multi_ = curl_multi_init();
  hook_ = engine_.AddFrameHook([this] { Poll(); });
  probe_ = engine_.AddBusyProbe([this] { return InFlight() > 0; });
}

CurlHttp::~CurlHttp() {
  Retire();
  engine_.RemoveFrameHook(hook_);
  engine_.RemoveBusyProbe(probe_);
  auto* multi = static_cast<CURLM*>(multi_);
  for (auto& [id, t] : transfers_)
    if (t->easy && !t->finished) curl_multi_remove_handle(multi, t->easy);
  transfers_.clear();
  curl_multi_cleanup(multi);
}

uint64_t CurlHttp::StartTransfer(HttpRequest request, Done done) {
  auto t = std::make_unique<Transfer>();
  t->id = nextId_++;
  t->done = std::move(done);
  t->maxBytes = request.method == HttpMethod::GetPicture ? limits_.maxPictureBytes : limits_.maxJsonBytes;
  CURL* e = t->easy = curl_easy_init();
  if (!e) {
    // Answered at the next poll like any other failure, never inside this call.
    std::strncpy(t->errorText, "the request could not be created", CURL_ERROR_SIZE - 1);
  } else {
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, reinterpret_cast<void*>(uintptr_t(t->id)));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorText);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::Collect);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, limits_.timeoutMs);
    // A body stated larger than the cap is refused before it streams in.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(t->maxBytes));
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // libcurl would add "Accept: */*" to every request and "Expect: 100-continue" to larger
    // bodies; an empty value removes its own header. The request carries nothing beyond its
    // body, its content type and the session header where it applies.
    t->headers = curl_slist_append(t->headers, "Accept:");
    t->headers = curl_slist_append(t->headers, "Expect:");
    for (const auto& h : request.headers) t->headers = curl_slist_append(t->headers, h.c_str());
    // A request with the session header is not redirected: the header goes only to the
    // addresses it was given for, never on to wherever a reply points.
    if (!request.headers.empty()) curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    switch (request.method) {
      case HttpMethod::Get:
      case HttpMethod::GetPicture:
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        break;
      case HttpMethod::PostForm:
        t->body = FormBody(request.fields);
        t->headers = curl_slist_append(t->headers, "Content-Type: application/x-www-form-urlencoded");
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.c_str());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t->body.size()));
        break;
      case HttpMethod::PutJson:
      case HttpMethod::PatchJson:
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method == HttpMethod::PutJson ? "PUT" : "PATCH");
        [[fallthrough]];
      case HttpMethod::PostJson:
        t->body = std::move(request.json);
        t->headers = curl_slist_append(t->headers, "Content-Type: application/json");
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.c_str());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t->body.size()));
        break;
      case HttpMethod::PostMultipart: {
        t->mime = curl_mime_init(e);
        for (auto& [name, value] : request.fields) {
          curl_mimepart* part = curl_mime_addpart(t->mime);
          curl_mime_name(part, name.c_str());
          curl_mime_data(part, value.data(), value.size());
        }
        if (request.file) {
          curl_mimepart* part = curl_mime_addpart(t->mime);
          curl_mime_name(part, request.file->fieldName.c_str());
          curl_mime_filename(part, request.file->fileName.c_str());
          curl_mime_type(part, request.file->contentType.c_str());
          curl_mime_data(part, request.file->bytes.data(), request.file->bytes.size());  // copied by libcurl
        }
        curl_easy_setopt(e, CURLOPT_MIMEPOST, t->mime);
        break;
      }
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    if (curl_multi_add_handle(static_cast<CURLM*>(multi_), e) != CURLM_OK) {
      curl_easy_cleanup(e);
      t->easy = nullptr;
      std::strncpy(t->errorText, "the request could not be started", CURL_ERROR_SIZE - 1);
    }
  }
  uint64_t id = t->id;
  transfers_.emplace(id, std::move(t));
  return id;
}

void CurlHttp::CancelTransfer(uint64_t id) {
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return;
  auto t = std::move(it->second);
  transfers_.erase(it);
  if (t->easy && !t->finished) curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
  // t and its easy handle go here; its `done` is never called.
}

void CurlHttp::Poll() {
  DeliverDecoded();
  if (transfers_.empty()) return;
  auto* multi = static_cast<CURLM*>(multi_);
  int running = 0;
  curl_multi_perform(multi, &running);

  // Mark the finished transfers first, then deliver them one by one: an answer resumes a task,
  // which may start new requests or cancel others (also finished ones, whose answer is then dropped).
  std::vector<uint64_t> finished;
  for (auto& [id, t] : transfers_)
    if (!t->easy) {  // could not be started
      t->result = HttpResult::NetworkError(t->errorText);
      t->finished = true;
      finished.push_back(id);
    }
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    void* priv = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
    auto it = transfers_.find(uint64_t(reinterpret_cast<uintptr_t>(priv)));
    if (it == transfers_.end()) continue;
    Transfer& t = *it->second;
    curl_multi_remove_handle(multi, t.easy);
    HttpResult& r = t.result;
    if (msg->data.result != CURLE_OK) {
      if (!t.refused.empty()) r.error = t.refused;
      else if (msg->data.result == CURLE_FILESIZE_EXCEEDED)
        r.error = "the reply is larger than " + std::to_string(t.maxBytes) + " bytes";
      else r.error = t.errorText[0] ? std::string(t.errorText) : std::string(curl_easy_strerror(msg->data.result));
      t.received.clear();
      t.received.shrink_to_fit();
    } else {
      long status = 0;
      curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
      r.status = status;
      r.body = std::move(t.received);
      if (status == 0) r.error = "no HTTP answer";
    }
    t.finished = true;
    finished.push_back(it->first);
  }
  for (uint64_t id : finished) {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) continue;  // cancelled by an answer delivered before it
    auto t = std::move(it->second);
    transfers_.erase(it);
    Done done = std::move(t->done);
    HttpResult r = std::move(t->result);
    t.reset();
    if (done) done(std::move(r));
  }
}

}  // namespace eng::net
