// A two-seat online match between two people, "Alice|p-a" (seat 0, the room's master) and
// "Bob|p-b" (seat 1), each on its own engine with the real match screen (board, pieces, match
// controller, position repair), joined by a loopback room that holds every message until
// Deliver. Nobody taps: a test moves the pieces itself. No backend: nothing is at stake.
//
// Header only and free of the test framework, so that the fuzz target of the live match uses it
// too. With `withBob` false only Alice's device exists; what Bob would send is then made up by
// the caller (Inject).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "config/StaticGameVariablesController.h"
#include "match/GameGUIController.h"
#include "match/LudoGameController.h"
#include "match/MatchContext.h"
#include "match/MatchRoom.h"
#include "match/MatchScreen.h"
#include "match/Sync.h"
#include "platform/engine/Engine.h"
#include "rules/LudoBoard.h"
#include "rules/LudoPathObjectController.h"
#include "rules/LudoPawnController.h"
#include "rules/Seats.h"

namespace two_seat {

inline constexpr char kAlice[] = "Alice|p-a";
inline constexpr char kBob[] = "Bob|p-b";

class LoopRoom : public match::IMatchRoom {
 public:
  struct Msg {
    bool call = false;
    uint8_t code = 0;
    match::EventContent content;
    std::string name;
    std::vector<match::CallArg> args;
  };
  LoopRoom(std::string me, int member, bool master) : me_(std::move(me)), member_(member), master_(master) {}
  std::vector<Msg> outbox;  // what this device sent, not yet delivered

  void RaiseEvent(uint8_t code, const match::EventContent& content, bool) override {
    outbox.push_back({false, code, content, {}, {}});
  }
  void RemoteCall(const std::string& name, match::CallTarget, const std::vector<match::CallArg>& args) override {
    outbox.push_back({true, 0, std::monostate{}, name, args});
  }
  bool IsMasterClient() const override { return master_; }
  std::string MasterName() const override { return kAlice; }
  std::string LocalPlayerName() const override { return me_; }
  std::vector<std::string> MemberNames() const override { return {kAlice, kBob}; }
  int ConnectedPlayers() const override { return 2; }
  void SetBackgroundTimeout(float) override {}
  void LeaveRoom() override {}
  int Subscribe(EventHandler e, CallHandler c) override {
    subs_[++next_] = {std::move(e), std::move(c)};
    return next_;
  }
  void Unsubscribe(int id) override { subs_.erase(id); }

  // A message arriving from `from`, handed to every subscriber as the room service does.
  void Arrive(const Msg& m, const match::RoomSender& from) {
    auto copy = subs_;
    for (auto& [id, s] : copy) {
      if (m.call && s.second) s.second(m.name, m.args, from);
      if (!m.call && s.first) s.first(m.code, m.content, from);
    }
  }
  int member() const { return member_; }

 private:
  std::string me_;
  int member_;
  bool master_;
  std::map<int, std::pair<EventHandler, CallHandler>> subs_;
  int next_ = 0;
};

struct Device {
  std::unique_ptr<eng::Engine> e;
  std::shared_ptr<LoopRoom> room;
  eng::Handle<eng::ScreenObject> root;
  GameGUIController* gui = nullptr;  // valid while Alive()
  LudoGameController* ludo = nullptr;
  eng::Handle<GameGUIController> guiHandle;
  eng::Handle<LudoGameController> ludoHandle;

  // Whether the game screen is still there (leaving the match loads the menu instead).
  bool Alive() const { return e && guiHandle.get() && ludoHandle.get(); }

  Sync* sync() const { return gui ? gui->SyncPart() : nullptr; }
  // Pawn i of seat s, on this device.
  LudoPawnController* Pawn(int s, int i) const {
    eng::Engine::Use use(*e);
    auto* seat = rules::Seat(s);
    return seat ? rules::PawnOf(*seat, i) : nullptr;
  }
  uint64_t Hash() const {
    eng::Engine::Use use(*e);
    return ludo->PositionHash();
  }
  bool Walking() const {
    eng::Engine::Use use(*e);
    for (int s = 0; s < 2; ++s)
      for (int i = 0; i < 4; ++i)
        if (auto* p = Pawn(s, i); p && p->IsMoving()) return true;
    return false;
  }
  // Puts pawn i of seat s on path index `at` (-1: the yard) at once, registered on its square.
  void Place(int s, int i, int at) const {
    eng::Engine::Use use(*e);
    auto* p = Pawn(s, i);
    if (auto* sq = p->Square(p->currentPosition()); sq && p->isOnBoard) sq->RemovePawn(p);
    p->AddInstantly(at);
    if (at >= 0) p->Square(at)->AddPawn(p);
    rules::BoardChanged();
  }
};

class Table {
 public:
  Device alice, bob;
  bool withBob = true;

  explicit Table(bool bobToo = true, MyGameMode mode = MyGameMode::Classic, unsigned seed = 7) : withBob(bobToo) {
    Make(alice, kAlice, 1, true, mode, seed);
    if (withBob) Make(bob, kBob, 2, false, mode, seed + 1);
    Start(alice);
    if (withBob) Start(bob);
    Run(0.3);  // seat names travel, the seats are built, every device is ready
  }
  ~Table() {
    for (Device* d : {&bob, &alice})
      if (d->e) {
        eng::Engine::Use use(*d->e);
        if (auto* r = d->root.get()) d->e->Destroy(r);
        d->e->Settle();
        d->gui = nullptr;
        d->e.reset();
      }
  }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Hands every message sent so far to the other device (each sender's order kept).
  void Deliver() {
    for (int round = 0; round < 8; ++round) {
      bool any = false;
      for (auto [from, to] : {std::pair{&alice, &bob}, std::pair{&bob, &alice}}) {
        if (!from->room) continue;
        auto msgs = std::move(from->room->outbox);
        from->room->outbox.clear();
        if (!to->e) continue;
        any = any || !msgs.empty();
        eng::Engine::Use use(*to->e);
        for (auto& m : msgs) to->room->Arrive(m, {from->room->member(), from->room->LocalPlayerName()});
      }
      if (!any) return;
    }
  }
  // A message to a device from any sender (the sender's room name as the service reports it).
  static void Inject(Device& to, const LoopRoom::Msg& m, const match::RoomSender& from) {
    eng::Engine::Use use(*to.e);
    to.room->Arrive(m, from);
  }
  // Frames both devices for `seconds` of virtual time, delivering between frames.
  void Run(double seconds, float dt = 1.0f / 30) {
    for (double t = 0; t < seconds; t += dt) {
      Deliver();
      for (Device* d : {&alice, &bob})
        if (d->e) d->e->Frame(dt);
    }
    Deliver();
  }
  // The same position on both devices as each one's rules core sees it.
  bool SameHash() const { return !withBob || alice.Hash() == bob.Hash(); }

 private:
  static void Make(Device& d, const std::string& name, int member, bool master, MyGameMode mode, unsigned seed) {
    d.e = std::make_unique<eng::Engine>(eng::Engine::Options{seed, {}, false});
    d.room = std::make_shared<LoopRoom>(name, member, master);
    eng::Engine::Use use(*d.e);
    const std::string id = match::IdOfRoomPlayerName(name);
    const std::string other = id == "p-a" ? "p-b" : "p-a";
    d.e->prefs().SetString(PrefKeys::PID, id);
    d.e->prefs().SetString(PrefKeys::N, name.substr(0, name.find('|')));
    d.e->RegisterScene("MenuScene", [](eng::Engine& en) { en.CreateRoot("MenuScene"); });
    auto& gm = GameManager::Instance();
    gm.isPlayingWithComputer = true;
    gm.mode = mode;
    gm.type = MyGameType::TwoPlayer;
    gm.requiredPlayers = 2;
    gm.payoutCoins = 0;
    gm.firstPlayerInGame = 0;
    gm.opponentsIDs[0] = other;
    gm.opponentsNames[0] = other == "p-a" ? "Alice" : "Bob";
    d.e->CreateRoot("StaticGameVariablesContainer")->AddComponent<StaticGameVariablesController>();
    auto* root = d.e->CreateRoot("GameScene");
    d.root = root->handle();
    root->FillParent();
    match::MatchContext context;
    context.room = d.room;
    context.localPlayerId = id;
    context.localRoomName = name;
    context.reportsToBackend = false;
    match::AttachMatchContext(root, context);
    rules::BoardLook look;
    auto board = rules::BuildBoardObjects(root, look);
    d.ludo = match::AttachLudoController(root, board);
    d.gui = match::BuildMatchScreen(root, board, d.ludo).gui.get();
    d.guiHandle = d.gui->handle<GameGUIController>();
    d.ludoHandle = d.ludo->handle<LudoGameController>();
  }
  static void Start(Device& d) {
    eng::Engine::Use use(*d.e);
    d.e->Frame(1.0f / 30);
    GameManager::Instance().readyPlayersCount = 2;  // what the room-service manager counts
  }
};

}  // namespace two_seat
