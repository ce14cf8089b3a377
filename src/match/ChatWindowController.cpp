/*
 * Builds the chat and emoji buttons and turns a tap into a peer message and a bubble on this
 * screen. Start makes the buttons through the two prefab functions, so views and prefabs must be
 * set before it runs; a missing pair just leaves its row empty. Each button's listener calls one
 * of the two send methods, which raise a room event if allowed, close the window and show the
 * bubble. The bubble functions in namespace match are shared with GameGUIController, which uses
 * them for lines and emoji received from others.
 */
#include "match/ChatWindowController.h"

#include "config/GameManager.h"
#include "config/StaticGameVariablesController.h"
#include "config/StaticStrings.h"
#include "match/MatchContext.h"
#include "match/PeerProtocol.h"
#include "match/RoomLink.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace match {

namespace {
void Play(eng::ScreenObject* bubble) {
  if (!bubble) return;
  bubble->SetActive(true);
  bubble->PlayAnimation(ChatWindowController::kBubbleState);
}
}  // namespace

// Text and picture share one bubble, so the picture is hidden first, or an earlier emoji would
// stay beside the new line. Any part may be null and is then skipped.
void ShowBubbleLine(eng::ScreenObject* bubble, eng::ScreenObject* text, eng::ScreenObject* image,
                    const std::string& line) {
  if (image) image->SetActive(false);
  if (text) {
    text->SetText(line);
    text->SetActive(true);
  }
  Play(bubble);
}

void ShowBubbleEmoji(eng::ScreenObject* bubble, eng::ScreenObject* text, eng::ScreenObject* image,
                     const eng::Picture& emoji) {
  if (text) text->SetActive(false);
  if (image) {
    image->AddPicture(emoji);
    image->SetActive(true);
  }
  Play(bubble);
}

}  // namespace match

namespace {
// A pack number is owned when the ownership text holds it between single quotes.
bool Owns(const std::string& ownership, int pack) {
  // The quotes keep numbers apart: pack 1 is found in '1' but not in '12'.
  return ownership.find("'" + std::to_string(pack) + "'") != std::string::npos;
}
}  // namespace

void ChatWindowController::TakePictures() {
  // A filled list marks the work as done, so sprites set beforehand keep their own pack size and
  // count. While the list is empty, each call tries again.
  if (!emojiSprites.empty()) return;
  if (auto* o = engine().Find("StaticGameVariablesContainer"))
    if (auto* s = o->GetComponent<StaticGameVariablesController>()) {
      emojiSprites = s->emoji;
      emojiPerPack = s->emojiPerPack;
      packsCount = s->packsCount;
    }
}

void ChatWindowController::Start() {
  TakePictures();
  // Listeners hold a handle instead of this, so a tap after the controller is gone does nothing.
  eng::Handle<ChatWindowController> self = handle<ChatWindowController>();
  auto* grid = gridView.get();
  if (grid && ChatMessageButtonPrefab) {
    int k = 0;
    auto addLine = [&](const std::string& line) {
      // The index advances even when the prefab returns null, while chatButtons counts only
      // buttons made.
      auto* b = ChatMessageButtonPrefab(grid, line, k++);
      if (!b) return;
      b->scale = {1, 1};
      if (!b->button()) b->AddButton();
      b->button()->AddListener([self, line] {
        if (auto* me = self.get()) me->SendMessageEvent(line);
      });
      ++chatButtons;
    };
    for (auto& line : StaticStrings::chatMessages) addLine(line);
    const auto& data = GameManager::Instance().myPlayerData;
    for (size_t i = 0; i < StaticStrings::chatMessagesExtended.size(); ++i)
      if (Owns(data.GetChats(), int(i)))
        for (auto& line : StaticStrings::chatMessagesExtended[i]) addLine(line);
  }
  auto* row = horizontalEmojiView.get();
  if (row && ChatEmojiButtonPrefab) {
    const std::string owned = GameManager::Instance().myPlayerData.GetEmoji();
    for (int p = 0; p < packsCount; ++p) {
      // Pack 0 is offered to everyone; pack p needs number p - 1 in the ownership text, so pack 3
      // needs '2'. The chat packs above use their index unshifted.
      if (p > 0 && !Owns(owned, p - 1)) continue;
      for (int e = 0; e < emojiPerPack; ++e) {
        // With 12 per pack, entry 5 of pack 2 is number 29. This number is what peers receive and
        // look up in their own sprite list, so the order of sprites must match between devices.
        const int number = p * emojiPerPack + e;
        if (number >= int(emojiSprites.size())) break;
        auto* b = ChatEmojiButtonPrefab(row, emojiSprites[size_t(number)], number);
        if (!b) continue;
        if (!b->button()) b->AddButton();
        b->button()->AddListener([self, number] {
          if (auto* me = self.get()) me->SendMessageEventEmoji(number);
        });
        ++emojiButtons;
      }
    }
  }
}

void ChatWindowController::CloseWindow() {
  if (auto* w = chatWindow.get()) w->SetActive(false);
  // The label goes on the button's "Text" child, or on the button itself if it has none.
  if (auto* b = ChatButton.get()) (b->FindChild("Text") ? b->FindChild("Text") : b)->SetText("CHAT");
}

// Without a room, or when GameManager does not send to peers, only the local bubble appears. The
// local room name travels with the line because receivers drop a chat message whose named player
// is not its sender.
void ChatWindowController::SendMessageEvent(const std::string& text) {
  eng::Log::Line("Button Clicked " + text);
  auto r = room ? room : match::ContextOf(object()).room;
  if (GameManager::Instance().SendsToPeers() && r)
    r->RaiseEvent(match::peer::Byte(match::peer::Code::SendChatMessage),
                  match::peer::Encode(match::peer::ChatLine{text, r->LocalPlayerName()}), true);
  CloseWindow();
  match::ShowBubbleLine(myChatBubble.get(), myChatBubbleText.get(), myChatBubbleImage.get(), text);
}

void ChatWindowController::SendMessageEventEmoji(int number) {
  eng::Log::Line("Button Clicked " + std::to_string(number));
  auto r = room ? room : match::ContextOf(object()).room;
  if (GameManager::Instance().SendsToPeers() && r)
    r->RaiseEvent(match::peer::Byte(match::peer::Code::SendChatEmojiMessage),
                  match::peer::Encode(match::peer::ChatEmoji{number, r->LocalPlayerName()}), true);
  CloseWindow();
  TakePictures();
  // A number outside the list gives an empty picture instead of reading past its end.
  eng::Picture pic = number >= 0 && number < int(emojiSprites.size()) ? emojiSprites[size_t(number)] : eng::Picture{};
  match::ShowBubbleEmoji(myChatBubble.get(), myChatBubbleText.get(), myChatBubbleImage.get(), pic);
}
