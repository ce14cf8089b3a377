/*
 * Lets the player pick a fee and a mode, then starts the table after a balance check. The bid
 * index selects from StaticStrings' fee list, UpdateBid puts the fee into GameManager's
 * payoutCoins, and the start functions read it from there. A public start goes to
 * FacebookManager's matchmaking; a private one joins or creates a room depending on JoinedByID.
 * The table buttons bring their own fee and skip the index.
 */
#include "lobby/GameConfigrationController.h"

#include <algorithm>

#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "config/StaticStrings.h"
#include "lobby/ControlAvatars.h"
#include "lobby/InitMenuScript.h"
#include "lobby/PlayFabManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

using eng::Log;

namespace {

void SetText(const eng::Handle<eng::ScreenObject>& h, const std::string& s) {
  if (auto* o = h.get()) o->SetText(s);
}

// A balance equal to the fee is enough: with a fee of 100, 100 coins pass and 99 open the dialog.
// Nothing is deducted here.
bool ShortOfCoins(int fee) {
  auto& gm = GameManager::Instance();
  if (gm.TotalCoins >= fee) return false;
  if (auto* d = gm.dialog.get()) d->SetActive(true);
  return true;
}

}  // namespace

bool StartPublicTable() {
  auto& gm = GameManager::Instance();
  if (ShortOfCoins(gm.payoutCoins)) return false;
  if (auto* menu = gm.initMenuScript.get()) {
    menu->StopBackgroundMusic();
    menu->startTimer();
  }
  FacebookManager::startRandomGame();
  return true;
}

bool StartPrivateTable() {
  auto& gm = GameManager::Instance();
  if (ShortOfCoins(gm.payoutCoins)) return false;
  if (auto* menu = gm.initMenuScript.get()) {
    menu->StopBackgroundMusic();
    if (auto* t = menu->botTimer.get()) t->SetActive(false);
  }
  auto* e = eng::Engine::CurrentOrNull();
  if (!e) return false;
  auto* pm = PlayFabManager::Ensure(*e);
  // roomname was filled by the code dialog; JoinPrivateRoom brings up the matching screen itself,
  // while the create path below has to do it.
  if (gm.JoinedByID) {
    pm->JoinPrivateRoom(pm->roomname);  // logs "Joined by id!" and shows the matching screen
    return true;
  }
  Log::Line("Joined and created");
  pm->CreatePrivateRoom();
  if (auto* o = gm.matchPlayerObject.get())
    if (auto* my = o->GetComponent<SetMyData>()) {
      my->MatchPlayer();
      my->setBackButton(true);
    }
  return true;
}

void GameConfigrationController::OnEnable() {
  auto& gm = GameManager::Instance();
  for (size_t i = 0; i < Toggles.size() && i < modes.size(); ++i)
    if (auto* t = Toggles[i].get())
      if (auto* part = t->toggle()) {
        const MyGameMode m = modes[i];
        // Old listeners go first, or each showing of the screen would add another.
        part->onValueChanged.clear();
        part->AddListener([m](bool on) {
          if (on) GameManager::Instance().mode = m;
        });
      }
  currentBidIndex = 0;
  UpdateBid(true);
  if (auto* t = Toggles[0].get()) t->SetToggle(true);
  // Set outright, so the mode is Classic even if the toggle's listener did not run.
  gm.mode = MyGameMode::Classic;
  const bool priv = gm.type == MyGameType::Private;
  SetText(TitleText, gm.type == MyGameType::TwoPlayer ? "Two Players" : priv ? "Private Room" : "Four Players");
  SetText(PlaybtnText, priv ? "Create Room" : "Play");
  if (auto* j = privateRoomJoin.get()) j->SetActive(priv);
}

void GameConfigrationController::OnDisable() {
  for (auto& h : Toggles)
    if (auto* t = h.get())
      if (auto* part = t->toggle()) part->onValueChanged.clear();
  if (auto* j = privateRoomJoin.get()) j->SetActive(false);
  currentBidIndex = 0;
  // Resets the label and the buttons but leaves payoutCoins alone, because a match being started
  // still needs the chosen fee.
  UpdateBid(false);
  for (size_t i = 0; i < Toggles.size(); ++i)
    if (auto* t = Toggles[i].get()) t->SetToggle(i == 0, false);
}

void GameConfigrationController::IncreaseBid() {
  if (currentBidIndex + 1 < int(StaticStrings::bidValues.size())) ++currentBidIndex;
  UpdateBid(true);
}

void GameConfigrationController::DecreaseBid() {
  if (currentBidIndex > 0) --currentBidIndex;
  UpdateBid(true);
}

void GameConfigrationController::UpdateBid(bool changeBidInGM) {
  const auto& fees = StaticStrings::bidValues;
  const auto& labels = StaticStrings::bidValuesStrings;
  if (fees.empty()) return;
  // The list can shrink through ReplaceBidValues: index 4 with 3 fees becomes 2. The empty list
  // must return first, as its upper bound would be -1.
  currentBidIndex = std::clamp(currentBidIndex, 0, int(fees.size()) - 1);
  const auto i = size_t(currentBidIndex);
  SetText(bidText, i < labels.size() ? labels[i] : std::to_string(fees[i]));
  Log::Line("current bid" + std::to_string(fees[i]));
  if (changeBidInGM) {
    GameManager::Instance().payoutCoins = fees[i];
    engine().prefs().SetInt(PrefKeys::EN, fees[i]);
    Log::Line("current bid if condition" + std::to_string(fees[i]));
  }
  SetInteractable(MinusButton, currentBidIndex > 0);
  SetInteractable(PlusButton, currentBidIndex < int(fees.size()) - 1);
}

void GameConfigrationController::ChangeGameMode(bool isActive, MyGameMode mode) {
  if (isActive) GameManager::Instance().mode = mode;
}

// Needed before creating a table, since JoinByRoomID leaves the flag true and StartPrivateTable
// would then join by roomname.
void GameConfigrationController::setCreatedProvateRoom() { GameManager::Instance().JoinedByID = false; }

bool GameConfigrationController::startGame() {
  if (GameManager::Instance().type == MyGameType::Private) return StartPrivateTable();
  return StartPublicTable();
}

void GameConfigrationController::HideThisScreen() { object()->SetActive(false); }

bool SelectedTabluButtonClicked::startGame() {
  auto& gm = GameManager::Instance();
  gm.GameScene = "GameScene";
  // Counts for offline play; online, startRandomGame works the number out again from the game
  // type.
  gm.requiredPlayers = tableNumber;
  Log::Line("Fee: " + std::to_string(fee) + "  Coins: " + std::to_string(gm.TotalCoins));
  if (ShortOfCoins(fee)) return false;
  gm.payoutCoins = fee;
  if (gm.offlineMode) {
    // Keeps a second press from loading the scene twice.
    if (!gm.gameSceneStarted) {
      gm.gameSceneStarted = true;
      engine().LoadScene(gm.GameScene);
    }
    return true;
  }
  gm.tableNumber = tableNumber;
  FacebookManager::startRandomGame();
  return true;
}
