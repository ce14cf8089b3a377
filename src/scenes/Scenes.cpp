#include "Scenes.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "Widgets.h"
#include "social/ShareSheet.h"
#include "config/GameManager.h"
#include "backend/AppUpdatePopup.h"
#include "config/StaticStrings.h"
#include "lobby/PlayFabManager.h"
#include "match/GameFinishWindowController.h"
#include "match/GameGUIController.h"
#include "match/LudoGameController.h"
#include "match/PlayerAvatarController.h"
#include "platform/engine/Engine.h"
#include "rules/GameDiceController.h"
#include "rules/LudoPawnController.h"
#include "rules/Position.h"
#include "rules/Seats.h"
#include "scenes/LoginSplashScene.h"
#include "scenes/SceneParts.h"

namespace scenes {

void EnsurePersistentObjects(eng::Engine& e) {
  // The picture store and the update dialog's version check, once per process.
  AppUpdatePopup::EnsureContainer(e);
  PlayFabManager::Ensure(e);
  // After the room-service manager, which connects when it starts.
  EnsureConnectionObjects(e);
}

void RegisterScenes(eng::Engine& e) {
  // The desktop's share sheet copies the text; a short notice on the screen says so.
  social::ShareSheet::SetNotice([](const std::string& text) {
    if (auto* en = eng::Engine::CurrentOrNull()) Toast(*en, text);
  });
  e.RegisterScene("LoginSplash", BuildLoginSplash);
  e.RegisterScene("MenuScene", BuildMenuScene);
  e.RegisterScene("GameScene", BuildGameScene);
}

nlohmann::json MatchState() {
  auto* gui = GameGUIController::Instance();
  if (!gui || !gui->seatsBuilt) return nullptr;
  auto& gm = GameManager::Instance();
  nlohmann::json seats = nlohmann::json::array();
  for (int i = 0; i < int(gui->playerObjects.size()); ++i) {
    auto& seat = *gui->playerObjects[size_t(i)];
    nlohmann::json pawns = nlohmann::json::array();
    for (int k = 0; k < int(seat.pawns.size()); ++k) {
      auto* p = rules::PawnOf(seat, k);
      // A pawn off the board is in the yard, whatever position a repair recorded for it.
      pawns.push_back(p && p->isOnBoard ? p->currentPosition() : -1);
    }
    auto* d = rules::DiceOf(seat);
    const bool rolling = d && d->diceAnim && d->diceAnim->activeSelf();
    auto* frame = gui->FrameOf(i);
    seats.push_back({{"id", seat.id},
                     {"name", seat.name},
                     {"isBot", seat.isBot},
                     {"pawns", pawns},
                     {"dice", d && !rolling ? d->steps : 0},
                     {"rolling", rolling},
                     {"finished", frame ? frame->finished : false},
                     {"active", frame ? frame->Active : true},
                     {"slot", gui->SlotOf(i)},
                     {"skips", frame ? frame->skipsCOunt : 0}});
  }
  std::string kind = GameGUIController::IsPassAndPlay() ? "passAndPlay"
                     : GameGUIController::IsOfflineVsComputer() ? "offline"
                                                                 : "online";
  nlohmann::json finished = nlohmann::json::array();
  for (auto& f : gui->playersFinished) finished.push_back(f->id);
  nlohmann::json out = {{"seats", seats},
                        {"current", gui->currentPlayerIndex},
                        {"local", gui->myIndex},
                        {"mode", ToString(gm.mode)},
                        {"type", ToString(gm.type)},
                        {"kind", kind},
                        {"started", gui->AllPlayersReady},
                        {"over", gui->FinishWindowActive},
                        {"finishOrder", finished},
                        {"prizes", {gui->firstPlacePrize, gui->secondPlacePrize}}};
  if (auto* l = gui->Ludo()) {
    out["steps"] = l->steps;
    out["SixStepsCount"] = l->SixStepsCount;
    // The rules core's hash of the position as the board shows it now, as 16 hex digits: two
    // devices whose boards, current seat and sixes in a row agree show the same text. The board
    // hash leaves the current seat and the sixes out: the devices of a table pass the turn at
    // slightly different moments, while their boards agree.
    auto hex = [](uint64_t h) {
      char text[17];
      std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
      return std::string(text);
    };
    auto position = l->Snapshot();
    out["hash"] = hex(rules::Hash(position));
    position.turn = 0;
    position.sixCount = 0;
    out["boardHash"] = hex(rules::Hash(position));
  }
  if (auto* w = gui->FinishWindow(); w && gui->FinishWindowActive) {
    out["finishRows"] = w->RowNames();
    out["highlightedRow"] = w->HighlightedRow();
    out["status"] = w->status;
  }
  return out;
}

}  // namespace scenes
