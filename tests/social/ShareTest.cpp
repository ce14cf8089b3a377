// The invitation screen's texts, the reward text and the plain share button.
#include <gtest/gtest.h>

#include "config/PrefKeys.h"
#include "config/StaticStrings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "social/ShareButton.h"
#include "social/ShareSheet.h"
#include "social/ShareWindowController.h"

namespace {

// The invite code follows directly after this tail, and the tail opens with a full stop because it
// closes the sentence that ends in the game name. With code 482 the on-screen description ends
// "...using your invite code. 482".
constexpr char kCredited[] =
    ". Bonus amount will be credited to your account when your friends signup using your invite code. ";

// Each test gets its own engine, so preferences and recorded platform calls start anew. The static
// strings, the log and the installed sheet are reached through static calls instead, so SetUp and
// TearDown have to reset them by hand.
class Share : public ::testing::Test {
 protected:
  eng::Engine engine{eng::Engine::Options{3, {}, false}};
  void SetUp() override {
    StaticStrings::ResetDefaults();
    StaticStrings::ShareApkLink = "https://get.korvala.test/app";
    eng::Log::Clear();
  }
  void TearDown() override {
    // The plain button's test installs the address of a local sheet, which is gone once the test
    // body returns. Dropping the pointer here keeps the next test from opening it.
    social::ShareSheet::Install(nullptr);
    StaticStrings::ResetDefaults();
  }
  // Filters the latest 50 platform calls down to the shares, so clipboard entries do not disturb
  // the counts. A test that makes more than 50 calls would need a larger window.
  std::vector<eng::PlatformCalls::Entry> Shares() {
    std::vector<eng::PlatformCalls::Entry> out;
    for (auto& c : engine.platform().Last(50))
      if (c.kind == "share") out.push_back(c);
    return out;
  }
  // Builds the invitation screen and hands its two text objects back to the caller. The handles
  // are set before the frame runs, because the controller writes its texts through them during
  // that frame.
  ShareWindowController* Window(eng::ScreenObject** code, eng::ScreenObject** subject) {
    auto* root = engine.CreateRoot("Invite");
    *code = root->CreateChild("Code");
    *subject = root->CreateChild("Subject");
    auto* w = root->AddComponent<ShareWindowController>();
    w->inviteCodeText = (*code)->handle();
    w->Subject = (*subject)->handle();
    engine.Frame(0.01f);
    return w;
  }
};

TEST_F(Share, AFreshInstallSharesBonusZeroAndCodeZero) {
  eng::ScreenObject *code, *subject;
  auto* w = Window(&code, &subject);
  EXPECT_EQ(code->text()->text, "0");
  w->OnAndroidTextSharingClick();
  EXPECT_TRUE(Shares().empty());  // the sheet opens at the end of the frame
  engine.Frame(0.01f);
  auto shares = Shares();
  ASSERT_EQ(shares.size(), 1u);
  // With no keys stored, bonus and code both read as 0. The missing game name leaves nothing
  // between "play " and the tail, so the text runs "play . Bonus amount".
  EXPECT_EQ(shares[0].detail,
            std::string("Earn Bonus 0 INR by inviting your friends to download and play ") + kCredited +
                "0 Download link :- https://get.korvala.test/app");
}

TEST_F(Share, TheScreenShowsTheCodeAndADescriptionWithTheGameName) {
  struct Case {
    const char* gameName;  // null: the key is missing
    std::string between;
  } cases[] = {{nullptr, ""}, {"Korvala", "Korvala"}};
  for (const auto& c : cases) {
    // Also removes what the previous round stored, so a null name really means a missing key.
    engine.prefs().DeleteAll();
    engine.prefs().SetInt(PrefKeys::ReferCode, 482);
    if (c.gameName) engine.prefs().SetString(PrefKeys::GameName, c.gameName);
    eng::ScreenObject *code, *subject;
    auto* w = Window(&code, &subject);
    const std::string description =
        "Refer Bonus BDT by inviting your friends to download and play this Game " + c.between + kCredited + "482";
    EXPECT_EQ(code->text()->text, "482");
    EXPECT_EQ(subject->text()->text, description);
    EXPECT_EQ(w->subject, description);
    // The log is not cleared between rounds, but the two descriptions differ by the game name, so
    // a match can only come from this round.
    bool logged = false;
    for (auto& l : eng::Log::Last(100)) logged |= l == "Here Is full deasc -------" + description;
    EXPECT_TRUE(logged);
    engine.Destroy(w->object());
    engine.Frame(0.01f);
  }
}

TEST_F(Share, TheInvitationIsRebuiltFromTheKeysForEveryShare) {
  eng::ScreenObject *code, *subject;
  auto* w = Window(&code, &subject);
  // The window has already filled in its texts for an empty store. The 7 and 15 can reach the
  // shared text only if the click reads the keys again.
  engine.prefs().SetInt(PrefKeys::ReferCode, 7);
  engine.prefs().SetInt(PrefKeys::ReferBonus, 15);
  engine.prefs().SetString(PrefKeys::GameName, "Korvala");
  w->OnAndroidTextSharingClick();
  engine.Frame(0.01f);
  ASSERT_EQ(Shares().size(), 1u);
  EXPECT_EQ(Shares()[0].detail, std::string("Earn Bonus 15 INR by inviting your friends to download and play Korvala") +
                                    kCredited + "7 Download link :- https://get.korvala.test/app");
  EXPECT_EQ(w->body, Shares()[0].detail);
}

TEST_F(Share, TheDesktopSheetPutsTheTextOnTheClipboardAndTellsThePlayer) {
  // Takes the place of the system clipboard and keeps the last text it was given.
  struct Board : eng::Clipboard {
    std::string text;
    void SetText(const std::string& t) override { text = t; }
  } board;
  engine.device().SetClipboard(&board);
  std::vector<std::string> notices;
  social::ShareSheet::SetNotice([&](const std::string& n) { notices.push_back(n); });
  social::ShareRequest r;
  r.text = "Get Korvala";
  // No sheet is installed here, so Current() gives the default one. False means that the sheet
  // does not take the focus, so the caller need not wait for the player to return.
  EXPECT_FALSE(social::ShareSheet::Current().Open(r)) << "the desktop keeps the focus";
  // The notice callback and the clipboard both refer to locals of this test. They are detached
  // before the checks, since a failing ASSERT leaves the function at once.
  social::ShareSheet::SetNotice(nullptr);
  engine.device().SetClipboard(nullptr);
  EXPECT_EQ(board.text, "Get Korvala");
  ASSERT_EQ(notices.size(), 1u);
  // The entries come oldest first: the share is recorded before the text goes to the clipboard.
  auto last = engine.platform().Last(2);
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[0].kind, "share");
  EXPECT_EQ(last[1].kind, "clipboard");
  EXPECT_EQ(last[1].detail, "Get Korvala");
}

TEST_F(Share, TheRewardTextNamesTheInviteReward) {
  auto* o = engine.CreateRoot("Reward");
  o->AddComponent<InviteRewardTextScript>();
  engine.Frame(0.01f);
  EXPECT_EQ(o->text()->text, "Earn 10 coins");
}

// A sheet that takes the focus, as the device's sheet does, and records what it was given.
struct FocusSheet : social::ShareSheet {
  std::vector<social::ShareRequest> opened;
  // True tells the button that the focus is gone, so it stays locked until the application
  // resumes.
  bool Open(const social::ShareRequest& r) override {
    opened.push_back(r);
    return true;
  }
};

TEST_F(Share, ThePlainButtonSharesOnceUntilThePlayerComesBack) {
  FocusSheet sheet;
  social::ShareSheet::Install(&sheet);
  auto* root = engine.CreateRoot("Menu");
  auto* button = root->CreateChild("ShareButton");
  button->AddButton();
  auto* sb = root->AddComponent<ShareButton>();
  sb->shareButton = button->handle();
  engine.Frame(0.01f);

  button->Click();
  engine.Frame(0.01f);
  ASSERT_EQ(sheet.opened.size(), 1u);
  EXPECT_EQ(sheet.opened[0].subject, "Play Korvala on your phone");
  EXPECT_EQ(sheet.opened[0].text, "Get Korvala game from this link: https://get.korvala.test/app");
  EXPECT_EQ(sheet.opened[0].chooserTitle, "Share your high score");
  EXPECT_EQ(sheet.opened[0].type, "text/plain");
  EXPECT_TRUE(sb->isProcessing);

  // Going to the background does not release the button. The click made while paused must leave
  // the count at 1.
  engine.device().NotifyPause(true);
  button->Click();
  engine.Frame(0.01f);
  EXPECT_EQ(sheet.opened.size(), 1u);

  // The resume is what ends the processing state, and the next click then opens the sheet a second
  // time.
  engine.device().NotifyPause(false);
  engine.Frame(0.01f);
  EXPECT_FALSE(sb->isProcessing);
  button->Click();
  engine.Frame(0.01f);
  EXPECT_EQ(sheet.opened.size(), 2u);
}

// No sheet is installed, so Open reports that the focus stays. The button is then free after one
// frame, without any pause and resume.
TEST_F(Share, TheRecordingSheetKeepsTheFocusSoTheButtonIsFreeAgain) {
  auto* o = engine.CreateRoot("ShareButton");
  auto* sb = o->AddComponent<ShareButton>();
  engine.Frame(0.01f);
  sb->ShareText();
  engine.Frame(0.01f);
  EXPECT_FALSE(sb->isProcessing);
  // The count is read with no frame in between, so ShareText reaches the sheet within the call,
  // unlike the invitation window's click handler.
  sb->ShareText();
  EXPECT_EQ(Shares().size(), 2u);
}

}  // namespace
