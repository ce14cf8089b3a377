// The private table's screen objects: the code dialog where a guest types a room code, the dialog
// shown when no room has that code, the "Join with code" entries of the table list and the fee
// screen, and the host's parts of the matching screen (the code panel with its share control, the
// start control and the invite controls of the free seats).
#include "Widgets.h"
#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "config/StaticStrings.h"
#include "lobby/ControlAvatars.h"
#include "lobby/EnterPrivateCodeDialogController.h"
#include "lobby/GameConfigrationController.h"
#include "lobby/InitMenuScript.h"
#include "lobby/Showlist.h"
#include "platform/engine/Log.h"
#include "scenes/SceneParts.h"
#include "social/ShareSheet.h"

namespace scenes {

namespace {

using eng::Vec2;

// Hands the room code to the system share sheet: the text names the game and the code and ends
// with the download link, which follows once more after it.
void ShareRoomCode(const std::string& code) {
  auto* e = eng::Engine::CurrentOrNull();
  if (!e) return;
  const std::string text = "Hey Play" + ReadPrefText(e->prefs(), PrefKeys::GameName) + " Join my room code is " + code +
                           " Let's Play Downalod App " + StaticStrings::ShareApkLink;
  eng::Log::Line(text);
  social::ShareRequest r;
  r.subject = "Share via";
  r.text = text + StaticStrings::ShareApkLink;
  r.chooserTitle = "Share via";
  social::ShareSheet::Current().Open(r);
}

eng::ScreenObject* CodeInput(eng::ScreenObject* parent, Vec2 pos) {
  auto* o = Place(parent, "PrivateCodeInput", pos, {400, 80});
  o->AddPicture(RoundedPicture({400, 80}, 16)).color = palette::Field;
  auto& in = o->AddInput("8-digit code");
  in.content = eng::InputContent::Integer;
  in.characterLimit = 16;
  auto& t = o->AddText();
  t.fontSize = 36;
  t.color = palette::FieldText;
  return o;
}

}  // namespace

void BuildPrivateRoomWindows(eng::Engine& e, eng::ScreenObject* root) {
  // The dialog when no room has the code.
  auto* failCard = Window(e, root, "PrivateCodeFailed", "Room not found", {540, 420});
  Label(failCard, "PrivateCodeFailedText", "No open private room has this code.", {270, 170}, {480, 100}, 26,
        palette::Text);
  auto* failPanel = failCard->parent();

  // The code dialog.
  auto* card = Window(e, root, "PrivateCodeWindow", "Join with code", {560, 560});
  auto* panel = card->parent();
  auto* dlg = panel->AddComponent<EnterPrivateCodeDialogController>();
  Label(card, "PrivateCodeLabel", "Room code from your friend", {280, 140}, {500, 40}, 24, palette::Muted);
  auto* input = CodeInput(card, {280, 215});
  dlg->inputField = input->handle();
  dlg->field = input->handle();
  // Shown while what is typed is not a code: a warning, in the text red.
  dlg->confirmationText =
      Label(card, "PrivateCodeHint", "A room code has 8 digits.", {280, 290}, {500, 40}, 22, palette::RedText)->handle();
  eng::Handle<EnterPrivateCodeDialogController> dh = dlg->handle<EnterPrivateCodeDialogController>();
  auto* join = Button(card, "PrivateCodeJoin", "Join", {280, 385}, {280, 86}, ButtonStyle::Primary, [dh] {
    auto* d = dh.get();
    if (!d) return;
    d->JoinByRoomID();
    // The failure dialog comes up over the code dialog; once the matching screen or the coins
    // dialog takes over, the code dialog goes.
    if (auto* fail = d->failedDialog.get(); fail && fail->activeSelf())
      Show(fail);
    else
      d->object()->SetActive(false);
  });
  dlg->joinButton = join->handle();
  dlg->join = join->handle();
  dlg->failedDialog = failPanel->handle();
  if (auto* gc = root->FindChild("GameConfiguration")) dlg->GameConfiguration = gc->handle();

  auto openCode = [ph = panel->handle()] {
    if (auto* p = ph.get()) Show(p);
  };

  // The entry on the table list, between its close and fee controls.
  if (auto* list = root->FindChild("TablesPanel")) {
    auto* tc = list->FindChild("TablesPanelCard");
    if (auto* sl = list->GetComponent<Showlist>(); sl && tc) {
      if (auto* close = tc->FindChild("TablesPanelClose")) {
        close->pos.x = 110;
        close->size.x = 180;
      }
      if (auto* fee = tc->FindChild("ChooseFee")) {
        fee->pos.x = 510;
        fee->size.x = 180;
      }
      auto* close = tc->FindChild("TablesPanelClose");
      const float y = close ? close->pos.y : 750;
      auto* entry = Button(tc, "JoinWithCode", "Join with code", {310, y}, {180, 80}, ButtonStyle::Primary, openCode);
      entry->FindChild("Text")->text()->fontSize = 22;
      entry->SetActive(false);
      sl->JoinOption = entry->handle();
    }
  }
  // The same entry on the fee screen, where the seat switches of a public table would be.
  if (auto* gcObj = root->FindChild("GameConfiguration")) {
    auto* gcard = gcObj->FindChild("GameConfigurationCard");
    if (auto* gc = gcObj->GetComponent<GameConfigrationController>(); gc && gcard) {
      auto* entry =
          Button(gcard, "FeeJoinWithCode", "Join with code", {300, 470}, {300, 80}, ButtonStyle::Secondary, openCode);
      entry->SetActive(false);
      gc->privateRoomJoin = entry->handle();
    }
  }
}

void AddPrivateRoomParts(eng::ScreenObject* card, ControlAvatars* ca) {
  auto* code = Box(card, "RoomIDObject", {320, 598}, {560, 100}, 20);
  Label(code, "RoomIDLabel", "Room code", {110, 50}, {180, 40}, 22, palette::Muted);
  auto* text = Label(code, "RoomIDText", "Fetching...", {300, 50}, {220, 60}, 36, palette::Accent, true);
  eng::Handle<eng::ScreenObject> th = text->handle();
  auto share = [th] {
    if (auto* t = th.get(); t && t->text()) ShareRoomCode(t->text()->text);
  };
  Button(code, "ShareCode", "Share", {480, 50}, {130, 64}, ButtonStyle::Secondary, share);
  code->SetActive(false);
  ca->RoomIDObject = code->handle();
  ca->RoomIDText = text->handle();

  eng::Handle<ControlAvatars> ch = ca->handle<ControlAvatars>();
  auto* start = Button(card, "StartPrivate", "Start", {320, 700}, {260, 64}, ButtonStyle::Primary, [ch] {
    if (auto* c = ch.get()) c->StartGamePrivate();
  });
  start->button()->interactable = false;
  start->SetActive(false);
  ca->startButtonPrivate = start->handle();

  // A free seat's invite control shares the code as well.
  for (size_t i = 0; i < 3; ++i) {
    const float y = 260.f + 110 * float(i);
    auto* invite = Button(card, "InviteToJoin" + std::to_string(i), "Invite", {500, y}, {120, 56}, ButtonStyle::Secondary, share);
    invite->FindChild("Text")->text()->fontSize = 22;
    invite->SetActive(false);
    ca->InviteToJoinButtons[i] = invite->handle();
  }
}

}  // namespace scenes
