/*
 * Builds the object tree of the game screen in code and wires it to the match controllers.
 * BuildMatchScreen creates the GameGUIController first, then the seat frames, bubbles, bars,
 * windows and dialogs, and stores handles to them in the controllers' fields. The order of
 * creation counts, because later children of the root lie over earlier ones. Callbacks reach their
 * controllers through handles that are looked up at the tap, and do nothing when the target is
 * gone. Two small components, BubbleLook and RingLook, animate what the tree shows.
 */
#include "match/MatchScreen.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "config/StaticStrings.h"
#include "match/ChatWindowController.h"
#include "match/GameFinishWindowController.h"
#include "match/GameGUIController.h"
#include "match/Sync.h"
#include "match/GameInitScript.h"
#include "match/LudoGameController.h"
#include "match/PlayerAvatarController.h"
#include "match/PlayerInfoController.h"
#include "match/UpdateActivePlayersFrame.h"
#include "match/UpdatePlayerTimer.h"
#include "platform/engine/Engine.h"

namespace match {

namespace {

using eng::Color;
using eng::ScreenObject;
using eng::Vec2;

// The pop-in takes the first 8 percent of this, 0.2 s; the bubble hides when the full time is
// over.
constexpr float kBubbleSeconds = 2.5f;

// Slot positions on the 720 x 1280 canvas: slot 0 bottom left, then clockwise.
const Vec2 kFramePos[4] = {{250, 1080}, {250, 200}, {470, 200}, {470, 1080}};
// Bubbles sit 122 units from their frame's centre towards the board and 12 towards the middle of
// the screen: slot 0 has its frame at (250, 1080) and its bubble at (262, 958).
const Vec2 kBubblePos[4] = {{262, 958}, {262, 322}, {458, 322}, {458, 958}};
constexpr Vec2 kFrameSize{150, 176};

Color WithAlpha(Color c, uint8_t a) { return {c.r, c.g, c.b, a}; }

// `pos` is the centre of the child, counted from the parent's top left corner with y growing
// downwards; Fill and the fixed coordinates below rely on this.
ScreenObject* Place(ScreenObject* parent, const std::string& name, Vec2 pos, Vec2 size) {
  return parent->CreateChildAt(name, pos, size);
}

// A child filling its parent.
ScreenObject* Fill(ScreenObject* parent, const std::string& name) {
  // Reads the parent's size now, so the parent needs its final size before this call.
  return Place(parent, name, parent->size * 0.5f, parent->size);
}

void Picture(ScreenObject* o, const eng::Picture& p, Color tint = eng::colors::White, bool taps = false) {
  auto& part = o->AddPicture(p);
  part.color = tint;
  // Off unless asked for, so that decoration does not take the taps meant for what lies under it.
  part.raycastTarget = taps;
  part.preserveAspect = p != nullptr;
}

void Panel(const MatchLook& look, ScreenObject* o, Color c, float radius, bool taps = false) {
  // A look without a `rounded` function still works: the part then has an empty picture and just
  // the colour. The shape is made for the size the object has at this moment.
  auto& part = o->AddPicture(look.rounded ? look.rounded(o->size, radius) : eng::Picture{});
  part.color = c;
  part.raycastTarget = taps;
}

ScreenObject* Text(ScreenObject* parent, const std::string& name, const std::string& s, Vec2 pos, Vec2 size,
                   float fontSize, Color c, bool bold = false, eng::Align align = eng::Align::Center) {
  auto* o = Place(parent, name, pos, size);
  auto& t = o->AddText(s);
  t.fontSize = fontSize;
  t.color = c;
  t.bold = bold;
  t.align = align;
  return o;
}

ScreenObject* Button(const MatchLook& look, ScreenObject* parent, const std::string& name, const std::string& label,
                     Vec2 pos, Vec2 size, Color c, std::function<void()> onClick, float fontSize = 28) {
  auto* o = Place(parent, name, pos, size);
  // Half the height caps the corner radius: a button 30 high would get 15, one 64 high gets 22.
  // Taps are switched on here because Panel leaves them off by default.
  Panel(look, o, c, std::min(size.y / 2, 22.f), true);
  o->AddButton().AddListener(std::move(onClick));
  if (look.sounds) o->AddSound("click");
  auto* t = Text(o, "Text", label, size * 0.5f, size, fontSize, look.text, true);
  t->anchor = {0, 0};
  return o;
}

// The object is made even when sounds are off, so the handles kept by the controllers still point
// to something; it then just has no clip.
ScreenObject* Sound(ScreenObject* parent, const std::string& name, const std::string& clip, bool on) {
  auto* o = Place(parent, name, {0, 0}, {0, 0});
  if (on) o->AddSound(clip);
  return o;
}

// Pops a chat bubble in and fades it out over its animation; hides it when the animation ends.
class BubbleLook : public eng::Behaviour {
 public:
  // Hooks the end of the animation once. It needs the animator to be there already, which is why
  // BuildBubble adds that before this component.
  void Awake() override {
    auto* a = object()->animator();
    if (!a) return;
    // The callback keeps a handle instead of a pointer, so a bubble destroyed in the meantime is
    // skipped.
    eng::Handle<ScreenObject> self = object()->handle();
    a->onEnd.push_back([self](const std::string& state) {
      if (state != ChatWindowController::kBubbleState) return;
      if (auto* o = self.get()) o->SetActive(false);
    });
  }
  // While the animation runs there is work in each frame; without an animator, or once it has
  // ended, there is none until something else wakes the screen.
  uint64_t IdleFrames(float) const override {
    auto* a = object()->animator();
    return !a || a->ended ? UINT64_MAX : 0;
  }
  void Update() override {
    auto* a = object()->animator();
    if (!a || a->ended) return;
    float t = a->NormalizedTime();
    // The scale grows from 0.6 at t = 0 through 0.8 at t = 0.04 to 1 at t = 0.08, and stays there
    // until the bubble is hidden.
    float k = t < 0.08f ? 0.6f + 0.4f * (t / 0.08f) : 1.0f;
    object()->scale = {k, k};
  }
};

// Turns a ring's fill into its colour: calm while there is time, red when it runs low.
class RingLook : public eng::Behaviour {
 public:
  // BuildFrame sets both right after adding the component, before Update reads them.
  Color calm, low;
  // Only the look of the ring: the next frame that runs colours it from the fill it then has.
  uint64_t IdleFrames(float) const override { return UINT64_MAX; }
  void Update() override {
    auto* p = object()->picture();
    if (!p) return;
    p->fillRadial = true;
    // The limit itself still counts as calm: a fill of 0.25 keeps the calm colour, 0.24 turns to
    // the low one.
    p->color = p->fillAmount < 0.25f ? low : calm;
  }
};

// The parts of a frame that the match controller keeps in its own arrays; the others go to the
// frame's PlayerAvatarController.
struct SlotParts {
  ScreenObject* frame;
  ScreenObject* timer;
  ScreenObject* avatarButton;
};

// Builds one seat's frame with its hidden parts, and hands the parts to the PlayerAvatarController
// at the end, when they all exist. `slot` indexes tables of four entries, so it must be 0 to 3.
SlotParts BuildFrame(const MatchLook& look, ScreenObject* root, int slot, ScreenObject* guiObject) {
  auto* frame = Place(root, "PlayerFrame" + std::to_string(slot), kFramePos[slot], kFrameSize);
  auto* pa = frame->AddComponent<PlayerAvatarController>();
  pa->GUIController = guiObject->handle();

  auto* body = Fill(frame, "Body");
  Panel(look, body, WithAlpha(look.panelDark, 225), 20);
  auto* stripe = Place(body, "Stripe", {kFrameSize.x / 2, 6}, {kFrameSize.x - 28, 6});
  Panel(look, stripe, look.slotColor[size_t(slot)], 3);
  // Ring, backing, avatar and button share this centre. Their sizes of 116, 96 and 86 leave 10
  // units of ring around the backing and 5 units of backing around the avatar.
  const Vec2 avatarAt{kFrameSize.x / 2, 66};
  auto* holder = Place(body, "RingHolder", avatarAt, {116, 116});
  auto* mask = Fill(holder, "RingMask");
  auto* track = Fill(mask, "RingTrack");
  if (look.ringTrack) Picture(track, look.ringTrack, WithAlpha(look.text, 60));
  auto* timer = Fill(mask, "Timer" + std::to_string(slot));  // four levels below the frame
  Picture(timer, look.ring, look.green);
  timer->picture()->fillRadial = true;
  // Undoes what Picture has just set, so the ring fills its square holder whatever the proportions
  // of the art.
  timer->picture()->preserveAspect = false;
  auto* ring = timer->AddComponent<UpdatePlayerTimer>();
  ring->GUIController = guiObject->handle();
  // Slot 0 is where SeatTable puts this device's player, so just that ring counts as the player's
  // own.
  ring->myTimer = slot == 0;
  ring->timer = timer->handle();
  auto* warning = Sound(timer, "Warning", "warning", look.sounds);
  ring->audioSources = {warning->handle()};
  auto* rl = timer->AddComponent<RingLook>();
  rl->calm = look.green;
  rl->low = look.red;
  timer->SetActive(false);

  auto* back = Place(body, "AvatarBack", avatarAt, {96, 96});
  if (look.avatarFrame) Picture(back, look.avatarFrame, look.slotColor[size_t(slot)]);
  auto* avatar = Place(body, "Avatar", avatarAt, {86, 86});
  Picture(avatar, look.defaultAvatar);
  // With no default art the empty picture would show as a plain block of colour, so it stays
  // transparent until an avatar is set.
  if (!look.defaultAvatar) avatar->picture()->color = eng::colors::Clear;
  // Gets no listener here; it is returned so that the match controller can hold it.
  auto* button = Place(body, "AvatarButton", avatarAt, {96, 96});
  button->AddButton();
  auto* left = Place(body, "LeftRoom", avatarAt, {96, 96});
  // A radius of 48 on a 96 square makes a disc that covers the avatar. It takes no taps itself.
  Panel(look, left, WithAlpha(look.panelDark, 190), 48);
  Text(left, "Text", "LEFT", {48, 48}, {96, 40}, 22, look.redText, true);
  left->SetActive(false);

  auto* name = Text(frame, "Name", "", {kFrameSize.x / 2, 134}, {kFrameSize.x - 8, 30}, 20, look.text, true);
  auto* skips = Place(frame, "Skips", {kFrameSize.x / 2, 160}, {60, 14});
  // One mark for each of the three skips that close a player, centred at 10, 30 and 50 in the 60
  // wide row.
  for (int i = 0; i < 3; ++i) {
    auto* m = Place(skips, "Skip" + std::to_string(i), {10.f + 20 * i, 7}, {12, 12});
    Picture(m, look.mark, PlayerAvatarController::kMarkOpen);
  }
  auto* crown = Place(frame, "Crown", {kFrameSize.x / 2, 6}, {52, 40});
  Picture(crown, look.crown, look.accent);
  crown->SetActive(false);
  auto* position = Place(frame, "Position", {kFrameSize.x - 18, 22}, {40, 40});
  // Just a first picture for a hidden badge; the test keeps index 0 from being read in an empty
  // list.
  Picture(position, look.positionBadges.empty() ? eng::Picture{} : look.positionBadges[0]);
  Text(position, "Text", "", {20, 21}, {40, 40}, 22, look.panelDark, true);
  position->SetActive(false);
  // At y = 190 the text lies 14 units below the lower edge of the 176 high frame.
  auto* score = Text(frame, "ScoreText", "", {kFrameSize.x / 2, 190}, {kFrameSize.x, 24}, 18, look.muted);
  auto* leftSound = Sound(frame, "LeftSound", "lose", look.sounds);

  pa->Name = name->handle();
  pa->Avatar = avatar->handle();
  pa->Timer = timer->handle();
  pa->MainObject = body->handle();
  pa->leftRoomObject = left->handle();
  pa->Crown = crown->handle();
  pa->Position = position->handle();
  pa->Skips = skips->handle();
  pa->ScoreText = score->handle();
  pa->PositionSprites = look.positionBadges;
  pa->PlayerLeftRoomAudio = leftSound->handle();
  return {frame, timer, button};
}

struct Bubble {
  ScreenObject *bubble, *text, *image;
};

// Makes the hidden chat bubble of one slot. Bubbles of the two top slots hang below their frames,
// so they use the art with the tail upwards, and their content sits 3 units below the bubble's
// middle of 39 instead of 3 above it.
Bubble BuildBubble(const MatchLook& look, ScreenObject* root, int slot) {
  const bool top = slot == 1 || slot == 2;
  auto* b = Place(root, "ChatBubble" + std::to_string(slot), kBubblePos[slot], {220, 78});
  const eng::Picture& art = top ? look.bubbleUp : look.bubble;
  if (art)
    Picture(b, art, eng::colors::White);
  else
    Panel(look, b, eng::colors::White, 24);
  // Picture may have turned this on; the art has to stretch to the full 220 x 78 bubble.
  b->picture()->preserveAspect = false;
  b->AddAnimator().AddState(ChatWindowController::kBubbleState, kBubbleSeconds);
  b->AddComponent<BubbleLook>();
  if (look.sounds) b->AddSound("message");
  const float mid = top ? 42 : 36;  // the middle of the bubble's body, away from its tail
  auto* text = Text(b, "Text", "", {110, mid}, {200, 60}, 22, look.panelDark, true);
  auto* image = Place(b, "Image", {110, mid}, {60, 60});
  Picture(image, {});
  image->SetActive(false);
  b->SetActive(false);
  return {b, text, image};
}

}  // namespace

// The board must be built before this call, since its dice, locks and pawns are linked to the
// slots here. `ludo` may be null: the link to the game controller and the dice taps are then left
// out. The result holds handles, and the root owns the objects behind them.
MatchScreen BuildMatchScreen(ScreenObject* root, const rules::BoardObjects& board, LudoGameController* ludo,
                             const MatchLook& look) {
  eng::Engine& e = *root->engine();
  // Paired with EndBuild at the end. There is no return in between, and a new one would have to
  // close the build as well.
  e.BeginBuild();
  MatchScreen out;

  // Has no size, as it shows nothing: it carries the match controller and is the parent of its
  // sounds.
  auto* guiObject = Place(root, "GameGui", {0, 0}, {0, 0});
  auto* gui = guiObject->AddComponent<GameGUIController>();
  out.gui = gui->handle<GameGUIController>();
  root->AddComponent<GameInitScript>();
  if (ludo) {
    // The two controllers refer to each other, so both links are set together.
    ludo->GameGui = guiObject->handle();
    gui->GameSpecific = ludo->object()->handle();
  }
  // The position repair of a two-seat match: it takes its pawn sets, rings and frames from the
  // match controller once the seats are built.
  guiObject->CreateChild("Sync")->AddComponent<Sync>();
  gui->opponentTurnSound = Sound(guiObject, "OpponentTurnSound", "turn", look.sounds)->handle();
  gui->myTurnSound = Sound(guiObject, "MyTurnSound", "turn", look.sounds)->handle();
  gui->WinSound = Sound(guiObject, "WinSound", "win", look.sounds)->handle();

  // --- the seats' slots ---------------------------------------------------------------------
  gui->Players.resize(4);
  // The loops below write by index, so these arrays need their four entries first.
  gui->PlayersTimers.resize(4);
  gui->PlayersAvatarsButton.resize(4);
  gui->PlayersChatBubbles.resize(4);
  gui->PlayersChatBubblesText.resize(4);
  gui->PlayersChatBubblesImage.resize(4);
  gui->PlayersDices.resize(4);
  gui->HomeLockObjects.resize(4);
  gui->PlayersPawns.resize(4);
  // `s` is a screen slot, not a seat index: slot 0 belongs to the local player, and
  // SeatTable::SlotOf tells which slot a seat has.
  for (int s = 0; s < 4; ++s) {
    auto parts = BuildFrame(look, root, s, guiObject);
    out.frames[size_t(s)] = parts.frame->handle();
    gui->Players[size_t(s)] = parts.frame->handle();
    gui->PlayersTimers[size_t(s)] = parts.timer->handle();
    gui->PlayersAvatarsButton[size_t(s)] = parts.avatarButton->handle();
    gui->PlayersDices[size_t(s)] = board.dice[size_t(s)];
    gui->HomeLockObjects[size_t(s)] = board.homeLocks[size_t(s)];
    gui->PlayersPawns[size_t(s)].objectsArray.assign(board.pawns[size_t(s)].begin(), board.pawns[size_t(s)].end());
  }
  // A loop of its own, so that the bubbles come after all four frames among the root's children
  // and lie over them.
  for (int s = 0; s < 4; ++s) {
    auto b = BuildBubble(look, root, s);
    gui->PlayersChatBubbles[size_t(s)] = b.bubble->handle();
    gui->PlayersChatBubblesText[size_t(s)] = b.text->handle();
    gui->PlayersChatBubblesImage[size_t(s)] = b.image->handle();
  }
  // Starts with all four slots, before it is known how many are in use.
  gui->ActivePlayers = gui->Players;

  // Another person's dice in pass-and-play rolls when tapped while it waits for a roll.
  if (ludo) {
    eng::Handle<LudoGameController> lh = ludo->handle<LudoGameController>();
    // Starts at 1 because slot 0 holds this device's own dice.
    for (int s = 1; s < 4; ++s)
      if (auto* d = board.dice[size_t(s)].get()) {
        eng::Handle<ScreenObject> dh = d->handle();
        // The board must have given its dice a button, since this is not tested; a slot without a
        // dice object is passed over. The callback looks both handles up at the tap.
        d->button()->AddListener([lh, dh] {
          if (auto* l = lh.get()) l->LocalDiceTap(dh.get());
        });
      }
  }

  // Shared by the button callbacks below, which test it at each tap.
  eng::Handle<GameGUIController> gh = gui->handle<GameGUIController>();

  // --- top bar: leave, prizes, clock --------------------------------------------------------
  auto* top = Place(root, "TopBar", {360, 52}, {720, 104});
  Panel(look, top, WithAlpha(look.panelDark, 200), 0);
  // Leaving a match in play asks first (the dialog is built last, over everything); a player
  // who has finished leaves at once, which shows the result.
  auto leaveDialog = std::make_shared<eng::Handle<ScreenObject>>();
  // The callback holds a shared box for the dialog's handle, because the dialog does not exist
  // yet. Copying the handle itself here would keep an empty one for good.
  auto* leave = Button(look, top, "LeaveButton", "Leave", {76, 52}, {120, 64}, look.red, [gh, leaveDialog] {
    auto* g = gh.get();
    if (!g) return;
    auto* d = leaveDialog->get();
    // Without a dialog there is nothing to ask with, so that case leaves at once too.
    if (!d || g->iFinished || g->FinishWindowActive) {
      g->LeaveGame(false);
      return;
    }
    d->SetActive(true);
    // Brings the dialog above anything added to the root after the build.
    d->SetAsLastSibling();
  });
  gui->LeaveButton = leave->handle();
  auto* title = Text(top, "MatchTitle", "", {410, 52}, {500, 60}, 26, look.text, true);
  // Hidden at first, as it shares the middle of the bar with the prize box: it spans x 160 to 660,
  // the box 210 to 510.
  title->SetActive(false);
  gui->MatchTitle = title->handle();
  auto* prize = Place(top, "PrizeBar", {360, 52}, {300, 72});
  Panel(look, prize, look.panel, 20);
  auto* coin = Place(prize, "Coin", {36, 36}, {44, 44});
  Picture(coin, look.coin);
  Text(prize, "WinLabel", "WIN", {92, 36}, {70, 40}, 22, look.muted, true);
  auto* first = Text(prize, "FirstPrize", "0", {170, 36}, {110, 44}, 32, look.accent, true);
  auto* second = Place(prize, "SecondPrize", {260, 36}, {70, 50});
  Panel(look, second, look.panelDark, 12);
  Text(second, "Label", "2nd", {35, 14}, {70, 20}, 14, look.muted);
  auto* secondText = Text(second, "Value", "0", {35, 34}, {70, 24}, 20, look.text, true);
  gui->PrizeTopBar = prize->handle();
  gui->firstPrizeText = first->handle();
  gui->secondPrizeText = secondText->handle();
  gui->SecondPrizeObject = second->handle();

  auto* clock = Place(top, "ClockFrame", {630, 40}, {160, 52});
  Panel(look, clock, look.panel, 16);
  auto* clockIcon = Place(clock, "Icon", {24, 26}, {30, 30});
  Picture(clockIcon, look.clock, look.text);
  auto* clockText = Text(clock, "ClockText", "", {94, 26}, {120, 40}, 22, look.text, true);
  // y = 66 is below the 52 high clock box but still inside the top bar: the box starts at 14,
  // which puts the text at 80 of 104.
  auto* online = Text(clock, "PlayersOnline", "", {80, 66}, {160, 20}, 16, look.muted);
  online->AddComponent<UpdateActivePlayersFrame>();
  gui->ClockObject = clock->handle();
  gui->TimerText = clockText->handle();

  // --- bottom bar: chat button, finished player's panel ----------------------------------------
  auto* chatButton = Button(look, root, "ChatButton", "CHAT", {636, 1226}, {130, 64}, look.blue, [gh] {
    if (auto* g = gh.get()) g->ShowHideChatWindow();
  });
  gui->ChatButton = chatButton->handle();
  auto* tipButton = Button(look, root, "TIPButton", "You finished", {360, 1226}, {250, 64}, look.green, [gh] {
    if (auto* g = gh.get()) g->TIPButton();
  }, 24);
  tipButton->SetActive(false);
  // Over the board's lower edge, clear of the bottom player frames (and the crowns above them).
  auto* tip = Place(root, "TIPPanel", {360, 910}, {560, 100});
  Panel(look, tip, WithAlpha(look.panelDark, 235), 20, true);
  Text(tip, "Text", "You brought your pawns home! The others play on; Leave shows the result.", {280, 50},
       {520, 90}, 22, look.text);
  tip->SetActive(false);
  gui->TIPButtonObject = tipButton->handle();
  gui->TIPObject = tip->handle();

  // --- chat window -----------------------------------------------------------------------------
  auto* chatWin = Place(root, "ChatWindow", {360, 840}, {690, 560});
  Panel(look, chatWin, WithAlpha(look.panelDark, 240), 24, true);
  Text(chatWin, "Title", "Quick chat", {345, 30}, {400, 40}, 26, look.accent, true);
  auto* grid = Place(chatWin, "ChatGrid", {345, 250}, {660, 360});
  auto* emojiRow = Place(chatWin, "EmojiRow", {345, 490}, {660, 100});
  auto* chat = chatWin->AddComponent<ChatWindowController>();
  chat->gridView = grid->handle();
  chat->horizontalEmojiView = emojiRow->handle();
  chat->ChatButton = chatButton->handle();
  chat->chatWindow = chatWin->handle();
  // Slot 0 is the local player's, so what this player writes appears there. The bubbles must have
  // been built by now.
  chat->myChatBubble = gui->PlayersChatBubbles[0];
  chat->myChatBubbleText = gui->PlayersChatBubblesText[0];
  chat->myChatBubbleImage = gui->PlayersChatBubblesImage[0];
  // The two factories below can run after this function has returned, when the caller's `look` may
  // be gone, so they capture a copy.
  MatchLook lookCopy = look;
  chat->ChatMessageButtonPrefab = [lookCopy](ScreenObject* parent, const std::string& line, int index) {
    const int col = index % 3, row = index / 3;
    // Three columns, 218 apart: index 4 is column 1, row 1, at (330, 90). The 360 high grid has
    // room for six rows, the last centred at 330.
    Vec2 pos{112.f + 218 * col, 30.f + 60 * row};
    auto* b = Button(lookCopy, parent, "Line" + std::to_string(index), line, pos, {210, 52}, lookCopy.panel, [] {}, 19);
    // Button adds a listener in any case; dropping the empty one hands the button over with none,
    // ready for its user's own.
    b->button()->RemoveAllListeners();
    return b;
  };
  chat->ChatEmojiButtonPrefab = [lookCopy](ScreenObject* parent, const eng::Picture& emoji, int number) {
    const int col = number % 12, row = number / 12;
    // Twelve to a row, 55 apart: number 11 is centred at 635 and ends at 660, the full width of
    // the row.
    auto* b = Place(parent, "Emoji" + std::to_string(number), {30.f + 55 * col, 50.f + 60 * row}, {50, 50});
    // Added directly, because Picture would switch the taps off by default.
    auto& pic = b->AddPicture(emoji);
    pic.preserveAspect = true;
    b->AddButton();
    return b;
  };
  chatWin->SetActive(false);
  gui->chatWindow = chatWin->handle();
  out.chat = chat->handle<ChatWindowController>();

  // --- player information ------------------------------------------------------------------------
  auto* infoOverlay = Place(root, "PlayerInfoWindow", {360, 640}, {720, 1280});
  infoOverlay->AddPicture().color = WithAlpha(look.panelDark, 150);
  auto* infoPanel = Place(infoOverlay, "Panel", {360, 640}, {520, 480});
  Panel(look, infoPanel, look.panel, 26, true);
  auto* infoAvatar = Place(infoPanel, "Avatar", {260, 150}, {160, 160});
  Picture(infoAvatar, look.defaultAvatar);
  auto* infoName = Text(infoPanel, "Name", "", {260, 270}, {460, 50}, 32, look.text, true);
  auto* info = infoOverlay->AddComponent<PlayerInfoController>();
  // Taken before the buttons are built, because the close button's callback needs it.
  eng::Handle<PlayerInfoController> ih = info->handle<PlayerInfoController>();
  auto* addFriend = Button(look, infoPanel, "AddFriendButton", "Add friend", {260, 350}, {240, 64}, look.green, [gh] {
    if (auto* g = gh.get()) g->AddFriendButtonClick();
  });
  // Lies in the same place as the add-friend button, so just one of the two should be visible at a
  // time; PlayerInfoController gets both handles below.
  auto* edit = Button(look, infoPanel, "EditProfileButton", "Edit profile", {260, 350}, {240, 64}, look.blue, [] {});
  auto* close = Button(look, infoPanel, "CloseButton", "Close", {260, 430}, {200, 56}, look.red, [ih] {
    if (auto* i = ih.get()) i->Close();
  });
  info->window = infoOverlay->handle();
  info->avatarImage = infoAvatar->handle();
  info->playerName = infoName->handle();
  info->addFriendButton = addFriend->handle();
  info->editProfileButton = edit->handle();
  info->closeButton = close->handle();
  info->defaultAvatar = look.defaultAvatar;
  infoOverlay->SetActive(false);
  gui->PlayerInfoWindow = infoOverlay->handle();
  out.info = ih;

  // --- connection panels: this device reconnecting, waiting for the other player -------------------
  // A banner across the middle of the board, above it and below the finish window; its text
  // carries the countdown.
  auto waitPanel = [&](const std::string& name, const std::string& textName, Color stripe) {
    auto* o = Place(root, name, {360, 640}, {600, 150});
    Panel(look, o, WithAlpha(look.panelDark, 235), 24, true);
    auto* bar = Place(o, "Stripe", {300, 10}, {600, 20});
    Panel(look, bar, stripe, 10);
    auto* t = Text(o, textName, "", {300, 84}, {560, 64}, 34, look.text, true);
    o->SetActive(false);
    return std::pair<ScreenObject*, ScreenObject*>{o, t};
  };
  auto [mePanel, meText] = waitPanel("MeReconningObject", "WaitingMeText", look.accent);
  gui->MeReconningObject = mePanel->handle();
  gui->WaitingMeText = meText->handle();
  auto [otherPanel, otherText] = waitPanel("OtherConnectingObject", "WaitingOtherText", look.blue);
  gui->OtherConnectingObject = otherPanel->handle();
  gui->WaitingOtherText = otherText->handle();

  // --- finish window -----------------------------------------------------------------------------
  auto* overlay = Place(root, "GameFinishWindow", {360, 640}, {720, 1280});
  overlay->AddPicture().color = WithAlpha(look.panelDark, 170);
  auto* window = Place(overlay, "Window", {360, 640}, {620, 860});
  Panel(look, window, look.panel, 30, true);
  auto* windowTitle = Text(window, "Title", "Match over", {310, 56}, {560, 60}, 44, look.accent, true);
  auto* fw = overlay->AddComponent<GameFinishWindowController>();
  fw->Window = window->handle();
  fw->Title = windowTitle->handle();
  const float prizeY = 140;
  auto* firstBadge = Place(window, "FirstPrize", {200, prizeY}, {220, 70});
  Panel(look, firstBadge, look.panelDark, 18);
  auto* fc = Place(firstBadge, "Coin", {34, 35}, {40, 40});
  Picture(fc, look.coin);
  Text(firstBadge, "Label", "1st", {82, 35}, {50, 40}, 22, look.muted, true);
  auto* firstValue = Text(firstBadge, "Value", "0", {155, 35}, {110, 44}, 30, look.accent, true);
  auto* secondBadge = Place(window, "SecondPrize", {440, prizeY}, {200, 70});
  Panel(look, secondBadge, look.panelDark, 18);
  auto* sc = Place(secondBadge, "Coin", {34, 35}, {40, 40});
  Picture(sc, look.coin, look.muted);
  Text(secondBadge, "Label", "2nd", {82, 35}, {50, 40}, 22, look.muted, true);
  auto* secondValue = Text(secondBadge, "Value", "0", {145, 35}, {100, 44}, 28, look.text, true);
  // Index 0 is the first prize and index 1 the second, in this list and in the list of texts
  // alike.
  fw->PrizeMainObjects = {firstBadge->handle(), secondBadge->handle()};
  fw->prizeText = {firstValue->handle(), secondValue->handle()};
  static const char* kPlaces[] = {"1st", "2nd", "3rd", "4th"};
  for (int i = 0; i < 4; ++i) {
    // Rows are centred at 260, 382, 504 and 626, with 14 units between them. The last ends at 680,
    // clear of the Leave button, which starts at 752.
    auto* row = Place(window, "Row" + std::to_string(i), {310, 260.f + 122 * i}, {560, 108});
    Panel(look, row, look.panelDark, 22);
    auto* hl = Fill(row, "Highlight");
    Panel(look, hl, WithAlpha(look.accent, 90), 22);
    auto* place = Place(row, "Place", {58, 54}, {64, 64});
    Panel(look, place, i == 0 ? look.accent : look.muted, 32);
    Text(place, "Text", kPlaces[i], {32, 33}, {64, 30}, 22, look.panelDark, true);
    auto* av = Place(row, "Avatar", {150, 54}, {84, 84});
    Picture(av, look.defaultAvatar);
    // Left-aligned from x = 200, just past the avatar's edge at 192, so names of different lengths
    // start in one line.
    auto* nm = Text(row, "Name", "", {350, 54}, {300, 50}, 30, look.text, true, eng::Align::Left);
    // These five lists run in step: index i means the same row in each, so a row must be added to
    // all of them.
    fw->AvatarsMain.push_back(row->handle());
    fw->AvatarsImage.push_back(av->handle());
    fw->Names.push_back(nm->handle());
    fw->Backgrounds.push_back(hl->handle());
    fw->placeIndicators.push_back(place->handle());
    row->SetActive(false);
  }
  // Passes true to LeaveGame, unlike the top bar's button and the leave dialog, which pass false.
  Button(look, window, "FinishLeaveButton", "Leave", {310, 790}, {260, 76}, look.green, [gh] {
    if (auto* g = gh.get()) g->LeaveGame(true);
  }, 32);
  // Window and overlay are switched off separately, so showing the result takes switching on both.
  window->SetActive(false);
  overlay->SetActive(false);
  gui->GameFinishWindow = overlay->handle();
  out.finish = fw->handle<GameFinishWindowController>();

  // --- the question before leaving -------------------------------------------------------------
  auto* ask = Fill(root, "LeaveDialog");
  Panel(look, ask, Color{12, 16, 28, 225}, 0, true);  // takes the taps meant for the board
  auto* card = Place(ask, "LeaveDialogCard", {360, 640}, {580, 340});
  Panel(look, card, look.panelDark, 30, true);
  Text(card, "LeaveDialogText", "Leave the match?", {290, 90}, {520, 100}, 36, look.text, true);
  eng::Handle<ScreenObject> askH = ask->handle();
  Button(look, card, "LeaveDialogYes", "Leave", {150, 250}, {230, 90}, look.red, [askH, gh] {
    // Closes first, so the dialog does not cover what leaving puts on the screen.
    if (auto* a = askH.get()) a->SetActive(false);
    if (auto* g = gh.get()) g->LeaveGame(false);
  }, 32);
  Button(look, card, "LeaveDialogNo", "Stay", {430, 250}, {230, 90}, look.green, [askH] {
    if (auto* a = askH.get()) a->SetActive(false);
  }, 32);
  // Hidden until asked for. Its handle then goes into the shared box, and from there on the Leave
  // button finds the dialog.
  ask->SetActive(false);
  *leaveDialog = askH;

  e.EndBuild();
  return out;
}

}  // namespace match
