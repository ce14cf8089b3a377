/*
 * Drives the invitation to a private table, the friend request of a match and the list of online
 * friends. An accepted invitation goes from hideDialog, by way of leaving any room the player is
 * waiting in, to JoinRoom, which checks the balance before joining. In the other direction
 * ChallengeFriend sends the fee and code of the player's own table. The two dialogs share
 * GameManager's single invitationDialog slot, while the friends list is found through a service of
 * the running engine.
 */
#include "lobby/PhotonChatListener.h"

#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "lobby/ControlAvatars.h"
#include "lobby/PlayFabManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace {

void Play(const eng::Handle<eng::ScreenObject>& h, const char* state) {
  if (auto* o = h.get())
    if (auto* a = o->animator()) a->Play(state);
}

// Both dialogs register in the same slot, so the component type decides: asking for one kind while
// the other's object is registered gives null, and callers must check for it.
template <class T>
T* DialogOf() {
  auto* o = GameManager::Instance().invitationDialog.get();
  return o ? o->GetComponent<T>() : nullptr;
}

eng::Handle<FacebookFriendsMenu>& LiveFriends() {
  return eng::Engine::CurrentService<eng::Handle<FacebookFriendsMenu>>();
}

}  // namespace

// ---- the invitation to a private table --------------------------------------------------------

PhotonChatListener* PhotonChatListener::Current() { return DialogOf<PhotonChatListener>(); }

void PhotonChatListener::Start() {
  GameManager::Instance().invitationDialog = object()->handle();
  if (!animator) animator = object()->handle();
  // Only an unset function gets the default, so one assigned before Start is kept.
  if (!joinPrivateRoom)
    joinPrivateRoom = [](const std::string& room) {
      if (auto* pm = PlayFabManager::Instance()) pm->JoinPrivateRoom(room);
    };
  // The chat connection starts with the first menu a signed-in player sees (and is made again by
  // every later one if it was lost for good); nothing when it is up or on its way.
  if (auto* pm = PlayFabManager::Instance()) pm->connectToChat();
}

bool PhotonChatListener::shown() const {
  auto* p = panel.get();
  return p && p->activeInHierarchy();
}

void PhotonChatListener::showInvitationDialog(const std::string&, const std::string& name, const std::string& id,
                                              const std::string& room, int, int fee) {
  // A non-zero value means that invitations are switched off; with nothing stored, the default 0
  // lets them through.
  if (engine().prefs().GetInt(PrefKeys::EnablePrivateRoomRequestes, 0) != 0) {
    eng::Log::Line("Invitations OFF");
    return;
  }
  // Clearing leftRoom also calls off an earlier acceptance still waiting in JoinWhenOutOfRoom,
  // which would otherwise join using the room name and fee written below.
  leftRoom = Joined = false;
  payoutCoins = fee;
  if (auto* t = payoutCoinsText.get()) t->SetText(std::to_string(fee));
  SetActive(rejectButton, true);
  SetActive(acceptButton, true);
  SetActive(okButton, false);
  senderID = id;
  roomName = room;
  type = "invited";
  if (auto* t = text.get()) t->SetText(name + " invite you to private room.");
  SetActive(panel, true);
  if (auto* p = panel.get()) p->SetAsLastSibling();
  Play(animator, kShow);
}

void PhotonChatListener::hideDialog(const std::string& a) {
  auto& gm = GameManager::Instance();
  gm.type = MyGameType::Private;
  gm.JoinedByID = true;
  auto* pm = PlayFabManager::Instance();
  auto* rooms = pm ? pm->roomClient() : nullptr;
  if (rooms && rooms->inRoom()) {
    // Out of the room waited in first (its matching screen goes too); the answer is acted on once
    // the room service has let go of it.
    leftRoom = true;
    choice_ = a;
    if (auto* ca = gm.controlAvatars.get())
      ca->CancelWaitingForPlayer();
    else
      pm->StopMatchmaking();
    gm.type = MyGameType::Private;  // leaving cleared the room part, not the answer's table kind
    gm.JoinedByID = true;
    StartTask(JoinWhenOutOfRoom());
  } else {
    JoinRoom(a);
  }
  Play(animator, kHide);
  SetActive(panel, false);
}

// Waits over several frames until the player is out of the old room, then acts on the answer kept
// in choice_. The manager is looked up again at each check because it may disappear meanwhile;
// without a room service the wait ends too.
eng::Task PhotonChatListener::JoinWhenOutOfRoom() {
  co_await eng::WaitUntil([] {
    auto* pm = PlayFabManager::Instance();
    auto* rooms = pm ? pm->roomClient() : nullptr;
    // Being out of the room is not enough: isInMaster must be true as well, since a join is only
    // possible once the client is connected to the master server again.
    return !rooms || (!rooms->inRoom() && pm->isInMaster);
  });
  // If two such waits are pending, the first to get here sets Joined and the second does nothing,
  // so the room is joined once.
  if (leftRoom && !Joined) {
    Joined = true;
    JoinRoom(choice_);
  }
}

void PhotonChatListener::JoinRoom(const std::string& a) {
  if (a != "accepted") return;
  eng::Log::Line("Trying to join room: " + roomName);
  auto& gm = GameManager::Instance();
  // A balance equal to the fee is enough. With 300 coins and a fee of 500 the dialog opens and the
  // method returns before GameManager's payoutCoins is touched.
  if (gm.TotalCoins < payoutCoins) {
    if (auto* d = gm.dialog.get()) {
      d->SetActive(true);
      d->SetAsLastSibling();
    }
    return;
  }
  gm.type = MyGameType::Private;
  gm.JoinedByID = true;
  gm.payoutCoins = payoutCoins;
  if (joinPrivateRoom) joinPrivateRoom(roomName);
}

// ---- the friend request of a match ------------------------------------------------------------

PhotonChatListener2* PhotonChatListener2::Current() { return DialogOf<PhotonChatListener2>(); }

void PhotonChatListener2::Start() {
  GameManager::Instance().invitationDialog = object()->handle();
  if (!animator) animator = object()->handle();
}

bool PhotonChatListener2::shown() const {
  auto* p = panel.get();
  return p && p->activeInHierarchy();
}

void PhotonChatListener2::showInvitationDialog(const std::string& name, const std::string& id, const std::string& room) {
  if (auto* t = text.get()) t->SetText(id + " want to add you to Friends");
  friendID = name;
  senderID = id;
  roomName = room;
  type = "invited";
  SetActive(rejectButton, true);
  SetActive(acceptButton, true);
  SetActive(okButton, false);
  SetActive(panel, true);
  if (auto* p = panel.get()) p->SetAsLastSibling();
  Play(animator, kShow);
}

void PhotonChatListener2::accept() {}

void PhotonChatListener2::hideDialog(const std::string&) {
  Play(animator, kHide);
  SetActive(panel, false);
}

// ---- the friends list ----------------------------------------------------------------------------

FacebookFriendsMenu* FacebookFriendsMenu::Instance() { return LiveFriends().get(); }

void FacebookFriendsMenu::Awake() { LiveFriends() = handle<FacebookFriendsMenu>(); }

void FacebookFriendsMenu::OnDestroy() {
  if (LiveFriends().get() == this) LiveFriends().reset();
}

void FacebookFriendsMenu::OnEnable() { Refresh(); }

void FacebookFriendsMenu::ChallengeFriend(const std::string& id) {
  SetActive(window, false);
  auto& gm = GameManager::Instance();
  // A fee of 500 and room 12345678 travel as "500;12345678", the form InvitationText expects as
  // its message and ReadInvitation splits into fee and room.
  if (auto* pm = PlayFabManager::Instance()) pm->challengeFriend(id, std::to_string(gm.payoutCoins) + ";" + gm.privateRoomID);
}

// Neither argument is used: the rows are rebuilt from friendsStatuses, so the new status must be
// in that map before this call.
void FacebookFriendsMenu::updateFriendStatus(int, const std::string&) { Refresh(); }

// Rebuilds the list from nothing on every call, so rows of users who went offline disappear.
// Without a makeRow function no row is counted and the empty text is shown.
void FacebookFriendsMenu::Refresh() {
  auto* l = list.get();
  if (!l) return;
  auto rows = l->children();  // a copy: destroying changes the list
  for (auto& ch : rows)
    if (!ch->IsDestroyed()) engine().Destroy(ch.get());
  int n = 0;
  for (auto& [user, status] : GameManager::Instance().friendsStatuses) {
    if (status != "2" || !makeRow) continue;
    if (n == kMaxRows) break;
    // Rows are 90 apart starting at 40, so the first three sit at 40, 130 and 220, and the
    // fiftieth and last at 4450.
    makeRow(l, user, 40.f + 90.f * float(n++));
  }
  SetActive(emptyText, n == 0);
}
