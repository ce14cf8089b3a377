// "MenuScene", as far as the match needs it: the local player's name and coins, the rule set,
// a game against the computer with two or four seats, and the pass-and-play set-up screen.
#include "Widgets.h"
#include "config/Artwork.h"
#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "lobby/InitMenuScript.h"
#include "match/LocalMultiplayer.h"
#include "scenes/SceneParts.h"

namespace scenes {

namespace {

using eng::Vec2;

struct ModeChoice {
  const char* name;
  const char* label;
  MyGameMode mode;
};
constexpr ModeChoice kModes[] = {{"ModeClassic", "Classic", MyGameMode::Classic},
                                 {"ModeQuick", "Quick", MyGameMode::Quick},
                                 {"ModeMaster", "Master", MyGameMode::Master}};

// A labelled switch; `onChange` gets the new value.
eng::ScreenObject* Switch(eng::ScreenObject* parent, const std::string& name, const std::string& label, Vec2 pos,
                          bool on, std::function<void(bool)> onChange) {
  auto* row = Place(parent, name + "Row", pos, {300, 64});
  Label(row, "Label", label, {100, 32}, {180, 50}, 30, palette::Text, true)->text()->align = eng::Align::Left;
  auto* t = Place(row, name, {245, 32}, {90, 48});
  auto& toggle = t->AddToggle(on);
  if (onChange) toggle.AddListener(std::move(onChange));
  return t;
}

// Switches of which exactly one is on: turning one on turns the others off; the one that is on
// cannot be turned off by itself.
void RadioGroup(std::vector<eng::ScreenObject*> items, std::function<void(int)> chose) {
  std::vector<eng::Handle<eng::ScreenObject>> hs;
  for (auto* o : items) hs.push_back(o->handle());
  for (size_t i = 0; i < items.size(); ++i)
    items[i]->toggle()->AddListener([hs, i, chose](bool on) {
      if (!on) {
        if (auto* me = hs[i].get()) me->SetToggle(true, false);
        return;
      }
      for (size_t k = 0; k < hs.size(); ++k)
        if (k != i)
          if (auto* o = hs[k].get()) o->SetToggle(false, false);
      chose(int(i));
    });
}

eng::ScreenObject* Input(eng::ScreenObject* parent, const std::string& name, const std::string& placeholder,
                         Vec2 pos) {
  auto* o = Place(parent, name, pos, {460, 70});
  o->AddPicture(RoundedPicture({460, 70}, 16)).color = eng::Color::Hex(0xF4F6FB);
  auto& in = o->AddInput(placeholder);
  in.characterLimit = 20;
  auto& t = o->AddText();
  t.fontSize = 30;
  t.color = eng::Color::Hex(0x1F2A44);
  t.align = eng::Align::Left;
  return o;
}

void BuildLocalMultiplayer(eng::Engine& e, eng::ScreenObject* root) {
  auto* panel = FullPanel(e, root, "LocalMultiplayerPanel", eng::Color{12, 16, 28, 235});
  auto* card = Place(panel, "Card", {360, 640}, {620, 1000});
  card->AddPicture(RoundedPicture({620, 1000}, 30)).color = palette::Panel;
  Label(card, "Title", "Pass and play", {310, 60}, {560, 70}, 44, palette::Accent, true);
  Label(card, "HowMany", "How many people?", {310, 140}, {560, 50}, 28, palette::Muted);
  auto* lm = panel->AddComponent<LocalMultiplayer>();
  eng::Handle<LocalMultiplayer> h = lm->handle<LocalMultiplayer>();
  std::vector<eng::ScreenObject*> counts;
  for (int k = 0; k < 3; ++k) {
    std::string n = std::to_string(k + 2);
    auto* row = Place(card, "LocalPlayers" + n + "Row", {110.f + 200 * k, 210}, {180, 64});
    Label(row, "Label", n, {40, 32}, {60, 50}, 34, palette::Text, true);
    auto* t = Place(row, "LocalPlayers" + n, {120, 32}, {90, 48});
    t->AddToggle(false);
    counts.push_back(t);
  }
  RadioGroup(counts, [h](int i) {
    if (auto* l = h.get()) l->SelectPlayers(i + 1);
  });
  Label(card, "YouLabel", "You", {310, 290}, {460, 40}, 24, palette::Muted)->text()->align = eng::Align::Left;
  auto* me = Input(card, "MyOwn1", "Your name", {310, 340});
  Label(card, "OthersLabel", "The others (5 letters or more)", {310, 420}, {460, 40}, 24, palette::Muted)
      ->text()
      ->align = eng::Align::Left;
  auto* n1 = Input(card, "LocalPlayerName1", "Player 1", {310, 470});
  auto* n2 = Input(card, "LocalPlayerName2", "Player 2", {310, 560});
  auto* n3 = Input(card, "LocalPlayerName3", "Player 3", {310, 650});
  lm->MyOwn1 = me->handle();
  lm->LocalPlayerName1 = n1->handle();
  lm->LocalPlayerName2 = n2->handle();
  lm->LocalPlayerName3 = n3->handle();
  lm->LocalPlayer = DefaultAvatars().size() > 1 ? DefaultAvatars()[1] : DefaultAvatars()[0];
  Button(card, "StartLocalGame", "Start", {310, 790}, {320, 100}, palette::Green, [h] {
    if (auto* l = h.get()) l->LocalMultiplayer4();
  });
  eng::Handle<eng::ScreenObject> ph = panel->handle();
  Button(card, "CloseLocal", "Back", {310, 910}, {220, 76}, palette::Red, [ph] {
    if (auto* p = ph.get()) p->SetActive(false);
  });
  panel->SetActive(false);
}

}  // namespace

void BuildMenuScene(eng::Engine& e) {
  EnsurePersistentObjects(e);
  auto& gm = GameManager::Instance();
  if (gm.nameMy.empty()) gm.nameMy = ReadPrefText(e.prefs(), PrefKeys::N);
  if (gm.nameMy.empty()) gm.nameMy = "Player";
  // The last picture is never given to a computer seat.
  if (!gm.avatarMy) gm.avatarMy = DefaultAvatars().back();

  auto* root = FullPanel(e, nullptr, "MenuScene", palette::Background);
  auto* menu = root->AddComponent<InitMenuScript>();
  eng::Handle<InitMenuScript> mh = menu->handle<InitMenuScript>();
  auto* top = Place(root, "TopBar", {360, 70}, {720, 140});
  top->AddPicture().color = palette::Panel;
  Label(top, "Coins", std::to_string(ReadPrefInt(e.prefs(), PrefKeys::Coins)), {560, 70}, {260, 60}, 34,
        palette::Accent, true);
  Label(top, "Name", gm.nameMy, {200, 70}, {340, 60}, 30, palette::Text);
  Label(root, "Title", "Korvala Ludo", {360, 250}, {600, 100}, 64, palette::Accent, true);

  Label(root, "RuleSet", "Rule set", {360, 360}, {400, 50}, 30, palette::Muted);
  std::vector<eng::ScreenObject*> modes;
  for (int i = 0; i < 3; ++i)
    modes.push_back(Switch(root, kModes[i].name, kModes[i].label, {360, 430.f + 74 * i}, gm.mode == kModes[i].mode, {}));
  RadioGroup(modes, [](int i) { GameManager::Instance().mode = kModes[i].mode; });

  auto play = [mh](MyGameType type) {
    return [mh, type] {
      GameManager::Instance().type = type;
      if (auto* m = mh.get()) m->playOffline();
    };
  };
  Button(root, "PlayComputer2", "Play vs 1 computer", {360, 700}, {520, 100}, palette::Blue, play(MyGameType::TwoPlayer));
  Button(root, "PlayComputer4", "Play vs 3 computers", {360, 820}, {520, 100}, palette::Blue,
         play(MyGameType::FourPlayer));
  BuildLocalMultiplayer(e, root);
  eng::Handle<eng::ScreenObject> lp = root->FindChild("LocalMultiplayerPanel")->handle();
  auto* pass = Button(root, "PassAndPlay", "Pass and play", {360, 940}, {520, 100}, palette::Green, [lp] {
    if (auto* p = lp.get()) p->SetActive(true);
  });
  // The set-up panel draws over the menu.
  if (auto* p = lp.get()) p->SetAsLastSibling();
  (void)pass;
  Button(root, "SignOutButton", "Sign out", {360, 1160}, {320, 90}, palette::Red, [&e] { e.LoadScene("LoginSplash"); });
  if (auto* p = lp.get()) p->SetAsLastSibling();
}

}  // namespace scenes
