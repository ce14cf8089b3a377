// The process-wide connection watchdog and its two companions, kept across scene loads.
//
// ReconnectionManager, made with the first scene, watches the room connection every frame
// outside the game screen (which has its own waits): a lost room connection, or no
// internet route at all (then it drops the room connection itself), shows `DisconnedPanel`; once
// a loss was seen and a route exists again, `RestartPanel` offers the restart (`Retart`), which
// destroys the room-service and sign-in managers, loads the start screen and goes itself, so that
// everything starts again from the sign-in. With the setting `debugInputs` only, the K key
// credits the own account (a developer input; in a game for money it would be a way in).
//
// ConnectionLostController registers as GameManager's `connectionLost` and shows its `canvas` on
// `showDialog`; ReconnectWindowController registers its `window` as GameManager's
// `reconnectingWindow`.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ScreenObject.h"

class ReconnectionManager : public eng::Behaviour {
 public:
  static ReconnectionManager* Instance();  // the running engine's watchdog, or null

  bool WasNetWorkGone = false;
  eng::Handle<eng::ScreenObject> DisconnedPanel, RestartPanel;

  // Supplied by whoever makes it: whether the room connection is down now (it was up and ended
  // without being asked to), and the request that drops it as a lost network would.
  std::function<bool()> roomDisconnected;
  std::function<void()> disconnectRoom;
  // What the restart destroys, and the scene it loads (the first of the build).
  std::vector<std::string> managerObjects{"PFMAnger", "FB"};
  std::string startScene = "LoginSplash";

  void Awake() override;
  void Update() override;
  uint64_t IdleFrames(float dt) const override;
  void OnDestroy() override;

  void Retart();

 private:
  bool MatchRunning() const;
  bool WouldChange() const;
  void Show(const eng::Handle<eng::ScreenObject>& panel);
};

class ConnectionLostController : public eng::Behaviour {
 public:
  eng::Handle<eng::ScreenObject> canvas;
  void Awake() override;
  void Start() override;  // logs "No Internet Connection" without an internet route
  void OnDestroy() override;
  void showDialog();
  void hideDialog();
};

class ReconnectWindowController : public eng::Behaviour {
 public:
  eng::Handle<eng::ScreenObject> window;
  void Awake() override;
  void OnDestroy() override;
  void destroy();  // removes the window and this component at once
};
