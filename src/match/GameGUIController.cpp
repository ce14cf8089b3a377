#include "match/GameGUIController.h"

#include <algorithm>

#include "backend/Endpoints.h"
#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "config/StaticGameVariablesController.h"
#include "config/StaticStrings.h"
#include "match/GameFinishWindowController.h"
#include "match/IMiniGame.h"
#include "match/LudoGameController.h"
#include "match/MatchContext.h"
#include "match/PeerProtocol.h"
#include "match/PlayerAvatarController.h"
#include "match/PlayerInfoController.h"
#include "match/RoomLink.h"
#include "match/SeatOrder.h"
#include "match/Sync.h"
#include "match/ChatWindowController.h"
#include "match/UpdatePlayerTimer.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Text.h"
#include "platform/engine/Log.h"
#include "rules/BoardPosition.h"
#include "rules/GameDiceController.h"
#include "rules/LudoPathObjectController.h"
#include "rules/LudoPawnController.h"
#include "rules/Seats.h"
#include "wallet/Settlement.h"

using eng::Log;

namespace {

constexpr float kReadyPoll = 0.1f;

eng::Handle<GameGUIController>& Live() {  // the running engine's controller
  return eng::Engine::CurrentService<eng::Handle<GameGUIController>>();
}

void SetText(const eng::Handle<eng::ScreenObject>& h, const std::string& s) {
  if (auto* o = h.get()) o->SetText(s);
}

std::string SeatLimit(MyGameType t) {
  switch (t) {
    case MyGameType::FourPlayer: return "4";
    case MyGameType::TwoPlayer: return "2";
    case MyGameType::Private: return "";
  }
  return "";
}

// The history record is sent as the screen goes away, and its reply is not waited for. A request
// belongs to the task that waits for it, so it runs on the manager that outlives the screen.
eng::Task SendHistoryTask(backend::PlayerHistoryRecord record) {
  auto r = co_await backend::PlayerHistory(record);
  if (!r.ok()) Log::Line("History not recorded: " + r.error);
}

}  // namespace

GameGUIController* GameGUIController::Instance() { return Live().get(); }

bool GameGUIController::IsLocalGame() {
  return GameManager::Instance().IsLocalGame();
}

bool GameGUIController::IsPassAndPlay() { return GameManager::Instance().IsPassAndPlay(); }

bool GameGUIController::IsOfflineVsComputer() {
  return GameManager::Instance().IsOfflineVsComputer();
}

// ---- lifecycle -------------------------------------------------------------------------------

void GameGUIController::Awake() {
  Live() = handle<GameGUIController>();
  context_ = match::ContextOf(object());
  if (!room) room = context_.room;
  if (room) {
    eng::Handle<GameGUIController> self = handle<GameGUIController>();
    subscription_ = room->Subscribe(
        [self](uint8_t code, const match::EventContent& c, const match::RoomSender& sender) {
          auto* me = self.get();
          if (!me) return;
          if (!me->started_) {
            me->beforeStart_.push_back([self, code, c, sender] {
              if (auto* later = self.get()) later->Receive(code, c, sender);
            });
            return;
          }
          me->Receive(code, c, sender);
        },
        [self](const std::string& name, const std::vector<match::CallArg>& args, const match::RoomSender& sender) {
          auto* me = self.get();
          if (!me) return;
          if (!me->started_) {
            me->beforeStart_.push_back([self, name, args, sender] {
              if (auto* later = self.get()) later->OnRemoteCall(name, args, sender);
            });
            return;
          }
          me->OnRemoteCall(name, args, sender);
        });
    // The connection and the members; what comes before Start waits for it like the messages.
    auto later = [self](std::function<void(GameGUIController&)> f) {
      auto* me = self.get();
      if (!me) return;
      if (!me->started_) {
        me->beforeStart_.push_back([self, f] {
          if (auto* now = self.get()) f(*now);
        });
        return;
      }
      f(*me);
    };
    match::IMatchRoom::MemberHandlers h;
    h.disconnected = [later](int code) { later([code](GameGUIController& g) { g.OnRoomDisconnected(code); }); };
    h.entered = [later](const std::string& name) { later([name](GameGUIController& g) { g.OnMemberEntered(name); }); };
    h.left = [later](const std::string& name, bool inactive) {
      later([name, inactive](GameGUIController& g) { g.OnMemberLeft(name, inactive); });
    };
    memberSubscription_ = room->SubscribeMembers(std::move(h));
  }
}

void GameGUIController::OnDestroy() {
  if (room && subscription_) room->Unsubscribe(subscription_);
  if (room && memberSubscription_) room->UnsubscribeMembers(memberSubscription_);
  subscription_ = memberSubscription_ = 0;
  if (Live().get() == this || !Live()) Live().reset();
}

void GameGUIController::Start() {
  auto& gm = GameManager::Instance();
  // A game screen opened with no match set up (started directly in this scene) plays offline
  // against the computer.
  if (!room && !gm.MatchKindSet()) {
    gm.SetUpOfflineGame();
    gm.roomOwner = true;
    if (context_.fillComputerSeats) context_.fillComputerSeats();
  }

  requiredToStart = gm.requiredPlayers;
  if (gm.type == MyGameType::Private) requiredToStart = 2;
  // (The screen's font is the renderer's; nothing to apply here.)
  Raise(match::peer::Byte(match::peer::Code::ReadyToPlay), match::peer::Encode(match::peer::ReadyToPlay{}));

  clock_ = match::MatchClock();
  SetText(TimerText, match::FormatClock(Timer));
  SetActive(ClockObject, true);
  currentPlayerIndex = 0;
  WonApicalled = false;
  if (auto* o = engine().Find("StaticGameVariablesContainer"))
    if (auto* s = o->GetComponent<StaticGameVariablesController>()) emojiSprites = s->emoji;
  myId = !context_.localPlayerId.empty() ? context_.localPlayerId : ReadPrefText(eng::prefs(), PrefKeys::PID);

  if (IsLocalGame()) {
    SetActive(PrizeTopBar, false);
    requiredToStart = 0;
    eng::prefs().SetInt(PrefKeys::EN, 0);
    Proceed();
  }
  FinishedGamee = false;
  if (room && room->IsMasterClient()) {
    match::peer::SyncNames m;
    for (size_t i = 0; i < 3; ++i) {
      m.names[i] = gm.opponentsNames[i];
      m.avatars[i] = gm.opponentsAvatarsIndex[i];
    }
    room->RemoteCall(match::peer::kSyncNames, match::CallTarget::OthersBuffered, match::peer::Encode(m));
    if (!seatsBuilt) Proceed();
  }
  if (room) {
    const std::string local = match::IdOfRoomPlayerName(room->LocalPlayerName());
    for (auto& m : room->MemberNames())
      if (match::IdOfRoomPlayerName(m) != local) otherPlayer = m;
  }
  gm.Historycalled = false;
  started_ = true;
  auto early = std::move(beforeStart_);
  beforeStart_.clear();
  for (auto& f : early) f();
}

match::IMiniGame* GameGUIController::MiniGame() const { return match::IMiniGame::Current(); }

LudoGameController* GameGUIController::Ludo() const {
  if (auto* o = GameSpecific.get())
    if (auto* l = o->GetComponent<LudoGameController>()) return l;
  return dynamic_cast<LudoGameController*>(MiniGame());
}

Sync* GameGUIController::SyncPart() const {
  auto* o = engine().Find("Sync");
  return o ? o->GetComponent<Sync>() : nullptr;
}

GameFinishWindowController* GameGUIController::FinishWindow() const {
  auto* o = GameFinishWindow.get();
  return o ? o->GetComponentInChildren<GameFinishWindowController>() : nullptr;
}

void GameGUIController::Raise(uint8_t code, const match::EventContent& content) {
  if (room) room->RaiseEvent(code, content, true);
}

std::string GameGUIController::LocalRoomId() const {
  if (room) return match::IdOfRoomPlayerName(room->LocalPlayerName());
  if (!context_.localRoomName.empty()) return match::IdOfRoomPlayerName(context_.localRoomName);
  return myId;
}

// ---- building the seats -------------------------------------------------------------------------

void GameGUIController::Proceed() {
  auto& gm = GameManager::Instance();
  const auto* statics = engine().Find("StaticGameVariablesContainer");
  const auto* store = statics ? statics->GetComponent<StaticGameVariablesController>() : nullptr;
  // The last picture is never given to a computer seat, so it is the local player's default.
  eng::Picture fallbackAvatar = store && !store->avatars.empty() ? store->avatars.back() : eng::Picture{};

  // 1-2. The seats: the local player, then every opponent slot that holds an id, each with the
  // name and picture of its own slot.
  std::string myName = gm.nameMy;
  if (myName.empty()) myName = ReadPrefText(eng::prefs(), PrefKeys::N);
  if (myName.empty()) myName = "Player";
  names = {myName};
  avatars = {gm.avatarMy ? gm.avatarMy : fallbackAvatar};
  PlayersIDs = {myId};
  for (int i = 0; i < 3; ++i) {
    if (gm.opponentsIDs[size_t(i)].empty()) continue;
    PlayersIDs.push_back(gm.opponentsIDs[size_t(i)]);
    names.push_back(gm.opponentsNames[size_t(i)]);
    avatars.push_back(gm.opponentsAvatars[size_t(i)] ? gm.opponentsAvatars[size_t(i)] : fallbackAvatar);
  }
  playerObjects.clear();
  for (size_t k = 0; k < PlayersIDs.size(); ++k)
    playerObjects.push_back(std::make_shared<PlayerObject>(names[k], PlayersIDs[k], avatars[k]));
  // 3. The same order on every device, and this device's seat and slots.
  seats_.Build(std::move(playerObjects), myId, SecondPlayerOnDiagonal);
  const int n = seats_.Count();

  // 4. The frames in use; the seats taking part and the prizes.
  const float comm = eng::prefs().GetFloat(PrefKeys::Comm, 0);
  {
    const int ready = requiredToStart;
    finishers_.Start(n, gm.payoutCoins, comm);
    requiredToStart = ready;
  }
  const auto& slots = seats_.Slots();
  std::vector<bool> used(4, false);
  for (int s : slots) used[size_t(s)] = true;
  ActivePlayers.clear();
  if (n == 2) {
    for (int s : slots) ActivePlayers.push_back(Players.size() > size_t(s) ? Players[size_t(s)] : Obj());
  } else {
    ActivePlayers = Players;
  }
  for (int s = 0; s < 4; ++s) {
    if (used[size_t(s)]) continue;
    // A slot without a seat shows nothing: frame, score text, dice and pawns.
    if (Players.size() > size_t(s)) {
      if (auto* f = Players[size_t(s)].get()) {
        if (auto* pa = f->GetComponent<PlayerAvatarController>()) SetActive(pa->ScoreText, false);
        f->SetActive(false);
      }
    }
    if (PlayersDices.size() > size_t(s)) SetActive(PlayersDices[size_t(s)], false);
    if (PlayersPawns.size() > size_t(s))
      for (auto& p : PlayersPawns[size_t(s)].objectsArray) SetActive(p, false);
  }

  // 5. The entry fee.
  JoinFees();

  // 6. The local seat.
  myIndex = seats_.LocalIndex();
  gm.myPlayerIndex = myIndex;

  // 7. Slots: the local seat in slot 0, the others in seat order after it.
  auto at = [](const std::vector<Obj>& v, int s) { return v.size() > size_t(s) ? v[size_t(s)] : Obj(); };
  for (int k = 0; k < n && k < int(slots.size()); ++k) {
    const int index = (myIndex + k) % n;
    const int slot = slots[size_t(k)];
    auto& seat = *playerObjects[size_t(index)];
    seat.timer = at(PlayersTimers, slot);
    seat.ChatBubble = at(PlayersChatBubbles, slot);
    seat.ChatBubbleText = at(PlayersChatBubblesText, slot);
    seat.ChatbubbleImage = at(PlayersChatBubblesImage, slot);
    seat.dice = at(PlayersDices, slot);
    seat.pawns.clear();
    if (PlayersPawns.size() > size_t(slot)) seat.pawns = PlayersPawns[size_t(slot)].objectsArray;
    rules::BoardChanged();  // the seat's pawns are others now
    for (int i = 0; i < int(seat.pawns.size()); ++i)
      if (auto* p = rules::PawnOf(seat, i)) p->setPlayerIndex(index);
    seat.homeLockObjects = at(HomeLockObjects, slot);
    seat.AvatarObject = at(ActivePlayers, k);
    if (auto* frame = seat.AvatarObject.get()) {
      frame->SetActive(true);
      if (auto* pa = frame->GetComponent<PlayerAvatarController>()) {
        SetText(pa->Name, seat.name);
        if (auto* pic = pa->Avatar.get(); pic && seat.avatar) pic->AddPicture(seat.avatar);
      }
    }
    if (slot != 0)
      if (auto* b = at(PlayersAvatarsButton, slot).get()) {
        if (!b->button()) b->AddButton();
        b->button()->RemoveAllListeners();
        eng::Handle<GameGUIController> self = handle<GameGUIController>();
        std::string id = seat.id;
        b->button()->AddListener([self, id] {
          if (auto* me = self.get()) me->ButtonClick(id);
        });
      }
  }

  // 8. The first turn's seat.
  currentPlayerIndex = n > 0 ? std::clamp(gm.firstPlayerInGame, 0, n - 1) : 0;
  gm.currentPlayer = n > 0 ? playerObjects[size_t(currentPlayerIndex)] : nullptr;
  gm.playerObjects = playerObjects;

  // 9. Prizes.
  Log::Line("Payout Commision is : " + std::to_string(100 - int(comm)));
  SetText(firstPrizeText, std::to_string(firstPlacePrize) + " ");
  SetText(secondPrizeText, std::to_string(secondPlacePrize) + " ");
  SetActive(SecondPrizeObject, secondPlacePrize != 0);

  // 10. Rule set: a capture before entering home in the quick and master sets.
  const bool lock = gm.mode == MyGameMode::Quick || gm.mode == MyGameMode::Master;
  gm.needToKillOpponentToEnterHome = lock;
  for (auto& seat : playerObjects) {
    SetActive(seat->homeLockObjects, lock);
    if (gm.mode == MyGameMode::Master)
      for (int i = 0; i < int(seat->pawns.size()); ++i)
        if (auto* p = rules::PawnOf(*seat, i)) p->canMakeJoint = false;
  }
  rules::BoardChanged();  // the joints the seats may make

  // 11. Readiness: computer seats are ready; so are players who already left the room.
  std::vector<std::string> memberIds;
  if (room)
    for (auto& m : room->MemberNames()) memberIds.push_back(match::IdOfRoomPlayerName(m));
  for (auto& seat : playerObjects) {
    if (seat->isBot) {
      ++gm.readyPlayersCount;
    } else if (!gm.IsPassAndPlay() && std::find(memberIds.begin(), memberIds.end(), seat->id) == memberIds.end()) {
      ++gm.readyPlayersCount;
      Log::Line("Ready players: " + std::to_string(gm.readyPlayersCount));
    }
  }

  // 12. The clock runs in online games only.
  SetActive(ClockObject, false);
  std::string title = ToString(gm.mode);
  if (IsPassAndPlay())
    title += " - pass and play";
  else if (IsOfflineVsComputer())
    title += " - vs computer";
  SetText(MatchTitle, title);
  SetActive(MatchTitle, IsLocalGame());
  if (!gm.ClockRuns()) {
    for (auto& f : Players)
      if (auto* o = f.get())
        if (auto* pa = o->GetComponent<PlayerAvatarController>()) SetActive(pa->ScoreText, false);
  } else {
    SetActive(ClockObject, true);
    Invoke("Clock", 1, [this] { Clock(); });
  }
  seatsBuilt = true;
  AssignComputerSeats();

  // 13.
  CheckPlayersIfShouldFinishGame(true);
  InvokeRepeating("WaitForPlayers", kReadyPoll, kReadyPoll, [this] { WaitForPlayers(); });
}

void GameGUIController::WaitForPlayers() {
  if (GameManager::Instance().readyPlayersCount < requiredToStart) return;
  CancelInvoke("WaitForPlayers");
  if (FinishWindowActive) return;
  AllPlayersReady = true;
  SetTurn();
}

// ---- lookups --------------------------------------------------------------------------------

PlayerObject* GameGUIController::SeatAt(int index) const {
  if (index < 0 || index >= int(playerObjects.size())) return nullptr;
  return playerObjects[size_t(index)].get();
}

PlayerAvatarController* GameGUIController::FrameOf(int index) const {
  auto* seat = SeatAt(index);
  auto* o = seat ? seat->AvatarObject.get() : nullptr;
  return o ? o->GetComponent<PlayerAvatarController>() : nullptr;
}

UpdatePlayerTimer* GameGUIController::RingOf(int index) const {
  auto* seat = SeatAt(index);
  auto* o = seat ? seat->timer.get() : nullptr;
  return o ? o->GetComponent<UpdatePlayerTimer>() : nullptr;
}

int GameGUIController::SlotOf(int index) const {
  return seats_.SlotOf(index);
}

int GameGUIController::GetPlayerPosition(const std::string& id) const {
  for (int i = 0; i < int(playerObjects.size()); ++i)
    if (playerObjects[size_t(i)]->id == id) return i;
  return -1;
}

// ---- turns ----------------------------------------------------------------------------------

void GameGUIController::SetTurn() {
  Log::Line("SET TURN CALLED");
  auto* seat = SeatAt(currentPlayerIndex);
  if (!seat) return;
  // Nobody plays the seat of a player who left the room for good, so nobody would end its turn:
  // every device passes it on at once, in the same way, without a message.
  if (leftSeats_.count(currentPlayerIndex) && ActivePlayersInRoom >= 2 && !FinishWindowActive &&
      passingLeft_ < int(playerObjects.size())) {
    Log::Line("Seat left the room, its turn passes: " + std::to_string(currentPlayerIndex));
    ++passingLeft_;
    setCurrentPlayerIndex(currentPlayerIndex);
    SetTurn();
    --passingLeft_;
    return;
  }
  for (auto& s : playerObjects)
    if (auto* d = rules::DiceOf(*s)) d->EnableDiceShadow();
  if (auto* d = rules::DiceOf(*seat)) d->DisableDiceShadow();
  auto& gm = GameManager::Instance();
  gm.currentPlayer = playerObjects[size_t(currentPlayerIndex)];
  if (turnObserver) turnObserver(currentPlayerIndex);
  // A computer seat first: the device's own seat is one only where the computer plays it too
  // (the benchmark); a person's id never marks a computer seat.
  if (seat->isBot)
    BotTurn();
  else if (seat->id == myId)
    SetMyTurn();
  else
    SetOpponentTurn();
}

void GameGUIController::SetMyTurn() {
  GameManager::Instance().isMyTurn = true;
  if (auto* g = MiniGame()) g->setMyTurn();
  StartTimer();
}

void GameGUIController::SetOpponentTurn() {
  Log::Line("Opponent turn");
  if (auto* s = opponentTurnSound.get()) s->PlaySound();
  GameManager::Instance().isMyTurn = false;
  StartTimer();
}

void GameGUIController::BotTurn() {
  if (auto* s = opponentTurnSound.get()) s->PlaySound();
  GameManager::Instance().isMyTurn = false;
  Log::Line("Bot Turn");
  StartTimer();
  if (auto* g = MiniGame()) g->BotTurn(true);
}

void GameGUIController::PlayMyTurnSound() {
  if (auto* s = myTurnSound.get()) s->PlaySound();
}

void GameGUIController::StartTimer() {
  for (int i = 0; i < int(playerObjects.size()); ++i) {
    auto* o = playerObjects[size_t(i)]->timer.get();
    if (!o) continue;
    if (i == currentPlayerIndex) {
      o->SetActive(true);
      if (auto* r = o->GetComponent<UpdatePlayerTimer>()) r->restartTimer();
    } else {
      o->SetActive(false);
    }
  }
}

void GameGUIController::restartTimer() {
  if (auto* r = CurrentRing()) r->restartTimer();
}

void GameGUIController::PauseTimers() {
  if (auto* r = CurrentRing()) r->Pause();
}

void GameGUIController::StopTimers() {
  for (auto& s : playerObjects) SetActive(s->timer, false);
}

void GameGUIController::setCurrentPlayerIndex(int from) {
  const int n = seats_.Count();
  if (n == 0) return;
  turns_.Advance(from, n, [this](int i) {
    auto* frame = FrameOf(i);
    return !frame || frame->Active;
  });
  GameManager::Instance().currentPlayer = playerObjects[size_t(currentPlayerIndex)];
}

void GameGUIController::SendFinishTurn() {
  if (FinishWindowActive || ActivePlayersInRoom < 2) return;
  auto* seat = SeatAt(currentPlayerIndex);
  auto* l = Ludo();
  if (seat && seat->isBot) {
    // A computer seat played by the room's master: its turn passes there, and its message
    // passes it here.
    if (l && !l->playsComputerSeats && !IsLocalGame()) return;
    BotDelay();
    return;
  }
  // Another person's turn is ended by that person's device only.
  if (seat && room && !IsLocalGame() && seat->id != myId) return;
  AnnounceTurnEnd();
}

void GameGUIController::AnnounceTurnEnd() {
  Raise(match::peer::Byte(match::peer::Code::NextPlayerTurn), match::peer::Encode(match::peer::NextPlayerTurn{myIndex}));
  Log::Line("PLAYER BEFORE: " + std::to_string(currentPlayerIndex));
  setCurrentPlayerIndex(myIndex);
  auto* next = SeatAt(currentPlayerIndex);
  Log::Line("PLAYER AFTER: " + std::to_string(currentPlayerIndex) + " isbot: " +
            (next && next->isBot ? "True" : "False"));
  SetTurn();
  if (auto* g = MiniGame()) g->setOpponentTurn();
}

void GameGUIController::BotDelay() {
  if (FinishWindowActive) return;
  // Played here for the whole table: the others pass the turn on this device's message.
  if (auto* l = Ludo(); l && l->announceComputerSeats)
    Raise(match::peer::Byte(match::peer::Code::NextPlayerTurn), match::peer::Encode(match::peer::NextPlayerTurn{currentPlayerIndex}));
  setCurrentPlayerIndex(currentPlayerIndex);
  SetTurn();
}

// ---- messages of the other devices ------------------------------------------------------------

match::peer::Table GameGUIController::PeerTable() const {
  match::peer::Table t;
  for (auto& seat : playerObjects) {
    t.ids.push_back(seat->id);
    t.bots.push_back(seat->isBot);
  }
  if (auto* o = engine().Find("StaticGameVariablesContainer"))
    if (auto* st = o->GetComponent<StaticGameVariablesController>()) t.avatarCount = int(st->avatars.size());
  return t;
}

bool GameGUIController::MasterPlaysBots() const {
  auto* l = Ludo();
  return l && !l->playsComputerSeats;
}

void GameGUIController::Receive(uint8_t code, const match::EventContent& content, const match::RoomSender& sender) {
  inbox_.push_back({code, content, sender, {}, {}});
  PumpInbox();
  if (!inbox_.empty()) {
    ++held_;
    if (code == match::peer::Byte(match::peer::Code::NextPlayerTurn)) ++heldTurns_;
  }
}

bool GameGUIController::BoardWalking() const {
  for (auto& seat : playerObjects)
    for (int i = 0; i < int(seat->pawns.size()); ++i)
      if (auto* p = rules::PawnOf(*seat, i); p && p->IsMoving()) return true;
  return false;
}

void GameGUIController::PumpInbox() {
  if (pumping_) return;
  pumping_ = true;
  // A message waits while a pawn walks: what a peer did next (its turn message, its next roll
  // and move) applies to the board its previous move leaves, never to one half walked.
  while (!inbox_.empty() && !BoardWalking()) {
    Incoming m = std::move(inbox_.front());
    inbox_.pop_front();
    if (!m.call.empty()) {
      if (auto* s = SyncPart()) s->OnForcedUpdate(m.call, m.args, m.sender);
    } else if (m.code == match::peer::Byte(match::peer::Code::DiceRoll) ||
        m.code == match::peer::Byte(match::peer::Code::PawnMove) ||
        m.code == match::peer::Byte(match::peer::Code::PawnRemove)) {
      if (m.code == match::peer::Byte(match::peer::Code::DiceRoll)) {
        auto e = match::peer::DecodeEvent(m.code, m.content, PeerTable());
        if (auto* roll = e ? std::get_if<match::peer::DiceRoll>(&*e) : nullptr) rolledSincePass_.insert(roll->seat);
      }
      if (auto* l = Ludo()) l->OnEvent(m.code, m.content, m.sender);
    } else {
      OnEvent(m.code, m.content, m.sender);
    }
  }
  pumping_ = false;
}

uint64_t GameGUIController::IdleFrames(float) const {
  return inbox_.empty() && !sharedComputerSeats_ && !ConnectionChecksDue() ? UINT64_MAX : 0;
}

void GameGUIController::Update() {
  if (!inbox_.empty()) PumpInbox();
  FollowMaster();
  ConnectionChecks();
}

void GameGUIController::AssignComputerSeats() {
  auto* l = Ludo();
  if (!l) return;
  int people = 0;
  for (auto& seat : playerObjects) people += !seat->isBot;
  // At an online table with two or more people the room's master plays the computer seats for
  // everyone; elsewhere (one person, offline, pass-and-play) this device plays them itself.
  sharedComputerSeats_ = room && !IsLocalGame() && people >= 2;
  const bool plays = !sharedComputerSeats_ || room->IsMasterClient();
  l->playsComputerSeats = plays;
  l->announceComputerSeats = sharedComputerSeats_ && plays;
  wasMaster_ = room && room->IsMasterClient();
}

void GameGUIController::FollowMaster() {
  if (!sharedComputerSeats_ || !room) return;
  const bool master = room->IsMasterClient();
  if (master == wasMaster_) return;
  wasMaster_ = master;
  auto* l = Ludo();
  if (!l) return;
  if (!master) {
    // Another device is the master now (this one was away and another took over): only one device
    // may play the computer seats, or they are played twice and the boards part.
    Log::Line("No longer playing the computer seats");
    l->playsComputerSeats = false;
    l->announceComputerSeats = false;
    return;
  }
  // The master left: this device now plays the computer seats, from the one whose turn it is.
  Log::Line("Now playing the computer seats");
  l->playsComputerSeats = true;
  l->announceComputerSeats = true;
  auto* seat = SeatAt(currentPlayerIndex);
  if (seat && seat->isBot && AllPlayersReady && !FinishWindowActive && !BoardWalking()) l->BotTurn(true);
}

std::string GameGUIController::MasterName() const { return room ? room->MasterName() : std::string(); }

void GameGUIController::OnEvent(uint8_t code, const match::EventContent& content, const match::RoomSender& sender) {
  namespace peer = match::peer;
  switch (peer::Code(code)) {
    case peer::Code::NextPlayerTurn:
    case peer::Code::SendChatMessage:
    case peer::Code::SendChatEmojiMessage:
    case peer::Code::AddFriend:
    case peer::Code::FinishedGame:
      break;
    default:
      return;
  }
  Log::Line("received event:========> " + std::to_string(code));
  const auto table = PeerTable();
  auto event = peer::DecodeEvent(code, content, table);
  if (!event) {
    Log::Line("Peer message dropped: " + std::to_string(code));
    return;
  }
  const bool masterPlaysBots = MasterPlaysBots();
  const std::string master = MasterName();
  // A chat line or emoji speaks for the player named inside it: that must be its sender.
  auto fromNamed = [&](const std::string& roomName) {
    return !sender.Id().empty() && match::IdOfRoomPlayerName(roomName) == sender.Id();
  };
  if (auto* turn = std::get_if<peer::NextPlayerTurn>(&*event)) {
    if (!peer::SenderMaySpeakFor(sender, turn->seat, table, master, masterPlaysBots)) {
      Log::Line("NextPlayerTurn dropped (sender): " + std::to_string(turn->seat));
      return;
    }
    ReceiveNextPlayerTurn(turn->seat);
  } else if (auto* chat = std::get_if<peer::ChatLine>(&*event)) {
    if (!fromNamed(chat->senderName)) return;
    Log::Line("======playerObjects======" + std::to_string(playerObjects.size()) + "===========" + chat->senderName);
    ShowChatLine(match::IdOfRoomPlayerName(chat->senderName), chat->line);
  } else if (auto* emoji = std::get_if<peer::ChatEmoji>(&*event)) {
    if (!fromNamed(emoji->senderName)) return;
    Log::Line("Received message " + std::to_string(emoji->number) + " from " + emoji->senderName);
    ShowChatEmoji(match::IdOfRoomPlayerName(emoji->senderName), emoji->number);
  } else if (auto* friendRequest = std::get_if<peer::AddFriend>(&*event)) {
    if (eng::prefs().GetInt(PrefKeys::EnableFriendsRequestes, 0) != 0) {
      Log::Line("Invitations OFF");
      return;
    }
    if (friendRequest->id != sender.Id() || !room || room->LocalPlayerName() != friendRequest->addressee) return;
    Log::Line("Friend request from " + friendRequest->name + " " + friendRequest->id);
    // The dialog belongs to whoever built the screen.
    if (context_.friendRequest) context_.friendRequest(friendRequest->name, friendRequest->id);
  } else if (auto* finished = std::get_if<peer::FinishedGame>(&*event)) {
    const int seat = table.SeatOfId(finished->playerId);
    if (!peer::SenderMaySpeakFor(sender, seat, table, master, masterPlaysBots)) return;
    Log::Line("FinishedGame COMING from GameGUI line 1430");
    if (FinishedGamee)
      LaterFinish(seat, false);
    else
      SetFinishGame(finished->playerId, false);
  }
}

void GameGUIController::ReceiveNextPlayerTurn(int s) {
  auto* frame = FrameOf(s);
  // A seat that has just finished passes its last turn too.
  if (!frame || !(frame->Active || frame->finished) || currentPlayerIndex != s || FinishWindowActive) {
    Log::Line("NextPlayerTurn dropped: " + std::to_string(s));
    return;
  }
  // A person's turn ends without a roll only when its ring ran out on its owner's device. That
  // ring started there a little earlier than here, so its end can arrive before this device's
  // ring for the seat is empty: the skip is counted now, as the owner counted it, or the two
  // devices' counts drift apart and this one waits for ever for a seat its owner has closed.
  // (A seat's roll and its pass come from the same device, in order; another device's messages
  // may come in between, so the rolls are kept per seat.)
  auto* seat = SeatAt(s);
  auto& gm = GameManager::Instance();
  const bool rolled = rolledSincePass_.erase(s) > 0;
  if (room && !IsLocalGame() && seat && !seat->isBot && !rolled && !gm.CountedSkip && frame->Active &&
      s != myIndex) {
    Log::Line("Turn passed without a roll: skip counted for seat " + std::to_string(s));
    frame->CountSkips(false);
    if (FinishWindowActive || !frame->Active) return;
  }
  setCurrentPlayerIndex(s);
  SetTurn();
}

void GameGUIController::ShowChatLine(const std::string& id, const std::string& line) {
  for (auto& seat : playerObjects) {
    if (seat->id != id) continue;
    auto* img = seat->ChatbubbleImage.get();
    Log::Line("check ==" + std::string(img ? img->name() : ""));
    match::ShowBubbleLine(seat->ChatBubble.get(), seat->ChatBubbleText.get(), img, line);
  }
}

void GameGUIController::ShowChatEmoji(const std::string& id, int number) {
  if (emojiSprites.empty()) return;
  const int last = int(emojiSprites.size()) - 1;
  const int k = std::clamp(number, 0, last);
  for (auto& seat : playerObjects) {
    if (seat->id != id) continue;
    match::ShowBubbleEmoji(seat->ChatBubble.get(), seat->ChatBubbleText.get(), seat->ChatbubbleImage.get(),
                           emojiSprites[size_t(k)]);
  }
}

void GameGUIController::OnRemoteCall(const std::string& name, const std::vector<match::CallArg>& args,
                                     const match::RoomSender& sender) {
  namespace peer = match::peer;
  if (name == peer::kForcedYellow || name == peer::kForcedRed) {
    // A forced pawn update moves pieces: it waits, in its order among the events, while a pawn
    // walks, and is applied on the board that walk leaves.
    inbox_.push_back({0, std::monostate{}, sender, name, args});
    PumpInbox();
    if (!inbox_.empty()) ++held_;
    return;
  }
  if (name == peer::kSyncPos) {
    if (auto* s = SyncPart()) s->OnSyncPos(args, sender);
    return;
  }
  if (name == peer::kTellServerToSync) {
    if (!peer::DecodeTellServerToSync(args)) {
      Log::Line("Remote call dropped: " + name);
      return;
    }
    AnswerTellServerToSync(sender);
    return;
  }
  if (name != peer::kSyncNames && name != peer::kSynClock) return;
  auto call = peer::DecodeCall(name, args, PeerTable());
  // Both calls are the room master's; anybody else's is dropped.
  if (!call || !peer::FromMaster(sender, MasterName())) {
    Log::Line("Remote call dropped: " + name);
    return;
  }
  if (auto* names = std::get_if<peer::SyncNames>(&*call)) {
    SyncNames({names->names.begin(), names->names.end()}, {names->avatars.begin(), names->avatars.end()});
  } else if (auto* clock = std::get_if<peer::SynClock>(&*call)) {
    SynClock(clock->timer);
  }
}

void GameGUIController::AnswerTellServerToSync(const match::RoomSender& sender) {
  namespace peer = match::peer;
  // Only the other seated person asks (a stranger or a computer seat's id is not answered).
  const auto table = PeerTable();
  const std::string id = sender.Id();
  const int seat = table.SeatOfId(id);
  if (id.empty() || id == LocalRoomId() || seat < 0 || table.IsBot(seat)) {
    Log::Line(std::string("Remote call dropped: ") + peer::kTellServerToSync);
    return;
  }
  if (!room || !GameManager::Instance().SendsToPeers() || WasInBG) return;
  int facing = -1;  // the seat shown in slot 2 (in a two-seat match the other seat)
  for (int i = 0; i < int(playerObjects.size()); ++i)
    if (SlotOf(i) == 2) facing = i;
  if (facing < 0 && playerObjects.size() == 2) facing = 1 - myIndex;
  auto fill = [this](int i) {
    auto* r = RingOf(i);
    return r ? r->fillAmount() : 1.0f;
  };
  auto skips = [this](int i) {
    auto* f = FrameOf(i);
    return f ? f->skipsCOunt : 0;
  };
  peer::SyncPos m;
  m.fills = {fill(myIndex), fill(facing)};
  m.sendersTurn = GameManager::Instance().isMyTurn;
  m.skips = {skips(myIndex), skips(facing)};
  room->RemoteCall(peer::kSyncPos, match::CallTarget::Others, peer::Encode(m));
}

void GameGUIController::SyncNames(const std::vector<std::string>& n, const std::vector<int>& a) {
  if (room && room->IsMasterClient()) return;
  auto& gm = GameManager::Instance();
  std::vector<eng::Picture> pictures;
  if (auto* o = engine().Find("StaticGameVariablesContainer"))
    if (auto* s = o->GetComponent<StaticGameVariablesController>()) pictures = s->avatars;
  for (size_t i = 0; i < 3 && i < n.size() && i < a.size(); ++i) {
    if (gm.opponentsIDs[i].find("BOT") == std::string::npos) continue;
    gm.opponentsNames[i] = n[i];
    if (a[i] >= 0 && a[i] < int(pictures.size())) gm.opponentsAvatars[i] = pictures[size_t(a[i])];
  }
  if (!WasNetworkIssue) {
    if (!seatsBuilt) Proceed();
  } else {
    WasNetworkIssue = false;
  }
}

void GameGUIController::SynClock(int ttimer) {
  if (room && room->IsMasterClient()) return;
  clock_.Sync(ttimer);
  SetText(TimerText, match::FormatClock(Timer));
}

// ---- match clock --------------------------------------------------------------------------------

void GameGUIController::Clock() {
  auto& gm = GameManager::Instance();
  if (!gm.ClockRuns() || FinishWindowActive) return;
  const bool left = clock_.Tick();
  SetText(TimerText, clock_.Text());
  if (!left) {
    StopTimers();
    GameOver();
    return;
  }
  Invoke("Clock", 1, [this] { Clock(); });
  if (room && room->IsMasterClient() && clock_.SyncDue())
    room->RemoteCall(match::peer::kSynClock, match::CallTarget::Others, match::peer::Encode(match::peer::SynClock{Timer}));
}

void GameGUIController::GameOver() {
  // The clock ran out: the seat furthest ahead wins: most pawns home, then most squares walked.
  int best = -1;
  long bestScore = -1;
  for (int i = 0; i < int(playerObjects.size()); ++i) {
    auto* frame = FrameOf(i);
    if (frame && !frame->Active) continue;
    auto& seat = *playerObjects[size_t(i)];
    long walked = 0;
    for (int k = 0; k < int(seat.pawns.size()); ++k)
      if (auto* p = rules::PawnOf(seat, k)) walked += p->currentPosition() + 1;
    long score = long(seat.finishedPawns) * 1000 + walked;
    if (score > bestScore) {
      best = i;
      bestScore = score;
    }
  }
  if (best >= 0) {
    const std::string id = playerObjects[size_t(best)]->id;
    SetFinishGame(id, id == myId);
  }
  ShowGameFinishWindow();
}

// ---- end of the match -------------------------------------------------------------------------

void GameGUIController::FinishedGame() {
  auto* seat = SeatAt(currentPlayerIndex);
  if (!seat) return;
  const bool me = seat->id == LocalRoomId();
  // The deciding device tells the table: its own player, or a computer seat it plays for all.
  auto* l = Ludo();
  if (room && (me || (seat->isBot && l && l->announceComputerSeats)))
    Raise(match::peer::Byte(match::peer::Code::FinishedGame), match::peer::Encode(match::peer::FinishedGame{seat->id}));
  if (FinishedGamee) {
    LaterFinish(currentPlayerIndex, me);
    return;
  }
  SetFinishGame(seat->id, me);
}

void GameGUIController::SetFinishGame(const std::string& id, bool me) {
  Log::Line("SetFinishGame");
  if (FinishedGamee) return;
  // Nobody at the table has that id: nobody finishes.
  const int index = GetPlayerPosition(id);
  auto* seat = SeatAt(index);
  if (!seat) return;
  FinishedGamee = true;
  Log::Line("id====" + id + "me=====" + (me ? "True" : "False"));
  if (me && iFinished) return;
  Log::Line(std::string("SET FINISH") + (me ? "True" : "False"));
  const int place = finishers_.Finish(playerObjects[size_t(index)]);
  auto* frame = FrameOf(index);
  if (frame) {
    SetText(frame->Name, "");
    frame->Active = false;
    frame->finished = true;
  }
  SetActive(seat->dice, false);
  if (place == 1 && frame) SetActive(frame->Crown, true);
  if (me) {
    iFinished = true;
    recordedAsWinner_ = true;
    if (room) room->SetBackgroundTimeout(StaticStrings::photonDisconnectTimeoutLong);
    if (ActivePlayersInRoom >= 0) Log::Line("set finish call finish turn");
    Log::Line("--pos->" + std::to_string(place));
    if (place == 1) {
      if (auto* s = WinSound.get()) s->PlaySound();
      auto& gm = GameManager::Instance();
      Log::Line("-type-->" + ToString(gm.type));
      bool report = true;
      switch (gm.type) {
        case MyGameType::TwoPlayer: Wintype = "twoplayerwin"; break;
        case MyGameType::FourPlayer: Wintype = "fourplayerwin"; break;
        case MyGameType::Private: Wintype = "Private"; break;
        default: report = false; break;
      }
      if (report) WinAmount(firstPlacePrize, true);
    }
    // The finished seat's turn passes on at once (online the others were told of the finish
    // first, and accept this seat's turn message although it no longer plays).
    if (index == currentPlayerIndex && ActivePlayersInRoom >= 2)
      Invoke("SendFinishTurn", 0.1f, [this] { SendFinishTurn(); });
  } else {
    auto* current = SeatAt(currentPlayerIndex);
    if (current && current->isBot) SendFinishTurn();
  }
  if (frame) frame->setPositionSprite(place);
  CheckPlayersIfShouldFinishGame(false);
}

void GameGUIController::LaterFinish(int index, bool me) {
  if (FinishWindowActive) return;
  auto* frame = FrameOf(index);
  auto* seat = SeatAt(index);
  if (!seat || (frame && !frame->Active)) return;
  Log::Line("Finished after the first: " + seat->id);
  finishers_.Finish(playerObjects[size_t(index)]);
  if (frame) {
    frame->Active = false;
    frame->finished = true;
  }
  SetActive(seat->dice, false);
  if (me) iFinished = true;
  CheckPlayersIfShouldFinishGame(false);
  if (FinishWindowActive || index != currentPlayerIndex) return;
  // The seat is out of the turn order; its turn passes on as any turn of its kind would, from
  // the device that plays it.
  auto* l = Ludo();
  const bool playedHere = me || IsLocalGame() || (seat->isBot && (!l || l->playsComputerSeats));
  if (playedHere) Invoke("SendFinishTurn", 0.1f, [this] { SendFinishTurn(); });
}

void GameGUIController::CheckPlayersIfShouldFinishGame(bool won) {
  if (FinishWindowActive) return;
  const int c = ActivePlayersInRoom;
  if (c == 0) {
    StopAndFinishGame(won);
  } else if (c == 1 && !iFinished) {
    StopAndFinishGame(won);
  } else if (c == 1) {
    bool first = true;
    for (int i = 0; i < int(playerObjects.size()); ++i) {
      auto* frame = FrameOf(i);
      if (!playerObjects[size_t(i)]->isBot || !frame || !frame->Active || frame->finished) continue;
      if (first) frame->finished = true;
      first = false;
      finishers_.Append(playerObjects[size_t(i)]);
    }
    StopAndFinishGame(won);
  } else if (iFinished) {
    SetActive(TIPButtonObject, true);
  }
}

void GameGUIController::PlayerLeft(bool won) {
  finishers_.Leave();
  CheckPlayersIfShouldFinishGame(won);
}

void GameGUIController::StopAndFinishGame(bool won) {
  StopTimers();
  SetFinishGame(myId, won);
  ShowGameFinishWindow();
}

void GameGUIController::WonGame() {
  iFinished = false;
  StopAndFinishGame(true);
}

void GameGUIController::LostGame() {
  StopTimers();
  ShowGameFinishWindow();
}

void GameGUIController::ShowGameFinishWindow() {
  if (finishWindowShown_) return;
  finishWindowShown_ = true;
  FinishWindowActive = true;
  // Nothing is waited for once the match is over here.
  const bool meWaiting = isWaitMeToReconnect;
  if (Coro_WaitMeToReconnect || WaitForPlayerToReconnectCoro) {
    StopWaitMeToReconnect();
    StopWaitForOtherPlayer();
    isWaitMeToReconnect = meWaiting;
  }
  if (auto* l = Ludo()) {
    l->CancelInvoke("RollDiceWithDelay");
    l->Unhighlight();
  }
  SetActive(TIPButtonObject, false);
  SetActive(TIPObject, false);
  std::vector<std::shared_ptr<PlayerObject>> others;
  for (int i = 0; i < int(playerObjects.size()); ++i) {
    auto* frame = FrameOf(i);
    if (frame && frame->Active && !frame->finished) others.push_back(playerObjects[size_t(i)]);
  }
  for (auto& f : playersFinished) Log::Line(">>>>" + f->id);
  SetActive(GameFinishWindow, true);
  if (auto* w = FinishWindow()) {
    w->showWindow(playersFinished, others, firstPlacePrize, secondPlacePrize, myId);
    w->status = "win";
    w->WinM = ReadPrefInt(eng::prefs(), PrefKeys::WINAMT);
    // Won when the first row is this device's player, by id, recorded as the winner: a local
    // player recorded as finished without winning (its own third skip, its lost connection)
    // also comes first in the rows.
    if (!w->FirstRowIs(myId) || !recordedAsWinner_) {
      w->WinM = 0;
      w->status = "loss";
    }
    SetText(w->Title, w->status == "win" ? "You won!" : "Match over");
  }
  HistoryFromWindow();
}

void GameGUIController::HistoryFromWindow() {
  auto& gm = GameManager::Instance();
  if (gm.Historycalled) return;
  if (WonApicalled) {
    Log::Line("$$$$$$$$$$$$$$$ this is history $$$$$$$$$$$$$$$$$$$$$$$$$$");
    auto* w = FinishWindow();
    SendHistory(w ? w->status : "loss", w ? w->WinM : 0);
    return;
  }
  Invoke("HistoryFromWindow", 1, [this] { HistoryFromWindow(); });
}

void GameGUIController::SendHistory(const std::string& status, long long winAmount) {
  auto& gm = GameManager::Instance();
  gm.Historycalled = true;
  if (!context_.reportsToBackend) return;
  backend::PlayerHistoryRecord r;
  r.status = status;
  r.bid_amount = ReadPrefInt(eng::prefs(), PrefKeys::EN);
  r.Win_amount = winAmount;
  r.loss_amount = r.bid_amount;
  r.seat_limit = SeatLimit(gm.type);
  r.oppo1 = gm.Name1;
  r.oppo2 = gm.Name2;
  r.oppo3 = gm.Name3;
  Log::Line("History: " + r.status + " Win_amount " + std::to_string(r.Win_amount) + " bid_amount " +
            std::to_string(r.bid_amount));
  if (context_.startLongLivedTask)
    context_.startLongLivedTask(SendHistoryTask(std::move(r)));
  else
    StartTask(SendHistoryTask(std::move(r)));
}

void GameGUIController::LeaveGame(bool finishWindow) {
  auto& gm = GameManager::Instance();
  bool stays = false;
  if (gm.IsPassAndPlay()) {
    if (context_.forgetRoomOwner) context_.forgetRoomOwner();
    gm.roomOwner = false;
    gm.resetAllData();
    gm.ClearMatchKind();  // the next match is not pass-and-play unless set up so again
    engine().LoadScene("MenuScene");
  } else if (finishWindow || !iFinished) {
    auto& prefs = eng::prefs();
    int played = prefs.HasKey(PrefKeys::GamesPlayed) ? prefs.GetInt(PrefKeys::GamesPlayed) : 1;
    prefs.SetInt(PrefKeys::GamesPlayed, played + 1);
    engine().LoadScene("MenuScene");
    if (room) {
      room->SetBackgroundTimeout(StaticStrings::photonDisconnectTimeoutLong);
      room->LeaveRoom();
    }
    if (context_.forgetRoomOwner) context_.forgetRoomOwner();
    gm.roomOwner = false;
    gm.resetAllData();
  } else {
    stays = true;
    ShowGameFinishWindow();
  }
  // One history record per match. While the screen stays (the finish window opened instead of
  // leaving) the window's own check sends it. When the screen goes, it is sent now: the win the
  // backend has already confirmed as a win, even within the window's re-check second; anything
  // else as a loss.
  if (!gm.Historycalled && !stays) {
    auto* w = FinishWindow();
    if (finishWindowShown_ && WonApicalled && w && w->status == "win") {
      SendHistory("win", w->WinM);
    } else {
      Log::Line("######## leave histpry api &&&&&");
      eng::prefs().SetInt(PrefKeys::WINAMT, 0);
      SendHistory("loss", 0);
    }
  }
}

void GameGUIController::ButtonClick(const std::string& id) {
  CurrentPlayerID = id;
  const int index = GetPlayerPosition(id);
  auto* frame = FrameOf(index);
  if (!frame || !frame->Active) return;
  auto* o = PlayerInfoWindow.get();
  auto* info = o ? o->GetComponentInChildren<PlayerInfoController>() : nullptr;
  if (!info) return;
  auto& seat = *playerObjects[size_t(index)];
  info->ShowPlayer(seat.avatar, seat.name, seat.data);
}

void GameGUIController::TIPButton() {
  if (auto* o = TIPObject.get()) o->SetActive(!o->activeSelf());
}

void GameGUIController::ShowHideChatWindow() {
  auto* w = chatWindow.get();
  if (!w) return;
  if (w->activeSelf()) {
    w->SetActive(false);
    if (auto* b = ChatButton.get()) (b->FindChild("Text") ? b->FindChild("Text") : b)->SetText("CHAT");
  } else {
    w->SetActive(true);
    if (auto* b = ChatButton.get()) (b->FindChild("Text") ? b->FindChild("Text") : b)->SetText("X");
  }
}

// ---- backend --------------------------------------------------------------------------------------

void GameGUIController::JoinFees() {
  if (!context_.reportsToBackend) return;
  Log::Line("Bud amount " + std::to_string(ReadPrefInt(eng::prefs(), PrefKeys::EN)) + " " +
            backend::Address("api/join/game"));
  StartTask(wallet::JoinFees());
}

void GameGUIController::WinAmount(int win, bool status) {
  if (!context_.reportsToBackend) return;
  StartTask(wallet::WinAmount(win, status, Wintype, WonApicalled));
}

// ---- connection: lost connections, absent opponents, the background -------------------------------

namespace {
using Connection = match::IMatchRoom::Connection;
}

bool GameGUIController::ConnectionChecksDue() const {
  // Whether a check of ConnectionChecks would act in the coming frame: the frames run then, and
  // may be passed over otherwise (nothing below changes between two events).
  if (FinishWindowActive) return false;
  const bool reachable = engine().device().IsReachable();
  if (!reachable && !isWaitMeToReconnect) return true;
  const Connection state = room ? room->ConnectionState() : Connection::Connected;
  if (room && state == Connection::Disconnected && reachable) return true;
  if (!AbleToSetInternet && isWaitMeToReconnect && state == Connection::Connected && reachable) return true;
  if (room && !otherPlayer.empty() && (isWaitforOtherPlayer || room->IsInactive(otherPlayer))) return true;
  return false;
}

void GameGUIController::ConnectionChecks() {
  // The match is over for this device: nothing is waited for any more.
  if (FinishWindowActive) return;
  const bool reachable = engine().device().IsReachable();
  // 1. No internet route: wait for it.
  if (!reachable && !isWaitMeToReconnect) {
    Log::Line("NetworkReachability is NotReachable");
    WasNetworkIssue = true;
    PauseTimers();
    StartWaitMeToReconnect();
  }
  // Without a room (offline, pass-and-play) only the route counts.
  const Connection state = room ? room->ConnectionState() : Connection::Connected;
  // 2. The room connection is down while a route exists: take the kept seat again. The room
  // starts one attempt at a time (and waits a moment after one that failed), so this asks every
  // frame and an attempt goes out only when one can.
  if (room && state == Connection::Disconnected && reachable) {
    WasNetworkIssue = true;
    if (room->ReconnectAndRejoin()) {
      Log::Line("ReconnectAndRejoin");
      CancelInvoke("ForgetRecovery");
      Invoke("ForgetRecovery", kRecoveryForgetSeconds, [this] { AbleToSetInternet = false; });
    }
  }
  // 3. Back: the room connection is up and a route exists.
  if (!AbleToSetInternet && isWaitMeToReconnect && state == Connection::Connected && reachable) Recovered();
  // 4. The watched opponent.
  if (!room || otherPlayer.empty()) return;
  if (room->IsInactive(otherPlayer)) {
    // Said once a second, not every frame, so that the log stays readable.
    if (engine().time() >= nextOtherLog_) {
      Log::Line("Other Player Left lets wait for him");
      nextOtherLog_ = engine().time() + 1;
    }
    if (!isWaitforOtherPlayer) {
      WasNetworkIssue = true;
      PauseTimers();
      StartWaitForOtherPlayer();
    }
    return;
  }
  if (!isWaitforOtherPlayer) return;
  nextOtherLog_ = -1;
  const auto members = room->MemberNames();
  if (std::find(members.begin(), members.end(), otherPlayer) == members.end()) {
    // Not inactive and not in the room: it left for good, and its seat was closed (or is being
    // closed) as a leaver's; there is nobody to wait for or to resynchronise with.
    StopWaitForOtherPlayer();
    otherPlayer.clear();
    return;
  }
  CancelInvoke("SyncData");
  Invoke("SyncData", 1, [this] { SyncData(); });
  StopWaitForOtherPlayer();
}

void GameGUIController::Recovered() {
  AbleToSetInternet = true;
  Log::Line("Recoverd from Disconnection");
  StopWaitMeToReconnect();
  WasNetworkIssue = true;
}

void GameGUIController::StartWaitMeToReconnect() {
  if (isWaitMeToReconnect) return;
  isWaitMeToReconnect = true;
  // A new loss: its recovery is yet to be noticed (without a room no rejoin request clears it).
  AbleToSetInternet = false;
  SetActive(MeReconningObject, true);
  SetText(WaitingMeText, kTryingToReconnect);
  Coro_WaitMeToReconnect = StartTask(Countdown(true));
}

void GameGUIController::StopWaitMeToReconnect() {
  if (Coro_WaitMeToReconnect) StopTask(Coro_WaitMeToReconnect);
  Coro_WaitMeToReconnect = 0;
  isWaitMeToReconnect = false;
  SetActive(MeReconningObject, false);
}

void GameGUIController::StartWaitForOtherPlayer() {
  if (isWaitforOtherPlayer) return;
  isWaitforOtherPlayer = true;
  SetActive(OtherConnectingObject, true);
  SetText(WaitingOtherText, kWaitingForOther);
  WaitForPlayerToReconnectCoro = StartTask(Countdown(false));
}

void GameGUIController::StopWaitForOtherPlayer() {
  if (WaitForPlayerToReconnectCoro) StopTask(WaitForPlayerToReconnectCoro);
  WaitForPlayerToReconnectCoro = 0;
  isWaitforOtherPlayer = false;
  SetActive(OtherConnectingObject, false);
}

eng::Task GameGUIController::Countdown(bool me) {
  // Game time: the automation's advance jumps it like any other wait.
  const std::string text = me ? kTryingToReconnect : kWaitingForOther;
  for (int left = kReconnectWaitSeconds; left > 0;) {
    co_await eng::Wait(1);
    --left;
    SetText(me ? WaitingMeText : WaitingOtherText, text + std::to_string(left));
  }
  if (me) {
    Coro_WaitMeToReconnect = 0;
    LocalWaitExpired();
  } else {
    WaitForPlayerToReconnectCoro = 0;
    OtherWaitExpired();
  }
}

void GameGUIController::LocalWaitExpired() {
  // The wait stays marked as run, so that a route still missing does not start it again.
  Log::Line("Reconnection time is over");
  SetActive(MeReconningObject, false);
  // The device that lost its connection is the one that is out: its own player, whichever seat
  // has the turn (recording the current seat could hand the loss to another player).
  SetFinishGame(myId, false);
}

void GameGUIController::OtherWaitExpired() {
  Log::Line("Other player did not come back");
  SetActive(OtherConnectingObject, false);
  // The opponent did not come back: the local player wins (win sound, win report, first prize).
  SetFinishGame(myId, true);
}

void GameGUIController::SyncData() {
  if (FinishWindowActive) return;
  // What the returning device missed is repaired on a standing board.
  if (BoardWalking()) {
    Invoke("SyncData", 0.1f, [this] { SyncData(); });
    return;
  }
  // The positions go out before the turn is handed over: the other device applies them in the
  // order they arrive, so they land before it can roll and move, and never undo its own move.
  if (auto* sync = SyncPart()) sync->SyncValues();
  // This device announces the end of a turn from its own seat, so that both devices go on from
  // the seat after it; a computer seat's turn is left to finish as it is.
  auto* seat = SeatAt(currentPlayerIndex);
  if (AllPlayersReady && seat && !seat->isBot && ActivePlayersInRoom >= 2) AnnounceTurnEnd();
  Log::Line("Other Player connected");
  SetActive(OtherConnectingObject, false);
}

void GameGUIController::OnRoomDisconnected(int code) {
  Log::Line("Room connection lost (" + std::to_string(code) + ")");
  if (isWaitMeToReconnect) return;
  WasNetworkIssue = true;
  // As with a lost route: a turn must not run out (and pass unannounced) while nobody hears it.
  PauseTimers();
  StartWaitMeToReconnect();
}

void GameGUIController::OnMemberEntered(const std::string& name) {
  if (!room || name != room->LocalPlayerName() || !WasNetworkIssue) return;
  Log::Line("Back in the room");
  // The same recovery as the per-frame check, which the rejoin may have come before.
  if (isWaitMeToReconnect) Recovered();
}

void GameGUIController::OnMemberLeft(const std::string& name, bool inactive) {
  // A dropped member keeps its seat: the opponent wait covers it. One that left for good is closed.
  if (inactive) return;
  Log::Line("<color=green>Player disconnected: </color>" + name);
  const int seat = GetPlayerPosition(match::IdOfRoomPlayerName(name));
  if (seat < 0 || match::IdOfRoomPlayerName(name).empty()) return;
  Log::Line(" Yes Gone !");
  setPlayerDisconnected(seat);
}

void GameGUIController::setPlayerDisconnected(int seat) {
  if (FinishWindowActive) return;
  auto* s = SeatAt(seat);
  if (!s || leftSeats_.count(seat)) return;  // a seat is closed once
  Log::Line("Active players: " + std::to_string(ActivePlayersInRoom));
  leftSeats_.insert(seat);
  if (seat == currentPlayerIndex && ActivePlayersInRoom > 1) {
    setCurrentPlayerIndex(seat);
    if (AllPlayersReady) SetTurn();
  }
  auto* frame = FrameOf(seat);
  const bool wasFinished = frame && frame->finished;
  // A seat recorded as finished already left the count of seats taking part when it finished;
  // its player leaving does not take it out a second time.
  if (frame && !wasFinished) frame->PlayerLeftRoom(true);
  SetActive(s->dice, false);
  if (!wasFinished) ParkPawnsOf(seat);
}

void GameGUIController::ParkPawnsOf(int seat) {
  // The leaver's pawns stand on the first square of their path; pawns already home stay there.
  auto* s = SeatAt(seat);
  if (!s) return;
  for (int i = 0; i < int(s->pawns.size()); ++i) {
    auto* p = rules::PawnOf(*s, i);
    if (!p || p->IsMoving() || p->path.empty()) continue;
    const int at = p->currentPosition();
    if (at == 0 || at >= int(p->path.size()) - 1) continue;
    // Two pawns joined on one square go together, and stay joined on the new one.
    if (at >= 0)
      if (auto* sq = p->Square(at)) sq->RemovePawn(p);
    p->AddInstantly(0);
    if (auto* sq = p->Square(0)) sq->AddPawn(p);
  }
  rules::BoardChanged();
}

void GameGUIController::OnApplicationPause(bool paused) {
  if (paused) {
    WasInBG = true;
    AllowRejoin = true;
    leavetime = engine().Now();
    away_ = true;
    return;
  }
  // A return without a departure seen by this screen (it was made in the background) counts nothing.
  if (!away_) return;
  away_ = false;
  const auto away = std::chrono::duration_cast<std::chrono::seconds>(engine().Now() - leavetime).count();
  // Without a room (offline, pass-and-play) only the time away counts.
  if (away >= kBackgroundLimitSeconds || (room && !room->InRoom())) {
    Log::Line("Away too long: " + std::to_string(away) + " s");
    StopTimers();
    ShowGameFinishWindow();
    return;
  }
  if (AllowRejoin) Rejoin();
}

void GameGUIController::Rejoin() {
  AllowRejoin = false;
  auto& gm = GameManager::Instance();
  // Never in a local game nor in a match with computer seats allowed (every room-service match).
  if (gm.isLocalPLay || gm.isPlayingWithComputer || !room || !WasInBG) return;
  WasInBG = false;
  room->RemoteCall(match::peer::kTellServerToSync, match::CallTarget::Others, {});
}
