// The chat's dialogs on screen. PhotonChatListener is the menu's invitation to a private table
// (shown from PlayFabManager::OnPrivateMessage); PhotonChatListener2 is the game screen's friend
// request (from the match's AddFriend). Whichever starts registers its object as GameManager's
// invitationDialog. Both show and hide their panel at once; the animator's states are played beside
// that and nothing waits for them (headless runs never wait on an animation).
#pragma once

#include <functional>
#include <string>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ScreenObject.h"
#include "platform/engine/Task.h"

class PhotonChatListener : public eng::Behaviour {
 public:
  using Obj = eng::Handle<eng::ScreenObject>;
  Obj animator;  // the object whose animator plays "InvitationDialogShow" / "InvitationDialogHide"
  Obj panel;     // what is shown and hidden
  Obj text, okButton, rejectButton, acceptButton, payoutCoinsText;
  Obj matchPlayersCanvas, friendsCanvas, menuCanvas, gameTitle;
  std::string senderID, roomName, type;
  bool leftRoom = false, Joined = false;
  // The fee of the invitation shown. It becomes GameManager's payoutCoins only when the invitation
  // is accepted, so an invitation never changes the fee of a table the player is at.
  int payoutCoins = 0;
  // Joins the private room by name; the default is PlayFabManager::JoinPrivateRoom (tests replace it).
  std::function<void(const std::string& roomName)> joinPrivateRoom;

  static constexpr const char* kShow = "InvitationDialogShow";
  static constexpr const char* kHide = "InvitationDialogHide";

  // The invitation dialog of the running engine's menu, or null.
  static PhotonChatListener* Current();

  void Start() override;
  // Shows the invitation of `name` to room `room` at the fee `fee`; `type` and `tableNumber` are not used.
  void showInvitationDialog(const std::string& type, const std::string& name, const std::string& id,
                            const std::string& room, int tableNumber, int fee);
  // The buttons: a = "accepted" for accept, anything else declines.
  void hideDialog(const std::string& a);
  void JoinRoom(const std::string& a);
  bool shown() const;

 private:
  eng::Task JoinWhenOutOfRoom();
  std::string choice_;
};

class PhotonChatListener2 : public eng::Behaviour {
 public:
  using Obj = eng::Handle<eng::ScreenObject>;
  Obj animator, panel, text, okButton, rejectButton, acceptButton, addedFriendWindow;
  Obj matchPlayersCanvas, friendsCanvas, menuCanvas, gameTitle;
  std::string senderID, roomName, type, friendID;

  static constexpr const char* kShow = "AddFriendAnimation";
  static constexpr const char* kHide = "InvitationDialogHide";

  static PhotonChatListener2* Current();

  void Start() override;
  void showInvitationDialog(const std::string& name, const std::string& id, const std::string& room);
  void accept();  // nothing: friends lists are not kept by this client
  void hideDialog(const std::string& a);
  bool shown() const;
};

// The friends list: the chat users who are online (GameManager's friendsStatuses with status "2"),
// each with an invite button that sends the invitation to the table being waited at. Its rows are
// made inside `list` by `makeRow` (the scene's look), named "Friend_<id>" with a button "Invite_<id>".
class FacebookFriendsMenu : public eng::Behaviour {
 public:
  using Obj = eng::Handle<eng::ScreenObject>;
  Obj window;  // what ChallengeFriend hides
  Obj list;
  Obj emptyText;  // shown when nobody is online
  // Makes one row in `list` for `id`; the button's click calls ChallengeFriend(id).
  std::function<void(eng::ScreenObject* list, const std::string& id, float y)> makeRow;

  static constexpr int kMaxRows = 50;  // the first users online, in the order the service told them

  static FacebookFriendsMenu* Instance();

  void Awake() override;
  void OnEnable() override;
  void OnDestroy() override;
  void ChallengeFriend(const std::string& id);
  // A status change told by the chat service: the rows follow friendsStatuses.
  void updateFriendStatus(int status, const std::string& user);
  void Refresh();
};
