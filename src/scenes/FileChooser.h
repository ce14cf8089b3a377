// The desktop file chooser: an in-app panel, built from screen objects, that lets the player walk
// the disk's folders and pick one file (the profile window uses it for a new picture). It lists a
// folder's sub-folders first, then the files with one of the wanted extensions, a page of rows at a
// time, and answers the chosen file's absolute path through a Reply ("" when the player cancels).
//
//   eng::Reply<std::string> r = chooser->Choose("Select a PNG image", home, {".png", ".jpg", ".jpeg"});
//   std::string path = co_await r;
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"

namespace scenes {

class FileChooser : public eng::Behaviour {
 public:
  static constexpr size_t kRowsPerPage = 8;

  ~FileChooser() override;

  // Opens the panel at `folder` (the home folder, then "/", when `folder` is not a readable folder).
  // Hidden entries (names starting with ".") are left out; files are kept when their extension is
  // one of `extensions`, compared without regard to case (a leading "." is optional; an empty list
  // keeps every file). Sub-folders come first, then files, each group sorted by name without regard
  // to case. Answers the chosen file's absolute path, or "" when the player cancels. A second Choose
  // while one is open cancels the first (whose reply answers ""); so does closing or destroying the
  // panel.
  eng::Reply<std::string> Choose(const std::string& title, const std::string& folder,
                                 std::vector<std::string> extensions);
  bool IsOpen() const { return open_; }

  const std::string& folder() const { return folder_; }  // absolute, symlinks resolved
  // The whole listing in order (across pages), folders with a trailing "/".
  std::vector<std::string> Entries() const;
  size_t page() const { return page_; }  // from 0
  size_t PageCount() const;
  bool CannotOpen() const { return cannotOpen_; }  // the folder shown could not be read

  // What the buttons do, callable directly by automation and tests.
  void OpenEntry(size_t index);  // index into Entries(): a folder opens, a file is the answer
  void Up();                     // the parent folder
  void Cancel();
  void NextPage();
  void PreviousPage();

  // The objects the builder made, which the listing refreshes.
  struct Parts {
    eng::Handle<eng::ScreenObject> title, path, note, pageLabel, up, previous, next;
    std::vector<eng::Handle<eng::ScreenObject>> rows;
  };
  Parts parts;

  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  struct Entry {
    std::string name;
    bool folder = false;
  };
  void Show(const std::string& folder);  // lists `folder` (already absolute) from its first page
  void Refresh();
  void Close(const std::string& answer);

  bool open_ = false;
  uint64_t request_ = 0;  // counts Choose calls, so a late abandon notice finds its own request
  eng::ReplySender<std::string> sender_;
  std::vector<std::string> extensions_;  // lower case, each starting with "."
  std::string folder_;
  std::vector<Entry> entries_;
  bool cannotOpen_ = false;
  size_t page_ = 0;
};

// The text cut from the left to at most `maxChars` characters (UTF-8 aware), starting with "..."
// when it was cut, so that the end of a long path stays visible.
std::string ShortenFromLeft(const std::string& text, size_t maxChars);

// Builds the inactive panel as a child of `root` named `name`: a full-screen dark overlay with a
// card holding the title, the folder's path, a page of rows ("FileRow0".."FileRow7", each with a
// child "Text"), the "Up", "Previous", "Next" and "Cancel" buttons and a "Page i of n" label.
// Answers the FileChooser component on the panel.
FileChooser* BuildFileChooser(eng::Engine& e, eng::ScreenObject* root, const std::string& name);

}  // namespace scenes
