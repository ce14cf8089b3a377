// Test helper: the engine's room clients become loopback clients of one in-process room service.
#pragma once

#include <memory>

#include "lobby/PlayFabManager.h"
#include "platform/engine/Engine.h"
#include "platform/net/LoopbackRoom.h"

inline void UseLoopbackRooms(eng::Engine& e, std::shared_ptr<eng::net::LoopbackRoomService> svc =
                                                 std::make_shared<eng::net::LoopbackRoomService>()) {
  e.Service<RoomClientFactory>().make = [svc](eng::Engine& en) {
    return std::make_shared<eng::net::LoopbackRoomClient>(en, svc);
  };
}
