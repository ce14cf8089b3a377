// Routing pointer and keyboard events into the engine: taps, focus and typing, keys, touches,
// window focus. Events are fed as the window feeds them, already in canvas units.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/sdl/Frontend.h"
#include "platform/sdl/InputRouter.h"
#include "platform/sdl/TextEdit.h"

namespace {

using eng::ScreenObject;
using eng::Vec2;

// Sets up a button, a text field and a toggle in one engine and drives the router by hand, with
// listeners recording clicks, text changes and focus changes. GoogleTest builds a new fixture for
// each test, so the records start empty. Clicks, edits and focus calls are checked straight after
// the event, while the state in e_.input() is read after NextFrame().
class InputRouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    button_ = Place(e_.CreateRoot("Button"), 100, 100, 200, 100);
    button_->AddButton().AddListener([this] { ++clicks_; });
    field_ = Place(e_.CreateRoot("Field"), 100, 300, 400, 80);
    eng::InputFieldPart& in = field_->AddInput("Name");
    // Small on purpose of the cases below: "abcdefg" is cut to five letters, and "abcd" has room
    // for one more.
    in.characterLimit = 5;
    in.AddListener([this](const std::string& s) { changes_.push_back(s); });
    toggle_ = Place(e_.CreateRoot("Toggle"), 100, 500, 100, 60);
    toggle_->AddToggle(false);
    // Also called when the focus is lost, with a null pointer, so a null entry in focusCalls_
    // stands for a field that let go.
    router_.onFocusChanged = [this](ScreenObject* f) { focusCalls_.push_back(f); };
  }
  // Zero anchor and pivot make the numbers plain canvas coordinates with pos as the corner: the
  // button covers x 100 to 300 and y 100 to 200.
  static ScreenObject* Place(ScreenObject* o, float x, float y, float w, float h) {
    o->anchor = {0, 0};
    o->pivot = {0, 0};
    o->pos = {x, y};
    o->size = {w, h};
    return o;
  }
  void Click(Vec2 p) {
    router_.MouseButton(0, true, p);
    router_.MouseButton(0, false, p);
  }
  void NextFrame() { e_.Frame(1.0f / 60); }

  // The first three are the centres of the rectangles placed in SetUp; `nowhere` lies outside all
  // of them.
  const Vec2 onButton{200, 150}, onField{300, 340}, onToggle{150, 530}, nowhere{600, 1000};
  eng::Engine e_;
  // Declared after the engine it is built on: members are constructed in this order and destroyed
  // in reverse, so the engine outlives the router.
  eng::sdl::InputRouter router_{e_};
  ScreenObject *button_ = nullptr, *field_ = nullptr, *toggle_ = nullptr;
  int clicks_ = 0;
  std::vector<std::string> changes_;
  std::vector<ScreenObject*> focusCalls_;
};

TEST_F(InputRouterTest, ATapIsAPressAndAReleaseOnTheSameTarget) {
  struct Case {
    const char* name;
    int button;
    Vec2 press, release;
    int clicks;
  };
  // The second case releases at (280, 180), still inside the button, so movement between press and
  // release does not cancel a tap.
  const std::vector<Case> cases = {
      {"press and release on it", 0, onButton, onButton, 1},
      {"moved inside it", 0, onButton, onButton + Vec2{80, 30}, 1},
      {"dragged off it", 0, onButton, nowhere, 0},
      {"dragged onto it", 0, nowhere, onButton, 0},
      {"from another target", 0, onToggle, onButton, 0},
      {"secondary button", 1, onButton, onButton, 0},
  };
  for (const Case& c : cases) {
    clicks_ = 0;
    router_.MouseButton(c.button, true, c.press);
    router_.MouseButton(c.button, false, c.release);
    EXPECT_EQ(clicks_, c.clicks) << c.name;
  }
  // One case above pressed on the toggle and released on the button; that must not have switched
  // the toggle either.
  EXPECT_FALSE(toggle_->toggle()->isOn);

  Click(onToggle);
  EXPECT_TRUE(toggle_->toggle()->isOn);
  button_->button()->interactable = false;
  clicks_ = 0;
  Click(onButton);
  EXPECT_EQ(clicks_, 0) << "a locked button";
}

TEST_F(InputRouterTest, MouseButtonsAndPositionReachTheGame) {
  router_.MouseButton(1, true, {10, 20});
  NextFrame();
  EXPECT_TRUE(e_.input().GetMouseButtonDown(1));
  EXPECT_FALSE(e_.input().GetMouseButtonDown(0));
  EXPECT_EQ(e_.input().mousePosition(), (Vec2{10, 20}));
  router_.MouseButton(1, false, {10, 20});
  // No frame runs between the release and this move, so the next frame reports the later position.
  router_.MouseMove({30, 40});
  NextFrame();
  EXPECT_FALSE(e_.input().GetMouseButton(1));
  EXPECT_EQ(e_.input().mousePosition(), (Vec2{30, 40}));
}

TEST_F(InputRouterTest, AFocusedFieldTakesTypingUntilReturn) {
  Click(onField);
  ASSERT_EQ(router_.focused(), field_);
  ASSERT_EQ(focusCalls_, std::vector<ScreenObject*>{field_});

  // The whole string arrives as one event and makes one change call with the cut text, not one
  // call per letter; the list checked below depends on that.
  router_.TextInput("abcdefg");
  EXPECT_EQ(field_->input()->text, "abcde") << "cut at the character limit";
  router_.KeyDown("Backspace", false);
  // A repeat deletes again here, whereas a repeated game key is not a new press.
  router_.KeyDown("Backspace", true);  // held: repeats
  EXPECT_EQ(field_->input()->text, "abc");
  EXPECT_EQ(changes_, (std::vector<std::string>{"abcde", "abcd", "abc"})) << "change handlers fire";

  router_.KeyDown("6", false);  // typing, not a game key
  // Escape still reaches the game while a field has the focus, unlike the digit before it.
  router_.KeyDown("Escape", false);
  NextFrame();
  EXPECT_FALSE(e_.input().GetKey("6"));
  EXPECT_TRUE(e_.input().GetKeyDown("Escape"));

  router_.KeyDown("Return", false);
  EXPECT_EQ(router_.focused(), nullptr);
  EXPECT_EQ(focusCalls_.back(), nullptr);
  router_.TextInput("z");
  EXPECT_EQ(field_->input()->text, "abc") << "nothing types into an unfocused field";
  // The earlier "6" was never released, yet this counts as a new press, because the field had kept
  // the first one from the game.
  router_.KeyDown("6", false);
  NextFrame();
  EXPECT_TRUE(e_.input().GetKeyDown("6")) << "keys reach the game again";
}

// The caret: Left, Right, Home and End move it, typing goes in where it stands, Backspace and
// Delete take the character before or after it; none of these keys reaches the game meanwhile.
TEST_F(InputRouterTest, TheArrowKeysMoveTheCaretAndTypingGoesInThere) {
  struct Case {
    const char* name;
    const char* start;
    std::vector<std::string> steps;  // a key name, or "+text" to type
    const char* text;
    // Counted in characters, not bytes: in "été", Left moves the caret from 3 to 2 and typing "é"
    // brings it back to 3, though the text is five bytes long at the start.
    size_t caret;
  };
  const std::vector<Case> cases = {
      {"left then type", "abd", {"Left", "+c"}, "abcd", 3},
      {"home then type", "bc", {"Home", "+a"}, "abc", 1},
      {"left stops at the start", "ab", {"Left", "Left", "Left", "+x"}, "xab", 1},
      {"right stops at the end", "ab", {"Home", "Right", "Right", "Right", "+c"}, "abc", 3},
      {"backspace before the caret", "abxc", {"Left", "Backspace"}, "abc", 2},
      {"delete after the caret", "abxc", {"Left", "Left", "Delete"}, "abc", 2},
      {"backspace at the start", "ab", {"Home", "Backspace"}, "ab", 0},
      {"the limit counts the text after the caret", "abcd", {"Home", "+xyz"}, "xabcd", 1},
      {"letters in the middle of a multibyte text", "\xC3\xA9t\xC3\xA9", {"Left", "+\xC3\xA9"},
       "\xC3\xA9t\xC3\xA9\xC3\xA9", 3},
      {"end after home", "ab", {"Home", "End", "+c"}, "abc", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    field_->SetInputText(c.start);
    // Drops the focus left by the previous case, so the click on the field is a fresh one, which
    // puts the caret after the last character.
    Click(nowhere);
    Click(onField);
    ASSERT_EQ(router_.focused(), field_);
    EXPECT_EQ(router_.caret(), eng::sdl::Utf8Length(c.start));
    for (const std::string& step : c.steps) {
      if (step[0] == '+')
        router_.TextInput(step.substr(1));
      else
        router_.KeyDown(step, false);
    }
    EXPECT_EQ(field_->input()->text, c.text);
    EXPECT_EQ(router_.caret(), c.caret);
  }
  NextFrame();
  for (const char* k : {"Left", "Right", "Home", "End", "Delete"}) EXPECT_FALSE(e_.input().GetKey(k)) << k;
  // The last case left the caret at 3 in "abc"; with one character remaining it must read 1.
  field_->SetInputText("a");  // the game shortens the text: the caret stays inside it
  EXPECT_EQ(router_.caret(), 1u);
}

TEST_F(InputRouterTest, TheFocusGoesWhenTheFieldCannotTakeIt) {
  struct Case {
    const char* name;
    std::function<void()> act;
  };
  // The taps pass through the router, which moves the focus itself. Hiding or locking changes only
  // the field, so those cases call CheckFocus() to have the router notice.
  const std::vector<Case> cases = {
      {"a tap elsewhere", [&] { Click(nowhere); }},
      {"a tap on a button", [&] { Click(onButton); }},
      {"the field hidden", [&] { field_->SetActive(false); router_.CheckFocus(); }},
      {"the field locked", [&] { field_->input()->interactable = false; router_.CheckFocus(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last two cases leave the field hidden or locked, so each round makes it usable again
    // before clicking it.
    field_->SetActive(true);
    field_->input()->interactable = true;
    Click(onField);
    ASSERT_EQ(router_.focused(), field_);
    // Forgets the call made on gaining the focus; the comparison below then proves that losing it
    // is reported exactly once.
    focusCalls_.clear();
    c.act();
    EXPECT_EQ(router_.focused(), nullptr);
    EXPECT_EQ(focusCalls_, std::vector<ScreenObject*>{nullptr});
  }
  field_->input()->interactable = false;
  Click(onField);
  EXPECT_EQ(router_.focused(), nullptr) << "a locked field does not take the focus";

  field_->input()->interactable = true;
  Click(onField);
  focusCalls_.clear();
  // From here on the test looks only at focusCalls_ and no longer reads through field_, whose
  // object has been handed to Destroy.
  e_.Destroy(field_);
  NextFrame();
  router_.CheckFocus();
  EXPECT_EQ(focusCalls_, std::vector<ScreenObject*>{nullptr}) << "a destroyed field lets go";
}

// GetKeyDown and GetKeyUp hold for the one frame that takes in the change, while GetKey stays true
// for as long as the key is held, hence a frame after every event.
TEST_F(InputRouterTest, KeysArePressedOnceAndReleased) {
  router_.KeyDown("N", false);
  NextFrame();
  EXPECT_TRUE(e_.input().GetKeyDown("N"));
  router_.KeyDown("N", true);  // auto-repeat is not a new press
  NextFrame();
  EXPECT_FALSE(e_.input().GetKeyDown("N"));
  EXPECT_TRUE(e_.input().GetKey("N"));
  router_.KeyUp("N");
  NextFrame();
  EXPECT_TRUE(e_.input().GetKeyUp("N"));
  EXPECT_FALSE(e_.input().GetKey("N"));

  router_.KeyDown("", false);  // a key the game has no name for
  router_.KeyDown("K", false);
  // No frame has run since "K" went down, so the release must also cover a press the game has not
  // seen yet.
  router_.ReleaseAll();
  NextFrame();
  EXPECT_FALSE(e_.input().GetKey("K")) << "closing the window lets go of held keys";
}

TEST_F(InputRouterTest, OneFingerTapsTwoFingersDoNot) {
  router_.FingerDown(7, onButton);
  NextFrame();
  EXPECT_EQ(e_.input().touchCount(), 1);
  EXPECT_TRUE(e_.input().GetMouseButtonDown(0)) << "one finger acts as the primary button";
  router_.FingerUp(7, onButton);
  EXPECT_EQ(clicks_, 1);

  router_.FingerDown(1, onButton);
  router_.FingerDown(2, onButton + Vec2{20, 0});
  NextFrame();
  EXPECT_EQ(e_.input().touchCount(), 2);
  // The second finger lifts first, leaving the first alone on the button. Its own release must
  // still not click, so clicks_ stays at the 1 from the single tap.
  router_.FingerUp(2, onButton);
  router_.FingerUp(1, onButton);
  EXPECT_EQ(clicks_, 1) << "a two-finger gesture is not a tap";
  // Lifting an unknown finger must leave the touch count at 0.
  router_.FingerUp(9, onButton);  // never down
  NextFrame();
  EXPECT_EQ(e_.input().touchCount(), 0);
}

// The notice carries "paused", the opposite of the focus flag, and is sent only on a change: four
// calls give two notices.
TEST_F(InputRouterTest, WindowFocusPausesAndResumesOnce) {
  std::vector<bool> notices;
  e_.device().OnPause([&](bool paused) { notices.push_back(paused); });
  router_.WindowFocus(false);
  router_.WindowFocus(false);
  router_.WindowFocus(true);
  router_.WindowFocus(true);
  EXPECT_EQ(notices, (std::vector<bool>{true, false}));
}

// The real window loop on SDL's window-less video driver: it opens, runs the frames it was asked
// for and gives the engine back as it found it.
TEST(Window, RunsFramesOnAStandInDisplay) {
  // SDL reads this variable when it picks its video driver, so it must be set before the calls
  // below.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  EXPECT_FALSE(eng::sdl::DisplayAvailable()) << "a stand-in driver is no display";
  eng::Engine e;
  eng::sdl::WindowOptions o;
  // Ends the loop after three frames; nothing in this test sends a quit event.
  o.frames = 3;
  int rc = eng::sdl::RunWindow(e, o);
  // Undone before the remaining checks, so that later tests in this process do not inherit the
  // driver.
  unsetenv("SDL_VIDEODRIVER");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(e.frameCount(), 3u);
  EXPECT_FALSE(e.render) << "the window's drawing hook is removed when it closes";
}

}  // namespace
