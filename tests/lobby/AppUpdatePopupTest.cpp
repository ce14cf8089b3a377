// The version check of the update dialog: which server versions ask for an update, what the
// dialog's button opens, the answers that leave the start screen waiting, and one check per
// application start that also answers start screens built later.
#include <gtest/gtest.h>

#include "../backend/BackendFixture.h"
#include "backend/AppUpdatePopup.h"
#include "backend/SignIn.h"

using namespace backend_test;

namespace {

class VersionCheck : public BackendFixture {
 protected:
  std::string address = Url("api/check/app/version");
  AppUpdatePopup* popup = nullptr;
  eng::ScreenObject *dialog = nullptr, *button = nullptr;

  // A start screen with its own update dialog, attached as the scene's Authenticator does.
  Authenticator* StartScreen() {
    engine.BeginBuild();
    auto* root = engine.CreateRoot("LoginSplash");
    dialog = root->CreateChild("UpdateDialog");
    button = dialog->CreateChild("UpdateButton");
    button->AddButton();
    dialog->SetActive(false);
    auto* a = root->AddComponent<Authenticator>();
    a->UpdateDialog = dialog->handle();
    a->UpdateButton = button->handle();
    engine.EndBuild();
    return a;
  }
  // A fresh application start: the process-wide store and its check are made anew.
  void Run(const std::string& server, const std::string& installed) {
    for (const char* name : {"StaticGameVariablesContainer", "LoginSplash"})
      if (auto* old = engine.Find(name)) engine.Destroy(old);
    Frames(1);
    engine.device().SetAppVersion(installed);
    http.AnswerJson(address, R"({"gameconfig":{"app_version":")" + server +
                                 R"(","website_url":"https://get.korvala.test/"}})");
    popup = AppUpdatePopup::EnsureContainer(engine);
    StartScreen();
    Frames(5);
  }
};

TEST_F(VersionCheck, ANewerServerVersionShowsTheDialogWhoseButtonOpensTheDownloadPage) {
  Run("1.6", "1.5");
  EXPECT_EQ(popup->signalForAppVersion, -1);
  EXPECT_EQ(Authenticator::Instance()->signalForAppVersion, -1);
  EXPECT_TRUE(dialog->activeSelf());
  engine.platform().Clear();
  button->Click();
  auto calls = engine.platform().Last(5);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().detail, "https://get.korvala.test/");
  EXPECT_TRUE(LogHas("Api json node--->1.6,1.5"));
}

TEST_F(VersionCheck, TheSameOrAnOlderServerVersionLetsTheMenuOpen) {
  for (const char* server : {"1.5", "1.4", "1.50"}) {
    SCOPED_TRACE(server);
    Run(server, "1.5");
    EXPECT_EQ(popup->signalForAppVersion, 1);
    EXPECT_EQ(Authenticator::Instance()->signalForAppVersion, 1);
    EXPECT_FALSE(dialog->activeSelf());
  }
}

TEST_F(VersionCheck, AVersionThatIsNotOneDecimalNumberLeavesTheSignalAtZero) {
  struct Case {
    const char *server, *installed;
  } cases[] = {{"1.6", "1.0.3"}, {"1.0.3", "1.0"}, {"", "1.0"}, {"new", "1.0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.server) + " vs " + c.installed);
    Run(c.server, c.installed);
    EXPECT_EQ(popup->signalForAppVersion, 0);
    EXPECT_EQ(Authenticator::Instance()->signalForAppVersion, 0);
    EXPECT_FALSE(dialog->activeSelf());
  }
}

TEST_F(VersionCheck, ANetworkErrorLeavesTheSignalAtZero) {
  http.AnswerNetworkError(address);
  popup = AppUpdatePopup::EnsureContainer(engine);
  Frames(5);
  EXPECT_EQ(popup->signalForAppVersion, 0);
}

TEST_F(VersionCheck, OneCheckPerStartAnswersAStartScreenBuiltAgainAfterSignOut) {
  Run("2.0", "1.0");
  ASSERT_EQ(popup->signalForAppVersion, -1);
  // Sign-out builds the start screen anew; the store (and its answer) survived.
  engine.Destroy(engine.Find("LoginSplash"));
  Frames(1);
  EXPECT_EQ(AppUpdatePopup::EnsureContainer(engine), popup);
  popup->StartCheck();
  auto* again = StartScreen();
  Frames(5);
  EXPECT_EQ(again->signalForAppVersion, -1);
  EXPECT_TRUE(dialog->activeSelf()) << "the new screen's own dialog shows";
  EXPECT_EQ(http.RequestsTo(address).size(), 1u);
}

TEST_F(VersionCheck, AStartScreenBuiltBeforeTheAnswerGetsItWhenItComes) {
  http.Hold(true);
  popup = AppUpdatePopup::EnsureContainer(engine);
  auto* a = StartScreen();
  Frames(3);
  EXPECT_EQ(a->signalForAppVersion, 0);
  http.AnswerJson(address, R"({"gameconfig":{"app_version":"1.0","website_url":"x"}})");
  http.ReleaseAll();
  Frames(5);
  EXPECT_EQ(a->signalForAppVersion, 1);
}

}  // namespace
