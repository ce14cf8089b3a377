// Private tables over the in-process room service: the host's room with its 8-digit code and fee,
// a new code when the service refuses one, the host's start and the four-seat start by itself, the
// host leaving ("Room closed"), and the code dialog's rules (what enables join, the lookup in the
// lobby listing, the fee of a room without one, the balance check).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "LoopbackRooms.h"
#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "config/StaticStrings.h"
#include "lobby/ControlAvatars.h"
#include "lobby/EnterPrivateCodeDialogController.h"
#include "lobby/GameConfigrationController.h"
#include "lobby/PlayFabManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/net/LoopbackRoom.h"

namespace {

using eng::net::LoopbackRoomService;

// A loopback client whose first `refusals` private creates find their code already taken (another
// client took it just before), as a busy service would answer.
class TakenCodes : public eng::net::LoopbackRoomClient {
 public:
  // The base class is initialised before the members, so it copies `svc` before the pointer is
  // moved into `service_`.
  TakenCodes(eng::Engine& e, std::shared_ptr<LoopbackRoomService> svc, int refusals)
      : LoopbackRoomClient(e, svc), engine_(e), service_(std::move(svc)), refusals_(refusals) {}
  // The code is recorded before the outcome is known, so `codes` holds refused and accepted ones
  // in order. The squatter creates its room under the same id first, and then the normal create
  // runs into it, so the refusal comes from the service itself. Creates without a room id use up
  // no refusal.
  void Create(const eng::net::CreateOptions& o) override {
    codes.push_back(o.roomId);
    if (!o.roomId.empty() && refusals_ > 0) {
      --refusals_;
      squatters_.push_back(std::make_unique<LoopbackRoomClient>(engine_, service_));
      eng::net::CreateOptions taken;
      taken.roomId = o.roomId;
      squatters_.back()->Create(taken);
    }
    LoopbackRoomClient::Create(o);
  }
  std::vector<std::string> codes;

 private:
  eng::Engine& engine_;
  std::shared_ptr<LoopbackRoomService> service_;
  int refusals_;
  // Owned here so that the squatting clients outlive the Create call that made them and go on
  // holding their codes.
  std::vector<std::unique_ptr<LoopbackRoomClient>> squatters_;
};

// One simulated device with its own engine. The Instance() lookups depend on which engine is
// current, so the accessors switch to this device's engine for the lookup. Code that calls into
// the lobby directly has to hold a Use for as long as it runs.
struct Device {
  std::unique_ptr<eng::Engine> e;
  std::string id;
  // Stays negative until the game screen loads, so the tests read a value below 0 as "not
  // started".
  double loadedAt = -1;
  eng::ScreenObject *coinsDialog = nullptr, *codeDialog = nullptr, *codeFailed = nullptr;
  struct Use {
    explicit Use(Device& d) : u(*d.e) {}
    eng::Engine::Use u;
  };
  PlayFabManager* pm() {
    Use u(*this);
    return PlayFabManager::Instance();
  }
  ControlAvatars* screen() {
    Use u(*this);
    return GameManager::Instance().controlAvatars.get();
  }
  GameManager& gm() {
    Use u(*this);
    return GameManager::Instance();
  }
  eng::net::RoomClient* client() { return pm()->roomClient(); }
  EnterPrivateCodeDialogController* dialog() { return codeDialog->GetComponent<EnterPrivateCodeDialogController>(); }
  bool failureShown() { return screen()->FailedToJoinRoomWindow.get()->activeSelf(); }
  std::string failureText() { return screen()->FailedToJoinRoomText.get()->text()->text; }
  // The button has to be both visible and enabled; a host alone in the room must fail at least one
  // of the two.
  bool startUsable() {
    auto* b = screen()->startButtonPrivate.get();
    return b->activeSelf() && b->button()->interactable;
  }
  // Compares whole lines among the last 400. The device plays no part in the search, so a line
  // written on behalf of another device would match too; clear the log before the action under
  // test.
  bool Logged(const std::string& line) {
    auto last = eng::Log::Last(400);
    return std::find(last.begin(), last.end(), line) != last.end();
  }
};

class PrivateRooms : public ::testing::Test, protected LockStepDevices<Device> {
 protected:
  std::shared_ptr<LoopbackRoomService> service = std::make_shared<LoopbackRoomService>();

  void SetUp() override {
    eng::Log::SetStderr(getenv("ROOMLOG") != nullptr);
    // Lines left from an earlier test would otherwise satisfy Logged().
    eng::Log::Clear();
    StaticStrings::isFourPlayerModeEnabled = true;
  }

  // A signed-in device in the menu with `coins`, the matching screen, the not-enough-coins dialog
  // and the code dialog. `refusals` > 0 gives it a room client whose first private codes are taken.
  Device& Add(const std::string& id, int coins = 5000, int refusals = 0, TakenCodes** refusing = nullptr) {
    // Held by pointer so the Device keeps its address when `devices` grows. The scene function
    // below captures that address, and tests keep the returned reference while adding more
    // devices.
    auto d = std::make_unique<Device>();
    d->id = id;
    d->e = std::make_unique<eng::Engine>(eng::Engine::Options{uint64_t(11 + devices.size()), {}, false});
    // Stays in force to the end of the function, so the scene, the GameManager settings and the
    // manager made below all belong to this device.
    eng::Engine::Use u(*d->e);
    if (refusals > 0) {
      auto svc = service;
      // The factory is put in place before the manager is created further down. It writes through
      // `refusing` when it runs, so the caller's pointer variable must still exist then.
      d->e->Service<RoomClientFactory>().make = [svc, refusals, refusing](eng::Engine& en) {
        auto c = std::make_shared<TakenCodes>(en, svc, refusals);
        if (refusing) *refusing = c.get();
        return c;
      };
    } else {
      UseLoopbackRooms(*d->e, service);
    }
    // Others see this device under a room player name built from these two: "G" appears as "Name
    // G|G", and its opponents record the id "G".
    d->e->prefs().SetString(PrefKeys::PID, id);
    d->e->prefs().SetString(PrefKeys::N, "Name " + id);
    Device* dp = d.get();
    d->e->RegisterScene("MenuScene", [dp](eng::Engine& en) {
      auto* root = en.CreateRoot("MenuScene");
      auto* m = root->CreateChild("MatchPlayers");
      auto* ca = m->AddComponent<ControlAvatars>();
      ca->matchPlayersCanvas = m->handle();
      auto* fail = m->CreateChild("FailedToJoinRoomWindow");
      // Hidden at first, so a visible window later proves that the lobby code opened it. The text
      // set below is a placeholder that differs from the messages the tests expect.
      fail->SetActive(false);
      ca->FailedToJoinRoomWindow = fail->handle();
      ca->FailedToJoinRoomText = fail->CreateChild("Text")->handle();
      ca->FailedToJoinRoomText.get()->SetText("Could not join a table.");
      ca->cancelGameButton = m->CreateChild("CancelGame")->handle();
      auto* start = m->CreateChild("StartPrivate");
      start->AddButton();
      ca->startButtonPrivate = start->handle();
      auto* code = m->CreateChild("RoomIDObject");
      ca->RoomIDObject = code->handle();
      ca->RoomIDText = code->CreateChild("RoomIDText")->handle();
      for (size_t i = 0; i < 3; ++i) {
        ca->OppoAvatar[i] = m->CreateChild("Seat" + std::to_string(i))->handle();
        ca->InviteToJoinButtons[i] = m->CreateChild("Invite" + std::to_string(i))->handle();
      }
      auto* my = root->CreateChild("Me")->AddComponent<SetMyData>();
      my->controlAvatars = m->handle();
      GameManager::Instance().matchPlayerObject = my->object()->handle();
      dp->coinsDialog = root->CreateChild("NotEnoughCoins");
      dp->coinsDialog->SetActive(false);
      GameManager::Instance().dialog = dp->coinsDialog->handle();
      // The code dialog: input, hint, join, and its failure dialog.
      dp->codeFailed = root->CreateChild("CodeFailed");
      dp->codeFailed->SetActive(false);
      auto* dlgObj = root->CreateChild("CodeDialog");
      // Inactive before the controller is added, so its handles are all set by the time a test
      // first shows the dialog.
      dlgObj->SetActive(false);
      auto* input = dlgObj->CreateChild("Input");
      input->AddInput();
      auto* hint = dlgObj->CreateChild("Hint");
      auto* join = dlgObj->CreateChild("Join");
      join->AddButton();
      auto* dlg = dlgObj->AddComponent<EnterPrivateCodeDialogController>();
      // The controller has two handles for the input and two for the join button. Both of a pair
      // must point at the same object, or the dialog would read one and change another.
      dlg->inputField = dlg->field = input->handle();
      dlg->confirmationText = hint->handle();
      dlg->joinButton = dlg->join = join->handle();
      dlg->failedDialog = dp->codeFailed->handle();
      dp->codeDialog = dlgObj;
    });
    d->e->RegisterScene("GameScene", [](eng::Engine& en) { en.CreateRoot("GameScene"); });
    d->e->LoadSceneNow("MenuScene");
    auto& gm = GameManager::Instance();
    gm.type = MyGameType::Private;
    gm.Subtype = MyGameSubType::PrivateTwoPlayer;
    gm.payoutCoins = 500;
    gm.TotalCoins = coins;
    auto* pm = PlayFabManager::Ensure(*d->e);
    pm->botStatus = 1;  // computer players allowed: a private table must still never get them
    // The device joins the list before Step so that it is stepped along with the others. `d` is
    // empty from here on, which is why the result comes from the list.
    devices.push_back(std::move(d));
    // Gives the new device time to connect and reach the lobby before a test uses it.
    Step(0.5);
    return *devices.back();
  }

  // The host's "Create Room" at `fee` with 2 or 4 seats; answers the room's code once it exists.
  std::string Host(Device& d, int fee = 500, MyGameSubType seats = MyGameSubType::PrivateTwoPlayer) {
    {
      Device::Use u(d);
      auto& gm = GameManager::Instance();
      gm.type = MyGameType::Private;
      gm.Subtype = seats;
      gm.payoutCoins = fee;
      gm.JoinedByID = false;
      // Only the start is made with the host's engine current; the block ends before time is
      // stepped for all devices.
      EXPECT_TRUE(StartPrivateTable());
    }
    // Waits at most 2 s. If no room was made, the answer is an empty string, which the callers'
    // checks on the code's length or on the room then catch.
    StepUntil([&] { return d.client()->inRoom(); }, 2);
    return d.client()->inRoom() ? d.client()->room().id : std::string();
  }

  // The guest types `code` into the dialog and taps join.
  void Type(Device& d, const std::string& code) {
    Device::Use u(d);
    // Shown before the text is entered, because showing the dialog empties its input.
    d.codeDialog->SetActive(true);
    d.codeDialog->FindChild("Input")->SetInputText(code);
  }
  // The log lines checked afterwards are this join's.
  void JoinByCode(Device& d, const std::string& code) {
    // This wipes the lines of all devices, so check earlier output before calling it.
    eng::Log::Clear();
    Type(d, code);
    Device::Use u(d);
    // Calls the handler directly instead of pressing the button, so the lookup is also reached
    // with a text for which the button would stay off.
    d.dialog()->JoinByRoomID();
  }

};

TEST(PrivateRoomCode, EightDigitsDrawnFreshWithEveryDigitInEveryPlaceLeadingZerosIncluded) {
  std::set<std::string> seen;
  std::vector<std::set<char>> perPlace(8);
  // With even draws, 600 codes miss a given digit in a given place with a chance of 0.9 to the
  // power 600, about 4 in 10^28. Repeats among 100 million codes are just as little a worry: about
  // 0.002 pairs are expected, far from the 9 or more that would fail the count below.
  for (int i = 0; i < 600; ++i) {
    const std::string c = PlayFabManager::NewPrivateRoomCode();
    ASSERT_EQ(c.size(), 8u) << c;
    for (size_t k = 0; k < c.size(); ++k) {
      ASSERT_TRUE(c[k] >= '0' && c[k] <= '9') << c;
      perPlace[k].insert(c[k]);
    }
    seen.insert(c);
  }
  EXPECT_GT(seen.size(), 590u);  // never a fixed or short cycle
  for (auto& place : perPlace) EXPECT_EQ(place.size(), 10u);  // '0' in the first place too
}

TEST_F(PrivateRooms, TheHostsRoomIsNamedByItsCodeWithTheFeeAsItsOnlyListedPropertyAndTheSeatsOfItsSubtype) {
  struct Case {
    MyGameSubType seats;
    int maxPlayers;
    int fee;
  } cases[] = {{MyGameSubType::PrivateTwoPlayer, 2, 500}, {MyGameSubType::PrivateFourPlayer, 4, 2000}};
  // Stays in the lobby throughout, since the listing has to be seen from a client outside the
  // hosts' rooms.
  auto& watcher = Add("W");
  for (auto& c : cases) {
    auto& host = Add("H" + std::to_string(c.maxPlayers));
    const std::string code = Host(host, c.fee, c.seats);
    ASSERT_EQ(code.size(), 8u);
    EXPECT_TRUE(host.Logged("Private room name: " + code));
    const auto* r = service->Peek(code);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->maxPlayers, c.maxPlayers);
    EXPECT_EQ(host.client()->room().props.at("pc").Int(), c.fee);
    EXPECT_FALSE(host.gm().JoinedByID);
    EXPECT_TRUE(host.gm().roomOwner);
    EXPECT_EQ(host.gm().privateRoomID, code);
    EXPECT_EQ(host.screen()->RoomIDText.get()->text()->text, code);
    EXPECT_TRUE(host.screen()->RoomIDObject.get()->activeSelf());
    // Lets the new room reach the watcher's listing.
    Step(0.2);
    const auto& listed = watcher.client()->rooms();
    ASSERT_TRUE(listed.count(code));
    // Other properties of the room must not show up in the listing; the code dialog needs only the
    // fee from there.
    EXPECT_EQ(listed.at(code).props.size(), 1u);
    EXPECT_EQ(listed.at(code).props.at("pc").Int(), c.fee);
  }
}

TEST_F(PrivateRooms, ATakenCodeIsReplacedAndAServiceThatRefusesEveryCodeEndsInTheFailureWindow) {
  TakenCodes* twice = nullptr;
  auto& host = Add("H", 5000, 2, &twice);
  const std::string code = Host(host);
  ASSERT_TRUE(twice);
  // Two refusals and then a success: the third code is the one the room keeps.
  ASSERT_EQ(twice->codes.size(), 3u);
  EXPECT_EQ(code, twice->codes.back());
  EXPECT_NE(twice->codes[0], twice->codes[1]);
  EXPECT_FALSE(host.failureShown());

  TakenCodes* always = nullptr;
  // Far more refusals than the manager makes tries, so it must give up by itself. Host() then
  // waits out its full 2 s and its empty answer is ignored.
  auto& other = Add("O", 5000, 1000, &always);
  Host(other);
  Step(2);
  EXPECT_FALSE(other.client()->inRoom());
  ASSERT_TRUE(always);
  EXPECT_EQ(int(always->codes.size()), PlayFabManager::kPrivateCodeTries);
  EXPECT_TRUE(other.failureShown());
}

TEST_F(PrivateRooms, TheHostStartsByHandOnceAGuestIsInAndNoComputerPlayerEverComes) {
  auto& host = Add("H");
  auto& guest = Add("G");
  // The two rule sets differ on purpose; with equal ones the check that the guest takes over the
  // host's would prove nothing.
  host.gm().mode = MyGameMode::Quick;
  guest.gm().mode = MyGameMode::Classic;
  const std::string code = Host(host);
  EXPECT_FALSE(host.startUsable());
  JoinByCode(guest, code);
  // Waits for both sides, because the host and the guest each keep their own count and may learn
  // of the other at different moments.
  StepUntil([&] { return host.gm().currentPlayersCount == 2 && guest.gm().currentPlayersCount == 2; }, 3);
  EXPECT_TRUE(guest.Logged("Joined by id!"));
  EXPECT_EQ(host.gm().opponentsIDs[0], "G");
  EXPECT_EQ(guest.gm().opponentsIDs[0], "H");
  EXPECT_TRUE(host.startUsable());
  EXPECT_FALSE(guest.screen()->startButtonPrivate.get()->activeSelf());
  EXPECT_EQ(guest.gm().mode, MyGameMode::Quick);  // the guest plays the host's rule set

  // Past the public tables' wait: nobody is added and nothing starts by itself.
  Step(StaticStrings::WaitTimeUntilStartWithBots + 6);
  // At a public two-seat table the computer player comes 3 to 3.9 s after the wait, so the 6 s
  // added above are enough to see one if the private rule failed.
  EXPECT_LT(host.loadedAt, 0);
  for (auto& id : host.gm().opponentsIDs) EXPECT_EQ(id.find("_BOT"), std::string::npos);
  EXPECT_TRUE(service->Peek(code));

  // A guest's start does nothing; the host's closes the room and starts everyone 3 s later.
  {
    Device::Use u(guest);
    guest.screen()->StartGamePrivate();
  }
  // Longer than the 3 s between a start and the game screen, so a start wrongly accepted from the
  // guest would show by now.
  Step(4);
  EXPECT_LT(guest.loadedAt, 0);
  {
    Device::Use u(host);
    host.screen()->StartGamePrivate();
  }
  const double pressed = now;
  Step(0.2);
  // Closed at once and not when the game loads, so nobody can slip in during the 3 s countdown.
  EXPECT_FALSE(service->Peek(code)->open);
  StepUntil([&] { return host.loadedAt > 0 && guest.loadedAt > 0; }, 5);
  EXPECT_NEAR(host.loadedAt - pressed, 3.0, 0.2);
  // The start reaches the members as one event, so their load times may differ by little more than
  // its delivery.
  EXPECT_LT(std::abs(host.loadedAt - guest.loadedAt), 0.2);
}

TEST_F(PrivateRooms, AFourSeatRoomStartsByItself3sAfterItsFourthMemberAndNotBefore) {
  auto& host = Add("H");
  const std::string code = Host(host, 500, MyGameSubType::PrivateFourPlayer);
  std::vector<Device*> guests;
  for (const char* id : {"G1", "G2", "G3"}) guests.push_back(&Add(id));
  // Only two of the three guests join at first. That leaves three members, one short of full,
  // through the whole wait.
  for (size_t i = 0; i < 2; ++i) JoinByCode(*guests[i], code);
  Step(StaticStrings::WaitTimeUntilStartWithBots + 6);
  EXPECT_EQ(host.gm().currentPlayersCount, 3);
  EXPECT_LT(host.loadedAt, 0);
  JoinByCode(*guests[2], code);
  StepUntil([&] { return host.gm().currentPlayersCount == 4; }, 3);
  // Measured from the moment the host counts four members, since that is when its countdown can
  // begin.
  const double full = now;
  StepUntil([&] { return host.loadedAt > 0; }, 5);
  EXPECT_NEAR(host.loadedAt - full, 3.0, 0.2);
  // The guests may load slightly after the host, so they get half a second before being checked.
  Step(0.5);
  for (auto* g : guests) EXPECT_GT(g->loadedAt, 0) << g->id;
}

TEST_F(PrivateRooms, TheHostLeavingShowsRoomClosedToTheGuestAndTakesItOutOfTheRoom) {
  auto& host = Add("H");
  auto& guest = Add("G");
  // The argument is evaluated first, so the room exists before the guest's join begins.
  JoinByCode(guest, Host(host));
  StepUntil([&] { return guest.gm().currentPlayersCount == 2; }, 3);
  ASSERT_TRUE(guest.client()->inRoom());
  {
    Device::Use u(host);
    host.screen()->CancelWaitingForPlayer();
  }
  StepUntil([&] { return !guest.client()->inRoom(); }, 3);
  EXPECT_FALSE(guest.client()->inRoom());
  EXPECT_TRUE(guest.failureShown());
  EXPECT_EQ(guest.failureText(), "Room closed");
  // Outlasts the 3 s start delay, to show that the host's leaving set off no start.
  Step(4);
  EXPECT_LT(guest.loadedAt, 0);
}

TEST_F(PrivateRooms, TheCodeDialogEnablesJoinOnlyForACodeOfEightDigitsOrMore) {
  auto& d = Add("G");
  // Length alone does not decide: "1234567a" has eight characters but is refused, while spaces
  // around eight digits are ignored. Nine digits are accepted because eight is a minimum.
  struct Case {
    const char* text;
    bool usable;
  } cases[] = {{"1234567", false}, {"12345678", true},  {"123456789", true},
               {"1234567a", false}, {" 12345678 ", true}, {"abcdefgh", false}};
  Device::Use u(d);
  for (auto& c : cases) {
    d.codeDialog->SetActive(true);
    d.codeDialog->FindChild("Input")->SetInputText(c.text);
    EXPECT_EQ(d.codeDialog->FindChild("Join")->button()->interactable, c.usable) << '"' << c.text << '"';
    // The hint and the join button are opposites: once text is entered, exactly one of them is on.
    EXPECT_EQ(d.codeDialog->FindChild("Hint")->activeSelf(), !c.usable) << '"' << c.text << '"';
    // Shown again: empty, hint hidden, join off.
    d.codeDialog->SetActive(false);
    d.codeDialog->SetActive(true);
    EXPECT_EQ(d.codeDialog->FindChild("Input")->input()->text, "");
    EXPECT_FALSE(d.codeDialog->FindChild("Hint")->activeSelf());
    EXPECT_FALSE(d.codeDialog->FindChild("Join")->button()->interactable);
    // Hidden again so that the next case starts from a fresh showing and not from this one's
    // state.
    d.codeDialog->SetActive(false);
  }
}

TEST_F(PrivateRooms, JoiningByCodeFindsTheRoomInTheListingAndChecksTheBalanceFirst) {
  // Without any room listed the lookup ends at once.
  auto& early = Add("E");
  // Has to run before a host is added, as the listing must still be empty.
  JoinByCode(early, "12345678");
  EXPECT_TRUE(early.Logged("Rooms count: 0"));
  EXPECT_TRUE(early.Logged("no rooms!"));
  EXPECT_TRUE(early.codeFailed->activeSelf());

  auto& host = Add("H");
  const std::string code = Host(host, 500);
  // A public room: its listing has no "pc".
  auto& pub = Add("P");
  {
    Device::Use u(pub);
    auto& gm = GameManager::Instance();
    gm.type = MyGameType::TwoPlayer;
    FacebookManager::startRandomGame();
  }
  StepUntil([&] { return pub.client()->inRoom(); }, 3);
  const std::string publicId = pub.client()->room().id;
  std::string wrong = code;
  // Changes only the last digit, 9 to 0 and otherwise one up, so "12345679" becomes "12345670".
  // The result is still a well-formed code, and the lookup rather than the format check has to
  // reject it.
  wrong[7] = wrong[7] == '9' ? '0' : char(wrong[7] + 1);

  struct Case {
    const char* name;
    std::string code;
    int coins;
    bool failed;     // the code dialog's failure dialog
    bool coinsShort; // the not-enough-coins dialog
    bool joined;
    // Add() sets 500, so the 0 for a wrong code shows that the old fee is dropped. A room without
    // a listed fee gets kNoFee, which even 5000 coins do not cover. With a fee of 500, 499 coins
    // are refused and exactly 500 are enough.
    int fee;         // payoutCoins afterwards
  } cases[] = {
      {"wrong code", wrong, 5000, true, false, false, 0},
      {"public room", publicId, 5000, false, true, false, EnterPrivateCodeDialogController::kNoFee},
      {"short of coins", code, 499, false, true, false, 500},
      {"balance equal to the fee", code, 500, false, false, true, 500},
  };
  for (auto& c : cases) {
    auto& g = Add(std::string("G") + c.name);
    // Replaces the balance given by Add() before the join, which compares it with the fee.
    g.gm().TotalCoins = c.coins;
    JoinByCode(g, c.code);
    Step(1);
    EXPECT_EQ(g.codeFailed->activeSelf(), c.failed) << c.name;
    EXPECT_EQ(g.coinsDialog->activeSelf(), c.coinsShort) << c.name;
    // Being in some room is not enough; it must be the one whose code was typed.
    EXPECT_EQ(g.client()->inRoom() && g.client()->room().id == code, c.joined) << c.name;
    EXPECT_EQ(g.gm().payoutCoins, c.fee) << c.name;
    // The flag is set even when the join fails, so it means that a code was tried, not that a room
    // was entered.
    EXPECT_TRUE(g.gm().JoinedByID) << c.name;
    // Covers the guest who is short of coins as well as the one who gets in: the fee is stored and
    // logged as soon as the room is found, whether or not the balance then allows the join.
    if (c.fee == 500) {
      Device::Use u(g);
      EXPECT_EQ(g.e->prefs().GetInt(PrefKeys::EN, 0), 500) << c.name;
      EXPECT_TRUE(g.Logged("Found Room  000 500")) << c.name;
    }
    if (c.joined) {
      EXPECT_TRUE(g.Logged("Joined by id!")) << c.name;
    }
  }
}

TEST_F(PrivateRooms, AJoinByNameFromAnotherRoomLeavesThatRoomFirst) {
  auto& host = Add("H");
  auto& other = Add("O");
  auto& guest = Add("G");
  const std::string code = Host(host);
  const std::string elsewhere = Host(other);
  {
    Device::Use u(guest);
    // Set by hand because this test goes to the manager directly and skips the code dialog.
    GameManager::Instance().JoinedByID = true;
    PlayFabManager::Instance()->JoinPrivateRoom(elsewhere);
  }
  StepUntil([&] { return other.gm().currentPlayersCount == 2; }, 3);
  ASSERT_TRUE(guest.client()->inRoom());
  // An invitation to the first room, accepted while waiting in the other one.
  {
    Device::Use u(guest);
    // The guest is still a member of the other room at this point, so the manager has to leave it
    // before it can join by the new name.
    PlayFabManager::Instance()->JoinPrivateRoom(code);
  }
  // Waiting for inRoom() alone would end at once, since the guest starts out in the other room;
  // the id has to match as well.
  StepUntil([&] { return guest.client()->inRoom() && guest.client()->room().id == code; }, 3);
  ASSERT_TRUE(guest.client()->inRoom());
  EXPECT_EQ(guest.client()->room().id, code);
  EXPECT_FALSE(guest.failureShown());
  // Both hosts must notice the move: the new one counts a second member and the old one is alone
  // again.
  StepUntil([&] { return host.gm().currentPlayersCount == 2 && other.gm().currentPlayersCount == 1; }, 3);
  EXPECT_EQ(host.gm().opponentsIDs[0], "G");
  EXPECT_EQ(other.gm().currentPlayersCount, 1);
  // The seat that held the other host has been given to the new one, so nothing is left over from
  // the first room.
  EXPECT_EQ(guest.gm().opponentsIDs[0], "H");
}

TEST_F(PrivateRooms, AFullRoomRefusesTheNextGuestWithTheFailureWindow) {
  auto& host = Add("H");
  auto& first = Add("G1");
  auto& late = Add("G2");
  const std::string code = Host(host);
  JoinByCode(first, code);
  // The room must be full before the late guest tries, or it could take the second seat itself.
  StepUntil([&] { return host.gm().currentPlayersCount == 2; }, 3);
  Step(0.3);
  JoinByCode(late, code);
  StepUntil([&] { return late.failureShown(); }, 3);
  // This is the matching screen's window, not the failure dialog of the code dialog, which is for
  // codes that match no room.
  EXPECT_TRUE(late.failureShown());
  EXPECT_FALSE(late.client()->inRoom());
  // Differs from the placeholder set in the scene, so the message must have been written by the
  // refusal.
  EXPECT_EQ(late.failureText(), "This room cannot be joined.");
  EXPECT_TRUE(late.Logged("Failed to join room"));
}

}  // namespace
