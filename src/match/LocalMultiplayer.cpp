#include "match/LocalMultiplayer.h"

#include "config/GameManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace {
std::string TextOf(const eng::Handle<eng::ScreenObject>& h) {
  auto* o = h.get();
  return o && o->input() ? o->input()->text : std::string();
}
void SetInput(const eng::Handle<eng::ScreenObject>& h, const std::string& s) {
  if (auto* o = h.get()) o->SetInputText(s, false);
}
void SetActive(const eng::Handle<eng::ScreenObject>& h, bool on) {
  if (auto* o = h.get()) o->SetActive(on);
}
}  // namespace

void LocalMultiplayer::Awake() {
  SetInput(MyOwn1, GameManager::Instance().nameMy);
  SetInput(LocalPlayerName1, "Player 1");
  SetInput(LocalPlayerName2, "Player 2");
  SetInput(LocalPlayerName3, "Player 3");
}

void LocalMultiplayer::SelectPlayers(int choice) {
  LocalT1isOn = LocalT2isOn = LocalT3isOn = false;
  switch (choice) {
    case 1:
      NumberofLocalPlayer = 2;
      LocalT1isOn = true;
      SetActive(LocalPlayerName2, false);
      SetActive(LocalPlayerName3, false);
      break;
    case 2:
      NumberofLocalPlayer = 3;
      LocalT2isOn = true;
      SetActive(LocalPlayerName2, true);
      SetActive(LocalPlayerName3, false);
      break;
    case 3:
      NumberofLocalPlayer = 4;
      LocalT3isOn = true;
      SetActive(LocalPlayerName2, true);
      SetActive(LocalPlayerName3, true);
      break;
    default:
      break;
  }
}

void LocalMultiplayer::LocalMultiplayer4() {
  int others = LocalT1isOn ? 1 : LocalT2isOn ? 2 : LocalT3isOn ? 3 : 0;
  if (others == 0) return;
  const eng::Handle<eng::ScreenObject>* inputs[] = {&LocalPlayerName1, &LocalPlayerName2, &LocalPlayerName3};
  std::vector<std::string> list(3);
  for (int i = 0; i < others; ++i) {
    list[size_t(i)] = TextOf(*inputs[i]);
    if (int(list[size_t(i)].size()) < kMinNameLength) return;
  }
  auto& gm = GameManager::Instance();
  gm.nameMy = TextOf(MyOwn1);
  Opponet1 = list[0];
  Opponet2 = list[1];
  Opponet3 = list[2];
  gm.requiredPlayers = others + 1;
  gm.opponentsNames = list;
  static const char* kIds[] = {"555_BOT", "556_BOT", "557_BOT"};
  gm.avatarMy = LocalPlayer;
  for (int i = 0; i < 3; ++i) {
    const bool used = i < others;
    // Slots of a larger table set up earlier stay empty, so that no stale seat joins.
    gm.opponentsIDs[size_t(i)] = used ? kIds[i] : "";
    gm.opponentsAvatars[size_t(i)] = used ? LocalPlayer : eng::Picture{};
  }
  PlayLocal();
}

void LocalMultiplayer::PlayLocal() {
  eng::Log::Line("PlayLocal");
  auto& gm = GameManager::Instance();
  gm.SetUpPassAndPlay();
  gm.payoutCoins = 0;
  gm.GameScene = "GameScene";
  if (!gm.gameSceneStarted) engine().LoadScene(gm.GameScene);
  gm.gameSceneStarted = true;
}
