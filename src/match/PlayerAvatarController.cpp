/*
 * Keeps one seat's skip count and shows it as coloured marks, and reports to the match controller
 * when the count reaches kSkipsToLeave. CountSkips adds a skip and closes the seat through
 * PlayerLeftRoom, while ShowSkips only displays the count already stored. Start resets the count
 * and the marks.
 */
#include "match/PlayerAvatarController.h"

#include "config/GameManager.h"
#include "match/GameGUIController.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace {
bool LocalGame() {
  auto& gm = GameManager::Instance();
  return !gm.SkipsCount();
}
}  // namespace

// Prefers the controller on the linked object and falls back to the shared instance; callers still
// test for null.
GameGUIController* PlayerAvatarController::Gui() const {
  if (auto* o = GUIController.get())
    if (auto* g = o->GetComponent<GameGUIController>()) return g;
  return GameGUIController::Instance();
}

void PlayerAvatarController::Start() {
  SetActive(Skips, true);
  skipsCOunt = 0;
  ColourMarks();
  if (auto* s = Skips.get())
    for (size_t i = 0; i < 3 && i < s->childCount(); ++i) s->Child(i)->SetActive(true);
  // Must come last, as the lines above switch the marks on.
  if (LocalGame()) Hide();
}

void PlayerAvatarController::Hide() { SetActive(Skips, false); }

void PlayerAvatarController::ColourMarks() {
  auto* s = Skips.get();
  if (!s) return;
  for (size_t i = 0; i < 3 && i < s->childCount(); ++i) {
    auto* mark = s->Child(i);
    if (!mark->picture()) mark->AddPicture();
    // With skipsCOunt at 2, marks 0 and 1 are red and mark 2 stays green.
    mark->picture()->color = int(i) < skipsCOunt ? kMarkCounted : kMarkOpen;
  }
}

void PlayerAvatarController::CountSkips(bool mySkip) {
  eng::Log::Line(std::to_string(skipsCOunt) + " Yes Counting");
  if (LocalGame()) return;
  SetActive(Skips, true);
  ++skipsCOunt;
  GameManager::Instance().CountedSkip = true;
  eng::Log::Line(std::to_string(skipsCOunt));
  ColourMarks();
  // Tested for equality, so a fourth skip does not close the seat again.
  if (skipsCOunt != kSkipsToLeave) return;
  if (mySkip) {
    // Cleared so that PlayerLeftRoom plays the sound and shows the left-room look even for a
    // finished seat.
    finished = false;
    eng::Log::Line("lostgame by skip");
    PlayerLeftRoom(false);
  } else {
    GameManager::Instance().WonBySkip = true;
    eng::Log::Line("won by skip");
    PlayerLeftRoom(true);
  }
}

void PlayerAvatarController::ShowSkips(bool mySkip) {
  auto& gm = GameManager::Instance();
  if (gm.HidesReceivedSkips()) return;
  SetActive(Skips, true);
  gm.CountedSkip = true;
  ColourMarks();
  if (skipsCOunt != kSkipsToLeave) return;
  if (auto* g = Gui()) {
    if (mySkip)
      g->LostGame();
    else
      g->WonGame();
  }
}

void PlayerAvatarController::PlayerLeftRoom(bool won) {
  if (!finished) {
    if (auto* a = PlayerLeftRoomAudio.get()) a->PlaySound();
    eng::Log::Line("Left the room");
    if (auto* m = MainObject.get()) m->scale = {0.8f, 0.8f};
    SetActive(leftRoomObject, true);
  }
  if (auto* g = Gui()) g->PlayerLeft(won);
}

void PlayerAvatarController::setPositionSprite(int position) {
  auto* p = Position.get();
  if (!p) return;
  // Positions count from 1, so position 1 takes badge 0. Without a matching badge the picture
  // stays and only the number changes.
  if (position >= 1 && position <= int(PositionSprites.size())) p->AddPicture(PositionSprites[size_t(position - 1)]);
  if (auto* label = p->FindChild("Text")) label->SetText(std::to_string(position));
  p->SetActive(true);
}
