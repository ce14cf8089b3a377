// "GameScene": the board (Board.cpp) and, around it, the match screen with the client's own
// pictures for the rings, frames, crown, badges, bubbles and icons.
#include <cmath>

#include "Widgets.h"
#include "config/Artwork.h"
#include "lobby/PlayFabManager.h"
#include "match/LudoGameController.h"
#include "match/MatchContext.h"
#include "match/MatchScreen.h"
#include "scenes/Board.h"
#include "scenes/SceneParts.h"

namespace scenes {

namespace {

using eng::Canvas;
using eng::Color;
using eng::Vec2;

// Draws the match screen's pictures in code, gathers them with the palette colours into one shared
// look, and builds the scene from it. The look is made on first use and kept, so loading the scene
// again draws nothing twice. The build runs in a fixed order: persistent objects, scene root,
// match context, board, then the match screen, which takes the board's objects and its Ludo
// controller, and last the friend-request dialog.
eng::Picture DrawRing() {
  Canvas c(232, 232);
  c.Ring({116, 116}, 114, 100, eng::colors::White);
  return c.Done("turn_ring");
}

eng::Picture DrawRingTrack() {
  Canvas c(232, 232);
  // Shares the turn ring's canvas size and centre. Its band, 104 to 110, lies in the middle of the
  // ring's 100 to 114, both centred on radius 107, so the two line up when laid over each other.
  c.Ring({116, 116}, 110, 104, eng::colors::White);
  return c.Done("turn_ring_track");
}

eng::Picture DrawAvatarFrame() {
  Canvas c(192, 192);
  c.Ring({96, 96}, 95, 86, eng::colors::White);
  return c.Done("avatar_frame");
}

eng::Picture DrawCrown() {
  Canvas c(104, 80);
  std::vector<Vec2> crown{{8, 70}, {8, 22}, {30, 44}, {52, 8}, {74, 44}, {96, 22}, {96, 70}};
  c.FillPolygon(crown, Color::Hex(0x7A5200));
  // The smaller white shape leaves the dark one showing as an outline, 6 pixels thick along the
  // base (64 against 70).
  std::vector<Vec2> inner{{14, 64}, {14, 34}, {31, 52}, {52, 18}, {73, 52}, {90, 34}, {90, 64}};
  c.FillPolygon(inner, eng::colors::White);
  for (Vec2 p : {Vec2{8, 20}, Vec2{52, 7}, Vec2{96, 20}}) c.FillCircle(p, 7, eng::colors::White);
  c.FillRect({14, 60, 76, 6}, Color{255, 255, 255, 200});
  return c.Done("crown");
}

eng::Picture DrawMark() {
  Canvas c(32, 32);
  c.FillCircle({16, 16}, 15, eng::colors::White);
  return c.Done("skip_mark");
}

eng::Picture DrawCoin() {
  Canvas c(88, 88);
  c.FillCircle({44, 44}, 42, Color::Hex(0xB07A10));
  c.FillCircle({44, 44}, 36, Color::Hex(0xF2C445));
  c.Ring({44, 44}, 28, 24, Color::Hex(0xB07A10));
  c.FillStar({44, 44}, 16, 7, 5, Color::Hex(0xB07A10));
  // Tinted by the scene: drawn light so the tint shows.
  return c.Done("coin");
}

eng::Picture DrawClock() {
  Canvas c(64, 64);
  c.Ring({32, 32}, 30, 24, eng::colors::White);
  c.Line({32, 32}, {32, 14}, 5, eng::colors::White);
  c.Line({32, 32}, {46, 38}, 5, eng::colors::White);
  return c.Done("clock");
}

eng::Picture DrawBubble() {
  Canvas c(440, 156);
  c.FillRoundRect({4, 6, 432, 120}, 40, Color{0, 0, 0, 50});
  c.FillRoundRect({0, 0, 432, 120}, 40, eng::colors::White);
  // The tail starts at y 118, 2 pixels inside the body that ends at 120, so no gap shows between
  // them.
  c.FillPolygon({{190, 118}, {250, 118}, {220, 152}}, eng::colors::White);
  return c.Done("chat_bubble");
}

eng::Picture DrawBubbleUp() {
  Canvas c(440, 156);
  // The body is 114 high here, not 120 as in the other bubble: the shadow then ends at 42 + 114 =
  // 156, exactly the canvas height, where 120 would be cut off.
  c.FillRoundRect({4, 42, 432, 114}, 40, Color{0, 0, 0, 50});
  c.FillRoundRect({0, 36, 432, 114}, 40, eng::colors::White);
  c.FillPolygon({{190, 38}, {250, 38}, {220, 4}}, eng::colors::White);
  return c.Done("chat_bubble_up");
}

std::vector<eng::Picture> DrawBadges() {
  const Color medal[4] = {Color::Hex(0xF2B134), Color::Hex(0xC9D1DC), Color::Hex(0xCD8A4B), Color::Hex(0x7F8CA8)};
  std::vector<eng::Picture> out;
  for (int i = 0; i < 4; ++i) {
    Canvas c(80, 80);
    // The shadow goes first and 2 pixels lower, so the medal covers all but its bottom edge.
    c.FillCircle({40, 42}, 36, Color{0, 0, 0, 60});
    c.FillCircle({40, 40}, 36, medal[i]);
    c.Ring({40, 40}, 30, 26, Color{255, 255, 255, 150});
    out.push_back(c.Done("badge_" + std::to_string(i + 1)));
  }
  return out;
}

const match::MatchLook& Look() {
  // A function-local static: the lambda runs once, on the first call, and the returned reference
  // stays valid for later scene loads.
  static const match::MatchLook look = [] {
    match::MatchLook l;
    l.rounded = [](Vec2 size, float radius) { return RoundedPicture(size, radius); };
    l.ring = DrawRing();
    l.ringTrack = DrawRingTrack();
    l.avatarFrame = DrawAvatarFrame();
    l.crown = DrawCrown();
    l.mark = DrawMark();
    l.coin = DrawCoin();
    l.clock = DrawClock();
    l.bubble = DrawBubble();
    l.bubbleUp = DrawBubbleUp();
    l.positionBadges = DrawBadges();
    // Needs at least one default avatar in the list.
    l.defaultAvatar = DefaultAvatars()[0];
    l.panel = palette::Panel;
    l.panelDark = palette::Raised;
    l.text = palette::Text;
    l.muted = palette::Muted;
    l.accent = palette::Accent;
    l.green = palette::Green;
    l.red = palette::Red;
    l.redText = palette::RedText;
    l.blue = palette::Blue;
    return l;
  }();
  return look;
}

}  // namespace

void BuildGameScene(eng::Engine& e) {
  EnsurePersistentObjects(e);
  auto* root = SceneRoot(e, "GameScene");
  // The match gets its room, player and long-lived hooks from here, never from the lobby itself.
  if (auto* pm = PlayFabManager::Ensure(e)) {
    // This is a local copy, so the friend-request hook is set for this match alone. Without a
    // manager the block is skipped and the scene is still built, with no context attached.
    auto context = pm->GameContext();
    context.friendRequest = FriendRequestOpener();  // the friend-request dialog below
    // Attached before the board and screen are built, so it is already on the root when their
    // components are added.
    match::AttachMatchContext(root, std::move(context));
  }
  auto board = BuildBoard(e, root);
  match::BuildMatchScreen(root, board.objects, board.ludo.get(), Look());
  BuildFriendRequestDialog(e, root);
}

}  // namespace scenes
