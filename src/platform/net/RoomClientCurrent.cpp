// Which room client belongs to which engine: kept apart from RoomClient.cpp so that the frame
// codec and the message dispatch build without the engine (the fuzz target).
#include <stdexcept>

#include "RoomClient.h"
#include "platform/engine/Engine.h"

namespace eng::net {

RoomClient::RoomClient(Engine& engine) {
  engine.Service<Clients>().list.push_back(this);
  clients_ = engine.WeakService<Clients>();
  const int handler = engine.device().OnReachability([this](bool on) {
    if (!on) Disconnect();
  });
  unhook_ = [&engine, handler] { engine.device().RemoveReachabilityHandler(handler); };
}

RoomClient* RoomClient::CurrentOrNull() {
  auto* e = Engine::CurrentOrNull();
  auto* c = e ? e->FindService<Clients>() : nullptr;
  return c && !c->list.empty() ? c->list.back() : nullptr;
}

RoomClient& RoomClient::Current() {
  auto* r = CurrentOrNull();
  if (!r) throw std::logic_error("no room client exists");
  return *r;
}

}  // namespace eng::net
