/*
 * Holds the database client's registration, its result values and the Reply forms of get, put and
 * patch. Clients list themselves in an engine service, and CurrentOrNull returns the newest one
 * still listed. The Reply forms wrap the callback forms through AsReply, which cancels the request
 * when its reply is abandoned.
 */
#include "RealtimeDatabase.h"

#include <algorithm>
#include <stdexcept>

#include "Url.h"
#include "platform/engine/Engine.h"

namespace eng::net {

DbResult DbResult::Success(nlohmann::json data, long status) {
  DbResult r;
  r.ok = true;
  r.status = status;
  r.data = std::move(data);
  return r;
}

DbResult DbResult::Failure(long status, std::string error) {
  DbResult r;
  r.status = status;
  r.error = std::move(error);
  // An empty error with status 404 becomes "HTTP 404"; with status 0 it becomes "network error".
  if (r.error.empty()) r.error = status ? "HTTP " + std::to_string(status) : "network error";
  return r;
}

std::string DbEncodePath(const std::string& path) {
  std::string out;
  for (const auto& level : DbPathLevels(path)) {
    if (!out.empty()) out.push_back('/');
    // Levels are encoded one by one so that the slashes between them stay literal.
    out += PercentEncode(level);
  }
  return out;
}

struct RealtimeDatabase::Clients {
  std::vector<RealtimeDatabase*> list;
};

RealtimeDatabase::RealtimeDatabase(Engine& engine) : engine_(&engine) {
  engine.Service<Clients>().list.push_back(this);
  clients_ = engine.WeakService<Clients>();
  reachHandler_ = engine.device().OnReachability([this](bool on) { NetworkChanged(on); });
}

RealtimeDatabase::~RealtimeDatabase() {
  if (auto c = clients_.lock()) {  // the engine's services still stand, so the engine does too
    // Removes by value, so clients may be destroyed in any order.
    std::erase(c->list, this);
    engine_->device().RemoveReachabilityHandler(reachHandler_);
  }
}

RealtimeDatabase* RealtimeDatabase::CurrentOrNull() {
  auto* e = Engine::CurrentOrNull();
  auto* c = e ? e->FindService<Clients>() : nullptr;
  return c && !c->list.empty() ? c->list.back() : nullptr;
}

RealtimeDatabase& RealtimeDatabase::Current() {
  auto* d = CurrentOrNull();
  if (!d) throw std::logic_error("no realtime database client exists");
  return *d;
}

template <class F>
Reply<DbResult> RealtimeDatabase::AsReply(F start) {
  auto made = MakeReply<DbResult>();
  ReplySender<DbResult> sender = made.second;
  uint64_t id = start([sender](DbResult r) mutable {
    if (!sender.Abandoned()) sender.Send(std::move(r));
  });
  // A reply can outlive the client; the expired pointer then prevents a Cancel on a destroyed
  // object.
  std::weak_ptr<int> alive = alive_;
  sender.OnAbandon([this, alive, id] {
    if (!alive.expired()) Cancel(id);
  });
  return std::move(made.first);
}

Reply<DbResult> RealtimeDatabase::GetReply(const std::string& path) {
  return AsReply([&](Done d) { return Get(path, std::move(d)); });
}

Reply<DbResult> RealtimeDatabase::PutReply(const std::string& path, nlohmann::json value) {
  // Capturing by reference and moving the value work because AsReply calls start once, before it
  // returns.
  return AsReply([&](Done d) { return Put(path, std::move(value), std::move(d)); });
}

Reply<DbResult> RealtimeDatabase::PatchReply(const std::string& path, nlohmann::json children) {
  return AsReply([&](Done d) { return Patch(path, std::move(children), std::move(d)); });
}

}  // namespace eng::net
