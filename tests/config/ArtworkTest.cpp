/*
 * Checks the generated avatars and emoji, and the controller that puts them into a scene. The
 * picture tests work on pixels: pictures of one set must differ clearly from each other, and the
 * shared lists, drawn on first read, must equal freshly generated ones. The controller tests build
 * a small scene in an engine of their own. There the order matters, because Awake fills just the
 * lists that are still empty, and a BeginBuild/EndBuild pair delays Awake until the scene's fields
 * are set.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/Artwork.h"
#include "config/StaticGameVariablesController.h"
#include "platform/engine/Engine.h"

namespace {

// Pixels whose colour or opacity differ clearly between two pictures of the same size.
int DifferentPixels(const eng::Image& a, const eng::Image& b) {
  int n = 0;
  // The loop runs over the pixels of a and reads b at the same index, so b must not have fewer
  // pixels than a.
  for (size_t i = 0; i < a.pixels().size(); ++i) {
    uint32_t x = a.pixels()[i], y = b.pixels()[i];
    // Walks the four 8-bit channels of a pixel. Values 100 and 140 still count as alike, 100 and
    // 141 do not; the break counts a pixel once even if several channels differ.
    for (int shift = 0; shift < 32; shift += 8)
      if (std::abs(int((x >> shift) & 0xFF) - int((y >> shift) & 0xFF)) > 40) {
        ++n;
        break;
      }
  }
  return n;
}

// Two pictures count as different when at least 1% of their pixels differ clearly.
void ExpectAllDistinct(const std::vector<eng::Picture>& pics) {
  // Starting j at i + 1 compares each pair once and never a picture with itself.
  for (size_t i = 0; i < pics.size(); ++i)
    for (size_t j = i + 1; j < pics.size(); ++j) {
      // Integer division: a picture of 64 by 64 has 4096 pixels and needs at least 40 that differ.
      int minDiff = int(pics[i]->pixels().size() / 100);
      EXPECT_GE(DifferentPixels(*pics[i], *pics[j]), minDiff) << pics[i]->name() << " vs " << pics[j]->name();
    }
}

TEST(ArtworkTest, AvatarsAreNamedRoundAndDistinct) {
  auto avatars = GenerateAvatars(kDefaultAvatarCount);
  // Stops the test on a wrong count, so the checks by index below stay within the list.
  ASSERT_EQ(avatars.size(), size_t(kDefaultAvatarCount));
  ASSERT_GE(avatars.size(), 8u);
  for (size_t i = 0; i < avatars.size(); ++i) {
    const auto& a = *avatars[i];
    EXPECT_EQ(a.name(), "avatar_" + std::to_string(i));
    ASSERT_EQ(a.width(), kAvatarSize);
    ASSERT_EQ(a.height(), kAvatarSize);
    // Round portrait: clear corners, opaque centre.
    EXPECT_EQ(a.At(0, 0) & 0xFF, 0u) << a.name();
    // The low byte of a pixel is its opacity: 0 is fully clear, 0xFF fully opaque.
    EXPECT_EQ(a.At(kAvatarSize - 1, kAvatarSize - 1) & 0xFF, 0u) << a.name();
    EXPECT_EQ(a.At(kAvatarSize / 2, kAvatarSize / 2) & 0xFF, 0xFFu) << a.name();
  }
  ExpectAllDistinct(avatars);
}

TEST(ArtworkTest, EmojiComePackByPackAndDifferWithinAPack) {
  const int packs = 6, perPack = 12;
  auto emoji = GenerateEmoji(packs, perPack);
  ASSERT_EQ(emoji.size(), size_t(packs * perPack));
  for (int p = 0; p < packs; ++p) {
    // Cuts one pack out of the flat list: with 12 per pack, pack 1 is entries 12 to 23. Pictures
    // of different packs are not compared, so they may look alike.
    std::vector<eng::Picture> pack(emoji.begin() + p * perPack, emoji.begin() + (p + 1) * perPack);
    for (int i = 0; i < perPack; ++i) {
      EXPECT_EQ(pack[i]->name(), "emoji_" + std::to_string(p) + "_" + std::to_string(i));
      EXPECT_EQ(pack[i]->width(), kEmojiSize);
      EXPECT_EQ(pack[i]->height(), kEmojiSize);
    }
    ExpectAllDistinct(pack);
  }
}

// The shared pictures are drawn when first read; read from several threads at once they are
// drawn once and equal the generated ones pixel for pixel, with names and sizes known before.
TEST(ArtworkTest, SharedPicturesDrawnOnFirstReadEqualTheGeneratedOnes) {
  const int packs = 2, perPack = 5;  // a layout no other test asks for: nothing drawn yet
  const auto& shared = DefaultEmoji(packs, perPack);
  ASSERT_EQ(shared.size(), size_t(packs * perPack));
  // Index 5 + 1 = 6 is the second picture of the second pack, both counted from 0. The name is
  // read before any pixel is.
  EXPECT_EQ(shared[size_t(perPack) + 1]->name(), "emoji_1_1");
  EXPECT_EQ(shared[0]->width(), kEmojiSize);
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&shared] {
      // Reading one pixel is enough to have the whole picture drawn. All four threads walk the
      // same list, so they compete for the same first reads.
      for (auto& p : shared) (void)p->At(0, 0);
    });
  // All readers must have ended before shared and the comparison below go on.
  for (auto& t : readers) t.join();
  auto drawn = GenerateEmoji(packs, perPack);
  for (size_t i = 0; i < drawn.size(); ++i) EXPECT_EQ(shared[i]->pixels(), drawn[i]->pixels()) << drawn[i]->name();
  // Asking for just two must give the first two of the default list, so a picture may depend on
  // its index but not on how many are generated.
  auto avatars = GenerateAvatars(2);
  for (size_t i = 0; i < avatars.size(); ++i) {
    EXPECT_EQ(DefaultAvatars()[i]->name(), avatars[i]->name());
    EXPECT_EQ(DefaultAvatars()[i]->pixels(), avatars[i]->pixels());
  }
  EXPECT_EQ(&DefaultEmoji(packs, perPack), &shared);  // the same pictures again
}

class StaticGameVariablesControllerTest : public ::testing::Test {
 protected:
  eng::Engine engine;
};

// Stands in for the real dialog and counts how often the controller starts the check.
struct CountingCheck : VersionCheckDialog {
  int checks = 0;
  void StartCheck() override { ++checks; }
};

TEST_F(StaticGameVariablesControllerTest, AwakeSurvivesScenesFillsPicturesAndStartsVersionCheck) {
  engine.BeginBuild();
  // The holder is made a child on purpose: the null parent checked below then shows that Awake
  // detached it from the menu as well as making it persistent.
  auto* holder = engine.CreateRoot("Menu")->CreateChild("StaticGameVariablesContainer");
  auto* dialog = holder->AddComponent<CountingCheck>();
  auto* c = holder->AddComponent<StaticGameVariablesController>();
  // Must be set before EndBuild, since Awake starts the check through this handle.
  c->appUpdatePopup = dialog->handle<VersionCheckDialog>();
  engine.EndBuild();

  EXPECT_TRUE(holder->persistent());
  EXPECT_EQ(holder->parent(), nullptr);
  EXPECT_FALSE(c->avatars.empty());
  EXPECT_EQ(c->emoji.size(), size_t(c->packsCount * c->emojiPerPack));
  EXPECT_EQ(dialog->checks, 1);
}

TEST_F(StaticGameVariablesControllerTest, KeepsPicturesTheSceneSupplied) {
  eng::Picture own = eng::Canvas(8, 8, eng::colors::Black).Done("own_avatar");
  engine.BeginBuild();
  auto* c = engine.CreateRoot("StaticGameVariablesContainer")->AddComponent<StaticGameVariablesController>();
  c->avatars = {own};
  engine.EndBuild();  // Awake runs here, after the fields were filled
  ASSERT_EQ(c->avatars.size(), 1u);
  EXPECT_EQ(c->avatars[0], own);
  // The lists are filled independently: supplied avatars stay, while the empty emoji list still
  // gets the default pictures.
  EXPECT_FALSE(c->emoji.empty());
}

TEST_F(StaticGameVariablesControllerTest, WorksWithoutAVersionCheck) {
  // Outside a BeginBuild/EndBuild pair Awake runs within AddComponent, so the avatars are there at
  // once, and the unset popup handle must not stop it.
  auto* c = engine.CreateRoot("StaticGameVariablesContainer")->AddComponent<StaticGameVariablesController>();
  EXPECT_FALSE(c->avatars.empty());
}

}  // namespace
