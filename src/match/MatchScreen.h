// The objects of the game screen around the board, wired to the match components: the four avatar
// frames with their rings and skip marks, the chat bubbles, the prize bar, the clock, the leave
// and chat buttons, the chat window, the finish window and the player-information window, and the
// match controller itself on "GameGui". The scene supplies the pictures (MatchLook); without any
// (tests) every object still exists with the same names, fields and handlers.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "platform/engine/Handle.h"
#include "platform/engine/Image.h"
#include "platform/engine/Math.h"
#include "platform/engine/ScreenObject.h"
#include "rules/LudoBoard.h"

class GameGUIController;
class LudoGameController;
class ChatWindowController;
class GameFinishWindowController;
class PlayerInfoController;

namespace match {

struct MatchLook {
  // A white rounded rectangle of a size (tinted per use); empty: plain rectangles.
  std::function<eng::Picture(eng::Vec2 size, float radius)> rounded;
  eng::Picture ring;       // the turn ring, filled radially
  eng::Picture ringTrack;  // the faint full circle under it
  eng::Picture avatarFrame;  // a circle border around the picture
  eng::Picture crown, leftRoom, mark, coin, clock, tip;
  eng::Picture bubble, bubbleUp;  // a chat bubble with its tail down (bottom seats) or up (top seats)
  std::vector<eng::Picture> positionBadges;  // positions 1, 2, 3, 4
  eng::Picture defaultAvatar;
  std::array<eng::Color, 4> slotColor{{eng::Color::Hex(0xE23B3B), eng::Color::Hex(0x2FA84F),
                                       eng::Color::Hex(0xF2C21B), eng::Color::Hex(0x2D7FD8)}};
  eng::Color panel = eng::Color::Hex(0x2E3B5E);
  eng::Color panelDark = eng::Color::Hex(0x1B2438);
  eng::Color text = eng::Color::Hex(0xFFFFFF);
  eng::Color muted = eng::Color::Hex(0xB8C1D9);
  eng::Color accent = eng::Color::Hex(0xF2B134);
  eng::Color green = eng::Color::Hex(0x3BAA5C);
  eng::Color red = eng::Color::Hex(0xD64545);
  eng::Color redText = eng::Color::Hex(0xFF9E97);  // red as text on the dark panels
  eng::Color blue = eng::Color::Hex(0x3D7BD9);
  bool sounds = true;
};

struct MatchScreen {
  eng::Handle<GameGUIController> gui;
  eng::Handle<ChatWindowController> chat;
  eng::Handle<GameFinishWindowController> finish;
  eng::Handle<PlayerInfoController> info;
  std::array<eng::Handle<eng::ScreenObject>, 4> frames;
};

// Builds the screen objects under the game screen's root (a canvas-sized object) beside a board
// built there, and points the Ludo controller at the match controller.
MatchScreen BuildMatchScreen(eng::ScreenObject* root, const rules::BoardObjects& board, LudoGameController* ludo,
                             const MatchLook& look = {});

}  // namespace match
