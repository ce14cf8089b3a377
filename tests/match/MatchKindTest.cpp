// The kind of match: each set-up step gives the predicates the match reads.
#include <gtest/gtest.h>

#include "config/GameManager.h"
#include "platform/engine/Engine.h"

namespace {

TEST(MatchKind, EachSetUpStepAnswersThePredicates) {
  eng::Engine e({3, {}, false});
  auto& gm = GameManager::Instance();
  struct Case {
    const char* name;
    void (GameManager::*setUp)();
    bool clock, sends, skips, local, passAndPlay, vsComputer, computers;
  };
  const Case cases[] = {
      {"online", &GameManager::SetUpOnlineMatch, true, true, true, false, false, false, true},
      {"offline", &GameManager::SetUpOfflineGame, false, false, false, true, false, true, true},
      {"pass-and-play", &GameManager::SetUpPassAndPlay, false, false, false, true, true, false, false},
      {"menu", &GameManager::ClearMatchKind, true, true, true, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gm.offlineMode = gm.isLocalMultiplayer = gm.isLocalPLay = gm.isPlayingWithComputer = true;  // any state before
    (gm.*c.setUp)();
    EXPECT_EQ(gm.ClockRuns(), c.clock);
    EXPECT_EQ(gm.SendsToPeers(), c.sends);
    EXPECT_EQ(gm.SkipsCount(), c.skips);
    EXPECT_EQ(gm.IsLocalGame(), c.local);
    EXPECT_EQ(gm.IsPassAndPlay(), c.passAndPlay);
    EXPECT_EQ(gm.IsOfflineVsComputer(), c.vsComputer);
    EXPECT_EQ(gm.ComputerSeatsAllowed(), c.computers);
  }
  // Leaving a room keeps pass-and-play (resetAllData does not touch it); the menu clears it.
  gm.SetUpPassAndPlay();
  gm.resetAllData();
  EXPECT_TRUE(gm.IsPassAndPlay());
  gm.ClearMatchKind();
  EXPECT_FALSE(gm.MatchKindSet());
}

}  // namespace
