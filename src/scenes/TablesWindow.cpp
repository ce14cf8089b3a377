// The menu's table windows: the table list of a kind (one row per fee with its prize and open
// rooms, the seat-count switches of a private room, the way to the fee screen), the fee and
// rule-set screen, and the quick-play window with the fixed-fee tables.
#include "Widgets.h"
#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "config/StaticStrings.h"
#include "lobby/ControlAvatars.h"
#include "lobby/GameConfigrationController.h"
#include "lobby/InitMenuScript.h"
#include "lobby/PlayFabManager.h"
#include "lobby/Showlist.h"
#include "lobby/Tables.h"
#include "platform/engine/Log.h"
#include "scenes/SceneParts.h"

namespace scenes {

namespace {

using eng::Vec2;

constexpr size_t kMaxRows = 6;

// The open-room counts of the rows, recomputed from the whole lobby listing each time.
void ShowRoomCounts(eng::ScreenObject* list, const eng::net::RoomList& rooms) {
  if (!list) return;
  const auto counts = lobby::OpenRoomCounts(rooms, ToString(GameManager::Instance().type));
  for (size_t i = 0; i < StaticStrings::bidValues.size() && i < kMaxRows; ++i) {
    auto* row = list->FindChild("TableRow" + std::to_string(i));
    if (!row) continue;
    auto it = counts.find(StaticStrings::bidValues[i]);
    if (auto* c = row->FindChild("RoomExistCount")) c->SetText(std::to_string(it == counts.end() ? 0 : it->second));
  }
}

// A row's tap: the fee becomes the table's, the balance is checked, then matchmaking starts.
void StartFromRow(int fee, int win) {
  auto& g = GameManager::Instance();
  auto* en = eng::Engine::CurrentOrNull();
  if (!en) return;
  g.payoutCoins = fee;
  en->prefs().SetInt(PrefKeys::EN, fee);
  en->prefs().SetInt(PrefKeys::WINAMT, win);
  if (g.TotalCoins < g.payoutCoins) return Show(g.dialog.get());
  if (g.type == MyGameType::Private) {
    g.JoinedByID = false;  // a row makes a new room; joining goes through the code dialog
    StartPrivateTable();
    return;
  }
  auto* menu = g.initMenuScript.get();
  if (menu) {
    menu->StopBackgroundMusic();
    menu->startTimer();
  }
  FacebookManager::startRandomGame();
}

// The rows of the list: one per fee of the remote configuration (at most six) with its prize for
// `head` (1: two seats, 2: four seats) and its open-room count.
void FillRows(eng::ScreenObject* list, int head) {
  if (!list) return;
  auto* e = eng::Engine::CurrentOrNull();
  const float comm = e ? e->prefs().GetFloat(PrefKeys::Comm, 0) : 0;
  for (auto& ch : list->children()) ch->SetActive(false);
  const auto& fees = StaticStrings::bidValuesStrings;
  const size_t n = std::min<size_t>(std::min(fees.size(), StaticStrings::bidValues.size()), kMaxRows);
  for (size_t i = 0; i < n; ++i) {
    auto* row = list->FindChild("TableRow" + std::to_string(i));
    if (!row) {
      row = Place(list, "TableRow" + std::to_string(i), {280, 40.f + 86 * float(i)}, {540, 74});
      row->AddPicture(RoundedPicture({540, 74}, 18)).color = palette::Raised;
      Label(row, "Fee", "", {120, 37}, {220, 50}, 26, palette::Text, true)->text()->align = eng::Align::Left;
      Label(row, "Win", "", {330, 37}, {180, 50}, 24, palette::Accent);
      Label(row, "RoomExistCount", "0", {490, 37}, {80, 50}, 24, palette::Muted);
      row->AddButton();
    }
    row->SetActive(true);
    const int fee = StaticStrings::bidValues[i];
    const int win = lobby::Prize(fee, comm, head);
    row->FindChild("Fee")->SetText("Entry " + fees[i]);
    row->FindChild("Win")->SetText("Win " + std::to_string(win));
    row->FindChild("RoomExistCount")->SetText("0");
    row->button()->RemoveAllListeners();
    row->button()->AddListener([fee, win] { StartFromRow(fee, win); });
  }
  if (auto* pm = PlayFabManager::Instance()) {
    eng::Handle<eng::ScreenObject> lh = list->handle();
    pm->onRoomList = [lh](const eng::net::RoomList& rooms) { ShowRoomCounts(lh.get(), rooms); };
    if (auto* c = pm->roomClient()) ShowRoomCounts(list, c->rooms());
  }
}

// A labelled switch; answers the switch.
eng::ScreenObject* Switch(eng::ScreenObject* parent, const std::string& name, const std::string& label, Vec2 pos,
                          bool on) {
  auto* row = Place(parent, name + "Row", pos, {180, 50});
  Label(row, "Label", label, {55, 25}, {110, 44}, 22, palette::Text)->text()->align = eng::Align::Left;
  auto* t = Place(row, name, {145, 25}, {64, 38});
  t->AddToggle(on);
  return t;
}

// Switches of which one is on, for screens whose controller owns the switches' handlers (it
// clears them whenever it is shown): the exclusion is added again after it, every time.
class ExclusiveToggles : public eng::Behaviour {
 public:
  std::vector<eng::Handle<eng::ScreenObject>> items;
  void OnEnable() override {
    for (size_t i = 0; i < items.size(); ++i)
      if (auto* o = items[i].get())
        o->toggle()->AddListener([hs = items, i](bool on) {
          if (!on) {
            bool other = false;
            for (size_t k = 0; k < hs.size(); ++k)
              if (auto* x = hs[k].get(); k != i && x && x->toggle()->isOn) other = true;
            if (!other)
              if (auto* me = hs[i].get()) me->SetToggle(true, false);
            return;
          }
          for (size_t k = 0; k < hs.size(); ++k)
            if (auto* x = hs[k].get(); k != i && x) x->SetToggle(false, false);
        });
  }
};

// The seat-count switches of the fee screen: shown for public tables, set to the chosen kind.
class SeatRows : public eng::Behaviour {
 public:
  std::vector<eng::Handle<eng::ScreenObject>> rows;
  void OnEnable() override {
    auto& gm = GameManager::Instance();
    const bool pub = gm.type != MyGameType::Private;
    for (auto& h : rows)
      if (auto* o = h.get()) o->SetActive(pub);
    const bool four = gm.type == MyGameType::FourPlayer;
    if (auto* t = object()->FindDescendant("T2")) t->SetToggle(!four, false);
    if (auto* t = object()->FindDescendant("T4")) t->SetToggle(four, false);
  }
};

// The fee and rule-set screen of the chosen kind: the fee stepper, the rule set, the seat count
// and Play (or Create Room), which checks the balance before anything is joined.
void BuildFeeScreen(eng::Engine& e, eng::ScreenObject* root, InitMenuScript* menu) {
  auto* card = Window(e, root, "GameConfiguration", "Tables", {600, 760});
  auto* panel = card->parent();
  auto* gc = panel->AddComponent<GameConfigrationController>();
  gc->TitleText = card->FindChild("GameConfigurationTitle")->handle();
  eng::Handle<GameConfigrationController> gh = gc->handle<GameConfigrationController>();
  Label(card, "FeeLabel", "Entry fee", {300, 130}, {400, 40}, 24, palette::Muted);
  gc->MinusButton = Button(card, "BidMinus", "-", {130, 200}, {100, 84}, palette::Blue, [gh] {
                      if (auto* g = gh.get()) g->DecreaseBid();
                    })->handle();
  gc->bidText = Label(card, "BidText", "", {300, 200}, {220, 70}, 40, palette::Accent, true)->handle();
  gc->PlusButton = Button(card, "BidPlus", "+", {470, 200}, {100, 84}, palette::Blue, [gh] {
                     if (auto* g = gh.get()) g->IncreaseBid();
                   })->handle();
  Label(card, "FeeModeLabel", "Rule set", {300, 290}, {400, 40}, 24, palette::Muted);
  const char* modeNames[] = {"FeeModeClassic", "FeeModeQuick", "FeeModeMaster"};
  const char* modeLabels[] = {"Classic", "Quick", "Master"};  // the order of the controller's modes
  auto* exclusive = panel->AddComponent<ExclusiveToggles>();
  for (size_t i = 0; i < 3; ++i) {
    auto* t = Switch(card, modeNames[i], modeLabels[i], {115.f + 185 * float(i), 350}, i == 0);
    gc->Toggles[i] = t->handle();
    exclusive->items.push_back(t->handle());
  }
  auto* seats = Label(card, "SeatsLabel", "Seats", {300, 430}, {400, 40}, 24, palette::Muted);
  auto* t2 = Switch(card, "T2", "Two", {200, 490}, true);
  auto* t4 = Switch(card, "T4", "Four", {400, 490}, false);
  menu->T2 = t2->handle();
  menu->T4 = t4->handle();
  eng::Handle<InitMenuScript> mh = menu->handle<InitMenuScript>();
  eng::Handle<eng::ScreenObject> titleH = gc->TitleText;
  RadioGroup({t2, t4}, [mh, titleH](int i) {
    auto* m = mh.get();
    if (!m) return;
    m->SetNoOfPlayers(i);
    if (auto* t = titleH.get()) t->SetText(GameManager::Instance().type == MyGameType::FourPlayer ? "Four Players" : "Two Players");
  });
  auto* play = Button(card, "FeePlay", "Play", {300, 590}, {300, 90}, palette::Green, [gh] {
    auto* g = gh.get();
    if (!g) return;
    // "Create Room" of a private table makes a new room (joining goes through the code dialog).
    if (GameManager::Instance().type == MyGameType::Private) g->setCreatedProvateRoom();
    if (g->startGame()) g->HideThisScreen();
  });
  gc->PlaybtnText = play->FindChild("Text")->handle();
  // The seat switches belong to public tables; a private room chooses its seats on the list.
  eng::Handle<eng::ScreenObject> seatsH = seats->handle(), t2row = t2->parent()->handle(), t4row = t4->parent()->handle();
  panel->AddComponent<SeatRows>()->rows = {seatsH, t2row, t4row};
}

// Moves the table list below the private room's seat switches and their line while they show,
// and back under the title band when they go (public tables have neither).
struct ListBelowSwitches : eng::Behaviour {
  eng::Handle<eng::ScreenObject> list;
  float shownY = 0, hiddenY = 0;
  void OnEnable() override {
    if (auto* l = list.get()) l->pos.y = shownY;
  }
  void OnDisable() override {
    if (auto* l = list.get()) l->pos.y = hiddenY;
  }
};

// The table list window (Showlist): title, the private room's seat switches with the line that
// says which tables the list shows, the rows, the way to the fee screen.
void BuildTableList(eng::Engine& e, eng::ScreenObject* root, InitMenuScript* menu) {
  // Room for six rows below the private room's switches, above the buttons.
  const Vec2 cardSize{620, 860};
  auto* card = Window(e, root, "TablesPanel", "Tables", cardSize);
  auto* panel = card->parent();
  constexpr float kListHeight = 520, kListTop = 130, kPrivateListTop = 225;
  auto* list = Place(card, "TablesList", {310, kListTop + kListHeight / 2}, {560, kListHeight});
  auto* sl = panel->AddComponent<Showlist>();
  sl->Holder = list->handle();
  sl->Title = card->FindChild("TablesPanelTitle")->handle();
  sl->fillRows = [](eng::ScreenObject* holder, int head) { FillRows(holder, head); };
  eng::Handle<Showlist> sh = sl->handle<Showlist>();
  auto* seats = Place(card, "PrivateSeats", {310, 150}, {560, 50});
  auto* two = Switch(seats, "PrivateTwoSeats", "2 seats", {130, 25}, true);
  auto* four = Switch(seats, "PrivateFourSeats", "4 seats", {430, 25}, false);
  // The list's marks of the chosen seat count (one shows at a time), as a line under the switches.
  sl->PLayer2 = Label(card, "PLayer2", "Tables for 2 players", {310, 202}, {540, 30}, type::Caption, palette::Muted)->handle();
  sl->PLayer4 = Label(card, "PLayer4", "Tables for 4 players", {310, 202}, {540, 30}, type::Caption, palette::Muted)->handle();
  RadioGroup({two, four}, [sh](int i) {
    if (auto* s = sh.get()) i == 0 ? s->Private2Player() : s->Private4Player();
  });
  auto* below = seats->AddComponent<ListBelowSwitches>();
  below->list = list->handle();
  below->shownY = kPrivateListTop + kListHeight / 2;
  below->hiddenY = kListTop + kListHeight / 2;
  sl->privateSwitches = seats->handle();
  seats->SetActive(false);
  // The fee screen of the same kind, over the list.
  auto* close = card->FindChild("TablesPanelClose");
  close->pos.x = 160;
  Button(card, "ChooseFee", "Choose fee", {460, close->pos.y}, {240, 80}, palette::Blue,
         Opener(root->FindChild("GameConfiguration")));
  menu->List = panel->handle();
}

// The quick-play window: fixed-fee tables, the quick starts and the table number.
void BuildQuickPlay(eng::Engine& e, eng::ScreenObject* root, InitMenuScript* menu) {
  auto* card = Window(e, root, "TableSelect", "Quick play", {600, 820});
  eng::Handle<InitMenuScript> mh = menu->handle<InitMenuScript>();
  // The fixed tables are at the first fee of the list as it is when tapped.
  auto firstFee = [] { return StaticStrings::bidValues.empty() ? 0 : StaticStrings::bidValues[0]; };
  struct Fixed {
    const char* name;
    int seats;
  } fixed[] = {{"Table2Seats", 2}, {"Table4Seats", 4}};
  float y = 166;
  for (auto& f : fixed) {
    auto* b = Button(card, f.name, std::to_string(f.seats) + " players, lowest fee", {300, y}, {420, 86}, palette::Blue,
                     [] {});
    b->button()->RemoveAllListeners();
    auto* t = b->AddComponent<SelectedTabluButtonClicked>();
    t->tableNumber = f.seats;
    eng::Handle<SelectedTabluButtonClicked> th = t->handle<SelectedTabluButtonClicked>();
    const MyGameType kind = f.seats == 4 ? MyGameType::FourPlayer : MyGameType::TwoPlayer;
    eng::Log::Line("start");
    b->button()->AddListener([th, kind, firstFee] {
      auto* x = th.get();
      if (!x) return;
      GameManager::Instance().type = kind;
      x->fee = firstFee();
      x->startGame();
    });
    y += 106;
  }
  Button(card, "QuickStart", "Play at my fee", {300, y}, {420, 86}, palette::Green, [mh] {
    if (auto* m = mh.get()) m->startQuickGame();
  });
  y += 120;
  Label(card, "TableNumberLabel", "Table", {150, y}, {160, 50}, 26, palette::Muted);
  Label(card, "TextTableNumber", "2", {300, y}, {80, 60}, 34, palette::Accent, true);
  for (int seatsOf : {2, 4}) {
    Button(card, "TableNumber" + std::to_string(seatsOf), std::to_string(seatsOf), {seatsOf == 2 ? 400.f : 490.f, y},
           {76, 66}, palette::Blue, [mh, seatsOf] {
             auto* m = mh.get();
             if (!m) return;
             if (auto* t = m->engine().Find("TextTableNumber")) t->SetText(std::to_string(seatsOf));
             m->setTableNumber();
           });
  }
  y += 100;
  Button(card, "QuickStartTable", "Play at this table", {300, y}, {420, 86}, palette::Green, [mh, firstFee] {
    auto* m = mh.get();
    if (!m) return;
    m->setTableNumber();
    auto& gm = GameManager::Instance();
    gm.type = gm.tableNumber == 4 ? MyGameType::FourPlayer : MyGameType::TwoPlayer;
    m->startQuickGameTableNumer(gm.tableNumber, firstFee());
  });
  // Back to the menu rather than only closing the window.
  auto* close = card->FindChild("TableSelectClose");
  close->button()->RemoveAllListeners();
  close->button()->AddListener([mh] {
    if (auto* m = mh.get()) m->backToMenuFromTableSelect();
  });
  close->FindChild("Text")->SetText("Back");
  menu->tablesCanvas = card->parent()->handle();
}

}  // namespace

void BuildTableWindows(eng::Engine& e, eng::ScreenObject* root, InitMenuScript* menu) {
  BuildFeeScreen(e, root, menu);
  BuildTableList(e, root, menu);
  BuildQuickPlay(e, root, menu);
  BuildPrivateRoomWindows(e, root);
}

}  // namespace scenes
