/*
 * Holds the match and player state that one engine's components share, and the routines that put
 * it into a known state. Each kind of match is a combination of four flags, set together by one
 * SetUp call. resetAllData clears three of those flags, so it has to run before a SetUp call, not
 * after it.
 */
#include "GameManager.h"

#include "platform/engine/Engine.h"

GameManager& GameManager::Instance() {
  // One per engine, so that devices run side by side in one process each keep their own; it goes
  // with its engine, after the engine's last component.
  return eng::Engine::CurrentService<GameManager>();
}

// Leaves isLocalPLay untouched; ClearMatchKind covers all four flags. The opponent lists restart
// as three blank entries, so indexes 0 to 2 can be assigned without growing them.
void GameManager::resetAllData() {
  gameSceneStarted = false;
  readyPlayersCount = 1;
  currentPlayersCount = 0;
  opponentActive = true;
  opponentDisconnected = false;
  offlineMode = false;
  isPlayingWithComputer = false;
  isLocalMultiplayer = false;
  PlayersIDs.clear();
  opponentsIDs = std::vector<std::string>(3);
  opponentsNames = std::vector<std::string>(3);
  opponentsAvatars = std::vector<eng::Picture>(3);
}

// isPlayingWithComputer is true here as well as offline, so offlineMode or isLocalMultiplayer must
// tell the two apart.
void GameManager::SetUpOnlineMatch() {
  offlineMode = false;
  isLocalMultiplayer = false;
  isLocalPLay = false;
  isPlayingWithComputer = true;
}

void GameManager::SetUpOfflineGame() {
  offlineMode = true;
  isLocalMultiplayer = true;
  isPlayingWithComputer = true;
  isLocalPLay = false;
}

void GameManager::SetUpPassAndPlay() {
  offlineMode = false;
  isLocalMultiplayer = true;
  isLocalPLay = true;
  isPlayingWithComputer = false;
}

void GameManager::ClearMatchKind() {
  offlineMode = false;
  isLocalMultiplayer = false;
  isLocalPLay = false;
  isPlayingWithComputer = false;
}

// Clears field by field, so a new field holding player data needs its own line here.
void GameManager::ForgetPlayer() {
  resetAllData();
  ClearMatchKind();
  roomOwner = false;
  nameMy.clear();
  avatarMy.reset();
  TotalCoins = 0;
  myPlayerData = MyPlayerData();
  friendsStatuses.clear();
  Name1.clear();
  Name2.clear();
  Name3.clear();
  playerObjects.clear();
  currentPlayer.reset();
  myPlayerIndex = 0;
}

// Assigns over the existing object, so references obtained from Instance() stay valid.
void GameManager::ResetForTests() {
  *this = GameManager();
}

std::vector<std::string> GameManager::DefaultBotNames() {
  return {
      "Arjun Mehta", "Nadia",       "Rafiq Hasan",  "Tanvir",     "Sultana Begum", "DiceKing",      "Farhana",
      "Imran Kabir", "LuckySix",    "Mitali Das",   "Sabbir",     "Ruma Akter",    "PawnStorm",     "Joynal",
      "Priya Sen",   "Kamal Uddin", "Nusrat",       "RollMaster", "Ayesha Noor",   "Habib",         "Tariq Alam",
      "Shathi",      "QuickPawn",   "Mahin Rahman", "Lipi Roy",   "Sohel",         "Ludo Tiger",    "Rina Ghosh",
      "Fahim",       "Bristi",      "Anik Saha",    "HomeRunner", "Jannat",        "Rakib Hossain", "Moushumi",
      "Six Hunter",  "Tania Islam", "Zubair",       "Munni",
  };
}
