// The scene tree: handles, geometry, scene loads and persistent objects, hit testing.
#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/engine/Ui.h"

using namespace eng;

namespace {

// The counter is static, so every engine in the process adds to it. A test that reads it sets it
// to zero after its own setup.
struct Marker : Behaviour {
  static inline int destroyed = 0;
  void OnDestroy() override { ++destroyed; }
};

TEST(Handles, ReadAsAbsentFromTheMomentOfDestroy) {
  Engine e;
  auto* o = e.CreateRoot("A");
  auto* child = o->CreateChild("B");
  auto* comp = child->AddComponent<Marker>();
  Handle<ScreenObject> ho = o->handle(), hc = child->handle();
  Handle<Marker> hm = comp->handle<Marker>();
  EXPECT_TRUE(ho && hc && hm);
  // Destroying the root takes the child and its component along, and all three handles must turn
  // false in this call, before the frame that frees the memory.
  e.Destroy(o);
  EXPECT_FALSE(ho);
  EXPECT_FALSE(hc);
  EXPECT_FALSE(hm);
  e.Frame(0.016f);  // memory released here
  EXPECT_EQ(ho.get(), nullptr);
  EXPECT_EQ(e.Find("B"), nullptr);
}

TEST(Geometry, AnchorsPivotsScaleAndWorldPositions) {
  Engine e;
  auto* root = e.CreateRoot("Root");
  root->anchor = {0, 0};
  root->pivot = {0, 0};
  root->size = {720, 1280};
  auto* box = root->CreateChild("Box");  // centred in the root
  box->size = {200, 100};
  box->scale = {2, 2};
  // The box keeps its default anchor and pivot, which put its centre at half the root's size: 720
  // / 2 = 360 and 1280 / 2 = 640.
  EXPECT_EQ(box->WorldPosition(), (Vec2{360, 640}));
  // Scale 2 doubles the 200 x 100 box to 400 x 200 about its centre, so the left edge lies at 360
  // - 200 = 160.
  Rect r = box->WorldRect();
  EXPECT_FLOAT_EQ(r.x, 160);
  EXPECT_FLOAT_EQ(r.w, 400);
  auto* inner = box->CreateChild("Inner");
  inner->anchor = {0, 0};  // the box's top-left corner
  inner->pos = {10, 10};
  // The box's corner is at (160, 640 - 100 = 540). The offset of 10 is in the box's own units, so
  // its scale turns it into 20.
  EXPECT_EQ(inner->WorldPosition(), (Vec2{160 + 20, 540 + 20}));
  inner->SetWorldPosition({100, 100});
  EXPECT_EQ(inner->WorldPosition(), (Vec2{100, 100}));
  // Re-parenting keeps the world position when asked to.
  inner->SetParent(root, true);
  EXPECT_EQ(inner->WorldPosition(), (Vec2{100, 100}));
  // The box is already child 0 of the root, so the newcomer is appended as child 1.
  EXPECT_EQ(inner->SiblingIndex(), 1);
  inner->SetAsFirstSibling();
  EXPECT_EQ(root->Child(0), inner);
}

TEST(Scenes, LoadAtTheEndOfTheFrameKeepingPersistentObjects) {
  Engine e;
  int builtB = 0;
  e.RegisterScene("A", [](Engine& en) {
    en.CreateRoot("SceneA")->AddComponent<Marker>();
    // The second load of A finds the surviving Keeper here and makes no other, which the last
    // check of this test relies on.
    if (!en.Find("Keeper")) en.DontDestroyOnLoad(en.CreateRoot("Keeper"));
  });
  e.RegisterScene("B", [&](Engine& en) {
    ++builtB;
    en.CreateRoot("SceneB");
  });
  e.LoadSceneNow("A");
  auto keeper = e.Find("Keeper")->handle();
  auto sceneA = e.Find("SceneA")->handle();
  // Reset after A is built, so the count of 1 below covers only the Marker that leaves with
  // SceneA.
  Marker::destroyed = 0;

  e.LoadScene("B");
  EXPECT_EQ(e.sceneName(), "A");  // not before the frame ends
  EXPECT_TRUE(sceneA);
  e.Frame(0.016f);
  EXPECT_EQ(e.sceneName(), "B");
  EXPECT_EQ(builtB, 1);
  EXPECT_FALSE(sceneA);
  EXPECT_EQ(Marker::destroyed, 1);
  EXPECT_TRUE(keeper);
  EXPECT_NE(e.Find("SceneB"), nullptr);

  e.LoadScene("A");
  e.Frame(0.016f);
  EXPECT_EQ(keeper.get(), e.Find("Keeper"));  // the same object, not a second one
}

TEST(Scenes, UnknownSceneIsRefusedAndTheCurrentOneStays) {
  Engine e;
  e.RegisterScene("A", [](Engine& en) { en.CreateRoot("SceneA"); });
  e.LoadSceneNow("A");
  e.LoadScene("Nowhere");
  // A scene change happens at the end of a frame, so the refusal shows only once a frame has run.
  e.Frame(0.016f);
  EXPECT_EQ(e.sceneName(), "A");
  EXPECT_NE(e.Find("SceneA"), nullptr);
}

TEST(Taps, TopmostTargetTakesTheTapAndBlockersStopIt) {
  Engine e;
  auto* root = e.CreateRoot("Root");
  root->anchor = root->pivot = {0, 0};
  root->size = {720, 1280};
  int clicks = 0;
  auto* button = root->CreateChild("Button");
  button->size = {200, 100};
  button->AddPicture();
  button->AddButton().AddListener([&] { ++clicks; });
  auto* label = button->CreateChild("Text");  // a child without a picture does not block
  label->AddText("Go");
  EXPECT_NE(TapAt(e, {360, 640}), button);  // not an input field: nothing focused
  EXPECT_EQ(clicks, 1);
  auto* overlay = root->CreateChild("Dialog");  // drawn later, so on top
  overlay->size = {720, 1280};
  overlay->AddPicture();
  TapAt(e, {360, 640});
  EXPECT_EQ(clicks, 1);
  // With the dialog hidden the button is topmost again, so only its interactable flag can keep the
  // next tap from counting.
  overlay->SetActive(false);
  button->button()->interactable = false;
  TapAt(e, {360, 640});
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(WhyNotTappable(button), "not interactable");
}

}  // namespace

// An input field's character limit counts characters, not bytes, and never cuts one in two.
TEST(InputFields, TheLimitCountsCharactersAndKeepsThemWhole) {
  // The accented sample is 4 characters in 7 bytes: limit 5 keeps it whole and limit 3 keeps 3
  // characters in 5 bytes, where a byte count would cut earlier. A limit of 0 means no limit.
  struct Case {
    const char* set;
    int limit;
    const char* kept;
  } cases[] = {{"abcdef", 4, "abcd"},
               {"\xC3\xA9t\xC3\xA9\xC3\xA9", 5, "\xC3\xA9t\xC3\xA9\xC3\xA9"},
               {"\xC3\xA9t\xC3\xA9\xC3\xA9", 3, "\xC3\xA9t\xC3\xA9"},
               {"\xE0\xA6\x95\xE0\xA6\x96", 1, "\xE0\xA6\x95"},
               {"abc", 0, "abc"}};
  eng::Engine e;
  auto* o = e.CreateRoot("Field");
  for (const auto& c : cases) {
    o->AddInput().characterLimit = c.limit;
    // Emptied first, so that text kept from the previous case cannot pass for this one's result.
    o->SetInputText("");
    o->SetInputText(c.set);
    EXPECT_EQ(o->input()->text, c.kept) << c.set << " limit " << c.limit;
  }
}
