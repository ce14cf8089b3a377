#include "match/LudoGameController.h"

#include <stdexcept>

#include "config/GameManager.h"
#include "match/GameGUIController.h"
#include "match/MatchContext.h"
#include "match/PeerProtocol.h"
#include "match/RoomLink.h"
#include "match/UpdatePlayerTimer.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "rules/BoardPosition.h"
#include "rules/GameDiceController.h"
#include "rules/LudoPathObjectController.h"
#include "rules/LudoPawnController.h"
#include "rules/Seats.h"


void LudoGameController::Awake() {
  match::IMiniGame::Register(this, this);
  if (!room.expired()) return;
  auto r = match::ContextOf(object()).room;
  if (!r) return;
  link_ = std::make_shared<match::RoomLink>(r);
  room = link_;
  subscribedRoom_ = r;
  std::weak_ptr<match::IMatchRoom> weak = r;
  masterName = [weak] {
    auto room = weak.lock();
    return room ? room->MasterName() : std::string();
  };
  // The room's events reach OnEvent through the match controller, which holds them while a pawn
  // walks and keeps them in the room's order with its own.
}

void LudoGameController::OnDestroy() {
  match::IMiniGame::Unregister(this);
  if (subscribedRoom_ && subscription_) subscribedRoom_->Unsubscribe(subscription_);
  subscription_ = 0;
  subscribedRoom_.reset();
}

void LudoGameController::CheckShot() { throw std::logic_error("CheckShot is not implemented for Ludo"); }

void LudoGameController::Start() {
  auto* board = gameBoard.get();
  auto* scaler = gameBoardScaler.get();
  if (board && scaler && board->size.x > 0) {
    float k = scaler->size.x / board->size.x;
    board->scale = {k, k};
  }
}

rules::Position LudoGameController::Snapshot() const { return rules::CurrentBoard(SixStepsCount); }

uint64_t LudoGameController::PositionHash() const { return rules::Hash(Snapshot()); }

rules::IMatchHost* LudoGameController::MatchHost() const {
  auto* o = GameGui.get();
  return o ? o->GetComponent<rules::IMatchHost>() : nullptr;
}

// ---- the rule step ------------------------------------------------------------------------

void LudoGameController::HighlightPawnsToMove(int /*player*/, int value) {
  botPawns.clear();
  auto* host = MatchHost();
  if (host) host->restartTimer();
  steps = value;
  rules::Position position = Snapshot();
  const auto roll = rules::ApplyRoll(position, value);
  SixStepsCount = position.sixCount;
  nextShotPossible = roll.anotherRoll;
  if (roll.thirdSix) {  // the third six in a turn moves nothing
    Unhighlight();
    Invoke("sendFinishTurnWithDelay", 0.5f, [this] { sendFinishTurnWithDelay(); });
    return;
  }

  // The core's movable pawns of the current seat, highlighted.
  auto* seat = rules::CurrentSeat();
  int count = 0;
  LudoPawnController* last = nullptr;
  if (seat && position.turn >= 0)
    for (int i : rules::MovablePawns(position, position.turn, value))
      if (auto* p = rules::PawnOf(*seat, i)) {
        p->Highlight(true);
        botPawns.push_back(p->handle<LudoPawnController>());
        ++count;
        last = p;
      }

  auto& gm = GameManager::Instance();
  const bool bot = seat && seat->isBot;
  // A person sharing the device in pass-and-play chooses by tapping, like the device's owner; a
  // computer seat of an offline game always completes its turn.
  const bool person = bot && PersonChoosesLocally();
  const bool offlineComputer = bot && gm.IsOfflineVsComputer();
  if (count == 2 && last->InJoint()) {
    // The two movable pawns are one joint: it moves without a tap, started on the member that
    // does not lead it.
    LudoPawnController* mover = last->mainInJoint ? last->Partner() : last;
    if (!bot)
      mover->MakeMove();
    else if (person && !last->mainInJoint)
      LetPersonChoose({mover, last->Partner()});
    else if (offlineComputer || !(gm.OnOneDevice() && !last->mainInJoint))
      movePawn(mover, false);
  } else if (count == 1) {
    if (!bot)
      last->MakeMove();
    else
      movePawn(last, false);
  } else if (count >= 2) {
    if (!bot) return;  // the player taps one of the highlighted pawns
    if (person) {
      std::vector<LudoPawnController*> choice;
      for (auto& h : botPawns)
        if (auto* p = h.get()) choice.push_back(p);
      LetPersonChoose(choice);
      return;
    }
    if (gm.PeopleOnlyGame()) {
      if (!gm.OnOneDevice()) movePawn(botPawns.front().get(), true);
    } else {
      movePawn(ChooseBotPawn(value), true);
    }
  } else {
    if (host) host->PauseTimers();
    Invoke("sendFinishTurnWithDelay", 0.5f, [this] { sendFinishTurnWithDelay(); });
  }
}

void LudoGameController::Unhighlight() {
  // A move since the last pass changed the board: no need to read the rest to know.
  const bool unchanged = laidOut_.board == rules::BoardVersion() && SameLayout(laidOut_);
  LudoPathObjectController* laidOut = nullptr;
  for (auto* set : {&Pawns1, &Pawns2, &Pawns3, &Pawns4})
    for (auto& h : *set)
      if (auto* o = h.get())
        if (auto* p = o->GetComponent<LudoPawnController>()) {
          if (unchanged)
            p->Highlight(false, false);
          else
            p->Unhighlight(laidOut);
        }
  if (!unchanged) ReadLayout(laidOut_);
}

bool LudoGameController::SameLayout(const Layout& was) const {
  // ReadLayout's reading, compared as it goes.
  if (was.me != GameManager::Instance().myPlayerIndex) return false;
  size_t look = 0, at = 0;
  const eng::ScreenObject* lastParent = nullptr;
  for (auto* set : {&Pawns1, &Pawns2, &Pawns3, &Pawns4})
    for (auto& h : *set)
      if (auto* o = h.get()) {
        if (look >= was.looks.size() || was.looks[look] != std::pair{o->pos, o->scale}) return false;
        ++look;
        if (auto* parent = o->parent(); parent && parent != lastParent) {
          lastParent = parent;
          const auto& children = parent->children();
          if (at + children.size() + 1 > was.order.size()) return false;
          for (auto& c : children)
            if (was.order[at++] != c.get()) return false;
          if (was.order[at++] != nullptr) return false;
        }
      }
  return look == was.looks.size() && at == was.order.size();
}

void LudoGameController::ReadLayout(Layout& out) const {
  out.board = rules::BoardVersion();
  out.me = GameManager::Instance().myPlayerIndex;
  out.order.clear();
  out.looks.clear();
  const eng::ScreenObject* lastParent = nullptr;
  for (auto* set : {&Pawns1, &Pawns2, &Pawns3, &Pawns4})
    for (auto& h : *set)
      if (auto* o = h.get()) {
        out.looks.push_back({o->pos, o->scale});
        // The pawns of the board share one parent; another one is listed as it comes.
        if (auto* parent = o->parent(); parent && parent != lastParent) {
          lastParent = parent;
          for (auto& c : parent->children()) out.order.push_back(c.get());
          out.order.push_back(nullptr);
        }
      }
}

void LudoGameController::movePawn(LudoPawnController* pawn, bool delay) {
  if (!pawn) return;
  StartTask(MovePawnTask(pawn->handle<LudoPawnController>(), delay));
}

eng::Task LudoGameController::MovePawnTask(eng::Handle<LudoPawnController> pawn, bool delay) {
  if (delay) {
    ++botCounter;
    co_await eng::Wait(eng::Random::Range(0.1f, 0.5f));
  }
  auto* p = pawn.get();
  if (!p) co_return;
  // A pawn still walking (a roll granted while the last move's walks end) moves once it stands,
  // so that what is announced to the table is what moves here.
  while (p->IsMoving()) {
    co_await eng::Wait(0.02f);
    p = pawn.get();
    if (!p) co_return;
  }
  // The same check as a tap's or a peer's: the current seat's pawn, allowed by the rules.
  const int place = rules::PlaceInSeat(*p);
  if (place < 0 || !rules::IsLegal(Snapshot(), p->playerIndex, place, steps)) {
    eng::Log::Line("Computer move refused: seat " + std::to_string(p->playerIndex) + " pawn " +
                   std::to_string(p->index) + " steps " + std::to_string(steps));
    co_return;
  }
  if (announceComputerSeats)
    if (auto r = RoomEvents())
      r->SendPawnMove(p->index, p->playerIndex, steps);
  p->MakeMovePC(LudoPawnController::MoveSource::Computer);
}

void LudoGameController::sendFinishTurnWithDelay() {
  if (auto* host = MatchHost()) host->SendFinishTurn();
}

void LudoGameController::NextPersonTurn() {
  // The person's time is up: the pawns it could have moved are no longer tappable.
  Unhighlight();
  Invoke("sendFinishTurnWithDelay", 1.5f, [this] { sendFinishTurnWithDelay(); });
}

// ---- pass-and-play ------------------------------------------------------------------------

bool LudoGameController::PersonChoosesLocally() {
  return GameManager::Instance().IsPassAndPlay() && rules::CurrentSeatIsBot();
}

void LudoGameController::LetPersonChoose(const std::vector<LudoPawnController*>& pawns) {
  for (auto* p : pawns)
    if (p)
      if (auto* b = p->object()->button()) b->interactable = true;
}

bool LudoGameController::LocalDiceTap(eng::ScreenObject* diceObject) {
  if (!GameManager::Instance().IsPassAndPlay()) return false;
  auto* seat = rules::CurrentSeat();
  if (!seat || !seat->isBot) return false;  // the owner's own dice rolls by itself
  auto* d = rules::DiceOf(*seat);
  if (!d || d->object() != diceObject) return false;
  auto* b = d->button();
  if (!b || !b->interactable) return false;
  if (auto* anim = d->diceAnim.get(); anim && anim->activeSelf()) return false;  // rolling
  if (auto* gui = GameGUIController::Instance()) {
    if (gui->MatchOver()) return false;
    if (auto* ring = gui->CurrentRing(); ring && ring->Expired()) return false;  // the turn is ending
  }
  for (int i = 0; i < int(seat->pawns.size()); ++i)
    if (auto* p = rules::PawnOf(*seat, i); p && p->IsMoving()) return false;
  CancelInvoke("RollDiceWithDelay");
  b->interactable = false;
  if (auto* arrow = d->arrowObject.get()) arrow->SetActive(false);
  d->RollDiceLocal();
  return true;
}

// ---- computer seats -----------------------------------------------------------------------

void LudoGameController::BotTurn(bool first) {
  if (first) {
    SixStepsCount = 0;
    Unhighlight();  // nothing of the previous turn stays tappable
  }
  if (!playsComputerSeats) return;  // the device that plays them announces their rolls
  Invoke("RollDiceWithDelay", eng::Random::Range(0.5f, 0.9f), [this] { RollDiceWithDelay(); });
  ++botCounter;
}

void LudoGameController::RollDiceWithDelay() {
  eng::Log::Line("RollDiceWithDelay");
  if (auto* seat = rules::CurrentSeat())
    if (auto* d = rules::DiceOf(*seat)) d->RollDiceBot(0);
}

int LudoGameController::MoveFinderCaller(bool opponent) {
  auto* seat = rules::CurrentSeat();
  auto* first = seat ? rules::PawnOf(*seat, 0) : nullptr;
  return first ? first->MoveFinder(opponent) : 1;
}

LudoPawnController* LudoGameController::ChooseBotPawn(int value) const {
  LudoPawnController* best = nullptr;
  int bestScore = 0;
  for (auto& h : botPawns) {
    auto* p = h.get();
    if (!p) continue;
    int s = p->GetMoveScore(value);
    if (!best || s > bestScore) {
      best = p;
      bestScore = s;
    }
  }
  return best;
}

// ---- turn starts --------------------------------------------------------------------------

void LudoGameController::setMyTurn() {
  SixStepsCount = 0;
  Unhighlight();  // nothing of the previous turn stays tappable
  GameManager::Instance().diceShot = false;
  if (!dice.empty())
    if (auto* o = dice[0].get())
      if (auto* d = o->GetComponent<GameDiceController>()) d->EnableShot();
}

void LudoGameController::setOpponentTurn() {
  SixStepsCount = 0;
  GameManager::Instance().diceShot = false;
  if (!dice.empty())
    if (auto* o = dice[0].get())
      if (auto* d = o->GetComponent<GameDiceController>()) d->DisableShot();
  Unhighlight();
}

// ---- events of the other devices ----------------------------------------------------------

void LudoGameController::OnEvent(uint8_t code, const rules::EventContent& content, const match::RoomSender& sender) {
  namespace peer = match::peer;
  if (code != peer::Byte(peer::Code::DiceRoll) && code != peer::Byte(peer::Code::PawnMove) &&
      code != peer::Byte(peer::Code::PawnRemove))
    return;
  eng::Log::Line("Received event Ludo: " + std::to_string(code));
  peer::Table table;
  for (auto& seat : GameManager::Instance().playerObjects) {
    table.ids.push_back(seat ? seat->id : std::string());
    table.bots.push_back(seat && seat->isBot);
  }
  const std::string master = masterName ? masterName() : std::string();
  // Where this device does not play the computer seats, the master does and speaks for them.
  const bool masterPlaysBots = !playsComputerSeats;
  auto from = [&](int seat) { return peer::SenderMaySpeakFor(sender, seat, table, master, masterPlaysBots); };
  bool applied = false;
  switch (peer::Code(code)) {
    case peer::Code::DiceRoll:
      if (auto m = peer::DecodeDiceRoll(content, table)) applied = from(m->seat) && ReplayDiceRoll(m->value, m->seat);
      break;
    case peer::Code::PawnMove:
      if (auto m = peer::DecodePawnMove(content, table))
        applied = from(m->seat) && ReplayPawnMove(m->pawn, m->seat, m->steps);
      break;
    case peer::Code::PawnRemove:
      if (auto m = peer::DecodePawnRemove(content, table)) applied = from(m->seat) && ReplayPawnRemove(m->seat, m->pawn);
      break;
    default:
      break;
  }
  if (!applied) {
    const auto* text = std::get_if<std::string>(&content);
    eng::Log::Line("Ludo event dropped: " + std::to_string(code) + " \"" + (text ? *text : std::string("?")) +
                   "\" from " + sender.name);
  }
}

bool LudoGameController::PeerMaySpeakFor(int seat) const {
  auto* s = rules::Seat(seat);
  if (!s || seat == GameManager::Instance().myPlayerIndex) return false;
  return !s->isBot || !playsComputerSeats;  // computer seats are played here unless told otherwise
}

bool LudoGameController::ReplayDiceRoll(int value, int seat) {
  if (value < 1 || value > 6 || !PeerMaySpeakFor(seat)) return false;
  auto* d = rules::DiceOf(*rules::Seat(seat));
  if (!d) return false;
  if (auto* host = MatchHost()) host->PauseTimers();
  steps = value;
  // The sixes of the turn are counted on every device, as on the roller's.
  rules::Position position = Snapshot();
  rules::ApplyRoll(position, value);
  SixStepsCount = position.sixCount;
  d->RollDiceStart(value);
  return true;
}

bool LudoGameController::ReplayPawnMove(int pawn, int seat, int value) {
  if (value < 1 || value > 6 || !PeerMaySpeakFor(seat)) return false;
  auto* p = rules::PawnOf(*rules::Seat(seat), pawn);
  if (!p || p->IsMoving()) return false;
  // The rules of the board for the sender's seat. Not its turn on this device: the turn message
  // of the previous seat comes from another device and may still be on its way.
  const auto check = rules::CheckBoardMove(Snapshot(), seat, pawn, value);
  if (check != rules::MoveCheck::Legal) {
    eng::Log::Line(std::string("Peer move refused: ") + rules::ToString(check));
    return false;
  }
  steps = value;
  p->MakeMovePC(LudoPawnController::MoveSource::Peer);
  return true;
}

bool LudoGameController::ReplayPawnRemove(int seat, int pawn) {
  if (!PeerMaySpeakFor(seat)) return false;
  auto* p = rules::PawnOf(*rules::Seat(seat), pawn);
  if (!p || p->IsMoving()) return false;
  // Only a pawn standing on the track or its stretch goes back; the yard and the finish stay.
  const int place = rules::PlaceInSeat(*p);
  const auto position = Snapshot();
  if (place < 0) return false;
  const int standsAt = position.seats[size_t(seat)].pawns[size_t(place)].pos;
  if (standsAt < 0 || standsAt == rules::kFinishIndex) return false;
  // Both members of a joint go home together: take both off their square first, so that its
  // list keeps matching the pawns standing on it.
  const int at = p->currentPosition();
  auto* sq = p->Square(at);
  if (sq) {
    sq->RemovePawn(p);
    if (auto* partner = p->Partner()) sq->RemovePawn(partner);
  }
  p->GoToInitPosition(false);
  if (sq) {
    if (auto* other = sq->At(0)) other->RepositionPawns(sq->Count(), other->currentPosition());
  }
  return true;
}

namespace match {

LudoGameController* AttachLudoController(eng::ScreenObject* parent, const rules::BoardObjects& board) {
  eng::Engine& e = *parent->engine();
  e.BeginBuild();
  auto* o = parent->CreateChild("GameSpecific");
  o->size = {0, 0};
  auto* c = o->AddComponent<LudoGameController>();
  for (auto& d : board.dice) {
    c->dice.push_back(d);
    if (auto* dobj = d.get())
      if (auto* dc = dobj->GetComponent<GameDiceController>()) dc->LudoController = o->handle();
  }
  std::vector<eng::Handle<eng::ScreenObject>>* sets[] = {&c->Pawns1, &c->Pawns2, &c->Pawns3, &c->Pawns4};
  for (int s = 0; s < rules::kSets; ++s) sets[s]->assign(board.pawns[size_t(s)].begin(), board.pawns[size_t(s)].end());
  c->gameBoard = board.board;
  c->gameBoardScaler = board.boardScaler;
  e.EndBuild();
  return c;
}

}  // namespace match
