// The chat's screens: the invitation to a private table and the friends list on the menu, the
// friend request on the game screen.
#include "lobby/PhotonChatListener.h"
#include "scenes/SceneParts.h"
#include "scenes/Widgets.h"

namespace scenes {

namespace {

// Both states of each holder get this one length, so changing it retimes showing and hiding alike,
// for the invitation and for the friend request.
constexpr float kAnimLength = 0.3f;

// An object that is always active and holds a dialog's component and its animator; the dialog's
// own panel is shown and hidden beside it.
eng::ScreenObject* DialogHolder(eng::ScreenObject* root, const std::string& name, const char* show, const char* hide) {
  // No size and no picture: the holder shows nothing itself. Since the panel is a separate object,
  // switching the panel off does not switch off the component and animator kept here.
  auto* o = Place(root, name, {0, 0}, {0, 0});
  auto& a = o->AddAnimator();
  a.AddState(show, kAnimLength);
  a.AddState(hide, kAnimLength);
  return o;
}

// Gives a button a new click action in place of the ones it had; without the removal the old ones
// would run as well. A null object or one without a button is passed over, so callers can hand in
// the result of a lookup by name unchecked.
void Rebind(eng::ScreenObject* button, std::function<void()> onClick) {
  if (!button || !button->button()) return;
  button->button()->RemoveAllListeners();
  button->button()->AddListener(std::move(onClick));
}

}  // namespace

// The matching screen and the title must already be under the root, because they are looked up by
// name once, here, and not again later.
void BuildInvitationDialogs(eng::Engine& e, eng::ScreenObject* root) {
  // --- the invitation -----------------------------------------------------------------------------
  auto* holder = DialogHolder(root, "InvitationDialog", PhotonChatListener::kShow, PhotonChatListener::kHide);
  auto* l = holder->AddComponent<PhotonChatListener>();
  auto* card = Window(e, root, "InvitationPanel", "Invitation", {600, 520});
  // The card's parent is taken as the panel, not the card itself, so that whatever Window put
  // around the card is shown and hidden with it.
  l->panel = card->parent()->handle();
  l->animator = holder->handle();
  l->text = Label(card, "InvitationText", "", {300, 170}, {540, 90}, type::Body, palette::Text)->handle();
  Label(card, "InvitationFeeLabel", "Entry fee", {190, 265}, {200, 44}, type::Label, palette::Muted);
  l->payoutCoinsText =
      Label(card, "InvitationFee", "", {390, 265}, {200, 50}, type::Subheading, palette::Accent, true)->handle();
  eng::Handle<PhotonChatListener> lh = l->handle<PhotonChatListener>();
  // Makes one click handler per answer word. The handler keeps the bare pointer, which is fine for
  // the string literals passed here but would dangle for a temporary string. The listener is
  // looked up at the click, and if it is gone the click does nothing.
  auto answer = [lh](const char* a) {
    return [lh, a] {
      if (auto* x = lh.get()) x->hideDialog(a);
    };
  };
  // Declining loses nothing (Close declines too): the secondary style, not the danger one.
  l->acceptButton =
      Button(card, "InvitationAccept", "Accept", {160, 350}, {220, 80}, ButtonStyle::Primary, answer("accepted"))->handle();
  l->rejectButton =
      Button(card, "InvitationReject", "Decline", {440, 350}, {220, 80}, ButtonStyle::Secondary, answer("rejected"))->handle();
  auto* ok = Button(card, "InvitationOk", "OK", {300, 350}, {220, 80}, ButtonStyle::Secondary, answer("ok"));
  // OK is centred at 300 and 220 wide, so it covers 190 to 410 and overlaps both Accept (50 to
  // 270) and Decline (330 to 550). It starts hidden because it cannot be shown together with them.
  ok->SetActive(false);
  l->okButton = ok->handle();
  // Closing the dialog declines.
  Rebind(card->FindChild("InvitationPanelClose"), answer("rejected"));
  // Without a matching screen under this root the handle keeps its empty default.
  if (auto* m = root->FindDescendant("MatchPlayers")) l->matchPlayersCanvas = m->handle();
  l->gameTitle = root->FindChild("Title") ? root->FindChild("Title")->handle() : eng::Handle<eng::ScreenObject>();
  l->menuCanvas = root->handle();

  // --- the friends list -------------------------------------------------------------------------
  auto* friendsCard = Window(e, root, "FriendsWindow", "Friends online", {600, 860});
  auto* friends = friendsCard->parent()->AddComponent<FacebookFriendsMenu>();
  friends->window = friendsCard->parent()->handle();
  friends->list = Place(friendsCard, "FriendsList", {300, 430}, {540, 620})->handle();
  friends->emptyText = Label(friendsCard, "FriendsEmpty", "Nobody is online right now.", {300, 200}, {520, 50},
                             type::Body, palette::Muted)->handle();
  eng::Handle<FacebookFriendsMenu> fh = friends->handle<FacebookFriendsMenu>();
  // Builds the row for one friend at height y. The id serves as the shown name and also as part of
  // the object names. The click handler holds its own copy of the id and a handle to the menu,
  // since it runs long after this call has returned.
  friends->makeRow = [fh](eng::ScreenObject* list, const std::string& id, float y) {
    auto* row = Box(list, "Friend_" + id, {270, y}, {520, 78});
    Label(row, "FriendName", id, {180, 39}, {320, 50}, type::Body, palette::Text)->text()->align = eng::Align::Left;
    Button(row, "Invite_" + id, "Invite", {430, 39}, {140, 58}, ButtonStyle::Primary, [fh, id] {
      if (auto* f = fh.get()) f->ChallengeFriend(id);
    });
  };
  // The listener and the friends menu now refer to the same window object, so the friends list has
  // to be built before this line.
  l->friendsCanvas = friends->window;
  // The matching screen's invite buttons open the list.
  for (int i = 0; i < 3; ++i) Rebind(root->FindDescendant("InviteToJoin" + std::to_string(i)), Opener(friendsCard->parent()));
}

void BuildFriendRequestDialog(eng::Engine& e, eng::ScreenObject* root) {
  auto* holder = DialogHolder(root, "FriendRequestDialog", PhotonChatListener2::kShow, PhotonChatListener2::kHide);
  auto* l = holder->AddComponent<PhotonChatListener2>();
  auto* card = Window(e, root, "FriendRequestPanel", "Friend request", {600, 460});
  l->panel = card->parent()->handle();
  l->animator = holder->handle();
  l->text = Label(card, "FriendRequestText", "", {300, 170}, {540, 90}, type::Body, palette::Text)->handle();
  eng::Handle<PhotonChatListener2> lh = l->handle<PhotonChatListener2>();
  l->acceptButton = Button(card, "FriendRequestAccept", "Accept", {160, 290}, {220, 80}, ButtonStyle::Primary, [lh] {
    // One check covers both calls: accept() acts on the request first, then the dialog is hidden
    // with the matching word. Declining skips accept() and just hides.
    if (auto* x = lh.get()) {
      x->accept();
      x->hideDialog("accepted");
    }
  })->handle();
  l->rejectButton = Button(card, "FriendRequestReject", "Decline", {440, 290}, {220, 80}, ButtonStyle::Secondary, [lh] {
    if (auto* x = lh.get()) x->hideDialog("rejected");
  })->handle();
  Rebind(card->FindChild("FriendRequestPanelClose"), [lh] {
    if (auto* x = lh.get()) x->hideDialog("rejected");
  });
}

// The returned function holds no dialog. It asks for the current one at each call, so it may be
// kept across scenes, and it does nothing while there is no dialog.
std::function<void(const std::string& name, const std::string& id)> FriendRequestOpener() {
  return [](const std::string& name, const std::string& id) {
    if (auto* d = PhotonChatListener2::Current()) d->showInvitationDialog(name, id, "");
  };
}

}  // namespace scenes
