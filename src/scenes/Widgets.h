// Small builders for the screens' common objects: full-screen panels, labels and buttons with
// generated rounded pictures. Scene builders use them so every screen looks of one piece.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Engine.h"

namespace scenes {

namespace palette {
inline constexpr eng::Color Background = eng::Color::Hex(0x1F2A44);
inline constexpr eng::Color Panel = eng::Color::Hex(0x2E3B5E);
inline constexpr eng::Color Accent = eng::Color::Hex(0xF2B134);
inline constexpr eng::Color Text = eng::Color::Hex(0xFFFFFF);
inline constexpr eng::Color Muted = eng::Color::Hex(0xB8C1D9);
inline constexpr eng::Color Green = eng::Color::Hex(0x3BAA5C);
inline constexpr eng::Color Red = eng::Color::Hex(0xD64545);
inline constexpr eng::Color Blue = eng::Color::Hex(0x3D7BD9);
}  // namespace palette

// A white rounded rectangle picture of this size, tinted per use; made once per size.
eng::Picture RoundedPicture(eng::Vec2 size, float radius = 22);

// A root (or child) that fills its parent, with a plain background colour.
eng::ScreenObject* FullPanel(eng::Engine& e, eng::ScreenObject* parent, const std::string& name, eng::Color c);

// An object placed by its centre at `pos` from the parent's top-left corner.
eng::ScreenObject* Place(eng::ScreenObject* parent, const std::string& name, eng::Vec2 pos, eng::Vec2 size);

eng::ScreenObject* Label(eng::ScreenObject* parent, const std::string& name, const std::string& text, eng::Vec2 pos,
                         eng::Vec2 size, float fontSize = 28, eng::Color c = palette::Text, bool bold = false);

// A button with a rounded background and a child "Text" label.
eng::ScreenObject* Button(eng::ScreenObject* parent, const std::string& name, const std::string& text, eng::Vec2 pos,
                          eng::Vec2 size, eng::Color c, std::function<void()> onClick);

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

// A dark full-screen overlay with a card in the middle, a title and a close button; inactive.
// Answers the card.
eng::ScreenObject* Window(eng::Engine& e, eng::ScreenObject* root, const std::string& name, const std::string& title,
                          eng::Vec2 cardSize);

// Shows a window or dialog over everything else of its parent.
void Show(eng::ScreenObject* panel);
std::function<void()> Opener(eng::ScreenObject* panel);

}  // namespace scenes
