// The profile picture on the loopback HTTP client and the loopback picture picker: the upload's
// fields, file name and type, its outcomes, the reload with its fallback to "pic_url", the menu's
// picture at start, the rename dialog with and without a code, and Logout.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "BackendFixture.h"
#include "backend/EditProfileController.h"
#include "config/PrefKeys.h"

namespace {

using backend_test::BackendFixture;
using backend_test::Url;
using eng::net::HttpMethod;
using eng::net::HttpResult;

// SetUp stores this id under PID, and the tests expect it back in the upload's "playerid" field,
// in the uploaded file name and in the address Stored() builds.
constexpr char kPid[] = "P1001";
const std::string kUpload = Url("api/player/profile/image/update");

// A w × h picture in the binary PPM form, which the built-in decoder reads.
std::string Ppm(int w, int h, unsigned char shade = 200) {
  // The header is plain text and the pixels follow at three bytes each: Ppm(4, 3) is "P6\n4
  // 3\n255\n", 11 bytes, and then 36 bytes of shade. Different sizes let a test tell by the width
  // which picture was decoded.
  std::string s = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  // Widening w first makes the whole product size_t, so it is not computed in int.
  s.append(size_t(w) * h * 3, char(shade));
  return s;
}

// Wraps raw picture bytes as a plain 200 reply, for the addresses that a reload or the menu
// downloads from.
HttpResult PictureAt(const std::string& bytes) {
  HttpResult r;
  r.status = 200;
  r.body = bytes;
  return r;
}

// Builds the smallest scene the controller can work on: two pictures, a loading indicator and the
// controller on their root. The raw pointers refer to objects of the engine, while the controller
// gets handles to the same objects.
class ProfileFixture : public BackendFixture {
 public:  // the case tables arrange through it
  EditProfileController* edit = nullptr;
  // Shared with the controller, so a test can queue answers before a tap and read the recorded
  // requests after it.
  std::shared_ptr<backend::LoopbackPicturePicker> picker = std::make_shared<backend::LoopbackPicturePicker>();
  eng::ScreenObject *proPic = nullptr, *panelPic = nullptr, *loading = nullptr;

  // The order matters: the base SetUp comes first because prefs and engine are used right after
  // it, and the controller's fields are filled before the first frame, in which its Start runs.
  void SetUp() override {
    BackendFixture::SetUp();
    prefs().SetString(PrefKeys::PID, kPid);
    auto* root = engine.CreateRoot("Profile");
    proPic = root->CreateChild("Pro_Pic");
    proPic->AddPicture();
    panelPic = root->CreateChild("ProfilePhotoPanel");
    panelPic->AddPicture();
    loading = root->CreateChild("loading");
    // Starts hidden, so a visible indicator during a test can only come from the controller.
    loading->SetActive(false);
    edit = root->AddComponent<EditProfileController>();
    edit->Pro_Pic = proPic->handle();
    edit->ProfilePhotoPanel = panelPic->handle();
    edit->loading = loading->handle();
    edit->picker = picker;
    Frames(1);  // Start: the 1 × 1 texture
  }
  // Advances game time far enough for a pick, its upload and the handling of the reply to finish,
  // unless the test holds the reply back.
  void Settle(double seconds = 1) { eng::headless::Advance(engine, seconds); }
  std::string PicUrl() { return prefs().GetString(PrefKeys::pic_url); }
  // What "pic_url" must hold after a confirmed upload. It lies under "storage/Profile/", while the
  // reload tests expect a picture named by "pic_name" directly under "storage/".
  std::string Stored() const { return Url("storage/Profile/pp") + kPid + ".jpg"; }
  // Queues the picker's answer for one tap. The path ends in "face.png", yet the uploads are
  // expected as "pp" + id + ".jpg", so the name sent does not come from the chosen file.
  void Pick(std::string bytes, std::string permission = "Granted") {
    picker->QueueAnswer({std::move(permission), "/home/me/face.png", std::move(bytes)});
  }
};

TEST_F(ProfileFixture, GalleryPictureIsUploadedUnchangedAsJpgAndBecomesTheStoredPicture) {
  const std::string bytes = Ppm(4, 3);
  Pick(bytes);
  http.AnswerJson(kUpload, R"({"notice":"Image Updated"})");
  // Keeps the reply back through the next Settle. Without it the upload would be over before the
  // check that the indicator is showing.
  http.Hold(true);
  edit->GetPictureFromGallery();
  Settle();
  EXPECT_TRUE(loading->activeSelf());  // while the upload runs
  http.ReleaseAll();
  Settle();

  ASSERT_EQ(picker->galleryRequests.size(), 1u);
  EXPECT_EQ(picker->galleryRequests[0].mimeType, "image/png");
  EXPECT_EQ(picker->galleryRequests[0].title, "Select a PNG image");
  EXPECT_EQ(picker->galleryRequests[0].maxSize, 512);
  EXPECT_TRUE(LogHas("Permission result: Granted"));

  auto sent = http.RequestsTo(kUpload);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, HttpMethod::PostMultipart);
  EXPECT_EQ(sent[0].fields, (eng::net::FormFields{{"playerid", kPid}}));
  ASSERT_TRUE(sent[0].file);
  EXPECT_EQ(sent[0].file->fieldName, "profile_img");
  EXPECT_EQ(sent[0].file->fileName, std::string("pp") + kPid + ".jpg");
  EXPECT_EQ(sent[0].file->contentType, "image/jpg");
  // The bytes are still the PPM that was picked: the .jpg name and the image/jpg type are only
  // labels, and nothing is encoded again on this path.
  EXPECT_EQ(sent[0].file->bytes, bytes);

  EXPECT_EQ(PicUrl(), Stored());
  auto& avatar = GameManager::Instance().avatarMy;
  // Fatal on purpose, because the next lines dereference the avatar.
  ASSERT_TRUE(avatar);
  EXPECT_EQ(avatar->width(), 4);
  // Both pictures must hold the very image that GameManager holds, not copies of equal size.
  EXPECT_EQ(proPic->picture()->image, avatar);
  EXPECT_EQ(panelPic->picture()->image, avatar);
  EXPECT_FALSE(loading->activeSelf());
}

// Only "Image Updated" stores the address; every other outcome leaves "pic_url" as it was, so the
// provider picture is uploaded again at the next reload.
TEST_F(ProfileFixture, UploadOutcomes) {
  // One row for each way the upload can end. A null logged means that the row makes no claim about
  // the log, not that the log must be empty.
  struct Case {
    const char* what;
    std::function<void(eng::net::LoopbackHttp&)> answer;
    bool stored;
    const char* logged;
  };
  const Case cases[] = {
      {"updated", [](auto& h) { h.AnswerJson(kUpload, R"({"notice":"Image Updated"})"); }, true, nullptr},
      {"other notice", [](auto& h) { h.AnswerJson(kUpload, R"({"notice":"Invalid Image"})"); }, false, "error"},
      {"not JSON", [](auto& h) { h.AnswerBody(kUpload, "<html>"); }, false, "error"},
      {"HTTP error", [](auto& h) { h.AnswerBody(kUpload, "oops", 500); }, false, nullptr},
      {"network error", [](auto& h) { h.AnswerNetworkError(kUpload); }, false, "connection refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Put back for every row, because the "updated" row replaces it with Stored() and the rows
    // after it expect the provider address to survive.
    prefs().SetString(PrefKeys::pic_url, "https://provider.test/me.jpg");
    // Two rows look for the same word "error", so a line left from one row must not satisfy the
    // next.
    eng::Log::Clear();
    c.answer(http);
    Pick(Ppm(2, 2));
    edit->GetPictureFromGallery();
    Settle();
    EXPECT_EQ(PicUrl(), c.stored ? Stored() : "https://provider.test/me.jpg");
    if (c.logged) {
      EXPECT_TRUE(LogContains(c.logged));
    }
    // The indicator has to go away after failures too, or the player would be left looking at it.
    EXPECT_FALSE(loading->activeSelf());
  }
}

TEST_F(ProfileFixture, NothingIsUploadedWithoutAPicture) {
  // Each row stops the pick at a different point: before the chooser opens, at the permission, and
  // at decoding the bytes.
  struct Case {
    const char* what;
    std::function<void(ProfileFixture&)> arrange;
    const char* logged;
  };
  const Case cases[] = {
      {"gallery busy", [](ProfileFixture& f) { f.picker->galleryBusy = true; }, nullptr},
      {"permission refused", [](ProfileFixture& f) { f.picker->QueueAnswer({"Denied", "", ""}); },
       "Permission result: Denied"},
      {"file that is not a picture", [](ProfileFixture& f) { f.Pick("just text"); }, "OOPS, Image is empty!!!!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    eng::Log::Clear();
    // The first row leaves the picker busy. Without this reset the later rows would be turned away
    // as well, and their expected log lines would not appear. It must come before arrange, which
    // sets the flag.
    picker->galleryBusy = false;
    c.arrange(*this);
    edit->GetPictureFromGallery();
    Settle();
    // The requests are not cleared between rows, so an upload by any earlier row would show up
    // here too.
    EXPECT_TRUE(http.RequestsTo(kUpload).empty());
    if (c.logged) {
      EXPECT_TRUE(LogHas(c.logged));
    }
    EXPECT_FALSE(loading->activeSelf());
  }
}

// The desktop picker: the file chooser answers later; until then the picker is busy, and the
// chosen file is read from the disk (nothing when the player cancelled or the file is too big).
TEST_F(ProfileFixture, DesktopPickerReadsTheFileTheChooserNamesOnceItAnswers) {
  // The process id in the name keeps test runs that go on at the same time out of each other's
  // files.
  const auto dir = std::filesystem::temp_directory_path() / ("korvala-picker-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string face = (dir / "face.ppm").string(), big = (dir / "big.ppm").string();
  std::ofstream(face, std::ios::binary) << Ppm(3, 2);
  // One byte over the limit, the smallest size that has to be refused.
  std::ofstream(big, std::ios::binary) << std::string(backend::FilePicturePicker::kMaxBytes + 1, 'x');
  backend::FilePicturePicker::Done answer;
  std::vector<backend::PickRequest> asked;
  // This chooser does not answer by itself: it notes the request and parks the callback in answer,
  // so the test decides when the player has chosen.
  auto desktop = std::make_shared<backend::FilePicturePicker>(
      [&](const backend::PickRequest& r, backend::FilePicturePicker::Done done) {
        asked.push_back(r);
        answer = std::move(done);
      });
  edit->picker = desktop;
  http.AnswerJson(kUpload, R"({"notice":"Image Updated"})");
  struct Case {
    std::string chosen;
    // In order: cancelled (an empty path), too big, not on the disk, and a readable picture. Only
    // the last one may lead to an upload.
    bool uploaded;
  } cases[] = {{"", false}, {big, false}, {(dir / "missing.png").string(), false}, {face, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    http.ClearRequests();
    edit->GetPictureFromGallery();
    Settle();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(desktop->GalleryBusy()) << "the chooser is still open";
    edit->GetPictureFromGallery();  // a second tap while it is open asks nothing more
    // The callback is taken out and answer is set to null before the call, since a moved-from
    // std::function need not be empty. After that, a filled answer can only mean that a second
    // chooser was opened.
    auto done = std::move(answer);
    answer = nullptr;
    done(c.chosen);
    Settle();
    EXPECT_FALSE(desktop->GalleryBusy());
    EXPECT_FALSE(answer) << "one chooser per tap";
    EXPECT_EQ(http.RequestsTo(kUpload).size(), c.uploaded ? 1u : 0u);
  }
  // Two taps in each of four rows make eight taps but four requests, because the second tap of
  // each row found the picker busy.
  EXPECT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[0].title, "Select a PNG image");
  std::filesystem::remove_all(dir);
}

TEST_F(ProfileFixture, CameraPhotoIsLimitedTo128PixelsAndUploaded) {
  // Wider than the limit: 300 × 150 scaled to a width of 128 gives a height of 150 × 128 / 300 =
  // 64. Only the picture shown is scaled, the upload carries the full 300 × 150 bytes.
  const std::string bytes = Ppm(300, 150);
  Pick(bytes);
  http.AnswerJson(kUpload, R"({"notice":"Image Updated"})");
  edit->GetPictureFromCamera();
  Settle();
  EXPECT_EQ(picker->photoRequests, std::vector<int>{128});
  auto sent = http.RequestsTo(kUpload);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].file->bytes, bytes);
  ASSERT_TRUE(GameManager::Instance().avatarMy);
  EXPECT_EQ(GameManager::Instance().avatarMy->width(), 128);
  EXPECT_EQ(GameManager::Instance().avatarMy->height(), 64);
}

TEST_F(ProfileFixture, ReloadShowsTheStoredPictureByItsFileName) {
  // The stored name begins with a slash, and the address expected below has just one slash between
  // "storage" and the name.
  prefs().SetString(PrefKeys::pic_name, "/ppP1001.jpg");
  prefs().SetString(PrefKeys::pic_url, "https://provider.test/me.jpg");
  http.Answer(Url("storage/ppP1001.jpg"), PictureAt(Ppm(5, 5)));
  edit->LoadImageProfile();
  Settle();
  ASSERT_TRUE(GameManager::Instance().avatarMy);
  EXPECT_EQ(GameManager::Instance().avatarMy->width(), 5);
  // Once the stored picture has loaded, the provider address is neither asked for nor uploaded
  // again, although "pic_url" is long enough for the fallback.
  EXPECT_TRUE(http.RequestsTo("https://provider.test/me.jpg").empty());
  EXPECT_TRUE(http.RequestsTo(kUpload).empty());
}

TEST_F(ProfileFixture, ReloadFileNameStaysInsideThePictureFolder) {
  prefs().SetString(PrefKeys::pic_name, "../../api/x?y");
  edit->LoadImageProfile();
  Settle();
  ASSERT_FALSE(http.requests().empty());
  // Slashes and the question mark inside the name are percent-encoded, so "../../api/x?y" stays a
  // single path segment and can neither climb out of the folder nor start a query.
  EXPECT_EQ(http.requests()[0].url, Url("storage/") + "..%2F..%2Fapi%2Fx%3Fy");
}

// The fallback needs "pic_url" of at least 11 characters; then the provider picture is shown and
// uploaded (as PNG) as the stored picture.
TEST_F(ProfileFixture, FailedReloadFallsBackToPicUrl) {
  // The member stored arranges how the first download fails: an HTTP error, a network error, or a
  // 200 whose body is no picture. The last one shows that a good status alone does not count as
  // success.
  struct Case {
    std::string picUrl;
    std::function<void(eng::net::LoopbackHttp&)> stored;
    bool fallback;
  };
  const std::string stored = Url("storage/ppP1001.jpg");
  const Case cases[] = {
      {"http://a.jp", [&](auto& h) { h.AnswerBody(stored, "Not Found", 404); }, true},  // 11 characters
      {"http://a.j", [&](auto& h) { h.AnswerBody(stored, "Not Found", 404); }, false},  // 10 characters
      {"http://a.jp", [&](auto& h) { h.AnswerNetworkError(stored); }, true},
      {"http://a.jp", [&](auto& h) { h.AnswerBody(stored, "not a picture"); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picUrl);
    http.ClearRequests();
    // The avatar lives in the GameManager singleton and outlasts a row. The row without a fallback
    // expects it empty, so the previous row's picture has to go.
    GameManager::Instance().avatarMy.reset();
    prefs().SetString(PrefKeys::pic_name, "/ppP1001.jpg");
    // Set again in each row, because a successful fallback ends by storing the uploaded picture's
    // address here.
    prefs().SetString(PrefKeys::pic_url, c.picUrl);
    c.stored(http);
    // The provider answers in the 10-character row too, so a missing request there comes from the
    // length check and not from a missing reply.
    http.Answer(c.picUrl, PictureAt(Ppm(3, 2)));
    http.AnswerJson(kUpload, R"({"notice":"Image Updated"})");
    edit->LoadImageProfile();
    Settle();
    EXPECT_EQ(http.RequestsTo(c.picUrl).size(), c.fallback ? 1u : 0u);
    auto sent = http.RequestsTo(kUpload);
    ASSERT_EQ(sent.size(), c.fallback ? 1u : 0u);
    if (!c.fallback) {
      EXPECT_FALSE(GameManager::Instance().avatarMy);
      continue;
    }
    // The provider sent PPM, so the eight-byte PNG signature proves that the decoded picture was
    // encoded anew. The file name still ends in .jpg.
    EXPECT_EQ(sent[0].file->bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(sent[0].file->fileName, std::string("pp") + kPid + ".jpg");
    ASSERT_TRUE(GameManager::Instance().avatarMy);
    EXPECT_EQ(GameManager::Instance().avatarMy->width(), 3);
    EXPECT_EQ(PicUrl(), Stored());
  }
}

TEST_F(ProfileFixture, LogoutDeletesEveryKeyAndLoadsTheLoginScene) {
  bool loaded = false;
  engine.RegisterScene("LoginSplash", [&](eng::Engine&) { loaded = true; });
  // SetUp stores only PID. Without this line the check on "pic_url" below would hold even if
  // Logout left that key alone.
  prefs().SetString(PrefKeys::pic_url, "https://provider.test/me.jpg");
  edit->Logout();
  Frames(2);
  EXPECT_TRUE(loaded);
  EXPECT_FALSE(prefs().HasKey(PrefKeys::PID));
  EXPECT_FALSE(prefs().HasKey(PrefKeys::pic_url));
}

// ---- the menu's part ----------------------------------------------------------------------------------

class MenuProfileFixture : public BackendFixture {
 protected:
  eng::ScreenObject *root = nullptr, *dialog = nullptr, *input = nullptr, *avatar = nullptr;
  // Builds a fresh menu and returns before any frame has run, so prefs have to be set before the
  // call to be seen at start. Each call overwrites root and the other pointers, so a loop must
  // destroy the old root first.
  MenuProfile* Make() {
    root = engine.CreateRoot("Menu");
    avatar = root->CreateChild("Avatar");
    avatar->AddPicture();
    dialog = root->CreateChild("ChangeNameDialog");
    input = dialog->CreateChild("NewName");
    input->AddInput();
    // The dialog starts closed, so only showChangeDialog can make it active.
    dialog->SetActive(false);
    auto* m = root->AddComponent<MenuProfile>();
    m->menuAvatar = avatar->handle();
    m->changeDialog = dialog->handle();
    m->newName = input->handle();
    // Stands in for the credit request: amounts are recorded and nothing is sent.
    m->addCoinsRequest = [this](int amount) { requested.push_back(amount); };
    return m;
  }
  std::vector<int> requested;
};

TEST_F(MenuProfileFixture, ProviderPictureIsShownAtStartWhenItsAddressIsLongerThan12) {
  for (const std::string url : {"http://a.jpg", "http://ab.jpg"}) {  // 12, 13 characters
    SCOPED_TRACE(url);
    http.ClearRequests();
    GameManager::Instance().avatarMy.reset();
    prefs().SetString(PrefKeys::pic_url, url);
    // Both addresses would answer with a picture, so the 12-character one stays unloaded only
    // because of its length.
    http.Answer(url, PictureAt(Ppm(2, 2)));
    Make();
    eng::headless::Advance(engine, 0.5);
    const bool loads = url.size() > 12;
    EXPECT_EQ(http.RequestsTo(url).size(), loads ? 1u : 0u);
    EXPECT_EQ(bool(GameManager::Instance().avatarMy), loads);
    if (loads) {
      EXPECT_EQ(avatar->picture()->image, GameManager::Instance().avatarMy);
    }
    // The old menu is removed and a frame is run before the next row builds its own.
    engine.Destroy(root);
    Frames(1);
  }
}

TEST_F(MenuProfileFixture, RenameDialogOnlyActsOnTheConfiguredCode) {
  // Each row gives the configured code, the text typed into the dialog and whether the two must
  // match.
  struct Case {
    const char* code;
    const char* typed;
    bool accepted;
  };
  const Case cases[] = {
      {"", "", false},                              // no code configured: the path is off
      {"", "anything", false},                      //
      {"Qx7-Lm2p-Vr9tZ", "Ludo King", false},       // any other name: nothing happens
      {"Qx7-Lm2p-Vr9tZ", "qx7-lm2p-vr9tz", false},  // compared exactly
      {"Qx7-Lm2p-Vr9tZ", "Qx7-Lm2p-Vr9tZ", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " / " + c.typed);
    StaticStrings::addCoinsHackString = c.code;
    requested.clear();
    GameManager::Instance().nameMy = "Asha";
    auto* m = Make();
    m->showChangeDialog();
    EXPECT_TRUE(dialog->activeSelf());
    input->SetInputText(c.typed);
    m->changeUserName();
    EXPECT_EQ(requested, c.accepted ? std::vector<int>{1000000} : std::vector<int>{});
    // The dialog closes only when the code was accepted; otherwise it stays open.
    EXPECT_EQ(dialog->activeSelf(), !c.accepted);
    EXPECT_EQ(GameManager::Instance().nameMy, "Asha");  // never renames
    engine.Destroy(root);
    Frames(1);
  }
}

}  // namespace
