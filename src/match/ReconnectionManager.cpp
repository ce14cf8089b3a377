#include "match/ReconnectionManager.h"

#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "config/StaticStrings.h"
#include "match/GameGUIController.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "wallet/Settlement.h"

using eng::Log;

namespace {

eng::Handle<ReconnectionManager>& Live() { return eng::Engine::CurrentService<eng::Handle<ReconnectionManager>>(); }

bool Shown(const eng::Handle<eng::ScreenObject>& h) {
  auto* o = h.get();
  return o && o->activeSelf();
}

}  // namespace

ReconnectionManager* ReconnectionManager::Instance() { return Live().get(); }

void ReconnectionManager::Awake() {
  if (auto* other = Instance(); other && other != this) {
    engine().Destroy(object());  // one per process
    return;
  }
  Live() = handle<ReconnectionManager>();
  engine().DontDestroyOnLoad(object());
}

void ReconnectionManager::OnDestroy() {
  if (Live().get() == this) Live().reset();
}

bool ReconnectionManager::MatchRunning() const {
  // The game screen watches its own connection (its waits and rejoin), and its finish window
  // leads back to the menu; the watchdog is for the rest of the time.
  return GameGUIController::Instance() != nullptr;
}

void ReconnectionManager::Show(const eng::Handle<eng::ScreenObject>& panel) {
  SetActive(panel, true);
  // Over whatever scene is shown (the watchdog's objects were made before it).
  object()->SetAsLastSibling();
}

bool ReconnectionManager::WouldChange() const {
  if (MatchRunning()) return false;
  const bool reachable = engine().device().IsReachable();
  const bool down = roomDisconnected && roomDisconnected();
  if (down && (!WasNetWorkGone || (!Shown(DisconnedPanel) && !Shown(RestartPanel)))) return true;
  if (!WasNetWorkGone && !reachable) return true;
  if (WasNetWorkGone && reachable && (Shown(DisconnedPanel) || !Shown(RestartPanel))) return true;
  return false;
}

uint64_t ReconnectionManager::IdleFrames(float) const {
  // The K key is input, which stops a time jump by itself.
  return WouldChange() ? 0 : UINT64_MAX;
}

void ReconnectionManager::Update() {
  if (StaticStrings::DebugInputs() && eng::Input::GetKeyDown("K")) {
    Log::Line(">>>>winAmountCall>>>>>" + ReadPrefText(eng::prefs(), PrefKeys::PID));
    Log::Line("___________add coin__________");
    StartTask(wallet::DebugCreditKeyK());
  }
  if (MatchRunning()) return;
  const bool reachable = engine().device().IsReachable();
  // 1. The room connection is down.
  if (roomDisconnected && roomDisconnected()) {
    if (!Shown(DisconnedPanel) && !Shown(RestartPanel)) Show(DisconnedPanel);
    WasNetWorkGone = true;
  } else if (!WasNetWorkGone && !reachable) {
    // 2. No route: the room connection goes as well.
    Log::Line("Network gone");
    if (disconnectRoom) disconnectRoom();
    Show(DisconnedPanel);
    WasNetWorkGone = true;
  }
  // 3. A route again after a loss: offer the restart.
  if (WasNetWorkGone && reachable && (Shown(DisconnedPanel) || !Shown(RestartPanel))) {
    SetActive(DisconnedPanel, false);
    Show(RestartPanel);
  }
}

void ReconnectionManager::Retart() {
  auto& e = engine();
  Log::Line("Restart");
  for (auto& name : managerObjects)
    if (auto* o = e.Find(name)) e.Destroy(o);
  e.LoadScene(startScene);
  if (Live().get() == this) Live().reset();  // the start screen makes a new one
  e.Destroy(object());
}

// ---- ConnectionLostController ---------------------------------------------------------------------

void ConnectionLostController::Awake() {
  auto& gm = GameManager::Instance();
  if (auto* other = gm.connectionLost.get(); other && other != this) {
    engine().Destroy(object());
    return;
  }
  gm.connectionLost = handle<ConnectionLostController>();
  engine().DontDestroyOnLoad(object());
}

void ConnectionLostController::Start() {
  if (!engine().device().IsReachable()) Log::Line("No Internet Connection");
}

void ConnectionLostController::OnDestroy() {
  auto& gm = GameManager::Instance();
  if (gm.connectionLost.get() == this) gm.connectionLost.reset();
}

void ConnectionLostController::showDialog() { SetActive(canvas, true); }
void ConnectionLostController::hideDialog() { SetActive(canvas, false); }

// ---- ReconnectWindowController ----------------------------------------------------------------------

void ReconnectWindowController::Awake() {
  auto& gm = GameManager::Instance();
  if (gm.reconnectingWindow && gm.reconnectingWindow.get() != window.get()) {
    engine().Destroy(object());
    return;
  }
  gm.reconnectingWindow = window;
  engine().DontDestroyOnLoad(object());
}

void ReconnectWindowController::OnDestroy() {
  auto& gm = GameManager::Instance();
  if (gm.reconnectingWindow.get() == window.get()) gm.reconnectingWindow.reset();
}

void ReconnectWindowController::destroy() { engine().Destroy(object()); }
