// The menu's windows as the scene builds them: buttons and notices that must stay clear of each
// other (nothing covers or touches what a player taps), and photos that show round in their
// round frames.
#include <gtest/gtest.h>

#include <algorithm>

#include "config/GameManager.h"
#include "config/StaticStrings.h"
#include "platform/engine/Engine.h"
#include "platform/headless/Automation.h"
#include "scenes/Scenes.h"
#include "scenes/Widgets.h"

namespace {

// Each test starts from a freshly loaded MenuScene that has run for 0.2 seconds, finds objects by
// name and checks what the scene gave them: world rectangles, sibling order or picture pixels. The
// toast and the photos are put in by the tests, which then let the engine run before they look.
class Layout : public ::testing::Test {
 protected:
  eng::Engine engine{eng::Engine::Options{7, {}, false}};

  void SetUp() override {
    StaticStrings::ResetDefaults();
    GameManager::Instance().ResetForTests();
    scenes::RegisterScenes(engine);
    engine.LoadSceneNow("MenuScene");
    eng::headless::Advance(engine, 0.2);
  }
  void TearDown() override { GameManager::Instance().ResetForTests(); }
  // A missing name fails the test but still returns null, so a loop can skip that object and check
  // the rest. ASSERT_NE would not compile here, as it needs a function returning void.
  eng::ScreenObject* Obj(const char* name) {
    auto* o = engine.Find(name);
    EXPECT_NE(o, nullptr) << name;
    return o;
  }
};

// The distance between two rectangles; negative when they overlap.
float Gap(eng::Rect a, eng::Rect b) {
  const float dx = std::max(b.x - (a.x + a.w), a.x - (b.x + b.w));
  const float dy = std::max(b.y - (a.y + a.h), a.y - (b.y + b.h));
  // The larger of the two axis gaps counts, so being apart on one axis is enough. With a = {0, 0,
  // 10, 10} and b = {22, 5, 10, 10}, dx is 12 and dy is -5, which gives 12.
  return std::max(dx, dy);
}

TEST_F(Layout, ButtonsAndNoticesStayClearOfEachOther) {
  scenes::Toast(engine, "Copied. Paste it into any app to share.");
  engine.Settle();
  struct Pair {
    const char* a;
    const char* b;
  } pairs[] = {{"ToastCard", "ProfileWindowClose"},   {"ToastCard", "InviteWindowClose"},
               {"ToastCard", "FileChooserCard"},      {"ToastCard", "ProfileWindowCard"},
               {"ToastCard", "ShareInviteButton"},    {"ToastCard", "ShareAppButton"},
               {"FileCancel", "FilePrevious"},        {"FileCancel", "FileNext"},
               {"FileRow7", "FilePrevious"},          {"FileRow7", "FileNext"},
               {"LogoutButton", "ProfileWindowClose"}, {"LogoutButton", "ChangePictureButton"},
               {"LogoutButton", "RenameButton"}};
  constexpr float kGap = 12;
  for (const auto& p : pairs) {
    auto *a = Obj(p.a), *b = Obj(p.b);
    if (!a || !b) continue;
    EXPECT_GE(Gap(a->WorldRect(), b->WorldRect()), kGap) << p.a << " and " << p.b;
  }
}

// A window opened over the menu hides every menu button: the windows are drawn after them.
TEST_F(Layout, TheWindowsDrawOverTheMenusButtons) {
  for (const char* button : {"TransferButton", "ShopButton", "SignOutButton", "PassAndPlay", "QuickPlayButton"})
    for (const char* window : {"LocalMultiplayerPanel", "ProfileWindow", "SettingsWindow", "TransferWindow",
                               "SignOutDialog", "ExitPanel"}) {
      auto *b = Obj(button), *w = Obj(window);
      if (b && w) {
        // Siblings draw in index order, so the lower index ends up underneath.
        EXPECT_LT(b->SiblingIndex(), w->SiblingIndex()) << button << " under " << window;
      }
    }
}

TEST_F(Layout, APhotoOfAnyShapeShowsAsADiscInItsRoundFrame) {
  Obj("ProfileWindow")->SetActive(true);  // its photo is cut while the window shows
  for (const char* name : {"ProfilePhotoPanel", "Avatar"}) {
    SCOPED_TRACE(name);
    for (auto [w, h] : {std::pair{64, 64}, std::pair{80, 40}}) {
      auto photo = std::make_shared<eng::Image>(w, h, "photo");
      // The lowest byte is alpha, so this fill is fully opaque and any see-through pixel found
      // later comes from the cut.
      std::fill(photo->pixels().begin(), photo->pixels().end(), 0xFF0000FFu);
      auto* o = Obj(name);
      o->picture()->image = photo;
      eng::headless::Advance(engine, 0.05);
      // Read again from the picture, since the cut puts another image in place of the one assigned
      // above.
      const auto& shown = o->picture()->image;
      ASSERT_TRUE(shown);
      // The disc's square takes the shorter side: 80 by 40 becomes 40 by 40.
      const int side = std::min(w, h);
      ASSERT_EQ(shown->width(), side);
      ASSERT_EQ(shown->height(), side);
      EXPECT_EQ(shown->At(0, 0) & 0xFF, 0u) << "a corner is see-through";
      EXPECT_EQ(shown->At(side - 1, side - 1) & 0xFF, 0u);
      EXPECT_EQ(shown->At(side / 2, side / 2), 0xFF0000FFu) << "the middle is the photo";
      // For side 40 this is pixel (20, 1), about 19 from the centre and so just within the radius
      // of 20.
      EXPECT_EQ(shown->At(side / 2, 1) & 0xFF, 0xFFu) << "the disc reaches the edge";
      EXPECT_FALSE(o->picture()->preserveAspect);
    }
  }
}

}  // namespace
