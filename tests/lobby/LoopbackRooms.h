// Test helper: the engine's room clients become loopback clients of one in-process room service.
#pragma once

#include <memory>
#include <vector>

#include "lobby/PlayFabManager.h"
#include "platform/engine/Engine.h"
#include "platform/net/LoopbackRoom.h"

inline void UseLoopbackRooms(eng::Engine& e, std::shared_ptr<eng::net::LoopbackRoomService> svc =
                                                 std::make_shared<eng::net::LoopbackRoomService>()) {
  e.Service<RoomClientFactory>().make = [svc](eng::Engine& en) {
    return std::make_shared<eng::net::LoopbackRoomClient>(en, svc);
  };
}

// The devices of one test, each on its own engine, run frame by frame together on one virtual
// clock. A device that has `loadedAt` is told when its game screen was loaded.
template <class Device>
class LockStepDevices {
 protected:
  static constexpr float kFrame = 1.0f / 30;
  std::vector<std::unique_ptr<Device>> devices;
  double now = 0;

  void Step(double seconds) {
    const double until = now + seconds;
    while (now < until - 1e-9) {
      now += kFrame;
      for (auto& d : devices) {
        eng::Engine::Use u(*d->e);
        d->e->Frame(kFrame);
        if constexpr (requires { d->loadedAt; })
          if (d->loadedAt < 0 && d->e->sceneName() == "GameScene") d->loadedAt = now;
      }
    }
  }
  // Steps until `done` holds (or `limit` seconds went by); answers the time it took.
  template <class F>
  double StepUntil(F done, double limit) {
    const double start = now;
    while (!done() && now - start < limit) Step(kFrame);
    return now - start;
  }
};
