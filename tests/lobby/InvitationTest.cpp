// Invitations to a private table over the in-process chat and room services: the friends list of
// the online players, the invitation sent and shown with the sender's name and the fee, accept and
// decline (also while waiting at another table), the balance check, invitations switched off,
// texts that are not a whole invitation, and the statuses kept while a connection drops and comes
// back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "LoopbackRooms.h"
#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "config/StaticStrings.h"
#include "lobby/ControlAvatars.h"
#include "lobby/GameConfigrationController.h"
#include "lobby/Invitation.h"
#include "lobby/PhotonChatListener.h"
#include "lobby/PlayFabManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/net/LoopbackChat.h"
#include "platform/net/LoopbackRoom.h"

namespace {

using eng::net::LoopbackChatBroker;
using eng::net::LoopbackRoomService;

// What the device's room client told, as short lines.
struct RoomTrail : eng::net::RoomListener {
  // Kept in the order the events came, so a test can compare the whole list and thereby prove that
  // leaving came before joining.
  std::vector<std::string> lines;
  // Add sets this before it registers the listener, because OnJoinedRoom reads the room's id
  // through it.
  eng::net::RoomClient* client = nullptr;
  void OnJoinedRoom() override { lines.push_back("joined " + client->room().id); }
  void OnLeftRoom() override { lines.push_back("left"); }
};

// One player's device with an engine of its own. The managers are looked up through the engine
// that is current, so the accessors below make this device's engine current before they ask for an
// instance.
struct Device {
  std::unique_ptr<eng::Engine> e;
  std::string id;
  eng::ScreenObject *coinsDialog = nullptr, *friendsWindow = nullptr;
  RoomTrail trail;
  // Makes the device's engine current for the scope it stands in. Test code that calls into a
  // manager or a screen opens one first, or the call would run against whichever engine was
  // current before.
  struct Use {
    explicit Use(Device& d) : u(*d.e) {}
    eng::Engine::Use u;
  };
  // Members are destroyed in reverse order, so trail goes before the engine; the client must let
  // go of it first. After TearDown has cleared trail.client this does nothing.
  ~Device() {
    if (trail.client) trail.client->RemoveListener(&trail);
  }
  // The engine is current only while the pointer is looked up. A caller that goes on to call
  // something on it that needs the current engine holds its own Use, as the StopMatchmaking and
  // ForgetPlayer calls do.
  PlayFabManager* pm() {
    Use u(*this);
    return PlayFabManager::Instance();
  }
  GameManager& gm() {
    Use u(*this);
    return GameManager::Instance();
  }
  eng::net::RoomClient* client() { return pm()->roomClient(); }
  // The cast holds because Add installs a factory that makes LoopbackChatClient objects. After a
  // sign-out the pointer is null, and so is the result.
  eng::net::LoopbackChatClient* chat() { return static_cast<eng::net::LoopbackChatClient*>(pm()->chatClient.get()); }
  PhotonChatListener* dialog() {
    Use u(*this);
    return PhotonChatListener::Current();
  }
  FacebookFriendsMenu* friends() {
    Use u(*this);
    return FacebookFriendsMenu::Instance();
  }
  bool dialogShown() { return dialog()->shown(); }
  // Follows the handle without a check, so the object must still exist and carry a text.
  std::string Text(const eng::Handle<eng::ScreenObject>& h) { return h.get()->text()->text; }
  // Answers an empty string for a user without an entry, which a test can tell apart from "0", the
  // status seen after a dropped connection or a sign-out, and from "2", seen while online.
  std::string Status(const std::string& user) {
    for (auto& [u, s] : gm().friendsStatuses)
      if (u == user) return s;
    return "";
  }
  // The row is found by the name that makeRow gives it in Add. A row that is found but already
  // marked destroyed counts as gone.
  bool HasRow(const std::string& user) {
    auto* row = friends()->list.get()->FindChild("Friend_" + user);
    return row && !row->IsDestroyed();
  }
};

// Compares whole lines, not parts of them, and looks at the last 600 entries only. Tests clear the
// log first where an earlier line could satisfy the check.
bool Logged(const std::string& line) {
  auto last = eng::Log::Last(600);
  return std::find(last.begin(), last.end(), line) != last.end();
}

// The devices share one room service and one chat broker, which is how they meet, and
// LockStepDevices runs their frames in turn on one clock. Each test adds its players, acts on one
// of them, steps time and reads the effect on the other.
class Invitations : public ::testing::Test, protected LockStepDevices<Device> {
 protected:
  // Handed to UseLoopbackRooms for every device. Its default argument would make a new service per
  // call, and the guest could then never find the host's room.
  std::shared_ptr<LoopbackRoomService> rooms = std::make_shared<LoopbackRoomService>();
  std::shared_ptr<LoopbackChatBroker> broker = std::make_shared<LoopbackChatBroker>();

  void SetUp() override {
    // Setting the ROOMLOG environment variable lets the log through to stderr, for following a
    // failing run.
    eng::Log::SetStderr(getenv("ROOMLOG") != nullptr);
    eng::Log::Clear();
    // A process-wide static, so it is set here rather than taken as an earlier test may have left
    // it.
    StaticStrings::isFourPlayerModeEnabled = true;
  }
  void TearDown() override {
    // Each device's managers and clients go with its engine, while it is current.
    while (!devices.empty()) {
      auto& d = devices.back();
      {
        eng::Engine::Use u(*d->e);
        // The listener is taken off while the client still exists; the pointer is then cleared so
        // that ~Device does not reach for a client that went with the engine.
        if (d->trail.client) d->trail.client->RemoveListener(&d->trail);
        d->trail.client = nullptr;
        d->e.reset();
      }
      devices.pop_back();
    }
  }

  // A signed-in device on the menu with `coins`: the matching screen, the not-enough-coins dialog,
  // the invitation dialog and the friends list. Its chat connects when the menu starts.
  Device& Add(const std::string& id, int coins = 5000, const std::string& token = "") {
    auto d = std::make_unique<Device>();
    d->id = id;
    d->e = std::make_unique<eng::Engine>(eng::Engine::Options{uint64_t(21 + devices.size()), {}, false});
    // Stays current until Add returns, so the GameManager and PlayFabManager used below belong to
    // the new device.
    eng::Engine::Use u(*d->e);
    UseLoopbackRooms(*d->e, rooms);
    // The factory captures this copy of the shared pointer rather than the fixture, and so keeps
    // the broker alive for as long as the factory itself lives.
    auto b = broker;
    d->e->Service<eng::net::ChatClientFactory>().make = [b](eng::Engine& en) {
      auto c = std::make_shared<eng::net::LoopbackChatClient>(en, b);
      // Two seconds leave a gap the drop test can look into: 0.2 s after the drop the player is
      // offline, and another 2.5 s later online again.
      c->SetReconnectDelay(2);
      return c;
    };
    d->e->prefs().SetString(PrefKeys::PID, id);
    d->e->prefs().SetString(PrefKeys::N, "Name " + id);
    // The scene builder keeps this raw pointer. It stays good when d is moved into devices,
    // because only the unique_ptr moves and not the Device.
    Device* dp = d.get();
    d->e->RegisterScene("MenuScene", [dp](eng::Engine& en) {
      auto* root = en.CreateRoot("MenuScene");
      auto* m = root->CreateChild("MatchPlayers");
      m->SetActive(false);
      auto* ca = m->AddComponent<ControlAvatars>();
      ca->matchPlayersCanvas = m->handle();
      auto* fail = m->CreateChild("FailedToJoinRoomWindow");
      fail->SetActive(false);
      ca->FailedToJoinRoomWindow = fail->handle();
      ca->FailedToJoinRoomText = fail->CreateChild("Text")->handle();
      ca->cancelGameButton = m->CreateChild("CancelGame")->handle();
      auto* start = m->CreateChild("StartPrivate");
      start->AddButton();
      ca->startButtonPrivate = start->handle();
      auto* code = m->CreateChild("RoomIDObject");
      ca->RoomIDObject = code->handle();
      ca->RoomIDText = code->CreateChild("RoomIDText")->handle();
      for (size_t i = 0; i < 3; ++i) ca->OppoAvatar[i] = m->CreateChild("Seat" + std::to_string(i))->handle();
      auto* my = root->CreateChild("Me")->AddComponent<SetMyData>();
      my->controlAvatars = m->handle();
      my->matchCanvas = m->handle();
      GameManager::Instance().matchPlayerObject = my->object()->handle();
      dp->coinsDialog = root->CreateChild("NotEnoughCoins");
      dp->coinsDialog->SetActive(false);
      GameManager::Instance().dialog = dp->coinsDialog->handle();
      // The invitation dialog.
      auto* holder = root->CreateChild("InvitationDialog");
      // Gives the holder the two states named by PhotonChatListener, 0.3 s each, since a bare
      // object has no animator to play them on.
      auto& anim = holder->AddAnimator();
      anim.AddState(PhotonChatListener::kShow, 0.3f);
      anim.AddState(PhotonChatListener::kHide, 0.3f);
      auto* l = holder->AddComponent<PhotonChatListener>();
      // A sibling of the holder, not its child or the holder itself, so hiding the panel leaves
      // the object with the listener active.
      auto* panel = root->CreateChild("InvitationPanel");
      panel->SetActive(false);
      l->panel = panel->handle();
      l->text = panel->CreateChild("Text")->handle();
      l->payoutCoinsText = panel->CreateChild("Fee")->handle();
      l->acceptButton = panel->CreateChild("Accept")->handle();
      l->rejectButton = panel->CreateChild("Reject")->handle();
      l->okButton = panel->CreateChild("Ok")->handle();
      // The friends list: a row per online user.
      dp->friendsWindow = root->CreateChild("FriendsWindow");
      auto* f = dp->friendsWindow->AddComponent<FacebookFriendsMenu>();
      f->window = dp->friendsWindow->handle();
      f->list = dp->friendsWindow->CreateChild("List")->handle();
      // The name must keep the form that HasRow searches for. The float argument is not needed for
      // a bare row and is ignored.
      f->makeRow = [](eng::ScreenObject* list, const std::string& user, float) { list->CreateChild("Friend_" + user); };
    });
    d->e->LoadSceneNow("MenuScene");
    auto& gm = GameManager::Instance();
    gm.TotalCoins = coins;
    gm.payoutCoins = 100;
    gm.nameMy = "Name " + id;
    auto* pm = PlayFabManager::Ensure(*d->e);
    pm->PlayFabId = id;
    // By default the token follows from the id, "token-H" for H. The refused-token test passes one
    // that differs from the broker's account.
    pm->authToken = token.empty() ? "token-" + id : token;
    d->trail.client = pm->roomClient();
    d->trail.client->AddListener(&d->trail);
    // Must come before Step, which runs only the devices in this list; the new engine would
    // otherwise get no frames.
    devices.push_back(std::move(d));
    // Half a second for the chat to connect and the statuses to travel. The earlier devices run
    // too, so they see the newcomer.
    Step(0.5);
    // The reference survives later calls to Add: the vector may move its unique_ptrs, but the
    // Device they own stays where it is.
    return *devices.back();
  }

  // The host's private table at `fee`; answers its code once the room exists.
  std::string Host(Device& d, int fee) {
    {
      Device::Use u(d);
      auto& gm = GameManager::Instance();
      gm.type = MyGameType::Private;
      gm.Subtype = MyGameSubType::PrivateTwoPlayer;
      gm.payoutCoins = fee;
      gm.JoinedByID = false;
      EXPECT_TRUE(StartPrivateTable());
    }
    // Waits at most 2 s. If the room never comes, the code stays empty and callers that compare it
    // fail there.
    StepUntil([&] { return d.client()->inRoom(); }, 2);
    d.gm().privateRoomID = d.client()->inRoom() ? d.client()->room().id : "";
    return d.gm().privateRoomID;
  }
  // The device waits at a public two-seat table of `fee`; answers the room's id.
  std::string WaitAtPublicTable(Device& d, int fee) {
    {
      Device::Use u(d);
      auto& gm = GameManager::Instance();
      gm.type = MyGameType::TwoPlayer;
      gm.payoutCoins = fee;
      FacebookManager::startRandomGame();
    }
    StepUntil([&] { return d.client()->inRoom(); }, 3);
    return d.client()->inRoom() ? d.client()->room().id : "";
  }
  // `from` invites `to` from its friends list.
  void Invite(Device& from, Device& to) {
    // The row appears only once the other's online status has arrived, so the invitation waits up
    // to 2 s for it.
    StepUntil([&] { return from.HasRow(to.id); }, 2);
    // A fatal failure here returns from this helper only; the calling test goes on, which is why
    // callers that need the dialog assert it themselves.
    ASSERT_TRUE(from.HasRow(to.id));
    {
      Device::Use u(from);
      from.friends()->ChallengeFriend(to.id);
    }
    // Waiting without asserting lets the same helper serve the test in which no dialog may appear;
    // that one simply uses up the whole second.
    StepUntil([&] { return to.dialogShown(); }, 1);
  }
  void Answer(Device& d, const std::string& a) {
    Device::Use u(d);
    d.dialog()->hideDialog(a);
  }

};

TEST_F(Invitations, AFriendOnlineIsInvitedSeesTheSendersNameAndTheFeeAndAcceptingJoinsThePrivateTable) {
  auto& host = Add("H");
  auto& guest = Add("G");
  const std::string code = Host(host, 500);
  // ReadInvitation accepts only room codes of 8 digits, so a code of another length would make
  // every invitation unreadable.
  ASSERT_EQ(code.size(), 8u);
  EXPECT_EQ(host.Status("G"), "2");
  EXPECT_EQ(guest.Status("H"), "2");
  host.friendsWindow->SetActive(true);
  // Drops the lines of the set-up, so the "Send invitation" line below comes from this invitation.
  eng::Log::Clear();
  Invite(host, guest);
  EXPECT_TRUE(Logged("Send invitation to: G"));
  EXPECT_FALSE(host.friendsWindow->activeSelf());  // the list goes when an invitation is sent
  ASSERT_TRUE(guest.dialogShown());
  auto* dlg = guest.dialog();
  EXPECT_EQ(guest.Text(dlg->text), "Name H invite you to private room.");
  EXPECT_EQ(guest.Text(dlg->payoutCoinsText), "500");
  EXPECT_TRUE(dlg->acceptButton.get()->activeSelf());
  EXPECT_TRUE(dlg->rejectButton.get()->activeSelf());
  EXPECT_FALSE(dlg->okButton.get()->activeSelf());
  EXPECT_EQ(dlg->roomName, code);
  EXPECT_EQ(guest.gm().payoutCoins, 100);  // the table the guest had chosen keeps its fee until it accepts

  Answer(guest, "accepted");
  EXPECT_FALSE(guest.dialogShown());
  // Accepting only starts the join; the room is reached some frames later.
  StepUntil([&] { return guest.client()->inRoom(); }, 2);
  ASSERT_TRUE(guest.client()->inRoom());
  EXPECT_EQ(guest.client()->room().id, code);
  EXPECT_TRUE(Logged("Trying to join room: " + code));
  EXPECT_EQ(guest.gm().payoutCoins, 500);
  EXPECT_EQ(guest.gm().type, MyGameType::Private);
  EXPECT_TRUE(guest.gm().JoinedByID);
  EXPECT_EQ(rooms->Peek(code)->members.size(), 2u);
}

// Hands the texts straight to OnPrivateMessage, without the broker, so sender and content can be
// chosen freely. The first row passes; each later row breaks one thing, and must neither open the
// dialog nor touch the fee. 99999999999, for example, is above the largest 32-bit int, 2147483647.
TEST_F(Invitations, OnlyAWholeInvitationFromAnotherPlayerIsShownAndNothingElseChangesTheTable) {
  auto& guest = Add("G");
  struct Case {
    const char* what;
    const char* sender;
    std::string text;
    bool shown;
  } cases[] = {
      {"an invitation", "H", "INVITE_TO_PLAY_PRIVATE;Ann;700;01234567", true},
      {"one of its own", "G", "INVITE_TO_PLAY_PRIVATE;Ann;700;01234567", false},
      {"fields missing", "H", "INVITE_TO_PLAY_PRIVATE;Ann;700", false},
      {"a fee that is not a number", "H", "INVITE_TO_PLAY_PRIVATE;Ann;7x0;01234567", false},
      {"a negative fee", "H", "INVITE_TO_PLAY_PRIVATE;Ann;-700;01234567", false},
      {"a fee past the integers", "H", "INVITE_TO_PLAY_PRIVATE;Ann;99999999999;01234567", false},
      {"a room code that is not 8 digits", "H", "INVITE_TO_PLAY_PRIVATE;Ann;700;1234", false},
      {"no name", "H", "INVITE_TO_PLAY_PRIVATE;;700;01234567", false},
      {"not an invitation", "H", "hello;Ann;700;01234567", false},
  };
  for (auto& c : cases) {
    Device::Use u(guest);
    // The first row opens the dialog, so it is hidden by hand; otherwise it would still count as
    // shown in the rows that follow.
    guest.dialog()->panel.get()->SetActive(false);
    // Differs from the 700 in the texts, so a fee taken over before the player has accepted would
    // show.
    guest.gm().payoutCoins = 100;
    guest.pm()->OnPrivateMessage(c.sender, c.text, std::string(c.sender) + ":G");
    EXPECT_EQ(guest.dialogShown(), c.shown) << c.what;
    EXPECT_EQ(guest.gm().payoutCoins, 100) << c.what;
    if (c.shown) {
      EXPECT_EQ(guest.Text(guest.dialog()->text), "Ann invite you to private room.");
      EXPECT_EQ(guest.Text(guest.dialog()->payoutCoinsText), "700");
      EXPECT_EQ(guest.dialog()->roomName, "01234567");
    }
  }
}

// Left as it is, the name would shift the fields: the fee would read as 9 and the room as
// 99999999, which even has the right length. The semicolons in the name become spaces, while the
// one between fee and code stays a separator.
TEST(InvitationText, ASemicolonInTheSendersNameCannotMoveTheFeeOrTheCode) {
  const std::string text = lobby::InvitationText("Ann;9;99999999", "500;01234567");
  auto inv = lobby::ReadInvitation(text);
  ASSERT_TRUE(inv) << text;
  EXPECT_EQ(inv->name, "Ann 9 99999999");
  EXPECT_EQ(inv->fee, 500);
  EXPECT_EQ(inv->room, "01234567");
}

TEST_F(Invitations, WithInvitationsSwitchedOffNothingIsShownAndTheRefusalIsLogged) {
  auto& host = Add("H");
  auto& guest = Add("G");
  Host(host, 500);
  // The switch is stored inverted: 1 turns invitations off.
  guest.e->prefs().SetInt(PrefKeys::EnablePrivateRoomRequestes, 1);
  eng::Log::Clear();
  Invite(host, guest);
  EXPECT_FALSE(guest.dialogShown());
  EXPECT_TRUE(Logged("Invitations OFF"));
}

TEST_F(Invitations, AGuestShortOfTheFeeSeesTheNotEnoughCoinsDialogAndJoinsNothing) {
  auto& host = Add("H");
  // 100 coins against a fee of 500, while the default of 5000 would pass.
  auto& guest = Add("G", 100);
  const std::string code = Host(host, 500);
  Invite(host, guest);
  ASSERT_TRUE(guest.dialogShown());
  eng::Log::Clear();
  Answer(guest, "accepted");
  // Gives a join that must not happen a full second to show itself.
  Step(1);
  // This line is logged for a refused join as well, so it does not prove one; the room's member
  // count below does.
  EXPECT_TRUE(Logged("Trying to join room: " + code));
  EXPECT_TRUE(guest.coinsDialog->activeSelf());
  EXPECT_FALSE(guest.client()->inRoom());
  EXPECT_EQ(rooms->Peek(code)->members.size(), 1u);
}

TEST_F(Invitations, AnAnswerGivenWhileWaitingAtAnotherTableLeavesItFirstAndOnlyAcceptJoins) {
  struct Case {
    const char* answer;
    bool joins;
  } cases[] = {{"accepted", true}, {"rejected", false}};
  // One host and one private table serve both rows, while each row adds a guest of its own,
  // Gaccepted and then Grejected.
  auto& host = Add("H");
  const std::string code = Host(host, 500);
  for (auto& c : cases) {
    auto& guest = Add(std::string("G") + c.answer);
    const std::string waitingAt = WaitAtPublicTable(guest, 100);
    ASSERT_FALSE(waitingAt.empty());
    ASSERT_NE(waitingAt, code);
    Invite(host, guest);
    ASSERT_TRUE(guest.dialogShown()) << c.answer;
    // Forgets that the public table was joined, so the list holds only what the answer caused.
    guest.trail.lines.clear();
    Answer(guest, c.answer);
    Step(2);
    // Peek may answer null once the room is gone, so a missing room and an empty one both count as
    // left.
    const auto* left = rooms->Peek(waitingAt);
    EXPECT_TRUE(!left || left->members.empty()) << c.answer;  // the table waited at is left
    if (c.joins) {
      EXPECT_EQ(guest.trail.lines, (std::vector<std::string>{"left", "joined " + code}));
    } else {
      EXPECT_EQ(guest.trail.lines, std::vector<std::string>{"left"});
      EXPECT_FALSE(guest.client()->inRoom());
    }
    {
      // The guest that accepted leaves again, so that the next one finds a seat.
      Device::Use u(guest);
      if (guest.client()->inRoom()) guest.pm()->StopMatchmaking();
    }
    // Lets the leave reach the room service before the next row invites someone to the same seat.
    Step(0.5);
  }
}

TEST_F(Invitations, StatusesFollowTheOthersAndALostChatConnectionComesBackOnlineByItself) {
  auto& host = Add("H");
  auto& guest = Add("G");
  EXPECT_EQ(host.Status("G"), "2");
  EXPECT_EQ(host.gm().friendsStatuses.size(), 1u);  // never the own status
  EXPECT_TRUE(host.HasRow("G"));
  eng::Log::Clear();
  guest.chat()->Drop();
  // Shorter than the reconnect delay of 2 s, so the guest is still offline when the checks run.
  Step(0.2);
  EXPECT_EQ(host.Status("G"), "0");
  EXPECT_EQ(host.gm().friendsStatuses.size(), 1u);  // replaced, not added
  EXPECT_FALSE(host.HasRow("G"));
  EXPECT_TRUE(Logged("Chat disconnected - Reconnect"));
  EXPECT_TRUE(Logged("Status change for: G to: 0"));
  Step(2.5);
  EXPECT_TRUE(guest.chat()->connected());
  EXPECT_EQ(guest.chat()->channels().count("invitationsChannel"), 1u);  // subscribed again
  EXPECT_EQ(host.Status("G"), "2");  // and online again
  EXPECT_TRUE(host.HasRow("G"));
  EXPECT_TRUE(Logged("Subscribed to CHAT - set online status!"));
}

TEST_F(Invitations, ARefusedChatTokenIsForgottenSoThatANewOneIsAskedFor) {
  // Set before Add, because Add already steps time and the chat connects in it with the old token.
  broker->SetAccount("G", "the-current-one");
  auto& guest = Add("G", 5000, "an-old-one");
  EXPECT_EQ(guest.chat()->state(), eng::net::ChatState::Refused);
  EXPECT_TRUE(Logged("Chat disconnected - Reconnect"));
  EXPECT_TRUE(guest.pm()->authToken.empty());
}

TEST_F(Invitations, SigningOutEndsTheChatWithAnOfflineStatus) {
  auto& host = Add("H");
  auto& guest = Add("G");
  EXPECT_EQ(host.Status("G"), "2");
  {
    Device::Use u(guest);
    guest.pm()->ForgetPlayer();
  }
  Step(0.2);
  EXPECT_EQ(host.Status("G"), "0");
  // The manager lets go of the client, and the expired weak pointer in GameManager shows that no
  // other owner keeps it alive.
  EXPECT_EQ(guest.pm()->chatClient, nullptr);
  EXPECT_TRUE(guest.gm().chatClient.expired());
}

}  // namespace
