// In-game chat on one device: the window's buttons, the local bubble, what is sent, and the
// bubbles that the other devices' lines and emoji open.
#include "DriverFixture.h"

using namespace driver_test;

// Drives the real chat window on the Driver's game screen and checks both directions of chat. What
// this device sends is read back from the events FakeRoom records; what others send enters through
// Deliver and shows in the bubble of the seat with the sender's id. Lines use event 175, emoji 176
// and friend requests 177, with the fields joined by ";" in one text. Online tests call Table
// first, because the window and the bubbles exist only after Open.
class Chat : public Driver {
 protected:
  void Table() {
    Online({"p-a", "p-b", "p-c"});
    Open();
  }
  ChatWindowController* Window() { return screen.chat.get(); }
  eng::ScreenObject* Bubble(int seat) { return Seat(seat).ChatBubble.get(); }
  std::string BubbleText(int seat) { return Seat(seat).ChatBubbleText->text()->text; }
};

TEST_F(Chat, TheWindowOffersTheEighteenLinesAndTheFirstEmojiPack) {
  Table();
  gui->ShowHideChatWindow();  // components on the hidden window start when it is shown
  Run(0.05);
  EXPECT_EQ(Window()->chatButtons, 18);
  EXPECT_EQ(Window()->emojiButtons, 12);
}

TEST_F(Chat, TheChatButtonReadsXWhileOpenAndChatAfterALineIsSent) {
  Table();
  gui->ShowHideChatWindow();
  Run(0.05);
  EXPECT_EQ(gui->ChatButton->FindChild("Text")->text()->text, "X");
  EXPECT_TRUE(gui->chatWindow->activeSelf());
  gui->chatWindow->FindPath("ChatGrid/Line4")->Click();  // "Well played"
  EXPECT_FALSE(gui->chatWindow->activeSelf());
  EXPECT_EQ(gui->ChatButton->FindChild("Text")->text()->text, "CHAT");
}

TEST_F(Chat, ALineShowsInTheOwnBubbleAndGoesToTheOthersWithTheRoomPlayerName) {
  Table();
  Window()->SendMessageEvent("Well played");
  const int me = gui->myIndex;
  EXPECT_TRUE(Bubble(me)->activeSelf());
  EXPECT_EQ(BubbleText(me), "Well played");
  EXPECT_FALSE(Seat(me).ChatbubbleImage->activeSelf());
  auto sent = room->EventsWith(175);
  ASSERT_EQ(sent.size(), 1u);
  // The sender goes last, in the room's "name|id" form rather than the plain "Me" of the
  // preferences, so a receiver can find the seat by id.
  EXPECT_EQ(std::get<std::string>(sent[0].content), "Well played;Me|p-me");
  Run(3);
  EXPECT_FALSE(Bubble(me)->activeSelf());  // the bubble closes when its animation ends
}

TEST_F(Chat, AnEmojiHidesTheBubblesTextAndShowsThePicture) {
  Table();
  // The line comes first so that the bubble's text is showing when the emoji has to replace it.
  Window()->SendMessageEvent("Hi");
  Window()->SendMessageEventEmoji(3);
  const int me = gui->myIndex;
  EXPECT_FALSE(Seat(me).ChatBubbleText->activeSelf());
  EXPECT_TRUE(Seat(me).ChatbubbleImage->activeSelf());
  EXPECT_EQ(Seat(me).ChatbubbleImage->picture()->image, gui->emojiSprites[3]);
  EXPECT_EQ(std::get<std::string>(room->EventsWith(176).at(0).content), "3;Me|p-me");
}

TEST_F(Chat, AReceivedLineOpensTheSendersBubbleNeverTheReceiversOwn) {
  Table();
  // Deliver gets no sender here, so it takes what follows the last ";", "Bee|p-b", and the message
  // comes from the player it names.
  room->Deliver(175, std::string("Well played;Bee|p-b"));
  const int b = SeatOf("p-b");
  EXPECT_TRUE(Bubble(b)->activeSelf());
  EXPECT_EQ(BubbleText(b), "Well played");
  EXPECT_FALSE(Bubble(gui->myIndex)->activeSelf());
}

TEST_F(Chat, ReceivedMessagesThatDoNotFitShowLittleOrNothing) {
  Table();
  struct Case {
    uint8_t code;
    match::EventContent content;
    const char* seat;  // whose bubble opens, or null
    const char* text;
  } cases[] = {
      {175, std::string("Hi; there;Bee|p-b"), "p-b", "Hi"},  // cut at the first ";"
      {175, std::string("Hello;Nobody|p-zz"), nullptr, ""},   // no such seat
      {175, 12, nullptr, ""},                                 // not a text
      {175, std::string("Hello"), nullptr, ""},               // no sender
      {176, std::string("x;Bee|p-b"), nullptr, ""},           // not a number
  };
  // "Hello" has no ";", so rfind gives npos and adding 1 wraps to 0: Deliver uses the whole text
  // as the sender, which matches no seat.
  for (auto& c : cases) {
    // No time passes between cases, so a bubble opened by an earlier one would still be open and
    // must be closed by hand.
    for (auto& s : gui->playerObjects) s->ChatBubble->SetActive(false);
    room->Deliver(c.code, c.content);
    for (int i = 0; i < 4; ++i) {
      const bool expected = c.seat && Seat(i).id == c.seat;
      EXPECT_EQ(Bubble(i)->activeSelf(), expected) << "seat " << i;
      if (expected) {
        EXPECT_EQ(BubbleText(i), c.text);
      }
    }
  }
}

TEST_F(Chat, AnEmojiNumberBeyondThePicturesShowsTheLastPicture) {
  Table();
  // The number is limited to the last index rather than refused, unlike text that is no number,
  // which opens no bubble.
  room->Deliver(176, std::string("999;Cee|p-c"));
  const int c = SeatOf("p-c");
  EXPECT_TRUE(Bubble(c)->activeSelf());
  EXPECT_FALSE(Seat(c).ChatBubbleText->activeSelf());
  EXPECT_EQ(Seat(c).ChatbubbleImage->picture()->image, gui->emojiSprites.back());
}

TEST_F(Chat, OfflineNothingIsSentButTheOwnBubbleShows) {
  Offline(MyGameType::TwoPlayer);
  Open();
  Window()->SendMessageEvent("Good Game");
  EXPECT_EQ(BubbleText(gui->myIndex), "Good Game");
  EXPECT_TRUE(Bubble(gui->myIndex)->activeSelf());
}

TEST_F(Chat, AFriendRequestIsIgnoredWhenInvitationsAreOff) {
  Table();
  // A stored 1 turns invitations off, the reverse of what the key suggests.
  e.prefs().SetInt(PrefKeys::EnableFriendsRequestes, 1);
  eng::Log::Clear();
  room->Deliver(177, std::string("Bee;p-b;Me|p-me"));
  bool off = false;
  for (auto& l : eng::Log::Last(50)) off |= l == "Invitations OFF";
  EXPECT_TRUE(off);
}

TEST_F(Chat, AFriendRequestForThisPlayerFromItsSenderOpensTheScreensDialogAndNoOtherDoes) {
  std::vector<std::string> opened;
  // Set before Table, because Open copies the callback into the match context.
  friendRequest = [&](const std::string& name, const std::string& id) { opened.push_back(name + " " + id); };
  Table();
  struct Case {
    const char* what;
    std::string content;
    std::string sender;  // empty: the player it names
    bool opens;
  } cases[] = {
      {"addressed to this player", "Bee;p-b;Me|p-me", "", true},
      {"addressed to another", "Bee;p-b;Cee|p-c", "", false},
      {"naming another sender", "Bee;p-b;Me|p-me", "Cee|p-c", false},
      {"fields missing", "Bee;p-b", "", false},
  };
  for (auto& c : cases) {
    opened.clear();
    // An empty sender makes Deliver join the first two fields, so "Bee;p-b;Me|p-me" comes from
    // "Bee|p-b". The third case overrides this to show that the named id must match the real
    // sender.
    room->Deliver(177, c.content, c.sender);
    EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.what;
    if (c.opens && !opened.empty()) {
      EXPECT_EQ(opened[0], "Bee p-b") << c.what;
    }
  }
  // The same message as in the first case with only the setting changed, which shows that the
  // setting is read on arrival and not when the screen is built.
  e.prefs().SetInt(PrefKeys::EnableFriendsRequestes, 1);
  opened.clear();
  room->Deliver(177, std::string("Bee;p-b;Me|p-me"));
  EXPECT_TRUE(opened.empty());
}
