#include "lobby/InitMenuScript.h"

#include "config/GameManager.h"
#include "lobby/PlayFabManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

void InitMenuScript::Awake() { GameManager::Instance().initMenuScript = handle<InitMenuScript>(); }

void InitMenuScript::OnDestroy() {
  auto& gm = GameManager::Instance();
  if (gm.initMenuScript.get() == this) gm.initMenuScript.reset();
}

void InitMenuScript::playOffline() {
  eng::Log::Line("cALLING playOffline");
  auto& gm = GameManager::Instance();
  gm.offlineMode = true;
  gm.isLocalMultiplayer = true;
  gm.isPlayingWithComputer = true;
  gm.roomOwner = true;
  gm.isLocalPLay = false;
  gm.GameScene = "GameScene";
  auto* pm = PlayFabManager::Ensure(engine());
  pm->roomOwner = true;
  pm->PlayofflineMode();
}
