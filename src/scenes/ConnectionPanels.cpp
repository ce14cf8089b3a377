// The process-wide connection objects, made with the first scene and kept across scene loads:
// the watchdog with its two panels ("DisconnedPanel": the connection is gone; "RestartPanel":
// it is back, restart), the no-internet dialog and the reconnecting window. They look like the
// screens' own windows (Widgets.h).
#include "Widgets.h"
#include "config/GameManager.h"
#include "lobby/PlayFabManager.h"
#include "match/ReconnectionManager.h"
#include "platform/net/RoomClient.h"
#include "scenes/SceneParts.h"

namespace scenes {

namespace {

// A dark full-screen overlay with a card, a title and a message; inactive. Answers the card.
eng::ScreenObject* Notice(eng::Engine& e, eng::ScreenObject* root, const std::string& name, const std::string& title,
                          const std::string& message, eng::Vec2 cardSize) {
  auto* panel = FullPanel(e, root, name, palette::Shade);
  auto* card = Card(panel, name + "Card", {360, 640}, cardSize, kWindowHeader);
  Label(card, name + "Title", title, {cardSize.x / 2, 60}, {cardSize.x - 60, 70}, 40, palette::Accent, true);
  Label(card, name + "Text", message, {cardSize.x / 2, 150}, {cardSize.x - 60, 100}, 28, palette::Text);
  panel->SetActive(false);
  return card;
}

eng::net::RoomClient* WatchedClient() {
  if (auto* pm = PlayFabManager::Instance())
    if (auto* c = pm->roomClient()) return c;
  return eng::net::RoomClient::CurrentOrNull();
}

}  // namespace

void EnsureConnectionObjects(eng::Engine& e) {
  e.BeginBuild();
  if (!ReconnectionManager::Instance()) {
    auto* root = e.CreateRoot("ReconnectionManager");
    root->FillParent();
    auto* watchdog = root->AddComponent<ReconnectionManager>();
    Notice(e, root, "DisconnedPanel", "Connection lost",
           "The game service cannot be reached. Check the internet connection.", {600, 300});
    auto* restart = Notice(e, root, "RestartPanel", "Connection is back", "Restart the game to go on.", {600, 360});
    eng::Handle<ReconnectionManager> wh = watchdog->handle<ReconnectionManager>();
    Button(restart, "RestartButton", "Restart", {300, 280}, {260, 80}, palette::Green, [wh] {
      if (auto* w = wh.get()) w->Retart();
    });
    watchdog->DisconnedPanel = root->FindChild("DisconnedPanel")->handle();
    watchdog->RestartPanel = root->FindChild("RestartPanel")->handle();
    watchdog->roomDisconnected = [] {
      auto* c = WatchedClient();
      return c && c->connection() == eng::net::RoomConnection::Disconnected;
    };
    watchdog->disconnectRoom = [] {
      if (auto* c = WatchedClient()) c->Disconnect();
    };
    // The room-service manager's object here is "PlayFabManager"; the restart takes it too.
    watchdog->managerObjects = {"PFMAnger", "PlayFabManager", "FB"};
    watchdog->startScene = "LoginSplash";
  }
  if (!GameManager::Instance().connectionLost) {
    auto* root = e.CreateRoot("ConnectionLost");
    root->FillParent();
    auto* c = root->AddComponent<ConnectionLostController>();
    auto* card = Notice(e, root, "ConnectionLostCanvas", "No Internet Connection",
                        "Connect to the internet to play online.", {600, 320});
    auto* canvas = root->FindChild("ConnectionLostCanvas");
    eng::Handle<ConnectionLostController> ch = c->handle<ConnectionLostController>();
    Button(card, "ConnectionLostClose", "OK", {300, 250}, {200, 72}, palette::Blue, [ch] {
      if (auto* me = ch.get()) me->hideDialog();
    });
    c->canvas = canvas->handle();
  }
  if (!GameManager::Instance().reconnectingWindow) {
    auto* root = e.CreateRoot("ReconnectWindow");
    root->FillParent();
    Notice(e, root, "ReconnectingWindow", "Reconnecting", "Please wait...", {560, 260});
    auto* w = root->AddComponent<ReconnectWindowController>();
    w->window = root->FindChild("ReconnectingWindow")->handle();
  }
  e.EndBuild();
}

}  // namespace scenes
