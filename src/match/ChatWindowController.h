// The in-game chat window: the fixed chat lines and the emoji of the offered packs as buttons.
// A tap shows the line or emoji in the local player's bubble at once and, outside offline mode,
// sends it to the other devices of the table.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "match/MatchRoom.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Image.h"
#include "platform/engine/ScreenObject.h"

class ChatWindowController : public eng::Behaviour {
 public:
  using Obj = eng::Handle<eng::ScreenObject>;
  static constexpr const char* kBubbleState = "MessageBubbleAnimation";

  Obj gridView, horizontalEmojiView;
  // The templates: a chat-line button with a text child, an emoji button with a picture. Each
  // makes one button under `parent`; the window binds its tap.
  std::function<eng::ScreenObject*(eng::ScreenObject* parent, const std::string& line, int index)>
      ChatMessageButtonPrefab;
  std::function<eng::ScreenObject*(eng::ScreenObject* parent, const eng::Picture& emoji, int number)>
      ChatEmojiButtonPrefab;
  Obj ChatButton, chatWindow;
  Obj myChatBubble, myChatBubbleText, myChatBubbleImage;
  std::vector<eng::Picture> emojiSprites;
  int emojiPerPack = 12;
  int packsCount = 6;
  // The room to send through; taken from the screen's match context when empty. Null offline.
  std::shared_ptr<match::IMatchRoom> room;

  void Start() override;  // builds the buttons

  void SendMessageEvent(const std::string& text);
  void SendMessageEventEmoji(int number);
  void CloseWindow();

  int chatButtons = 0, emojiButtons = 0;  // built by Start

 private:
  void TakePictures();  // from "StaticGameVariablesContainer", once
};

namespace match {
// Shows a bubble: its text part with `line` (picture part hidden), or its picture part with
// `emoji` (text part hidden), and plays its animation.
void ShowBubbleLine(eng::ScreenObject* bubble, eng::ScreenObject* text, eng::ScreenObject* image,
                    const std::string& line);
void ShowBubbleEmoji(eng::ScreenObject* bubble, eng::ScreenObject* text, eng::ScreenObject* image,
                     const eng::Picture& emoji);
}  // namespace match
