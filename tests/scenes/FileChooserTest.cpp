// The desktop file chooser on a real folder tree made for each test: what it lists and in which
// order, walking folders, paging, and the answer its reply gives in every way the panel can end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/engine/Engine.h"
#include "platform/headless/Automation.h"
#include "scenes/FileChooser.h"

namespace {

namespace fs = std::filesystem;
using scenes::FileChooser;

// The filter most tests pass; a case in the listing test shows that capitals and a missing dot are
// accepted too.
const std::vector<std::string> kPictures = {".png", ".jpg", ".jpeg"};

// Awaits one reply in a task of its own, as the profile window's code does.
class Asker : public eng::Behaviour {
 public:
  // No value means the task is still waiting, while "" means the request ended with nothing
  // chosen; tests rely on the difference.
  std::optional<std::string> answer;
  void Ask(eng::Reply<std::string> r) { StartTask(Await(std::move(r))); }

 private:
  // The reply is taken by value so that it lives in the coroutine's frame while the task is
  // suspended; a reference would dangle once Ask returns.
  eng::Task Await(eng::Reply<std::string> r) {
    std::string got = co_await r;
    answer = got;
  }
};

// Builds the chooser in an engine without scenes and gives each test a folder tree of its own.
// HOME is part of the state too, since the chooser falls back to it, so it is saved and put back.
class FileChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    std::error_code ec;
    // The process id keeps test programs running side by side apart, and the counter does the same
    // for the tests within one process.
    tree_ = fs::temp_directory_path(ec) /
            ("korvala-filechooser-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(tree_, ec);
    ASSERT_TRUE(fs::create_directories(tree_, ec)) << ec.message();
    // Tests compare folder() with At() as plain strings, and the chooser reports folders with
    // their links resolved, so the tree's own path must be resolved as well.
    tree_ = fs::canonical(tree_);  // the temporary folder may itself lie behind a link
    // Stays without a value when HOME is not set, so that TearDown can unset it again rather than
    // leave it empty.
    if (const char* h = std::getenv("HOME")) savedHome_ = h;
    root_ = e_.CreateRoot("Root");
    chooser_ = scenes::BuildFileChooser(e_, root_, "FileChooserPanel");
    panel_ = root_->FindChild("FileChooserPanel");
    // The asker sits on the root and not on the panel, so its task outlives a destroyed panel and
    // can still receive the answer.
    asker_ = root_->AddComponent<Asker>();
  }
  void TearDown() override {
    if (savedHome_)
      ::setenv("HOME", savedHome_->c_str(), 1);
    else
      ::unsetenv("HOME");
    std::error_code ec;
    // Folders a test made unreadable are opened up again so that they can be removed.
    for (auto it = fs::recursive_directory_iterator(tree_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    // Links are removed themselves and not followed, so a link leading back to the tree does not
    // matter here.
    fs::remove_all(tree_, ec);
  }

  // Makes missing parents as well: "real/inner" creates both folders.
  void Dir(const std::string& rel) { fs::create_directories(tree_ / rel); }
  // Does not make parents, so the folder must be created with Dir first. The temporary stream
  // closes at the end of the statement, and the file is complete when the chooser lists it.
  void File(const std::string& rel) { std::ofstream(tree_ / rel) << "x"; }
  // The empty case is handled apart because joining a path with "" adds a trailing slash, and the
  // result would no longer equal folder().
  std::string At(const std::string& rel = "") const { return (rel.empty() ? tree_ : tree_ / rel).string(); }

  eng::ScreenObject* Obj(const std::string& name) const { return panel_->FindDescendant(name); }
  std::string TextOf(const std::string& name) const {
    auto* o = Obj(name);
    return o && o->text() ? o->text()->text : "<none>";
  }
  // The number is the row's place on the current page, not the entry's index: on the second page
  // row 0 shows entry 8.
  std::string RowText(int i) const {
    auto* row = Obj("FileRow" + std::to_string(i));
    return row->FindChild("Text")->text()->text;
  }
  bool Interactable(const std::string& name) const { return Obj(name)->button()->interactable; }
  // A tap as automation makes it: only an active, interactable button answers.
  void Tap(const std::string& name) {
    // A failed assertion here returns from Tap only; the calling test carries on.
    auto* o = Obj(name);
    ASSERT_NE(o, nullptr) << name;
    ASSERT_TRUE(o->activeInHierarchy()) << name << " is hidden";
    ASSERT_TRUE(o->button() && o->button()->interactable) << name << " is not interactable";
    o->Click();
  }
  // Hands the reply to the asker, whose task then waits for it. Tests that call Choose directly
  // keep the reply in a local instead, because the panel closes once nobody waits.
  void AskAt(const std::string& folder, std::vector<std::string> extensions = kPictures) {
    asker_->Ask(chooser_->Choose("Select a PNG image", folder, std::move(extensions)));
  }

  // Declared first and so destroyed last. The raw pointers below are borrowed from the engine and
  // are not deleted here.
  eng::Engine e_{eng::Engine::Options{7, {}, false}};
  fs::path tree_;
  std::optional<std::string> savedHome_;
  eng::ScreenObject* root_ = nullptr;
  eng::ScreenObject* panel_ = nullptr;
  FileChooser* chooser_ = nullptr;
  Asker* asker_ = nullptr;
};

struct ListingCase {
  const char* what;
  // The expected names are in display order, and folders carry a trailing slash.
  std::vector<std::string> dirs, files, extensions, expected;
};

TEST_F(FileChooserTest, ListsFoldersFirstThenWantedFilesEachSortedWithoutRegardToCase) {
  const ListingCase cases[] = {
      {"folders before files, each group in name order whatever the case",
       {"beta", "Alpha", "gamma"},
       {"b.png", "A.PNG", "c.jpg", "Zed.jpeg"},
       kPictures,
       {"Alpha/", "beta/", "gamma/", "A.PNG", "b.png", "c.jpg", "Zed.jpeg"}},
      {"extensions match whatever their case; other files are left out",
       {},
       {"x.JPEG", "y.Jpg", "z.gif", "noext", "png", "w.png.txt", "v.PnG"},
       kPictures,
       {"v.PnG", "x.JPEG", "y.Jpg"}},
      {"hidden folders and files are left out",
       {".git", "src"},
       {".hidden.png", "shown.png"},
       kPictures,
       {"src/", "shown.png"}},
      {"wanted extensions may be written in capitals and without the dot", {}, {"a.png", "b.jpg"}, {"PNG"}, {"a.png"}},
      {"no wanted extensions keeps every file", {}, {"notes.txt", "b.png"}, {}, {"b.png", "notes.txt"}},
      {"a folder named like a picture is a folder, listed whatever the extensions",
       {"pics.png", "docs"},
       {},
       {".png"},
       {"docs/", "pics.png/"}},
      {"an empty folder lists nothing", {}, {}, kPictures, {}},
  };
  // Each case gets a numbered folder, so the files of one do not show up in the next.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string rel = "case" + std::to_string(n++);
    Dir(rel);
    for (auto& d : c.dirs) Dir(rel + "/" + d);
    for (auto& f : c.files) File(rel + "/" + f);
    auto r = chooser_->Choose("Pick", At(rel), c.extensions);
    EXPECT_EQ(chooser_->folder(), At(rel));
    EXPECT_EQ(chooser_->Entries(), c.expected);
    // The longest case has seven entries, so every listing fits on the first page and the rows
    // past its end must be hidden.
    for (size_t i = 0; i < FileChooser::kRowsPerPage; ++i) {
      auto* row = Obj("FileRow" + std::to_string(i));
      ASSERT_EQ(row->activeInHierarchy(), i < c.expected.size()) << i;
      if (i < c.expected.size()) {
        EXPECT_EQ(RowText(int(i)), c.expected[i]);
      }
    }
    // The note appears exactly when there is nothing to list.
    EXPECT_EQ(Obj("FileNote")->activeInHierarchy(), c.expected.empty());
    chooser_->Cancel();
  }
}

TEST_F(FileChooserTest, FolderAndFileRowsLookDifferent) {
  Dir("sub");
  File("a.png");
  auto r = chooser_->Choose("Pick", At(), kPictures);
  ASSERT_EQ(chooser_->Entries(), (std::vector<std::string>{"sub/", "a.png"}));
  EXPECT_NE(Obj("FileRow0")->picture()->color, Obj("FileRow1")->picture()->color);
  chooser_->Cancel();
}

TEST_F(FileChooserTest, FollowsLinksWithoutLooping) {
  Dir("real/inner");
  File("real/photo.png");
  // The first argument is the target and the second the link, so linkdir leads to real.
  fs::create_directory_symlink(tree_ / "real", tree_ / "linkdir");
  fs::create_symlink(tree_ / "real/photo.png", tree_ / "linkpic.png");
  fs::create_symlink(tree_ / "nowhere.png", tree_ / "broken.png");
  // A link to itself has no end to resolve to, so asking what it points at fails instead of giving
  // a file or folder.
  fs::create_symlink(tree_ / "selfloop", tree_ / "selfloop");
  // Makes a cycle: the tree holds real, and real holds a link to the tree.
  fs::create_directory_symlink(tree_, tree_ / "real/back");

  auto r = chooser_->Choose("Pick", At(), kPictures);
  // broken.png has a wanted extension, so it is its missing target that keeps it out.
  EXPECT_EQ(chooser_->Entries(), (std::vector<std::string>{"linkdir/", "real/", "linkpic.png"}))
      << "links count as what they point at; broken and looping links are left out";

  chooser_->OpenEntry(0);  // through the link
  // The folder is reported as the link's target, real, and not as linkdir.
  EXPECT_EQ(chooser_->folder(), At("real"));
  EXPECT_EQ(chooser_->Entries(), (std::vector<std::string>{"back/", "inner/", "photo.png"}));
  chooser_->OpenEntry(0);  // the link back to the tree leads to the tree itself, not deeper
  EXPECT_EQ(chooser_->folder(), At());
  chooser_->Cancel();
}

TEST_F(FileChooserTest, TheButtonsOpenAFolderGoUpAndChooseAFile) {
  Dir("holiday");
  File("holiday/beach.jpg");
  File("me.png");
  AskAt(At());
  EXPECT_TRUE(chooser_->IsOpen());
  EXPECT_TRUE(panel_->activeInHierarchy());
  EXPECT_EQ(TextOf("FileTitle"), "Select a PNG image");
  EXPECT_EQ(RowText(0), "holiday/");

  Tap("FileRow0");
  EXPECT_EQ(chooser_->folder(), At("holiday"));
  EXPECT_EQ(RowText(0), "beach.jpg");
  EXPECT_FALSE(Obj("FileRow1")->activeInHierarchy());

  Tap("FileUp");
  EXPECT_EQ(chooser_->folder(), At());
  EXPECT_EQ(chooser_->Entries(), (std::vector<std::string>{"holiday/", "me.png"}));

  // Row 1 is me.png, since the folder takes row 0 although both names are in one listing.
  Tap("FileRow1");
  EXPECT_FALSE(chooser_->IsOpen());
  EXPECT_FALSE(panel_->activeInHierarchy());
  // No frame is run between the tap and this check: choosing a file resumes the waiting task
  // within the click itself.
  ASSERT_TRUE(asker_->answer.has_value()) << "the waiting task resumed";
  EXPECT_EQ(*asker_->answer, At("me.png"));
  EXPECT_TRUE(fs::path(*asker_->answer).is_absolute());
}

TEST_F(FileChooserTest, ARelativeFolderIsShownAndAnsweredAsAnAbsolutePath) {
  File("me.png");
  std::error_code ec;
  // Gives the tree's path as seen from the working directory, so the chooser has to make it
  // absolute for folder() and for the answer.
  fs::path rel = fs::relative(tree_, fs::current_path(), ec);
  ASSERT_FALSE(ec);
  AskAt(rel.string());
  EXPECT_EQ(chooser_->folder(), At());
  chooser_->OpenEntry(0);
  EXPECT_EQ(asker_->answer, At("me.png"));
}

TEST_F(FileChooserTest, UpStopsAtTheTopFolder) {
  auto r = chooser_->Choose("Pick", "/", kPictures);
  EXPECT_EQ(chooser_->folder(), "/");
  EXPECT_FALSE(Interactable("FileUp"));
  // The button is disabled, so the method is called directly to show that it stops at the top by
  // itself.
  chooser_->Up();
  EXPECT_EQ(chooser_->folder(), "/");
  chooser_->Cancel();
}

TEST_F(FileChooserTest, PagesOfEightRows) {
  Dir("afolder");
  Dir("afolder/x");
  // The zero padding makes name order equal number order, pic00 to pic17; without it pic10 would
  // come before pic2.
  for (int i = 0; i < 18; ++i) File("pic" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".png");
  AskAt(At());
  // A copy, because the list is still needed after the chooser has changed pages and closed.
  auto all = chooser_->Entries();
  ASSERT_EQ(all.size(), 19u);
  // 18 pictures and one folder make 19 entries, since what lies inside afolder is not counted:
  // pages of 8, 8 and 3.
  EXPECT_EQ(chooser_->PageCount(), 3u);
  EXPECT_EQ(TextOf("FilePage"), "Page 1 of 3");
  EXPECT_FALSE(Interactable("FilePrevious"));
  EXPECT_TRUE(Interactable("FileNext"));

  Tap("FileNext");
  EXPECT_EQ(TextOf("FilePage"), "Page 2 of 3");
  // The second page starts at entry 8, which is pic07.png because afolder/ holds index 0.
  EXPECT_EQ(RowText(0), all[8]);
  EXPECT_TRUE(Interactable("FilePrevious"));

  Tap("FileNext");
  EXPECT_EQ(TextOf("FilePage"), "Page 3 of 3");
  EXPECT_FALSE(Interactable("FileNext"));
  // Entries 16 to 18 fill three rows, and the other five must be hidden rather than keep the names
  // of the page before.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Obj("FileRow" + std::to_string(i))->activeInHierarchy(), i < 3) << i;
  chooser_->NextPage();
  // page() counts from 0 while the label counts from 1, so 2 is "Page 3 of 3".
  EXPECT_EQ(chooser_->page(), 2u) << "no page past the last";

  Tap("FilePrevious");
  // Back on the second page, row 2 is entry 8 + 2 = 10, pic09.png.
  EXPECT_EQ(RowText(2), all[10]);
  Tap("FileRow2");  // a row answers the entry it shows on its page
  EXPECT_EQ(asker_->answer, At(all[10]));
}

TEST_F(FileChooserTest, OpeningAFolderStartsAtItsFirstPage) {
  for (int i = 0; i < 9; ++i) File("p" + std::to_string(i) + ".png");
  Dir("zz-last-but-a-folder");
  File("zz-last-but-a-folder/one.png");
  auto r = chooser_->Choose("Pick", At(), kPictures);
  // Nine pictures and a folder make ten entries, so there is a second page to leave from.
  chooser_->NextPage();
  ASSERT_EQ(chooser_->page(), 1u);
  // OpenEntry takes an index into all entries, so 0 is the folder even while the second page,
  // which does not show it, is open.
  chooser_->OpenEntry(0);  // the folder, first of all entries
  EXPECT_EQ(chooser_->folder(), At("zz-last-but-a-folder"));
  EXPECT_EQ(chooser_->page(), 0u);
  EXPECT_EQ(TextOf("FilePage"), "Page 1 of 1");
  chooser_->Cancel();
}

TEST_F(FileChooserTest, CancelAnswersNothing) {
  File("me.png");
  AskAt(At());
  Tap("FileCancel");
  // This fails for a task that is still waiting, since an optional without a value does not equal
  // "".
  EXPECT_EQ(asker_->answer, "");
  EXPECT_FALSE(chooser_->IsOpen());
  EXPECT_FALSE(panel_->activeInHierarchy());

  // The Escape key cancels too.
  asker_->answer.reset();
  // The earlier answer was cleared first, so the "" checked below can only come from the Escape
  // key.
  AskAt(At());
  e_.input().Key("Escape", true);
  // A key press is acted on when a frame runs, unlike a tap, so one frame is advanced while the
  // key is down.
  eng::headless::Advance(e_, eng::headless::kFrameTime);
  e_.input().Key("Escape", false);
  EXPECT_EQ(asker_->answer, "");
  EXPECT_FALSE(chooser_->IsOpen());
}

TEST_F(FileChooserTest, ASecondChooseCancelsTheFirst) {
  File("me.png");
  auto* second = root_->AddComponent<Asker>();
  AskAt(At());
  // The new Choose ends the first request at once, without a frame, and the same panel then serves
  // the second one.
  second->Ask(chooser_->Choose("Again", At(), kPictures));
  EXPECT_EQ(asker_->answer, "") << "the first request ends with nothing chosen";
  EXPECT_TRUE(chooser_->IsOpen());
  EXPECT_EQ(TextOf("FileTitle"), "Again");
  chooser_->OpenEntry(0);
  EXPECT_EQ(second->answer, At("me.png"));
  EXPECT_EQ(asker_->answer, "") << "the first answer does not change";
}

struct FallbackCase {
  const char* what;
  // An empty folder is a case of its own and stands for no name, not for the tree.
  std::string folder, home, expected;  // relative to the tree; "/" for the top folder
};

TEST_F(FileChooserTest, AFolderThatCannotBeShownFallsBackToHomeThenTheTop) {
  Dir("home");
  Dir("start");
  File("start/a.png");
  const FallbackCase cases[] = {
      {"a readable folder is shown", "start", "home", "start"},
      {"a missing folder falls back to home", "missing", "home", "home"},
      {"a file is not a folder", "start/a.png", "home", "home"},
      {"an empty folder name falls back to home", "", "home", "home"},
      {"no usable home either: the top folder", "missing", "missing-home", "/"},
  };
  // "/" and "" pass through unchanged. At("") would give the tree itself, and the case with an
  // empty folder name would then test a readable folder.
  auto abs = [&](const std::string& rel) { return rel == "/" ? rel : rel.empty() ? rel : At(rel); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::setenv("HOME", abs(c.home).c_str(), 1);
    // HOME is set just before each call, so the chooser has to look it up at the time of the
    // request and not once when it is built.
    auto r = chooser_->Choose("Pick", abs(c.folder), kPictures);
    EXPECT_EQ(chooser_->folder(), abs(c.expected));
    // Falling back is not reported as a failure: CannotOpen speaks of the folder now shown, and
    // that one could be read.
    EXPECT_FALSE(chooser_->CannotOpen());
    chooser_->Cancel();
  }
  ::unsetenv("HOME");
  auto r = chooser_->Choose("Pick", At("missing"), kPictures);
  EXPECT_EQ(chooser_->folder(), "/") << "no home set at all";
  chooser_->Cancel();
}

TEST_F(FileChooserTest, AFolderThatCannotBeReadShowsEmptyWithANote) {
  Dir("gone");
  File("gone/a.png");
  File("b.png");
  auto r = chooser_->Choose("Pick", At(), kPictures);
  ASSERT_EQ(chooser_->Entries()[0], "gone/");
  fs::remove_all(tree_ / "gone");  // gone between the listing and the tap
  chooser_->OpenEntry(0);
  // Unlike a starting folder, one opened from the list does not fall back: the chooser moves into
  // it and shows the note.
  EXPECT_EQ(chooser_->folder(), At("gone"));
  EXPECT_TRUE(chooser_->CannotOpen());
  EXPECT_TRUE(chooser_->Entries().empty());
  EXPECT_TRUE(Obj("FileNote")->activeInHierarchy());
  EXPECT_EQ(TextOf("FileNote"), "Cannot open this folder");
  EXPECT_FALSE(Obj("FileRow0")->activeInHierarchy());
  chooser_->Up();  // the way back still works
  // Going up reads the parent again, so the removed folder is no longer listed.
  EXPECT_EQ(chooser_->Entries(), (std::vector<std::string>{"b.png"}));
  EXPECT_FALSE(Obj("FileNote")->activeInHierarchy());
  chooser_->Cancel();
}

TEST_F(FileChooserTest, AFolderWithoutReadPermissionShowsTheNote) {
  Dir("locked");
  File("locked/a.png");
  // TearDown gives the permissions back, otherwise the tree could not be removed.
  fs::permissions(tree_ / "locked", fs::perms::none);
  std::error_code ec;
  // Permissions do not stop root, and for such a user the folder would open normally; the probe
  // finds that out before anything is expected.
  fs::directory_iterator probe(tree_ / "locked", ec);
  if (!ec) GTEST_SKIP() << "this user reads every folder (root)";
  auto r = chooser_->Choose("Pick", At(), kPictures);
  // Here the folder is opened from the list, which gives the note; the second half starts in the
  // same folder, which gives the fallback.
  chooser_->OpenEntry(0);
  EXPECT_TRUE(chooser_->CannotOpen());
  EXPECT_EQ(TextOf("FileNote"), "Cannot open this folder");
  chooser_->Cancel();
  // Asked to start there, the chooser shows the home folder instead.
  ::setenv("HOME", At().c_str(), 1);
  auto r2 = chooser_->Choose("Pick", At("locked"), kPictures);
  EXPECT_EQ(chooser_->folder(), At());
  chooser_->Cancel();
}

// However the panel goes away while a request is open, the waiting task gets "" and goes on.
TEST_F(FileChooserTest, ThePanelGoingAwayAnswersNothing) {
  File("me.png");
  AskAt(At());
  // Hiding the panel answers the request at once, so no frame is needed before the checks.
  panel_->SetActive(false);  // hidden by someone else
  EXPECT_EQ(asker_->answer, "");
  EXPECT_FALSE(chooser_->IsOpen());

  asker_->answer.reset();
  // Asking again also shows that a panel hidden from outside can be opened once more.
  AskAt(At());
  e_.Destroy(panel_);
  // Destroying is followed by a frame before the result is checked, whereas hiding was not.
  eng::headless::Advance(e_, eng::headless::kFrameTime);
  EXPECT_EQ(asker_->answer, "");
  // Looked up from the root, because panel_ must not be used once the object is gone.
  EXPECT_EQ(root_->FindChild("FileChooserPanel"), nullptr);
}

TEST_F(FileChooserTest, TheComponentDestroyedWhileOpenAnswersNothing) {
  AskAt(At());
  // Only the component goes and the panel object stays, so the answer has to come from the
  // chooser's own end and not from the panel being hidden.
  e_.Destroy(chooser_);
  eng::headless::Advance(e_, eng::headless::kFrameTime);
  EXPECT_EQ(asker_->answer, "");
}

TEST_F(FileChooserTest, ThePanelClosesWhenNobodyWaitsForTheAnswer) {
  File("me.png");
  AskAt(At());
  // The task goes with its component, and with it the reply it held, so nobody is left to receive
  // an answer. asker_ must not be used after this.
  e_.Destroy(asker_);
  eng::headless::Advance(e_, eng::headless::kFrameTime);
  EXPECT_FALSE(chooser_->IsOpen());
  EXPECT_FALSE(panel_->activeInHierarchy());
}

TEST_F(FileChooserTest, ALongPathIsShortenedFromTheLeft) {
  std::string deep = "a-rather-long-folder-name/another-long-folder-name/pictures";
  Dir(deep);
  auto r = chooser_->Choose("Pick", At(deep), kPictures);
  std::string shown = TextOf("FilePath");
  EXPECT_EQ(shown.substr(0, 3), "...");
  // "/pictures" is nine characters: the end of the path, which tells the user where they are, is
  // what survives.
  EXPECT_EQ(shown.substr(shown.size() - 9), "/pictures");
  EXPECT_LT(shown.size(), At(deep).size());
  chooser_->Cancel();
}

TEST(FileChooserShorten, KeepsTheEndAndWholeCharacters) {
  struct Case {
    std::string in;
    // The limit counts characters, the three dots included.
    size_t max;
    std::string out;
  } cases[] = {
      {"/home/me", 20, "/home/me"},
      {"/home/me", 8, "/home/me"},
      {"/home/me/pictures", 10, "...ictures"},
      // "/h/été" is 6 characters in 8 bytes: lengths count characters, and no cut splits one.
      {"/h/\xC3\xA9t\xC3\xA9", 6, "/h/\xC3\xA9t\xC3\xA9"},
      {"/h/\xC3\xA9t\xC3\xA9", 5, "...t\xC3\xA9"},
      {"/h/\xC3\xA9\xC3\xA9\xC3\xA9", 5, "...\xC3\xA9\xC3\xA9"},
      {"abcdef", 2, "ef"},
  };
  // With a limit of 10, "/home/me/pictures" keeps three dots and its last seven characters,
  // "ictures". A text that just fits, 8 of 8, is left whole, and a limit of 2 has no room for
  // dots, so only the last two characters remain.
  for (const auto& c : cases) EXPECT_EQ(scenes::ShortenFromLeft(c.in, c.max), c.out) << c.in << " " << c.max;
}

}  // namespace
