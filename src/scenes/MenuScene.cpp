// "MenuScene": the player's balance, name, id and picture at the top; the online tables (two
// players, four players, a private room), the rule set, games against the computer and pass and
// play; the coin shop, settings and invitation windows, history and leaderboard. The menu's
// controller polls the player details while the scene lives.
#include <cstdlib>
#include <filesystem>

#include "FileChooser.h"
#include "Widgets.h"
#include "backend/BuyItemControl.h"
#include "backend/EditProfileController.h"
#include "backend/SignInProvider.h"
#include "config/StaticStrings.h"
#include "menus/SettingsWindowController.h"
#include "social/ShareButton.h"
#include "social/ShareWindowController.h"
#include "config/Artwork.h"
#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "lobby/ControlAvatars.h"
#include "scenes/MenuMotion.h"
#include "lobby/InitMenuScript.h"
#include "lobby/PlayFabManager.h"
#include "match/LocalMultiplayer.h"
#include "match/PlayerInfoController.h"
#include "scenes/SceneParts.h"

namespace scenes {

namespace {

using eng::Vec2;

// One rule-set switch of the menu: `name` names the toggle object and, with "Row" added, the row
// that holds it; `label` is the text shown; `mode` is what gets written to GameManager when the
// switch is picked.
struct ModeChoice {
  const char* name;
  const char* label;
  MyGameMode mode;
};
// The position in this table is the index the radio group hands back, so the order here must match
// the order in which BuildMenuScene builds the switches. The loop there counts to 3 by hand: a
// fourth entry needs that bound and the row spacing changed too.
constexpr ModeChoice kModes[] = {{"ModeClassic", "Classic", MyGameMode::Classic},
                                 {"ModeQuick", "Quick", MyGameMode::Quick},
                                 {"ModeMaster", "Master", MyGameMode::Master}};


// Builds a text field as a single object that carries the rounded picture, the input and the text
// it shows. The object itself is returned so callers can pass its handle to the component that
// reads what was typed.
eng::ScreenObject* Input(eng::ScreenObject* parent, const std::string& name, const std::string& placeholder,
                         Vec2 pos) {
  auto* o = Place(parent, name, pos, {460, 70});
  o->AddPicture(RoundedPicture({460, 70}, 16)).color = palette::Field;
  auto& in = o->AddInput(placeholder);
  // The limit holds for each field built here: the four names of the pass and play card and the
  // new name in the rename dialog.
  in.characterLimit = 20;
  auto& t = o->AddText();
  t.fontSize = 30;
  t.color = palette::FieldText;
  t.align = eng::Align::Left;
  return o;
}

// Builds the pass and play card, hidden. The LocalMultiplayer component sits on the panel and
// receives handles to the name fields; the switches and the Start button only forward to it.
void BuildLocalMultiplayer(eng::Engine& e, eng::ScreenObject* root) {
  auto* panel = FullPanel(e, root, "LocalMultiplayerPanel", palette::Shade);
  auto* card = Card(panel, "Card", {360, 640}, {620, 1000}, kWindowHeader);
  Label(card, "Title", "Pass and play", {310, 60}, {560, 70}, 44, palette::Accent, true);
  Label(card, "HowMany", "How many people?", {310, 140}, {560, 50}, 28, palette::Muted);
  auto* lm = panel->AddComponent<LocalMultiplayer>();
  // Callbacks keep a handle, not the raw pointer, and test it at each call, so a press that comes
  // after the component is gone does nothing. The other builders below follow the same pattern.
  eng::Handle<LocalMultiplayer> h = lm->handle<LocalMultiplayer>();
  std::vector<eng::ScreenObject*> counts;
  // k runs over 0, 1, 2 and gives the counts 2, 3 and 4, with rows centred at x = 110, 310 and
  // 510. The digit goes into the object names as well, as in "LocalPlayers3".
  for (int k = 0; k < 3; ++k) {
    std::string n = std::to_string(k + 2);
    auto* row = Place(card, "LocalPlayers" + n + "Row", {110.f + 200 * k, 210}, {180, 64});
    Label(row, "Label", n, {40, 32}, {60, 50}, 34, palette::Text, true);
    auto* t = Place(row, "LocalPlayers" + n, {120, 32}, {90, 48});
    t->AddToggle(k == 0);  // two people unless the player picks another count
    counts.push_back(t);
  }
  // SelectPlayers takes the number of people besides the player, not the total. The switch
  // labelled 4 is index 2, so it calls SelectPlayers(3); the one labelled 2 is index 0 and calls
  // SelectPlayers(1).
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
  // The player's own name and the three others are separate fields of the component, so the order
  // of the inputs on the card matters only to the eye; these assignments decide which name is
  // whose.
  lm->MyOwn1 = me->handle();
  lm->LocalPlayerName1 = n1->handle();
  lm->LocalPlayerName2 = n2->handle();
  lm->LocalPlayerName3 = n3->handle();
  lm->SelectPlayers(1);  // as the switch shows: two people
  // The second default picture is used when there are at least two, otherwise the first. The list
  // must hold at least one picture, which BuildMenuScene also relies on when it takes the last one
  // for the player.
  lm->LocalPlayer = DefaultAvatars().size() > 1 ? DefaultAvatars()[1] : DefaultAvatars()[0];
  lm->avatars = DefaultAvatars();
  lm->Notice = Label(card, "LocalNotice", "", {310, 713}, {560, 54}, 21, palette::RedText)->handle();
  Button(card, "StartLocalGame", "Start", {310, 790}, {320, 100}, palette::Green, [h] {
    if (auto* l = h.get()) l->LocalMultiplayer4();
  });
  eng::Handle<eng::ScreenObject> ph = panel->handle();
  Button(card, "CloseLocal", "Back", {310, 910}, {220, 76}, palette::Blue, [ph] {
    if (auto* p = ph.get()) p->SetActive(false);
  });
  // Hidden once it is complete. BuildMenuScene looks the panel up by its name right after this
  // function and shows it from the "Pass and play" button.
  panel->SetActive(false);
}




// A question with two answers over the menu: `yes` (its label and action) and "Stay", which only
// closes it. Inactive; answers the dialog's panel. The yes button is named name + "Yes".
eng::ScreenObject* ConfirmDialog(eng::Engine& e, eng::ScreenObject* root, const std::string& name,
                                 const std::string& question, const std::string& yes, std::function<void()> onYes,
                                 eng::ScreenObject** yesButton = nullptr) {
  // The dialog's name is also the prefix of its parts ("Card", "Text", "Yes", "No"), so several
  // dialogs can hang under the same root without their parts sharing names.
  auto* panel = FullPanel(e, root, name, palette::Shade);
  auto* card = Card(panel, name + "Card", {360, 640}, {580, 340});
  Label(card, name + "Text", question, {290, 90}, {520, 100}, 36, palette::Text, true);
  eng::Handle<eng::ScreenObject> ph = panel->handle();
  // The panel is closed before `onYes` runs, because the action may load another scene or quit. An
  // empty `onYes` is allowed: the button then only closes the dialog, and whoever asked for
  // `yesButton` attaches the real action.
  auto* b = Button(card, name + "Yes", yes, {150, 250}, {230, 90}, palette::Red, [ph, onYes] {
    if (auto* p = ph.get()) p->SetActive(false);
    if (onYes) onYes();
  });
  Button(card, name + "No", "Stay", {430, 250}, {230, 90}, palette::Green, [ph] {
    if (auto* p = ph.get()) p->SetActive(false);
  });
  // Only callers that wire the button themselves pass an address here, as the logout question of
  // the profile window does.
  if (yesButton) *yesButton = b;
  panel->SetActive(false);
  return panel;
}

// The back key on the menu (Escape on the desktop) opens the quit question, or closes it.
// The file chooser takes Escape for its own Cancel while it is open.
struct MenuBackKey : eng::Behaviour {
  // Both are filled in by BuildMenuScene. The chooser's handle is set only if the chooser is
  // found; Update treats an empty handle as "not open" and still serves the quit question.
  eng::Handle<eng::ScreenObject> exitPanel, fileChooser;
  void Update() override {
    if (!eng::Input::GetKeyDown("Escape")) return;
    // Both would otherwise react to the same key press: the chooser would cancel and the quit
    // question would open on top of the menu.
    if (auto* f = fileChooser.get(); f && f->activeInHierarchy()) return;
    auto* p = exitPanel.get();
    if (!p) return;
    // The panel's own active flag decides, so the same key opens and closes the question, and
    // closing it this way is the same as answering "Stay".
    if (p->activeSelf()) {
      p->SetActive(false);
    } else {
      p->SetActive(true);
      // Windows change their order after the scene is built, for example the matching screen that
      // raises itself when shown, so the question has to be brought to the front at each opening.
      p->SetAsLastSibling();
    }
  }
};

// One online entry: a card with a title and the online count below it.
eng::ScreenObject* EntryCard(eng::ScreenObject* parent, const std::string& name, const std::string& title,
                             const std::string& sub, float x, eng::Color c, int pawns, std::function<void()> onClick,
                             eng::ScreenObject** subText) {
  // The card is a button built with an empty label, whose own text is switched off on the next
  // line; title and count are separate labels below the icon. Only `x` varies, as the cards stand
  // in one row. `subText` is written without a test, so callers must pass a real address.
  auto* o = Button(parent, name, "", {x, 370}, {214, 190}, c, std::move(onClick));
  o->FindChild("Text")->SetActive(false);
  auto art = PawnsArt(pawns);
  // The icon takes its size from the picture, so the art for 2, 3 or 4 pawns is not stretched. 107
  // is half the card's width of 214, which centres it.
  auto* icon = Place(o, name + "Icon", {107, 46}, {float(art->width()), float(art->height())});
  // The icon must not take the press itself, or a click on the pawns would miss the card's button.
  icon->AddPicture(art).raycastTarget = false;
  Label(o, name + "Title", title, {107, 112}, {200, 50}, type::Subheading, palette::Text, true);
  *subText = Label(o, name + "Count", sub, {107, 156}, {200, 36}, type::Caption, palette::Text);
  return o;
}

// A window that comes over the windows opened before it whenever it is shown, whoever shows
// it (the matching screen opens from the table list's rows).
struct RaiseWhenShown : eng::Behaviour {
  void OnEnable() override { object()->SetAsLastSibling(); }
};




// The matching screen: the local player, one frame per opponent seat, the waiting countdown,
// cancel and back, and the failure window with a try-again.
void BuildMatching(eng::Engine& e, eng::ScreenObject* root, InitMenuScript* menu) {
  // Builds the matching screen, hidden, and spreads its handles over three components:
  // ControlAvatars (seats, cancel, failure window), SetMyData (the player's name, the back button)
  // and the menu script (countdown, notice, the panel itself).
  auto* panel = FullPanel(e, root, "MatchPlayers", palette::Shade);
  panel->AddComponent<RaiseWhenShown>();
  auto* card = Card(panel, "MatchPlayersCard", {360, 640}, {640, 900}, kWindowHeader);
  Label(card, "MatchTitle", "Finding players", {320, 60}, {580, 70}, 40, palette::Accent, true);
  auto* ca = panel->AddComponent<ControlAvatars>();
  ca->matchPlayersCanvas = panel->handle();
  auto* my = panel->AddComponent<SetMyData>();
  // SetMyData gets the panel's handle because the ControlAvatars component sits on that same
  // object.
  my->controlAvatars = panel->handle();
  my->name = Label(card, "MyName", "", {320, 150}, {560, 50}, 32, palette::Text, true)->handle();
  // Three seats cover the largest table, four players less the local one. They are centred at y =
  // 260, 370 and 480; with a height of 90 that leaves 20 between them.
  for (size_t i = 0; i < 3; ++i) {
    const float y = 260.f + 110 * float(i);
    // An empty seat is a slot of the same size as a filled one, so the seats read as a list.
    auto* wait = Label(card, "SeatWaiting" + std::to_string(i), "waiting...", {320, y}, {500, 90}, 26, palette::Muted);
    wait->AddPicture(RoundedPicture({500, 90}, 20)).color = palette::Raised;
    // The filled seat lies exactly over its "waiting..." slot and is created after it, so once it
    // is made active it covers the placeholder.
    auto* seat = Place(card, "Seat" + std::to_string(i), {320, y}, {500, 90});
    seat->AddPicture(RoundedPicture({500, 90}, 20)).color = palette::Header;
    Label(seat, "SeatName", "", {250, 45}, {460, 50}, 28, palette::Text, true);
    seat->AddComponent<SeatArrival>();
    seat->SetActive(false);
    // The same index must lead to the filled seat and to its waiting slot in both arrays, since a
    // seat is known to the callbacks only by its number.
    ca->OppoAvatar[i] = seat->handle();
    ca->OppoProgressBar[i] = wait->handle();
  }
  auto* timer = Label(card, "BotTimer", "", {320, 600}, {560, 40}, 24, palette::Muted);
  auto* notice = Label(card, "BotNotice", "No one came yet: computer players may join.", {320, 650}, {580, 40}, 20,
                       palette::Muted);
  notice->SetActive(false);
  menu->botTimer = timer->handle();
  menu->botNotice = notice->handle();
  eng::Handle<ControlAvatars> ch = ca->handle<ControlAvatars>();
  // The component stores a callback that refers to itself, so it holds a handle and not a pointer.
  // The seat number is passed on to ArriveAtSeat unchanged.
  ca->onSeatFilled = [ch](int i) { ArriveAtSeat(ch, i); };
  auto* cancel = Button(card, "CancelMatch", "Cancel", {200, 790}, {220, 80}, palette::Red, [ch] {
    if (auto* c = ch.get()) c->cancelMatching();
  });
  // ControlAvatars has two fields for the cancel button and both point at this one object, so
  // hiding or changing it through either field affects the other.
  ca->CancelButton = cancel->handle();
  ca->cancelGameButton = cancel->handle();
  // Cancel and Back call different methods of ControlAvatars: this one takes the
  // CancelWaitingForPlayer path, which the failure window also uses for a private table.
  auto* back = Button(card, "BackMatch", "Back", {440, 790}, {220, 80}, palette::Blue, [ch] {
    if (auto* c = ch.get()) c->CancelWaitingForPlayer();
  });
  my->backButton = back->handle();
  auto* fail = Place(card, "MatchFailed", {320, 450}, {600, 300});
  fail->AddPicture(RoundedPicture({600, 300}, 24)).color = palette::Raised;
  auto* failText = Label(fail, "MatchFailedText", "Could not join a table.", {300, 90}, {560, 100}, 24, palette::Text);
  Button(fail, "TryAgain", "Try again", {300, 220}, {260, 80}, palette::Green, [ch] {
    // A private table is not searched again: the player goes back to the menu.
    if (GameManager::Instance().type != MyGameType::Private) return FacebookManager::startRandomGame();
    if (auto* c = ch.get()) c->CancelWaitingForPlayer();
  });
  AddPrivateRoomParts(card, ca);
  // The failure window is a child of the card, not a window of its own, so it can be seen only
  // while the matching screen is open. It starts hidden and is reached through the two handles set
  // below.
  fail->SetActive(false);
  ca->FailedToJoinRoomWindow = fail->handle();
  ca->FailedToJoinRoomText = failText->handle();
  panel->SetActive(false);
  // The menu script knows this panel under two fields; both have to be set to the same object.
  menu->matchPlayerObject = panel->handle();
  menu->MatchPlayersCanvas = panel->handle();
  menu->backButtonMatchPlayers = back->handle();
}


// Returns the toggle, not the row around it: the toggle carries the plain name and the row gets
// "Row" added. The controller needs the toggle's handle.
eng::ScreenObject* SettingsSwitch(eng::ScreenObject* card, const std::string& name, const std::string& label, float y) {
  auto* row = Place(card, name + "Row", {280, y}, {500, 70});
  Label(row, "Label", label, {170, 35}, {320, 50}, 30, palette::Text)->text()->align = eng::Align::Left;
  auto* t = Place(row, name, {430, 35}, {96, 52});
  // Each switch is built in the on position; nothing stored is read here.
  t->AddToggle(true);
  return t;
}

void BuildSettings(eng::Engine& e, eng::ScreenObject* root, InitMenuScript* menu) {
  // Window answers the card on which the contents are placed. The window that is opened and closed
  // is the card's parent, which is why controllers are attached to `card->parent()` here and in
  // the other builders.
  auto* card = Window(e, root, "SettingsWindow", "Settings", {560, 760});
  auto* w = card->parent()->AddComponent<SettingsWindowController>();
  w->Sounds = SettingsSwitch(card, "Sounds", "Sound", 150)->handle();
  w->BackgroundMusic = SettingsSwitch(card, "BackgroundMusic", "Music", 230)->handle();
  w->Vibrations = SettingsSwitch(card, "Vibrations", "Vibration", 310)->handle();
  w->Notifications = SettingsSwitch(card, "Notifications", "Notifications", 390)->handle();
  w->FriendsRequests = SettingsSwitch(card, "FriendsRequests", "Friend requests", 470)->handle();
  w->PrivateRoomRequests = SettingsSwitch(card, "PrivateRoomRequests", "Private room invites", 550)->handle();
  Label(card, "SettingsVersion", "Version " + e.device().AppVersion(), {280, 620}, {400, 40}, 22, palette::Muted);
  (void)menu;
}

// Builds the invitation window with two separate ways to share: the invite text, sent through
// ShareWindowController, and the plain download link, handled by ShareButton. Both components sit
// on the window, and the reward line fills itself through its own script.
void BuildInvite(eng::Engine& e, eng::ScreenObject* root) {
  auto* card = Window(e, root, "InviteWindow", "Invite friends", {620, 860});
  auto* share = card->parent()->AddComponent<ShareWindowController>();
  auto* reward = Label(card, "InviteReward", "", {310, 130}, {560, 50}, 30, palette::GreenText, true);
  reward->AddComponent<InviteRewardTextScript>();
  Label(card, "InviteCodeLabel", "Your invite code", {310, 200}, {560, 40}, 24, palette::Muted);
  auto* codeBox = Place(card, "InviteCodeBox", {310, 270}, {320, 90});
  codeBox->AddPicture(RoundedPicture({320, 90}, 20)).color = palette::Raised;
  // "0" and the empty description are only what shows until ShareWindowController writes to them
  // through the handles set below.
  auto* code = Label(codeBox, "InviteCode", "0", {160, 45}, {300, 80}, 48, palette::Accent, true);
  auto* desc = Label(card, "InviteDescription", "", {310, 440}, {560, 220}, 22, palette::Text);
  share->inviteCodeText = code->handle();
  share->Subject = desc->handle();
  eng::Handle<ShareWindowController> sh = share->handle<ShareWindowController>();
  Button(card, "ShareInviteButton", "Share invite", {310, 620}, {400, 96}, palette::Green, [sh] {
    if (auto* s = sh.get()) s->OnAndroidTextSharingClick();
  });
  auto* plain = Place(card, "ShareAppButton", {310, 720}, {400, 70});
  plain->AddPicture(RoundedPicture({400, 70}, 20)).color = palette::Blue;
  // The button gets no listener here, unlike those made with Button: its handle is passed to the
  // ShareButton component a few lines down.
  plain->AddButton();
  Label(plain, "Text", "Send download link", {200, 35}, {380, 60}, 26, palette::Text, true);
  auto* sb = card->parent()->AddComponent<ShareButton>();
  sb->shareButton = plain->handle();
  // The close button that Window made is moved and shrunk to fit under the extra button. The
  // download link ends at y = 755 and the close button now runs from 770 to 830, inside the card's
  // height of 860.
  card->FindChild("InviteWindowClose")->pos.y = 800;
  card->FindChild("InviteWindowClose")->size = {200, 60};
}

// The contact links of the remote configuration.
void BuildContact(eng::Engine& e, eng::ScreenObject* root, eng::Handle<InitMenuScript> mh) {
  auto* card = Window(e, root, "ContactWindow", "Contact us", {560, 700});
  // A contact button as data. `open` is a pointer to a method of InitMenuScript, so the four
  // buttons can share one loop and one kind of callback.
  struct Link {
    const char* name;
    const char* label;
    eng::Color color;
    void (InitMenuScript::*open)();
  };
  const Link links[] = {{"MailButton", "E-mail us", palette::Blue, &InitMenuScript::OpenMail},
                        {"WhatsappButton", "WhatsApp", palette::Green, &InitMenuScript::OpenWP},
                        {"TelegramButton", "Telegram", eng::Color::Hex(0x1C6F96), &InitMenuScript::OpenTelegram},
                        {"YoutubeButton", "YouTube", palette::Red, &InitMenuScript::OpenYoutube}};
  // The bound is the number of entries in `links` and must follow it. The buttons stand at y =
  // 160, 270, 380 and 490. Each callback copies its method pointer, because the array is gone once
  // this function returns while the buttons live on.
  for (int i = 0; i < 4; ++i)
    Button(card, links[i].name, links[i].label, {280, 160.f + 110 * i}, {400, 90}, links[i].color, [mh, open = links[i].open] {
      if (auto* m = mh.get()) (m->*open)();
    });
}

// The id line of the profile window; empty while the player has no account (offline games).
std::string IdLine(eng::Engine& e) {
  // The id is read from the preferences at each call, so a player who got an account after the
  // scene was built sees it the next time the profile window opens.
  const std::string id = ReadPrefText(e.prefs(), PrefKeys::PID);
  return id.empty() ? std::string() : "ID " + id;
}

// The profile window's picture picker on the desktop: the in-app file chooser, opened at the
// player's pictures folder (or home), for PNG and JPEG files.
struct ChooserGlue : eng::Behaviour {
  eng::Handle<FileChooser> chooser;
  // A coroutine that waits for the chooser's answer and then reports through `done`. Its arguments
  // are taken by value because it goes on after the caller has returned, when references to the
  // caller's strings would be dead.
  eng::Task Choose(std::string title, backend::FilePicturePicker::Done done) {
    auto* c = chooser.get();
    if (!c) {
      // The caller is still waiting for an answer, so a missing chooser is reported as an empty
      // path instead of silence.
      done({});
      co_return;
    }
    auto reply = c->Choose(title, PicturesFolder(), {".png", ".jpg", ".jpeg"});
    std::string path = co_await reply;
    done(path);
  }
  // Picks the starting folder: with HOME set to /home/player it is /home/player/Pictures if that
  // is a directory, otherwise /home/player. If HOME is unset or empty it is the root folder.
  static std::string PicturesFolder() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return "/";
    // With an error code passed in, a folder that can't be examined counts as "not a directory"
    // and no exception is thrown.
    std::error_code ec;
    const std::filesystem::path pictures = std::filesystem::path(home) / "Pictures";
    return std::filesystem::is_directory(pictures, ec) ? pictures.string() : std::string(home);
  }
};

// Builds the chooser under the scene root and wraps it in the picker that EditProfileController
// expects. The chooser's name matters: BuildMenuScene finds it as "FileChooser" for the back key
// and for the drawing order.
std::shared_ptr<backend::PicturePicker> PicturePickerFor(eng::Engine& e, eng::ScreenObject* root) {
  auto* chooser = BuildFileChooser(e, root, "FileChooser");
  auto* glue = root->AddComponent<ChooserGlue>();
  glue->chooser = chooser->handle<FileChooser>();
  eng::Handle<ChooserGlue> gh = glue->handle<ChooserGlue>();
  return std::make_shared<backend::FilePicturePicker>(
      [gh](const backend::PickRequest& request, backend::FilePicturePicker::Done done) {
        auto* g = gh.get();
        // The picker is shared and can outlive the scene's objects. When the glue component is
        // gone, the request ends at once with an empty answer.
        if (!g) return done({});
        // The task is started on the glue component, which sits on the scene root and so stays
        // active while the profile window is closed. An empty title in the request becomes "Choose
        // a picture".
        g->StartTask(g->Choose(request.title.empty() ? "Choose a picture" : request.title, std::move(done)));
      });
}

// One figure of the profile window: the value above its label.
eng::ScreenObject* Figure(eng::ScreenObject* card, const std::string& name, const std::string& label, eng::Vec2 pos,
                          eng::ScreenObject** labelObject = nullptr) {
  // The three parts take their names from `name`: the cell adds "Cell", the label adds "Label",
  // and the value has the plain name. The value is what is returned, since that is the text the
  // controller rewrites.
  auto* cell = Place(card, name + "Cell", pos, {270, 76});
  cell->AddPicture(RoundedPicture({270, 76}, 16)).color = palette::Raised;
  auto* value = Label(cell, name, "0", {135, 26}, {250, 40}, 30, palette::Accent, true);
  auto* l = Label(cell, name + "Label", label, {135, 58}, {250, 28}, type::Caption, palette::Muted);
  if (labelObject) *labelObject = l;
  return value;
}

// The profile window, opened from the avatar: the picture, name and id, the figures of the last
// details reply, a new picture from a file, the rename dialog and the room-service sign-out.
void BuildProfile(eng::Engine& e, eng::ScreenObject* root, InitMenuScript* menu, eng::ScreenObject* menuAvatar) {
  // The caller must have set `gm.avatarMy` and `gm.nameMy` before this runs: both are read here to
  // fill the window, and the picture also becomes the controller's fallback.
  auto& gm = GameManager::Instance();
  auto* card = Window(e, root, "ProfileWindow", "Profile", {620, 1060});
  auto* photoFrame = Place(card, "ProfilePhotoFrame", {310, 200}, {196, 196});
  // A radius of 98, half the side of 196, makes the frame a circle. The photo of 182 inside it
  // leaves a coloured ring 7 wide.
  photoFrame->AddPicture(RoundedPicture({196, 196}, 98)).color = palette::Accent;
  auto* photo = Place(photoFrame, "ProfilePhotoPanel", {98, 98}, {182, 182});
  auto& photoPart = photo->AddPicture(gm.avatarMy);
  photoPart.raycastTarget = false;
  photo->AddComponent<RoundPicture>();  // a photo of any shape shows as a disc in the round frame
  Label(card, "ProfileName", gm.nameMy, {310, 330}, {560, 56}, 36, palette::Text, true);
  Label(card, "ProfileId", IdLine(e), {310, 378}, {560, 36}, 22, palette::Muted);

  // The figures, two to a row, on the menu root (active from the start, the window is not).
  auto* info = root->AddComponent<PlayerInfoController>();
  // The controller gets the sign-out as a callback and looks up the manager only when it is
  // called; without a manager the call does nothing.
  info->signOut = [] {
    if (auto* m = PlayFabManager::Instance()) m->switchUser();
  };
  info->window = card->parent()->handle();
  info->avatarImage = photo->handle();
  info->playerName = card->FindChild("ProfileName")->handle();
  info->defaultAvatar = gm.avatarMy;
  // Figure fills this in when given its address. Only the label of the four-player wins is needed,
  // because the controller holds a handle to it as well as to the value.
  eng::ScreenObject* fourLabel = nullptr;
  info->totalEarnings = Figure(card, "TotalEarnings", "Total earnings", {162, 462})->handle();
  info->referralEarnings = Figure(card, "ReferralEarnings", "Referral earnings", {458, 462})->handle();
  info->gamesPlayed = Figure(card, "GamesPlayed", "Games played", {162, 548})->handle();
  info->currentMoney = Figure(card, "CurrentMoney", "Current money", {458, 548})->handle();
  info->twoPlayerWins = Figure(card, "TwoPlayerWins", "2-player wins", {162, 634})->handle();
  info->fourPlayerWins = Figure(card, "FourPlayerWins", "4-player wins", {458, 634}, &fourLabel)->handle();
  info->fourPlayerWinsLabel = fourLabel->handle();
  info->gamesWon = Figure(card, "GamesWon", "Games won", {162, 720})->handle();
  info->winRate = Figure(card, "WinRate", "Win rate", {458, 720})->handle();
  // Figure starts each value as "0"; the win rate is a percentage and gets its sign here, so it
  // reads properly before the first reply.
  info->winRate.get()->SetText("0%");
  eng::Handle<PlayerInfoController> ih = info->handle<PlayerInfoController>();
  // The menu script passes the player's details through this callback. `data` is taken by value so
  // that blanks can be replaced without changing the caller's list. The strings keep their
  // positions, which FillProfileData relies on to tell the figures apart.
  menu->playerInfo = [ih](const eng::Picture& picture, const std::string& name, std::vector<std::string> data) {
    // Before the first details reply the figures read 0 rather than nothing.
    for (auto& d : data)
      if (d.empty()) d = "0";
    if (auto* i = ih.get()) i->FillProfileData(picture, name, data);
  };

  auto* loading = Label(card, "ProfileLoading", "Uploading...", {310, 414}, {460, 26}, 20, palette::Accent);
  loading->SetActive(false);
  auto* edit = root->AddComponent<EditProfileController>();
  // The controller holds the picture in the top bar as well as the one in this window, so that a
  // new photo can be shown in both places.
  edit->Pro_Pic = menuAvatar->handle();
  edit->ProfilePhotoPanel = photo->handle();
  edit->Username = card->FindChild("ProfileName")->handle();
  edit->loading = loading->handle();
  edit->picker = PicturePickerFor(e, root);
  eng::Handle<EditProfileController> eh = edit->handle<EditProfileController>();
  menu->onProfilePicture = [eh] {
    if (auto* c = eh.get()) c->LoadImageProfile();
  };
  Button(card, "ChangePictureButton", "New picture", {162, 806}, {270, 76}, palette::Green, [eh] {
    if (auto* c = eh.get()) c->GetPictureFromGallery();
  });
  // The room-service manager's sign-out, after a question: the question's yes button is the one the
  // PlayerInfoController wires. Log out is kept apart from the window's Close and unlike it.
  eng::ScreenObject* logoutYes = nullptr;
  // The question is built with no action of its own, so its yes button by itself only closes the
  // dialog. The address passed last brings that button back for the line below.
  auto* logoutDialog = ConfirmDialog(e, root, "LogoutDialog", "Sign out of Korvala?", "Sign out", {}, &logoutYes);
  info->logoutButton = logoutYes->handle();
  auto* logout = Button(card, "LogoutButton", "Log out", {310, 890}, {270, 56}, palette::Background,
                        Opener(logoutDialog));
  logout->FindChild("Text")->text()->color = palette::RedText;
  logout->FindChild("Text")->text()->fontSize = 26;
  card->FindChild("ProfileWindowClose")->picture()->color = palette::Blue;

  // The rename dialog.
  auto* dialogCard = Window(e, root, "ChangeNameDialog", "Change name", {560, 520});
  auto* newName = Input(dialogCard, "NewName", "New name", {280, 190});
  // MenuProfile works on both pictures, the rename dialog and its input field. It sits on the
  // root, so it is active while the dialog and the profile window are hidden, and it can open the
  // dialog itself.
  auto* mp = root->AddComponent<MenuProfile>();
  mp->menuAvatar = menuAvatar->handle();
  mp->panelAvatar = photo->handle();
  mp->changeDialog = dialogCard->parent()->handle();
  mp->newName = newName->handle();
  // Coins are requested through the manager if there is one at that moment. The callback keeps
  // this component from depending on the manager directly.
  mp->addCoinsRequest = [](int amount) {
    if (auto* m = PlayFabManager::Instance()) m->addCoinsRequest(amount);
  };
  eng::Handle<MenuProfile> mph = mp->handle<MenuProfile>();
  Button(dialogCard, "ChangeNameButton", "Change", {280, 310}, {300, 90}, palette::Green, [mph] {
    if (auto* m = mph.get()) m->changeUserName();
  });
  // The rename button belongs to the profile card but is made down here, because its callback
  // needs the MenuProfile handle. It goes through showChangeDialog and not through a plain Opener
  // as the other windows do.
  Button(card, "RenameButton", "Change name", {458, 806}, {270, 76}, palette::Blue, [mph] {
    if (auto* m = mph.get()) m->showChangeDialog();
  });
}

// The message dialogs the menu registers for the table screens: not enough coins (with the way to
// the shop) and a failure message whose text the caller sets ("DialogFailsText").
void BuildDialogs(eng::Engine& e, eng::ScreenObject* root, InitMenuScript* menu, std::function<void()> openShop) {
  auto* coins = Window(e, root, "NotEnoughCoinsDialog", "Not enough coins", {580, 440});
  Label(coins, "NotEnoughCoinsText", "You need more coins to play at this table.", {290, 150}, {520, 90}, 28,
        palette::Text);
  eng::Handle<eng::ScreenObject> ch = coins->parent()->handle();
  Button(coins, "NotEnoughCoinsShop", "Buy coins", {290, 260}, {300, 88}, palette::Green, [ch, openShop] {
    // The dialog closes before the shop opens, so the two are not left stacked. `openShop` is
    // called without a test and must not be empty.
    if (auto* d = ch.get()) d->SetActive(false);
    openShop();
  });
  // Moves the close button below the shop button, which ends at y = 304, and keeps it inside the
  // card's height of 440.
  coins->FindChild("NotEnoughCoinsDialogClose")->pos.y = 370;
  menu->dialog = ch;

  auto* fails = Window(e, root, "DialogFails", "Something went wrong", {580, 400});
  Label(fails, "DialogFailsText", "Please try again.", {290, 170}, {520, 110}, 28, palette::Text);
  // The message dialog has nothing to decide, so the window's own close button doubles as its
  // "OK".
  fails->FindChild("DialogFailsClose")->FindChild("Text")->SetText("OK");
  menu->dialogFails = fails->parent()->handle();
}

}  // namespace

// Builds the whole menu from top to bottom. The order matters: several steps look up by name a
// window that an earlier step built, and the last step arranges the drawing order once everything
// exists.
void BuildMenuScene(eng::Engine& e) {
  EnsurePersistentObjects(e);
  auto& gm = GameManager::Instance();
  // The name already in memory wins, then the one stored in the preferences, then "Player". The
  // result is kept in GameManager, so screens built later see the same name.
  if (gm.nameMy.empty()) gm.nameMy = ReadPrefText(e.prefs(), PrefKeys::N);
  if (gm.nameMy.empty()) gm.nameMy = "Player";
  // The last picture is never given to a computer seat.
  if (!gm.avatarMy) gm.avatarMy = DefaultAvatars().back();

  auto* root = SceneRoot(e, "MenuScene");
  auto* menu = root->AddComponent<InitMenuScript>();
  eng::Handle<InitMenuScript> mh = menu->handle<InitMenuScript>();

  // --- top bar: picture, name, id, balance ---------------------------------------------------
  auto* top = Place(root, "TopBar", {360, 80}, {720, 160});
  top->AddPicture(BarArt({720, 160}, false));
  // The round frame carries the button, with a radius of half its side. The picture inside lets
  // presses through, so a click on the face reaches the frame.
  auto* frame = Place(top, "AvatarFrame", {80, 80}, {118, 118});
  frame->AddPicture(RoundedPicture({118, 118}, 59)).color = palette::Accent;
  auto* avatar = Place(frame, "Avatar", {59, 59}, {106, 106});
  avatar->AddPicture(gm.avatarMy).raycastTarget = false;
  avatar->AddComponent<RoundPicture>();
  // Must come after the avatar is made, which it passes on to the controllers, and before the
  // lookup below, which uses the "ProfileWindow" it builds without testing for null.
  BuildProfile(e, root, menu, avatar);
  eng::Handle<eng::ScreenObject> profileH = root->FindChild("ProfileWindow")->handle();
  // The contents are refreshed first and the window is opened last, so it appears with the present
  // values. The id sits on the card inside the window, hence the search through descendants.
  frame->AddButton().AddListener([profileH, mh, &e, open = Opener(profileH.get())] {
    // The picture, name, id and figures as the details poll left them.
    if (auto* m = mh.get()) m->FillProPanel();
    if (auto* p = profileH.get())
      if (auto* i = p->FindDescendant("ProfileId")) i->SetText(IdLine(e));
    open();
  });
  auto* name = Label(top, "Name", gm.nameMy, {290, 58}, {290, 50}, 32, palette::Text, true);
  name->text()->align = eng::Align::Left;
  auto* id = Label(top, "PlayerId", ReadPrefText(e.prefs(), PrefKeys::PID), {290, 106}, {290, 40}, 22,
                   palette::Muted);
  id->text()->align = eng::Align::Left;
  auto* pill = Place(top, "CoinsPill", {590, 80}, {230, 76});
  pill->AddPicture(RoundedPicture({230, 76}, 38)).color = palette::Raised;
  auto* coin = Place(pill, "CoinIcon", {40, 38}, {50, 50});
  coin->AddPicture(RoundedPicture({50, 50}, 25)).color = palette::Accent;
  Label(coin, "CoinMark", "C", {25, 25}, {50, 50}, 28, palette::Background, true);
  // The balance last stored on the device is shown at once; the menu script can replace it through
  // the `coinsText` handle.
  auto* coins = Label(pill, "Coins", std::to_string(ReadPrefInt(e.prefs(), PrefKeys::Coins)), {135, 38}, {150, 60},
                      34, palette::Accent, true);
  auto* loading = Label(top, "LoadingScreen", "updating...", {590, 142}, {230, 26}, type::Caption, palette::Muted);
  menu->coinsText = coins->handle();
  AttachBalanceMotion(menu, root, coin, coins);
  menu->playerName = name->handle();
  menu->IdText = id->handle();
  menu->LoadingScreen = loading->handle();

  auto* title = Label(root, "Title", "Korvala Ludo", {360, 215}, {600, 80}, 56, palette::Accent, true);
  menu->gameTitle = title->handle();

  // --- online tables -------------------------------------------------------------------------
  BuildTableWindows(e, root, menu);
  // Makes the click action for one entry card. The index tells ShowGameConfiguration which card
  // was pressed: 0 for two players, 1 for four players, 2 for the private room.
  auto openTables = [mh](int index) {
    return [mh, index] {
      if (auto* m = mh.get()) m->ShowGameConfiguration(index);
    };
  };
  // Left without a value because each EntryCard call below sets its pointer before it is read.
  eng::ScreenObject *twoCount, *fourCount, *privCount;
  EntryCard(root, "TwoPlayerOnline", "2 Players", "Online Player - 105", 125, palette::Blue, 2,
            openTables(0), &twoCount);
  auto* four = EntryCard(root, "FourPlayerOnline", "4 Players", "Online Player - 45", 360, palette::Violet, 4,
                         openTables(1), &fourCount);
  EntryCard(root, "PrivateRoom", "Private", "Play with friends", 595, palette::Green, 3, openTables(2), &privCount);
  menu->TwoplayerOnline = twoCount->handle();
  menu->FourplayerOnline = fourCount->handle();
  menu->FourPlayerButton = four->handle();
  auto* notice = Label(root, "NoticeText", "", {360, 498}, {660, 40}, 22, palette::Muted);
  menu->NoticeText = notice->handle();

  // --- rule set ----------------------------------------------------------------------------------
  Label(root, "RuleSet", "Rule set", {360, 548}, {400, 40}, 26, palette::Muted);
  Button(root, "QuickPlayButton", "Quick play", {635, 540}, {150, 46}, palette::Accent, [mh] {
    if (auto* m = mh.get()) m->showSelectTableScene(false);
  })->FindChild("Text")->text()->fontSize = 22;
  std::vector<eng::ScreenObject*> modes;
  // Builds the switches in the order of kModes, with centres at x = 135, 360 and 585. The toggle
  // and its table entry must share the index i.
  for (int i = 0; i < 3; ++i) {
    auto* row = Place(root, std::string(kModes[i].name) + "Row", {135.f + 225 * i, 605}, {210, 64});
    row->AddPicture(RoundedPicture({210, 64}, 20)).color = palette::Panel;
    Label(row, "Label", kModes[i].label, {70, 32}, {120, 50}, 26, palette::Text, true);
    auto* t = Place(row, kModes[i].name, {165, 32}, {72, 42});
    // The switch that starts on is the one matching the mode held in GameManager, so a choice made
    // earlier is still shown when the menu is built again.
    t->AddToggle(gm.mode == kModes[i].mode);
    modes.push_back(t);
  }
  // Picking a switch changes only the rule set. The kind of table is a separate field, written by
  // the buttons that start a game.
  RadioGroup(modes, [](int i) { GameManager::Instance().mode = kModes[i].mode; });

  // --- offline games -------------------------------------------------------------------------------
  Label(root, "OfflineLabel", "Offline", {360, 680}, {400, 40}, 26, palette::Muted);
  // Makes the click action for an offline game. The type is set before playOffline is called, so
  // the game starts with the right number of seats: TwoPlayer is one computer opponent, FourPlayer
  // is three.
  auto play = [mh](MyGameType type) {
    return [mh, type] {
      GameManager::Instance().type = type;
      if (auto* m = mh.get()) m->playOffline();
    };
  };
  Button(root, "PlayComputer2", "Play vs 1 computer", {360, 750}, {560, 92}, palette::Blue, play(MyGameType::TwoPlayer));
  Button(root, "PlayComputer4", "Play vs 3 computers", {360, 856}, {560, 92}, palette::Blue,
         play(MyGameType::FourPlayer));
  BuildLocalMultiplayer(e, root);
  // The panel has to exist by now, as the result of the lookup is used without a test.
  eng::Handle<eng::ScreenObject> lp = root->FindChild("LocalMultiplayerPanel")->handle();
  Button(root, "PassAndPlay", "Pass and play", {360, 962}, {560, 92}, palette::Green, [lp] { Show(lp.get()); });

  // --- shop and account ------------------------------------------------------------------------------
  auto* shop = Window(e, root, "ShopPanel", "Buy coins", {620, 900});
  auto* coinList = Place(shop, "CoinList", {310, 440}, {560, 640});
  menu->CoinList = coinList->handle();
  // Adds one row to the shop's list and returns its BuyItemControl, so that the caller can fill in
  // the pack. The row finds its own place, so packs appear in the order in which they are added.
  menu->CoinLister = [](eng::ScreenObject* list) {
    // Rows removed by the same reply are still children until the end of the frame.
    int live = 0;
    // Only rows that are staying are counted. With three old rows marked as destroyed and two new
    // ones already added, the count is 2 and the next row goes to y = 225, where counting all five
    // would put it at 495.
    for (auto& ch : list->children()) live += ch->IsDestroyed() ? 0 : 1;
    const float y = 45.f + 90 * float(live);
    auto* row = Place(list, "CoinPack", {280, y}, {540, 78});
    row->AddPicture(RoundedPicture({540, 78}, 18)).color = palette::Raised;
    auto* b = row->AddComponent<BuyItemControl>();
    // What is bought is coins, what is paid is money (the price's own sign): the count says "coins".
    auto* count = Label(row, "CoinCount", "", {130, 30}, {220, 44}, 30, palette::Accent, true);
    Label(row, "CoinUnit", "coins", {130, 62}, {220, 24}, type::Caption, palette::Muted);
    auto* price = Label(row, "AmountShow", "", {320, 39}, {160, 60}, 26, palette::Text);
    b->CoinCount = count->handle();
    b->AmountShow = price->handle();
    // The list can be rebuilt while the shop is open; a press on a row whose control is already
    // gone does nothing.
    eng::Handle<BuyItemControl> bh = b->handle<BuyItemControl>();
    Button(row, "BuyButton", "Buy", {470, 39}, {110, 58}, palette::Green, [bh] {
      if (auto* x = bh.get()) x->buyItem();
    });
    return b;
  };
  BuildPaymentWindow(e, root);
  Button(root, "ShopButton", "Buy coins", {130, 1070}, {220, 84}, palette::Accent, Opener(shop->parent()));
  BuildWalletWindows(e, root, menu);
  // The lookup needs the wallet window, so this line must stay after BuildWalletWindows.
  Button(root, "WalletButton", "Wallet", {360, 1070}, {220, 84}, palette::Green, Opener(root->FindChild("WalletWindow")));
  BuildDialogs(e, root, menu, Opener(shop->parent()));
  // Not the same as "Log out" in the profile window, which goes through PlayerInfoController to
  // the manager's switchUser. This one also clears the preferences and signs out of the provider.
  auto* signOutDialog = ConfirmDialog(e, root, "SignOutDialog", "Sign out of Korvala?", "Sign out", [&e] {
    // The menu's own sign-out: every stored key goes, the provider account signs out, and the
    // start screen comes back.
    if (auto* m = PlayFabManager::Instance()) m->ForgetPlayer();
    e.prefs().DeleteAll();
    backend::Provider("google").SignOut();
    // Loading the start screen comes last, after the stored keys are gone, so that it does not
    // start from the old player's data.
    e.LoadScene("LoginSplash");
  });
  Button(root, "SignOutButton", "Sign out", {590, 1070}, {220, 84}, palette::Red, Opener(signOutDialog));

  // --- bottom bar: history, leaderboard, invite, settings, contact ---------------------------------
  auto* history = BuildHistoryWindow(e, root);
  auto* board = BuildLeaderboardWindow(e, root);
  BuildInvite(e, root);
  BuildSettings(e, root, menu);
  BuildContact(e, root, mh);
  auto* bar = Place(root, "BottomBar", {360, 1205}, {720, 150});
  bar->AddPicture(BarArt({720, 150}, true));
  // One button of the bottom bar. The action is stored as a function, since the windows come
  // partly as returned pointers and partly from a lookup by name.
  struct Nav {
    const char* name;
    const char* label;
    std::function<void()> onClick;
  };
  // The lookups here need the invitation, settings and contact windows to be built already, which
  // the lines above take care of.
  const Nav navs[] = {
      {"HistoryButton", "History", Opener(history)},
      {"LeaderboardButton", "Leaders", Opener(board)},
      {"InviteButton", "Invite", Opener(root->FindChild("InviteWindow"))},
      {"SettingsButton", "Settings", Opener(root->FindChild("SettingsWindow"))},
      {"ContactButton", "Contact", Opener(root->FindChild("ContactWindow"))},
  };
  // Five buttons at x = 76, 218, 360, 502 and 644; with a width of 132 they leave gaps of 10 and
  // end at 710 on a bar 720 wide. The bound must follow the number of entries in `navs`.
  for (int i = 0; i < 5; ++i) {
    auto* b = Button(bar, navs[i].name, navs[i].label, {76.f + 142 * i, 75}, {132, 100}, palette::Background,
                     navs[i].onClick);
    b->FindChild("Text")->text()->fontSize = 24;
  }

  BuildMatching(e, root, menu);

  // The "Send coins" button of the transfer window is a menu button: the windows draw over it.
  BuildTransferWindow(e, root);
  auto* exitPanel = ConfirmDialog(e, root, "ExitPanel", "Quit Korvala?", "Quit", [&e] { e.Quit(); });
  auto* backKey = root->AddComponent<MenuBackKey>();
  backKey->exitPanel = exitPanel->handle();
  // The chooser was built along with the profile window's picture picker. If it is not found, the
  // back key works without the exception for it.
  if (auto* chooser = root->FindChild("FileChooser")) backKey->fileChooser = chooser->handle();

  // Comes before the raising loop below, which goes by name and passes over names it does not
  // find. Each window raised lands above the ones before it in the list, so "InvitationPanel", as
  // the last name, ends up on top, even over the quit question. A new window has to be added to
  // that list to be drawn over the menu buttons made after it.
  BuildInvitationDialogs(e, root);

  // The windows draw over the menu.
  for (const char* w : {"TablesPanel", "GameConfiguration", "TableSelect", "MatchPlayers", "ShopPanel", "HistoryPanel", "LeaderboardPanel", "InviteWindow",
                        "SettingsWindow", "ContactWindow", "LocalMultiplayerPanel", "ProfileWindow",
                        "ChangeNameDialog", "NotEnoughCoinsDialog", "DialogFails", "FileChooser", "LogoutDialog",
                        "TransferWindow", "TransferMessage", "SignOutDialog", "ExitPanel", "FriendsWindow",
                        "InvitationPanel"})
    if (auto* o = root->FindChild(w)) o->SetAsLastSibling();
}

}  // namespace scenes
