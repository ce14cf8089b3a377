// The builders of the client's scenes, shared between the files of this folder.
#pragma once

#include <functional>
#include <string>

class ControlAvatars;
class InitMenuScript;
namespace eng {
class Engine;
class ScreenObject;
}

namespace scenes {

// The objects that live for the whole process; whichever scene loads first creates them.
void EnsurePersistentObjects(eng::Engine& e);
// The connection watchdog with its panels, the no-internet dialog and the reconnecting window
// (ConnectionPanels.cpp); each made once.
void EnsureConnectionObjects(eng::Engine& e);

void BuildMenuScene(eng::Engine& e);
void BuildGameScene(eng::Engine& e);

// The menu's table windows (TablesWindow.cpp): the table list "TablesPanel", the fee and rule-set
// screen "GameConfiguration" and the quick-play window "TableSelect", wired to the menu's controller.
void BuildTableWindows(eng::Engine& e, eng::ScreenObject* root, InitMenuScript* menu);
// The private table's windows (PrivateRoomWindows.cpp): the code dialog "PrivateCodeWindow", its
// failure dialog "PrivateCodeFailed", and the "Join with code" entries of the table list and the
// fee screen (built after those).
void BuildPrivateRoomWindows(eng::Engine& e, eng::ScreenObject* root);
// The host's parts of the matching screen's card: the code panel, the start control, the invite
// controls.
void AddPrivateRoomParts(eng::ScreenObject* card, ControlAvatars* ca);

// The wallet's windows, each from its own file; each answers its window's panel (inactive).
// BuildWalletWindows (WalletWindow.cpp) makes the "WalletWindow" with the ways in and out and the
// windows they open.
void BuildWalletWindows(eng::Engine& e, eng::ScreenObject* root, InitMenuScript* menu);
eng::ScreenObject* BuildDepositWindow(eng::Engine& e, eng::ScreenObject* root);
eng::ScreenObject* BuildDepositReportWindow(eng::Engine& e, eng::ScreenObject* root);
eng::ScreenObject* BuildWithdrawWindow(eng::Engine& e, eng::ScreenObject* root, InitMenuScript* menu);
eng::ScreenObject* BuildRedeemWindow(eng::Engine& e, eng::ScreenObject* root);
eng::ScreenObject* BuildHistoryWindow(eng::Engine& e, eng::ScreenObject* root);
eng::ScreenObject* BuildLeaderboardWindow(eng::Engine& e, eng::ScreenObject* root);
// The payment page's result panel "Paymentpopup"; the shop rows' buy action opens the page.
eng::ScreenObject* BuildPaymentWindow(eng::Engine& e, eng::ScreenObject* root);
// The coin transfer window (TransferWindow.cpp) with its menu button; it draws over the menu.
void BuildTransferWindow(eng::Engine& e, eng::ScreenObject* root);

// The chat's dialogs (InvitationDialogs.cpp). On the menu: the invitation dialog "InvitationDialog"
// (GameManager's invitationDialog) and the friends list "FriendsWindow" that the matching screen's
// invite buttons open; built after the matching screen. On the game screen: the friend-request
// dialog, and what opens it (the match context's friendRequest).
void BuildInvitationDialogs(eng::Engine& e, eng::ScreenObject* root);
void BuildFriendRequestDialog(eng::Engine& e, eng::ScreenObject* root);
std::function<void(const std::string& name, const std::string& id)> FriendRequestOpener();

}  // namespace scenes
