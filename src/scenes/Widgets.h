// The client's design system and the small builders of the screens' common objects: the palette,
// spacing and type scale, buttons in their styles, cards and window headers, the scene background
// and header art (all drawn in code). Scene builders use them so every screen looks of one piece.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Engine.h"

namespace scenes {

// Colours. Texts use Text, Muted, Accent, GreenText or RedText on the dark surfaces
// (Background, Panel, Raised, Header); a button's label takes whichever of white and Ink stands
// out more from its fill (TextOn). Fills that carry white labels are dark enough for them.
namespace palette {
inline constexpr eng::Color Background = eng::Color::Hex(0x111831);  // behind everything
inline constexpr eng::Color Panel = eng::Color::Hex(0x222D52);       // cards and windows
inline constexpr eng::Color Raised = eng::Color::Hex(0x18203D);      // rows and boxes inside a card
inline constexpr eng::Color Header = eng::Color::Hex(0x2C3B6B);      // a card's title band, the top bar
inline constexpr eng::Color Line = eng::Color::Hex(0x3E4F86);        // borders
inline constexpr eng::Color Text = eng::Color::Hex(0xFFFFFF);
inline constexpr eng::Color Muted = eng::Color::Hex(0xB9C3DF);
inline constexpr eng::Color Accent = eng::Color::Hex(0xF5B83D);      // gold: titles, coins, prizes
inline constexpr eng::Color Ink = eng::Color::Hex(0x121A33);         // text on light fills
inline constexpr eng::Color Field = eng::Color::Hex(0xF4F6FB);       // input fields
inline constexpr eng::Color FieldText = eng::Color::Hex(0x1F2A44);
inline constexpr eng::Color Green = eng::Color::Hex(0x1B7A43);       // primary actions
inline constexpr eng::Color Blue = eng::Color::Hex(0x2A5DB5);        // secondary actions
inline constexpr eng::Color Red = eng::Color::Hex(0xB0303A);         // destructive actions
inline constexpr eng::Color Violet = eng::Color::Hex(0x6842B5);
inline constexpr eng::Color GreenText = eng::Color::Hex(0x7CDFA0);   // good news as text
inline constexpr eng::Color RedText = eng::Color::Hex(0xFF9E97);     // warnings as text
inline constexpr eng::Color Shade{8, 12, 24, 228};                   // behind a window
// The four seat colours of the board, for the art around it.
inline constexpr eng::Color LudoRed = eng::Color::Hex(0xE5484D);
inline constexpr eng::Color LudoGreen = eng::Color::Hex(0x30A46C);
inline constexpr eng::Color LudoYellow = eng::Color::Hex(0xF5C518);
inline constexpr eng::Color LudoBlue = eng::Color::Hex(0x3E7BFA);
}  // namespace palette

// Canvas units between things: inside a row, between rows, a card's margin, between sections.
namespace space {
inline constexpr float XS = 8, S = 16, M = 24, L = 32, XL = 48;
}

// Font sizes in canvas units (the canvas is 720 x 1280; the smallest window shows it at half
// size, so a caption is still 10 pixels high there).
namespace type {
inline constexpr float Display = 96, Title = 56, Heading = 42, Subheading = 32, Body = 28, Label = 24, Caption = 20;
}

// WCAG relative luminance and contrast ratio (1 to 21) of two opaque colours.
double Luminance(eng::Color c);
double ContrastRatio(eng::Color a, eng::Color b);
// White or Ink, whichever stands out more from `fill`.
eng::Color TextOn(eng::Color fill);

enum class ButtonStyle { Primary, Secondary, Danger, Accent, Quiet };
eng::Color FillOf(ButtonStyle s);

// A white rounded rectangle picture of this size, tinted per use; made once per size.
eng::Picture RoundedPicture(eng::Vec2 size, float radius = 22);
// A button's picture: rounded, lit from above with a darker lip below; tinted per use.
eng::Picture ButtonPicture(eng::Vec2 size, float radius);
// A card of this size in the palette's colours (drawn untinted): a border and, when `header` is
// above zero, a title band of that height with the four seat colours under it.
eng::Picture CardPicture(eng::Vec2 size, float radius, float header);
// The full-canvas background: a deep gradient with a faint pattern of dice, pawns and stars.
eng::Picture BackgroundArt();
// A bar across the screen (menu top and bottom): the header colour with the four seat colours
// along its `stripeAtTop` or bottom edge.
eng::Picture BarArt(eng::Vec2 size, bool stripeAtTop);
// `count` pawns side by side in the seat colours (the menu's table cards).
eng::Picture PawnsArt(int count);
// The game's emblem: a round Ludo board in four colours with a pawn in the middle.
eng::Picture EmblemArt(int side);

// A root (or child) that fills its parent, with a plain background colour.
eng::ScreenObject* FullPanel(eng::Engine& e, eng::ScreenObject* parent, const std::string& name, eng::Color c);
// A scene's root: fills the canvas with the background art.
eng::ScreenObject* SceneRoot(eng::Engine& e, const std::string& name);

// An object placed by its centre at `pos` from the parent's top-left corner.
eng::ScreenObject* Place(eng::ScreenObject* parent, const std::string& name, eng::Vec2 pos, eng::Vec2 size);

eng::ScreenObject* Label(eng::ScreenObject* parent, const std::string& name, const std::string& text, eng::Vec2 pos,
                         eng::Vec2 size, float fontSize = type::Body, eng::Color c = palette::Text, bool bold = false);

// A button with a rounded background of fill `c` and a child "Text" label in the colour that
// reads on it.
eng::ScreenObject* Button(eng::ScreenObject* parent, const std::string& name, const std::string& text, eng::Vec2 pos,
                          eng::Vec2 size, eng::Color c, std::function<void()> onClick);
eng::ScreenObject* Button(eng::ScreenObject* parent, const std::string& name, const std::string& text, eng::Vec2 pos,
                          eng::Vec2 size, ButtonStyle s, std::function<void()> onClick);
// Gives a button another fill, its label following (white or Ink).
void Restyle(eng::ScreenObject* button, eng::Color fill);

// A card: the panel colour with its border; `header` > 0 adds the title band.
eng::ScreenObject* Card(eng::ScreenObject* parent, const std::string& name, eng::Vec2 pos, eng::Vec2 size,
                        float header = 0);
// A box inside a card (rows, code boxes): the raised colour, rounded.
eng::ScreenObject* Box(eng::ScreenObject* parent, const std::string& name, eng::Vec2 pos, eng::Vec2 size,
                       float radius = 18);

// The centred square of `p` with everything outside its inscribed circle transparent: a picture
// for a round frame (a photo of any shape shows as a disc, never as a square over the frame).
eng::Picture RoundCut(const eng::Picture& p);

// Keeps the picture of its object cut round, whatever picture is put there later (an uploaded
// or downloaded photo); the object's picture must not preserve its aspect for the cut to fill it.
class RoundPicture : public eng::Behaviour {
 public:
  void Update() override;

 private:
  uint64_t shown_ = 0;  // the id of the cut picture last put in place
};

// A short message at the top of the screen that goes away by itself (one at a time; it
// does not take taps). It belongs to the scene shown and goes with it.
void Toast(eng::Engine& e, const std::string& text, float seconds = 2.5f);

// Switches of which exactly one is on: turning one on turns the others off; the one that is on
// cannot be turned off by itself. `chose` gets the index of the one turned on.
void RadioGroup(std::vector<eng::ScreenObject*> items, std::function<void(int)> chose);

// A dark full-screen overlay with a card in the middle, a title on its header band and a close
// button; inactive. Answers the card.
eng::ScreenObject* Window(eng::Engine& e, eng::ScreenObject* root, const std::string& name, const std::string& title,
                          eng::Vec2 cardSize);
// The height of a window card's title band.
inline constexpr float kWindowHeader = 96;

// Shows a window or dialog over everything else of its parent.
void Show(eng::ScreenObject* panel);
std::function<void()> Opener(eng::ScreenObject* panel);

}  // namespace scenes
