// The match driver on a real game screen: the board, the Ludo controller, the match screen with
// the match controller, the persistent managers, the loopback backend and, for online tables, a
// recording room that the test feeds with the other devices' messages.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "config/StaticGameVariablesController.h"
#include "config/StaticStrings.h"
#include "match/MatchRoom.h"
#include "lobby/PlayFabManager.h"
#include "match/ChatWindowController.h"
#include "match/GameFinishWindowController.h"
#include "match/GameGUIController.h"
#include "match/LudoGameController.h"
#include "match/MatchContext.h"
#include "match/PeerProtocol.h"
#include "match/MatchScreen.h"
#include "match/PlayerAvatarController.h"
#include "match/PlayerInfoController.h"
#include "match/SeatOrder.h"
#include "match/UpdatePlayerTimer.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Text.h"
#include "platform/headless/Automation.h"
#include "platform/net/LoopbackHttp.h"
#include "platform/net/Url.h"
#include "rules/GameDiceController.h"
#include "rules/LudoBoard.h"
#include "rules/LudoPathObjectController.h"
#include "rules/LudoPawnController.h"
#include "rules/Seats.h"

namespace driver_test {

inline constexpr char kBase[] = "http://backend.test/";
inline std::string Url(const std::string& path) { return std::string(kBase) + path; }

// The room of an online table, as the other devices and the room service would make it look.
class FakeRoom : public match::IMatchRoom {
 public:
  struct Event {
    uint8_t code;
    match::EventContent content;
  };
  struct Call {
    std::string name;
    match::CallTarget target;
    std::vector<match::CallArg> args;
  };
  std::vector<Event> events;
  std::vector<Call> calls;
  bool master = true;
  std::string localName = "Me|p-me";
  std::vector<std::string> members;  // besides the local one
  float backgroundTimeout = 0;
  int leaves = 0;
  int connected = 7;

  void RaiseEvent(uint8_t code, const match::EventContent& content, bool) override { events.push_back({code, content}); }
  void RemoteCall(const std::string& name, match::CallTarget target, const std::vector<match::CallArg>& args) override {
    calls.push_back({name, target, args});
  }
  bool IsMasterClient() const override { return master; }
  std::string LocalPlayerName() const override { return localName; }
  // Those present now: a dropped member is not among them.
  std::vector<std::string> MemberNames() const override {
    std::vector<std::string> all{localName};
    for (auto& m : members)
      if (!IsInactive(m)) all.push_back(m);
    return all;
  }
  int ConnectedPlayers() const override { return connected; }
  void SetBackgroundTimeout(float s) override { backgroundTimeout = s; }
  void LeaveRoom() override { ++leaves; }
  int Subscribe(EventHandler e, CallHandler c) override {
    subs_[++next_] = {std::move(e), std::move(c)};
    return next_;
  }
  void Unsubscribe(int id) override { subs_.erase(id); }
  size_t Subscribers() const { return subs_.size(); }

  // --- the connection, as the room service and the network make it look ----------------------
  Connection state = Connection::Connected;
  std::vector<std::string> inactive;  // members that dropped (still listed in `members`)
  int rejoinAttempts = 0;
  // What a rejoin attempt does: by default it gets the seat back (the connection is up again
  // and this device is told it entered); a test may make it fail or wait instead.
  std::function<bool(FakeRoom&)> onRejoin = [](FakeRoom& r) {
    r.state = Connection::Connected;
    r.TellEntered(r.localName);
    return true;
  };
  Connection ConnectionState() const override { return state; }
  bool InRoom() const override { return state == Connection::Connected; }
  bool IsInactive(const std::string& name) const override {
    return std::find(inactive.begin(), inactive.end(), name) != inactive.end();
  }
  bool ReconnectAndRejoin() override {
    if (state != Connection::Disconnected) return false;
    ++rejoinAttempts;
    return onRejoin ? onRejoin(*this) : false;
  }
  void Disconnect() override { Drop(); }
  int SubscribeMembers(MemberHandlers h) override {
    memberSubs_[++next_] = std::move(h);
    return next_;
  }
  void UnsubscribeMembers(int id) override { memberSubs_.erase(id); }
  size_t MemberSubscribers() const { return memberSubs_.size(); }

  // This device's room connection ends without leaving.
  void Drop(int code = 1006) {
    state = Connection::Disconnected;
    auto copy = memberSubs_;
    for (auto& [id, h] : copy)
      if (h.disconnected) h.disconnected(code);
  }
  void TellEntered(const std::string& name) {
    auto copy = memberSubs_;
    for (auto& [id, h] : copy)
      if (h.entered) h.entered(name);
  }
  // Another member drops (inactive) or leaves for good.
  void MemberDrops(const std::string& name) {
    inactive.push_back(name);
    auto copy = memberSubs_;
    for (auto& [id, h] : copy)
      if (h.left) h.left(name, true);
  }
  void MemberBack(const std::string& name) {
    inactive.erase(std::remove(inactive.begin(), inactive.end(), name), inactive.end());
    TellEntered(name);
  }
  void MemberLeaves(const std::string& name) {
    inactive.erase(std::remove(inactive.begin(), inactive.end(), name), inactive.end());
    members.erase(std::remove(members.begin(), members.end(), name), members.end());
    auto copy = memberSubs_;
    for (auto& [id, h] : copy)
      if (h.left) h.left(name, false);
  }

  // The room's master: this device, or the first other member.
  std::string MasterName() const override {
    if (master) return localName;
    return members.empty() ? std::string() : members[0];
  }

  // A message of another device. Without a sender it comes from the device that may say it: the
  // owner of the seat a NextPlayerTurn names (seatOwner), the player a chat line, emoji, friend
  // request or FinishedGame names, or else the first other member.
  std::function<std::string(int seat)> seatOwner;
  void Deliver(uint8_t code, const match::EventContent& content, std::string sender = {}) {
    if (sender.empty()) sender = RightfulSender(code, content);
    match::RoomSender from{2, sender};
    auto copy = subs_;
    for (auto& [id, s] : copy)
      if (s.first) s.first(code, content, from);
  }
  // A remote call; without a sender it comes from the room's master.
  void DeliverCall(const std::string& name, const std::vector<match::CallArg>& args, std::string sender = {}) {
    if (sender.empty()) sender = MasterName();
    match::RoomSender from{2, sender};
    auto copy = subs_;
    for (auto& [id, s] : copy)
      if (s.second) s.second(name, args, from);
  }
  std::string RightfulSender(uint8_t code, const match::EventContent& content) const {
    const auto* text = std::get_if<std::string>(&content);
    const int* number = std::get_if<int>(&content);
    if (code == 172 && number && seatOwner) return seatOwner(*number);
    if ((code == 175 || code == 176) && text) return text->substr(text->rfind(';') + 1);
    if (code == 177 && text) {
      auto f = eng::Split(*text, ';');
      if (f.size() >= 2) return f[0] + "|" + f[1];
    }
    if (code == 178 && text) return "Name|" + *text;
    return members.empty() ? std::string("Other|p-other") : members[0];
  }

  std::vector<Event> EventsWith(uint8_t code) const {
    std::vector<Event> out;
    for (auto& e : events)
      if (e.code == code) out.push_back(e);
    return out;
  }
  std::vector<Call> CallsNamed(const std::string& name) const {
    std::vector<Call> out;
    for (auto& c : calls)
      if (c.name == name) out.push_back(c);
    return out;
  }

 private:
  std::map<int, std::pair<EventHandler, CallHandler>> subs_;
  std::map<int, MemberHandlers> memberSubs_;
  int next_ = 0;
};

class Driver : public ::testing::Test {
 protected:
  eng::Engine e{eng::Engine::Options{4242, {}, false}};
  eng::net::LoopbackHttp http{e};
  std::shared_ptr<FakeRoom> room;
  rules::BoardObjects board;
  LudoGameController* ludo = nullptr;
  GameGUIController* gui = nullptr;
  match::MatchScreen screen;
  int menuLoads = 0;

  void SetUp() override {
    eng::Log::SetStderr(false);
    eng::Log::Clear();
    eng::Settings::Global().Clear();
    StaticStrings::ResetDefaults();
    StaticStrings::baseURL = kBase;
    GameManager::Instance().ResetForTests();
    e.prefs().SetString(PrefKeys::PID, "p-me");
    e.prefs().SetString(PrefKeys::N, "Me");
    e.RegisterScene("MenuScene", [this](eng::Engine& en) {
      ++menuLoads;
      en.CreateRoot("MenuScene");
    });
    http.SetFallback([](const eng::net::HttpRequest& r) -> std::optional<eng::net::HttpResult> {
      eng::net::HttpResult ok;
      ok.status = 200;
      if (r.url.find("api/join/game") != std::string::npos) ok.body = R"({"notice":"Coin Updated","totalcoin":"900"})";
      else if (r.url.find("api/gameplay/status") != std::string::npos)
        ok.body = R"({"notice":"User Win Status Update","totalcoin":"1800"})";
      else ok.body = R"({"notice":"History Added"})";
      return ok;
    });
    auto* statics = e.CreateRoot("StaticGameVariablesContainer");
    statics->AddComponent<StaticGameVariablesController>();
    PlayFabManager::Ensure(e);
  }
  void TearDown() override {
    GameManager::Instance().ResetForTests();
    StaticStrings::ResetDefaults();
  }

  // --- match kinds ------------------------------------------------------------------------
  // An online table: the local player "p-me" and the given opponents by slot; a room whose
  // master is this device unless `master` is false.
  void Online(std::vector<std::string> opponentIds, bool master = true, MyGameType type = MyGameType::FourPlayer) {
    auto& gm = GameManager::Instance();
    gm.isPlayingWithComputer = true;
    gm.type = type;
    gm.requiredPlayers = int(opponentIds.size()) + 1;
    gm.payoutCoins = 500;
    e.prefs().SetInt(PrefKeys::EN, 500);
    room_members_.clear();
    for (size_t i = 0; i < opponentIds.size(); ++i) {
      gm.opponentsIDs[i] = opponentIds[i];
      gm.opponentsNames[i] = "Name of " + opponentIds[i];
      if (!PlayerObject::IsBotId(opponentIds[i])) room_members_.push_back("Name|" + opponentIds[i]);
    }
    room = std::make_shared<FakeRoom>();
    room->master = master;
    room->members = room_members_;
    PlayFabManager::Instance()->SetRoom(room);
  }
  void Offline(MyGameType type) {
    auto& gm = GameManager::Instance();
    gm.offlineMode = gm.isLocalMultiplayer = gm.isPlayingWithComputer = gm.roomOwner = true;
    gm.type = type;
    PlayFabManager::Instance()->FillComputerSeats();
  }
  void PassAndPlay(int people) {
    auto& gm = GameManager::Instance();
    gm.isLocalMultiplayer = gm.isLocalPLay = true;
    gm.isPlayingWithComputer = false;
    gm.payoutCoins = 0;
    gm.requiredPlayers = people;
    const char* ids[] = {"555_BOT", "556_BOT", "557_BOT"};
    for (int i = 0; i < people - 1; ++i) {
      gm.opponentsIDs[size_t(i)] = ids[i];
      gm.opponentsNames[size_t(i)] = "Person " + std::to_string(i + 1);
    }
  }

  // Builds the game screen and runs its first frame (the seats are built there).
  void Open(bool diagonal = true) {
    auto* root = e.CreateRoot("GameScene");
    root->FillParent();
    match::AttachMatchContext(root, Context());
    rules::BoardLook look;
    look.sounds = true;
    board = rules::BuildBoardObjects(root, look);
    ludo = match::AttachLudoController(root, board);
    screen = match::BuildMatchScreen(root, board, ludo);
    gui = screen.gui.get();
    gui->SecondPlayerOnDiagonal = diagonal;
    if (room)
      room->seatOwner = [this](int seat) {
        if (!gui || seat < 0 || seat >= int(gui->playerObjects.size())) return std::string("Name|p-nobody");
        return "Name|" + gui->playerObjects[size_t(seat)]->id;
      };
    e.Frame(1.0f / 60);
  }

  void Run(double s) { eng::headless::Advance(e, s); }

  // The match context the game scene's builder gives the screen, from the room-service manager.
  match::MatchContext Context() {
    auto c = PlayFabManager::Instance()->GameContext();
    c.friendRequest = friendRequest;
    return c;
  }
  // What the scene gives the screen for a friend request (the dialog's opener); empty: none.
  std::function<void(const std::string& name, const std::string& id)> friendRequest;

  // --- reading the table -----------------------------------------------------------------------
  int SeatOf(const std::string& id) const { return gui->GetPlayerPosition(id); }
  PlayerObject& Seat(int i) { return *gui->playerObjects.at(size_t(i)); }
  LudoPawnController* Pawn(int seat, int i) { return rules::PawnOf(Seat(seat), i); }
  GameDiceController* DiceOfSeat(int seat) { return rules::DiceOf(Seat(seat)); }
  UpdatePlayerTimer* Ring(int seat) { return gui->RingOf(seat); }
  PlayerAvatarController* Frame(int seat) { return gui->FrameOf(seat); }
  std::vector<std::string> SeatIds() const {
    std::vector<std::string> ids;
    for (auto& s : gui->playerObjects) ids.push_back(s->id);
    return ids;
  }
  int RedMarks(int seat) {
    int n = 0;
    auto* skips = Frame(seat)->Skips.get();
    for (size_t i = 0; i < 3; ++i) n += skips->Child(i)->picture()->color == PlayerAvatarController::kMarkCounted;
    return n;
  }
  std::vector<eng::net::HttpRequest> Posts(const std::string& path) { return http.RequestsTo(Url(path)); }
  static std::string Field(const eng::net::HttpRequest& r, const std::string& name) {
    for (auto& [k, v] : r.fields)
      if (k == name) return v;
    return "<missing>";
  }
  // Puts a pawn on its own path position (or the yard with -1) without animation.
  void Place(int seat, int i, int at) {
    auto* p = Pawn(seat, i);
    p->AddInstantly(at);
    if (at >= 0) p->Square(at)->AddPawn(p);
  }
  void FinishPawn(int seat, int i) {
    Place(seat, i, rules::kPathLength - 1);
    ++Seat(seat).finishedPawns;
  }

 private:
  std::vector<std::string> room_members_;
};

}  // namespace driver_test
