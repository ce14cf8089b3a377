#include "HttpClient.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/engine/Engine.h"

namespace eng::net {

struct HttpClient::Clients {
  std::vector<HttpClient*> list;
};

const char* MethodName(HttpMethod m) {
  switch (m) {
    case HttpMethod::Get: return "GET";
    case HttpMethod::PostForm: return "POST form";
    case HttpMethod::PostMultipart: return "POST multipart";
    case HttpMethod::PostJson: return "POST json";
    case HttpMethod::GetPicture: return "GET picture";
  }
  return "?";
}

std::string HttpResult::ErrorText() const {
  if (Ok()) return {};
  if (IsNetworkError()) return error.empty() ? std::string("network error") : error;
  std::string text = "HTTP " + std::to_string(status);
  if (!error.empty()) text += ": " + error;
  return text;
}

HttpResult HttpResult::NetworkError(std::string text) {
  HttpResult r;
  r.error = std::move(text);
  return r;
}

HttpClient::HttpClient(Engine& engine) : decoder_(std::make_shared<BuiltinPictureDecoder>()) {
  engine.Service<Clients>().list.push_back(this);
  clients_ = engine.WeakService<Clients>();
}

HttpClient::~HttpClient() {
  if (auto c = clients_.lock()) c->list.erase(std::remove(c->list.begin(), c->list.end(), this), c->list.end());
}

HttpClient* HttpClient::CurrentOrNull() {
  auto* e = Engine::CurrentOrNull();
  auto* c = e ? e->FindService<Clients>() : nullptr;
  return c && !c->list.empty() ? c->list.back() : nullptr;
}

HttpClient& HttpClient::Current() {
  auto* h = CurrentOrNull();
  if (!h) throw std::logic_error("no HTTP client exists");
  return *h;
}

void HttpClient::SetPictureDecoder(std::shared_ptr<const PictureDecoder> d) {
  decoder_ = d ? std::move(d) : std::make_shared<BuiltinPictureDecoder>();
}

uint64_t HttpClient::Start(HttpRequest request, Done done) {
  if (request.method == HttpMethod::GetPicture) {
    // The decoder is taken now, so a decoder change does not affect requests already started.
    done = [decoder = decoder_, name = request.url, done = std::move(done)](HttpResult r) {
      if (r.Ok()) {
        r.picture = decoder->Decode(r.body, name);
        if (!r.picture) r.error = "the picture could not be decoded";
      }
      done(std::move(r));
    };
  }
  return StartTransfer(std::move(request), std::move(done));
}

Reply<HttpResult> HttpClient::Send(HttpRequest request) {
  return SendAs<HttpResult>(std::move(request), [](HttpResult r) { return r; });
}

Reply<HttpResult> HttpClient::Get(std::string url) {
  HttpRequest r;
  r.url = std::move(url);
  return Send(std::move(r));
}

Reply<HttpResult> HttpClient::PostForm(std::string url, FormFields fields) {
  HttpRequest r;
  r.method = HttpMethod::PostForm;
  r.url = std::move(url);
  r.fields = std::move(fields);
  return Send(std::move(r));
}

Reply<HttpResult> HttpClient::PostMultipart(std::string url, FormFields fields, FilePart file) {
  HttpRequest r;
  r.method = HttpMethod::PostMultipart;
  r.url = std::move(url);
  r.fields = std::move(fields);
  r.file = std::move(file);
  return Send(std::move(r));
}

Reply<HttpResult> HttpClient::PostJson(std::string url, std::string json) {
  HttpRequest r;
  r.method = HttpMethod::PostJson;
  r.url = std::move(url);
  r.json = std::move(json);
  return Send(std::move(r));
}

Reply<HttpResult> HttpClient::GetPicture(std::string url) {
  HttpRequest r;
  r.method = HttpMethod::GetPicture;
  r.url = std::move(url);
  return Send(std::move(r));
}

}  // namespace eng::net
