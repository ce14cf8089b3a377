#include "Scenes.h"

#include <string>

#include "Widgets.h"
#include "scenes/Board.h"
#include "config/StaticGameVariablesController.h"
#include "config/StaticStrings.h"
#include "platform/engine/Engine.h"

namespace scenes {

namespace {

// The objects that live for the whole process. Whichever scene loads first creates them; the
// controller marks its object to survive every later load.
void EnsurePersistentObjects(eng::Engine& e) {
  if (e.Find("StaticGameVariablesContainer")) return;
  auto* o = e.CreateRoot("StaticGameVariablesContainer");
  o->size = {0, 0};
  o->AddComponent<StaticGameVariablesController>();
}

void BuildLoginSplash(eng::Engine& e) {
  EnsurePersistentObjects(e);
  auto* root = FullPanel(e, nullptr, "LoginSplash", palette::Background);
  Label(root, "Title", "Korvala", {360, 300}, {600, 120}, 84, palette::Accent, true);
  Label(root, "Subtitle", "Ludo for coins", {360, 390}, {600, 60}, 32, palette::Muted);
  auto* login = Place(root, "LoginView", {360, 760}, {720, 600});
  Label(login, "GuestBonus", "Sign-in bonus: " + std::to_string(StaticStrings::initCoinsCountGuest) + " coins",
        {360, 60}, {600, 60}, 30, palette::Text);
  Button(login, "PlayButton", "Play", {360, 200}, {420, 110}, palette::Green, [&e] { e.LoadScene("MenuScene"); });
}

void BuildMenuScene(eng::Engine& e) {
  EnsurePersistentObjects(e);
  auto* root = FullPanel(e, nullptr, "MenuScene", palette::Background);
  auto* top = Place(root, "TopBar", {360, 70}, {720, 140});
  top->AddPicture().color = palette::Panel;
  Label(top, "Coins", "0", {560, 70}, {260, 60}, 34, palette::Accent, true);
  Label(top, "Name", "", {200, 70}, {340, 60}, 30, palette::Text);
  Button(root, "PlayComputerButton", "Play vs Computer", {360, 560}, {520, 110}, palette::Blue,
         [&e] { e.LoadScene("GameScene"); });
  Button(root, "SignOutButton", "Sign out", {360, 1160}, {320, 90}, palette::Red, [&e] { e.LoadScene("LoginSplash"); });
}

void BuildGameScene(eng::Engine& e) {
  EnsurePersistentObjects(e);
  auto* root = FullPanel(e, nullptr, "GameScene", palette::Background);
  BuildBoard(e, root);
  Button(root, "LeaveButton", "Leave", {360, 1180}, {260, 80}, palette::Red, [&e] { e.LoadScene("MenuScene"); });
}

}  // namespace

void RegisterScenes(eng::Engine& e) {
  e.RegisterScene("LoginSplash", BuildLoginSplash);
  e.RegisterScene("MenuScene", BuildMenuScene);
  e.RegisterScene("GameScene", BuildGameScene);
}

nlohmann::json MatchState() { return nullptr; }

}  // namespace scenes
