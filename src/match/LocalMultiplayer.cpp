/*
 * Turns the set-up form into the match settings held by GameManager. SelectPlayers records the
 * head count as one of three flags, LocalMultiplayer4 reads those flags to decide how many names
 * to check, and PlayLocal then switches to the game screen. Without a chosen count or with a short
 * name, nothing reaches GameManager.
 */
#include "match/LocalMultiplayer.h"

#include <algorithm>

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
void SetText(const eng::Handle<eng::ScreenObject>& h, const std::string& s) {
  if (auto* o = h.get()) o->SetText(s);
}
// Letters as typed: UTF-8 code points, not bytes.
int Letters(const std::string& s) {
  // Continuation bytes (10xxxxxx) are skipped, so "José", five bytes long, counts as 4 and is too
  // short.
  int n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}
}  // namespace

void LocalMultiplayer::Awake() {
  SetInput(MyOwn1, GameManager::Instance().nameMy);
  SetInput(LocalPlayerName1, "Player 1");
  SetInput(LocalPlayerName2, "Player 2");
  SetInput(LocalPlayerName3, "Player 3");
}

void LocalMultiplayer::SelectPlayers(int choice) {
  // Clearing all three first keeps at most one flag set; an unknown choice leaves none, which
  // LocalMultiplayer4 answers with a notice.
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
  if (others == 0) {
    SetText(Notice, "Choose how many people play");
    return;
  }
  const eng::Handle<eng::ScreenObject>* inputs[] = {&LocalPlayerName1, &LocalPlayerName2, &LocalPlayerName3};
  // Always three entries, so names beyond the chosen count stay empty.
  std::vector<std::string> list(3);
  for (int i = 0; i < others; ++i) {
    list[size_t(i)] = TextOf(*inputs[i]);
    if (Letters(list[size_t(i)]) < kMinNameLength) {
      SetText(Notice, "Each name needs " + std::to_string(kMinNameLength) + " letters or more: \"" +
                          list[size_t(i)] + "\" is too short");
      return;
    }
  }
  SetText(Notice, "");
  auto& gm = GameManager::Instance();
  gm.nameMy = TextOf(MyOwn1);
  Opponet1 = list[0];
  Opponet2 = list[1];
  Opponet3 = list[2];
  gm.requiredPlayers = others + 1;
  gm.opponentsNames = list;
  static const char* kIds[] = {"555_BOT", "556_BOT", "557_BOT"};
  // Index 0 is the owner and i + 1 is opponent i; with no avatars to choose from, everyone keeps
  // LocalPlayer.
  std::vector<eng::Picture> faces(size_t(others) + 1, LocalPlayer);
  if (!avatars.empty()) {
    faces[0] = gm.avatarMy ? gm.avatarMy : avatars[0];
    size_t next = 0;
    for (size_t k = 1; k < faces.size(); ++k) {
      // Compares only with faces already dealt. With pictures A, B, C, D and an owner holding B,
      // the others get A, C and D. When the pictures run out, the owner's face is repeated.
      auto taken = [&](const eng::Picture& p) { return std::find(faces.begin(), faces.begin() + long(k), p) != faces.begin() + long(k); };
      while (next < avatars.size() && taken(avatars[next])) ++next;
      faces[k] = next < avatars.size() ? avatars[next++] : faces[0];
    }
  }
  gm.avatarMy = faces[0];
  for (int i = 0; i < 3; ++i) {
    const bool used = i < others;
    // Slots of a larger table set up earlier stay empty, so that no stale seat joins.
    gm.opponentsIDs[size_t(i)] = used ? kIds[i] : "";
    gm.opponentsAvatars[size_t(i)] = used ? faces[size_t(i) + 1] : eng::Picture{};
  }
  PlayLocal();
}

void LocalMultiplayer::PlayLocal() {
  eng::Log::Line("PlayLocal");
  auto& gm = GameManager::Instance();
  gm.SetUpPassAndPlay();
  gm.payoutCoins = 0;
  gm.GameScene = "GameScene";
  // A repeated call refreshes the settings but does not load the scene again while the flag is
  // set.
  if (!gm.gameSceneStarted) engine().LoadScene(gm.GameScene);
  gm.gameSceneStarted = true;
}
