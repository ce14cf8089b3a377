/*
 * Prepares the matching screen for the chosen table, fills and empties its three opponent slots,
 * and lets the room's master start the match. The choice of table is read from GameManager, so
 * type, JoinedByID and Subtype must be set before reset runs. Arrivals go through PlayerJoined to
 * CountArrival and AfterArrival, which compare the seat count in GameManager with the
 * requiredPlayers that reset worked out. The room itself is reached through PlayFabManager, and
 * without one the master's steps are skipped.
 */
#include "lobby/ControlAvatars.h"

#include <algorithm>

#include "config/GameEnums.h"
#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "config/StaticStrings.h"
#include "lobby/InitMenuScript.h"
#include "lobby/PlayFabManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

using eng::Log;

namespace {

// True for the host only: a guest who typed a code also has type Private, but with JoinedByID set.
bool PrivateCreatedHere() {
  auto& gm = GameManager::Instance();
  return gm.type == MyGameType::Private && !gm.JoinedByID;
}

eng::Handle<FacebookManager>& LiveFacebook() { return eng::Engine::CurrentService<eng::Handle<FacebookManager>>(); }

}  // namespace

// ---- ControlAvatars --------------------------------------------------------------------------

void ControlAvatars::Start() {
  GameManager::Instance().controlAvatars = handle<ControlAvatars>();
  if (auto* t = FailedToJoinRoomText.get(); t && t->text()) defaultFailText_ = t->text()->text;
}

void ControlAvatars::OnDestroy() {
  auto& gm = GameManager::Instance();
  // Cleared only while it still names this instance, so a screen registered later keeps its place.
  if (gm.controlAvatars.get() == this) gm.controlAvatars.reset();
}

bool ControlAvatars::shown() const {
  if (auto* c = matchPlayersCanvas.get()) return c->activeInHierarchy();
  return object()->activeInHierarchy();
}

int ControlAvatars::RequiredPlayersFor(int type) {
  if (MyGameType(type) == MyGameType::TwoPlayer) return 2;
  return StaticStrings::isFourPlayerModeEnabled ? 4 : 2;
}

void ControlAvatars::reset() {
  auto& gm = GameManager::Instance();
  GameManager::Instance().controlAvatars = handle<ControlAvatars>();
  SetInteractable(startButtonPrivate, false);
  const bool privateHere = PrivateCreatedHere();
  // Only the host of a private table starts it.
  SetActive(startButtonPrivate, privateHere);
  Log::Line(privateHere ? "Timeout infinity" : "Timeout 0.2s");
  if (auto* pm = PlayFabManager::Instance())
    if (auto room = pm->room())
      room->SetBackgroundTimeout(privateHere ? StaticStrings::photonDisconnectTimeoutLong
                                             : StaticStrings::photonDisconnectTimeout);
  gm.requiredPlayers = RequiredPlayersFor(int(gm.type));
  SetActive(RoomIDObject, privateHere);
  if (privateHere)
    if (auto* t = RoomIDText.get()) t->SetText("Fetching...");
  SetActive(CancelButton, true);
  SetActive(cancelGameButton, true);
  SetActive(FailedToJoinRoomWindow, false);
  // Each slot first goes back to empty and waiting; the seat steps below only take away what the
  // table does not use, so they must come after this loop.
  for (size_t i = 0; i < 3; ++i) {
    SetActive(InviteToJoinButtons[i], privateHere);
    SetActive(OppoAvatar[i], false);
    SetActive(OppoProgressBar[i], true);
  }
  if (!StaticStrings::isFourPlayerModeEnabled)
    for (size_t i = 1; i < 3; ++i) {
      SetActive(OppoAvatar[i], false);
      SetActive(InviteToJoinButtons[i], false);
    }
  SetActive(matchPlayersCanvas, true);
  // Over the table windows it was opened from (the table list is brought forward when shown).
  if (auto* c = matchPlayersCanvas.get()) c->SetAsLastSibling();
  if (gm.requiredPlayers == 2)
    for (size_t i = 1; i < 3; ++i) SetActive(OppoProgressBar[i], false);
  if (privateHere) ShowSeatsOf(gm.Subtype == MyGameSubType::PrivateFourPlayer ? 4 : 2);
}

// One seat belongs to the local player, so the first unused slot is seats - 1: 2 seats hide slots
// 1 and 2, 4 seats start at 3 and hide nothing, and 0 is raised to slot 0 and hides all three.
// Nothing is switched back on here; reset does that.
void ControlAvatars::ShowSeatsOf(int seats) {
  for (size_t i = size_t(std::max(0, seats - 1)); i < 3; ++i) {
    SetActive(OppoProgressBar[i], false);
    SetActive(InviteToJoinButtons[i], false);
  }
}

void ControlAvatars::setCancelButton() {
  if (GameManager::Instance().type == MyGameType::Private) SetActive(CancelButton, true);
}

void ControlAvatars::updateRoomID(const std::string& id) {
  GameManager::Instance().privateRoomID = id;
  if (auto* t = RoomIDText.get()) t->SetText(id);
}

// Counts before it looks the id up, so the count stays right even when PlayerDisconnected ran
// first: from 1, the leaving makes 0 and clears the id, then the late arrival makes 1 again and
// returns false.
bool ControlAvatars::CountArrival(const std::string& id) {
  auto& gm = GameManager::Instance();
  ++gm.currentPlayersCount;
  return std::find(gm.opponentsIDs.begin(), gm.opponentsIDs.end(), id) != gm.opponentsIDs.end();
}

void ControlAvatars::AfterArrival() {
  auto& gm = GameManager::Instance();
  auto* pm = PlayFabManager::Instance();
  if (!pm) return;
  auto room = pm->room();
  if (!room || !room->IsMasterClient()) return;
  // With requiredPlayers 4, a count of 3 restarts the wait on a public table and 4 starts the
  // match; a private table below the number just waits for the host to press start.
  if (gm.currentPlayersCount < gm.requiredPlayers) {
    if (gm.type != MyGameType::Private) pm->WaitForNewPlayer();
  } else {
    pm->StartGame();
  }
}

void ControlAvatars::PlayerJoined(int index, const std::string& id) {
  if (!CountArrival(id)) return;  // the seat was emptied meanwhile
  // An index outside 0 to 2 has no frame to fill, but its arrival is already counted and still
  // goes on to AfterArrival.
  if (index >= 0 && index < 3) {
    auto& gm = GameManager::Instance();
    const auto i = size_t(index);
    SetActive(InviteToJoinButtons[i], false);
    SetActive(OppoAvatar[i], true);
    SetActive(OppoProgressBar[i], false);
    if (auto* seat = OppoAvatar[i].get())
      if (auto* n = seat->FindChild("SeatName")) n->SetText(gm.opponentsNames[i]);
    if (gm.opponentsAvatars[i])
      if (auto* o = OppoAvatarImage[i].get()) o->AddPicture(gm.opponentsAvatars[i]);
    Log::Line("Seat " + std::to_string(index) + ": " + gm.opponentsNames[i]);
    if (onSeatFilled) onSeatFilled(index);
  }
  AfterArrival();
}

void ControlAvatars::PlayerDisconnected(int index) {
  if (index < 0 || index >= 3) return;
  auto& gm = GameManager::Instance();
  const auto i = size_t(index);
  --gm.currentPlayersCount;
  gm.opponentsIDs[i].clear();
  gm.opponentsNames[i].clear();
  gm.opponentsAvatars[i].reset();
  if (PrivateCreatedHere()) SetActive(InviteToJoinButtons[i], true);
  SetActive(OppoAvatar[i], false);
  SetActive(OppoProgressBar[i], true);
}

// Without a message the text saved by Start is written back; if that is empty too, the text stays
// as it is.
void ControlAvatars::ShowJoinFailed(const std::string& message) {
  // An earlier message ("Room closed") never stays for a later failure without one.
  if (auto* t = FailedToJoinRoomText.get(); t && (!message.empty() || !defaultFailText_.empty()))
    t->SetText(message.empty() ? defaultFailText_ : message);
  if (auto* w = FailedToJoinRoomWindow.get())
    if (auto* again = w->FindDescendant("TryAgain"))
      if (auto* label = again->FindChild("Text"))
        label->SetText(GameManager::Instance().type == MyGameType::Private ? "Back to menu" : "Try again");
  SetActive(FailedToJoinRoomWindow, true);
}

void ControlAvatars::cancelMatching() {
  SetActive(cancelGameButton, false);
  // Drops a cancel still pending, so repeated calls leave one timer that runs 3 seconds from the
  // last call.
  CancelInvoke("cancelGameInvoke");
  Invoke("cancelGameInvoke", 3.f, [this] { cancelGameInvoke(); });
}

// Decides when the delay is over: members other than the local one who are not inactive count as
// opponents. With me = 1 and members 1, 2 (inactive) and 3, others is 1 and the matching goes on.
// Without a client or a room it stays 0 and the screen closes.
void ControlAvatars::cancelGameInvoke() {
  auto* pm = PlayFabManager::Instance();
  auto* client = pm ? pm->roomClient() : nullptr;
  int others = 0;
  if (client && client->inRoom())
    for (auto& m : client->room().members)
      if (m.number != client->room().me && !m.inactive) ++others;
  Log::Line("Length: " + std::to_string(others));
  if (others > 0) {
    SetActive(cancelGameButton, true);  // an opponent is seated: the cancel has no effect
    return;
  }
  if (pm) pm->StopMatchmaking();
  SetActive(matchPlayersCanvas, false);
  Log::Line("Timeout 2");
}

// Stops at once, with no delay and no look at who is seated, and brings back the music that the
// table's start had stopped.
void ControlAvatars::CancelWaitingForPlayer() {
  Log::Line("check======");
  if (auto* menu = GameManager::Instance().initMenuScript.get()) menu->PlayBackgroundMusic();
  if (auto* pm = PlayFabManager::Instance()) pm->StopMatchmaking();
  SetActive(matchPlayersCanvas, false);
}

void ControlAvatars::StartGamePrivate() {
  auto* pm = PlayFabManager::Instance();
  if (!pm || GameManager::Instance().type != MyGameType::Private) return;
  auto room = pm->room();
  if (!room || !room->IsMasterClient()) return;  // a guest never starts the table
  // Switched off before the start, so a second press does not ask for it again.
  SetInteractable(startButtonPrivate, false);
  pm->StartGame();
}

void ControlAvatars::showLongTimeMessage() {
  if (shown()) SetActive(longTimeMessage, true);
}

void ControlAvatars::hideLongTimeMessage() { SetActive(longTimeMessage, false); }

// ---- SetMyData -------------------------------------------------------------------------------

void SetMyData::MatchPlayer() {
  auto& gm = GameManager::Instance();
  if (gm.avatarMy)
    if (auto* a = avatar.get()) a->AddPicture(gm.avatarMy);
  if (auto* n = name.get()) n->SetText(ReadPrefText(engine().prefs(), PrefKeys::N));
  SetActive(matchCanvas, true);
  if (auto* o = controlAvatars.get())
    if (auto* ca = o->GetComponent<ControlAvatars>()) ca->reset();
}

void SetMyData::setBackButton(bool active) { SetActive(backButton, active); }

// ---- FacebookManager -------------------------------------------------------------------------

void FacebookManager::Awake() {
  LiveFacebook() = handle<FacebookManager>();
  GameManager::Instance().facebookManager = handle<FacebookManager>();
}

void FacebookManager::OnDestroy() {
  if (LiveFacebook().get() == this) LiveFacebook().reset();
}

void FacebookManager::startRandomGame() {
  auto& gm = GameManager::Instance();
  SetMyData* my = nullptr;
  if (auto* o = gm.matchPlayerObject.get()) my = o->GetComponent<SetMyData>();
  if (my) {
    my->MatchPlayer();
    my->setBackButton(true);
  } else {
    // With no matching screen reset does not run, so the number AfterArrival compares with is set
    // here.
    gm.requiredPlayers = ControlAvatars::RequiredPlayersFor(int(gm.type));
  }
  auto* e = eng::Engine::CurrentOrNull();
  if (!e) return;
  // The join follows the reset, which would otherwise empty frames already filled by arrivals.
  PlayFabManager::Ensure(*e)->JoinRoomAndStartGame();
}
