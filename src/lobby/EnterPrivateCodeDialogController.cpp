/*
 * Turns typed text into a request for a listed private table. Showing the dialog attaches the
 * input's listener once and clears the field; each edit then runs Code and IsCode to switch the
 * join controls. JoinByRoomID checks the code again, finds the room and leaves the fee, the type
 * and the room name in shared state, which StartPrivateTable reads next.
 */
#include "lobby/EnterPrivateCodeDialogController.h"

#include <algorithm>

#include "config/GameEnums.h"
#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "lobby/GameConfigrationController.h"
#include "lobby/PlayFabManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

using eng::Log;

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

eng::ScreenObject* EnterPrivateCodeDialogController::Input() const {
  if (auto* f = field.get(); f && f->input()) return f;
  if (auto* f = inputField.get(); f && f->input()) return f;
  return nullptr;
}

// OnEnable calls this on every showing; listening_ keeps the listener from being added twice, and
// stays false while no input is found, so the next showing tries again.
void EnterPrivateCodeDialogController::Start() {
  if (listening_) return;
  if (auto* in = Input()) {
    eng::Handle<EnterPrivateCodeDialogController> self = handle<EnterPrivateCodeDialogController>();
    in->input()->AddListener([self](const std::string&) {
      if (auto* me = self.get()) me->onValueChanged();
    });
    listening_ = true;
  }
}

void EnterPrivateCodeDialogController::OnEnable() {
  Start();  // the change handler is in place before the first edit
  if (auto* in = Input()) in->SetInputText("", false);
  SetActive(confirmationText, false);
  SetInteractable(join, false);
  SetInteractable(joinButton, false);
}

std::string EnterPrivateCodeDialogController::Code() const {
  auto* in = Input();
  std::string s = in ? in->input()->text : std::string();
  // For " 12345678 " a stops at 1 and b at 9, which leaves the 8 digits; text of blanks alone
  // gives an empty string.
  size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) ++a;
  while (b > a && IsBlank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

bool EnterPrivateCodeDialogController::IsCode(const std::string& code) {
  return code.size() >= kCodeLength && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void EnterPrivateCodeDialogController::onValueChanged() {
  const bool ok = IsCode(Code());
  SetActive(confirmationText, !ok);
  SetInteractable(join, ok);
  SetInteractable(joinButton, ok);
}

void EnterPrivateCodeDialogController::JoinByRoomID() {
  auto& gm = GameManager::Instance();
  gm.JoinedByID = true;
  gm.payoutCoins = 0;
  const std::string code = Code();
  auto* pm = PlayFabManager::Ensure(engine());
  auto* client = pm->roomClient();
  // Used when there is no room client, so that case ends in the same failure window as an empty
  // listing.
  const eng::net::RoomList none;
  const auto& rooms = client ? client->rooms() : none;
  Log::Line("Rooms count: " + std::to_string(rooms.size()));
  if (rooms.empty()) {
    Log::Line("no rooms!");
    SetActive(failedDialog, true);
    return;
  }
  auto it = IsCode(code) ? rooms.find(code) : rooms.end();
  if (it == rooms.end()) {
    SetActive(failedDialog, true);
    return;
  }
  Log::Line("Found Room");
  const auto& props = it->second.props;
  // Only a fee read from the room is saved in the preferences; kNoFee is kept in memory alone.
  if (auto pc = props.find("pc"); pc != props.end() && pc->second.IsInt()) {
    gm.payoutCoins = pc->second.Int();
    engine().prefs().SetInt(PrefKeys::EN, gm.payoutCoins);
    Log::Line("Found Room  000 " + std::to_string(gm.payoutCoins));
  } else {
    gm.payoutCoins = kNoFee;  // not a private table: the balance check refuses it
  }
  // startGame chooses the private path by this type, and that path joins pm->roomname, so both are
  // set before it.
  gm.type = MyGameType::Private;
  pm->roomname = code;
  // The fee screen's start: the balance check, then the join and the matching screen.
  GameConfigrationController* gc = nullptr;
  if (auto* o = GameConfiguration.get()) gc = o->GetComponent<GameConfigrationController>();
  if (gc)
    gc->startGame();
  else
    StartPrivateTable();
}
