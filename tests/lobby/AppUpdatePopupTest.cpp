// The version check of the update dialog: which server versions ask for an update, what the
// dialog's button opens, and the answers that leave the start screen waiting.
#include <gtest/gtest.h>

#include "../backend/BackendFixture.h"
#include "backend/AppUpdatePopup.h"
#include "backend/SignIn.h"
#include "config/StaticGameVariablesController.h"

using namespace backend_test;

namespace {

class VersionCheck : public BackendFixture {
 protected:
  std::string address = Url("api/check/app/version");
  AppUpdatePopup* popup = nullptr;
  eng::ScreenObject *dialog = nullptr, *button = nullptr;

  void TearDown() override {
    StaticGameVariablesController::onStartVersionCheck = nullptr;
    BackendFixture::TearDown();
  }
  void Run(const std::string& server, const std::string& installed) {
    engine.device().SetAppVersion(installed);
    http.AnswerJson(address, R"({"gameconfig":{"app_version":")" + server +
                                 R"(","website_url":"https://get.korvala.test/"}})");
    auto* root = engine.CreateRoot("UpdateHolder");
    dialog = root->CreateChild("UpdateDialog");
    button = dialog->CreateChild("UpdateButton");
    dialog->SetActive(false);
    popup = root->AddComponent<AppUpdatePopup>();
    popup->dialog = dialog->handle();
    popup->button = button->handle();
    AppUpdatePopup::InstallVersionCheck();
    // As a scene builds it: the fields are filled before the holder wakes.
    engine.BeginBuild();
    auto* holder = engine.CreateRoot("StaticGameVariablesContainer");
    auto* sgv = holder->AddComponent<StaticGameVariablesController>();
    sgv->appUpdatePopup = popup->handle();
    engine.EndBuild();
    Frames(5);
  }
};

TEST_F(VersionCheck, ANewerServerVersionShowsTheDialogWhoseButtonOpensTheDownloadPage) {
  Run("1.6", "1.5");
  EXPECT_EQ(popup->signalForAppVersion, -1);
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
    EXPECT_FALSE(dialog->activeSelf());
  }
}

TEST_F(VersionCheck, TheAnswerReachesTheStartScreensAuthenticator) {
  auto* a = engine.CreateRoot("Auth")->AddComponent<Authenticator>();
  a->checkVersionHere = false;
  engine.device().SetAppVersion("1.0");
  http.AnswerJson(address, R"({"gameconfig":{"app_version":"2.0","website_url":"x"}})");
  auto* p = engine.CreateRoot("Popup")->AddComponent<AppUpdatePopup>();
  p->authObjectUsed = a->handle<Authenticator>();
  p->StartTask(p->CheckVersion());
  Frames(5);
  EXPECT_EQ(a->signalForAppVersion, -1);
}

TEST_F(VersionCheck, ANetworkErrorLeavesTheSignalAtZero) {
  http.AnswerNetworkError(address);
  auto* p = engine.CreateRoot("Popup")->AddComponent<AppUpdatePopup>();
  p->StartTask(p->CheckVersion());
  Frames(5);
  EXPECT_EQ(p->signalForAppVersion, 0);
}

}  // namespace
