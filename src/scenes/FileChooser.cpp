#include "FileChooser.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "Widgets.h"

namespace scenes {

namespace fs = std::filesystem;

namespace {

using eng::Vec2;

constexpr Vec2 kCardSize{640, 1120};
constexpr Vec2 kRowSize{580, 82};
constexpr float kFirstRowY = 240, kRowStep = 90;
// The page buttons sit clear of the last row, and Cancel clear of them (at least 20 apart).
constexpr Vec2 kNavSize{190, 64}, kCancelSize{240, 72};
constexpr size_t kPathChars = 34;  // what fits on the path line at its font size
constexpr size_t kRowChars = 36;   // what fits on a row
constexpr eng::Color kFolderRow = palette::Blue;
constexpr eng::Color kFileRow = palette::Raised;

std::string Lower(std::string s) {
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Name order without regard to case; names that differ only in case keep a fixed order.
bool NameBefore(const std::string& a, const std::string& b) {
  std::string la = Lower(a), lb = Lower(b);
  return la != lb ? la < lb : a < b;
}

bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

size_t CharCount(const std::string& s) {
  return size_t(std::count_if(s.begin(), s.end(), [](char c) { return !IsContinuationByte(c); }));
}

// The byte offset at which the last `n` characters of `s` start.
size_t TailStart(const std::string& s, size_t n) {
  size_t i = s.size();
  while (i > 0 && n > 0) {
    --i;
    if (!IsContinuationByte(s[i])) --n;
  }
  return i;
}

// The byte offset just past the first `n` characters of `s`.
size_t HeadEnd(const std::string& s, size_t n) {
  size_t i = 0;
  while (i < s.size() && n > 0) {
    ++i;
    while (i < s.size() && IsContinuationByte(s[i])) ++i;
    --n;
  }
  return i;
}

// A long entry name is cut in the middle so that its start and its extension both stay visible.
std::string ShortenMiddle(const std::string& text, size_t maxChars) {
  if (CharCount(text) <= maxChars || maxChars <= 3) return text;
  size_t keep = maxChars - 3, tail = keep / 2, head = keep - tail;
  return text.substr(0, HeadEnd(text, head)) + "..." + text.substr(TailStart(text, tail));
}

std::string NormaliseExtension(std::string ext) {
  ext = Lower(std::move(ext));
  if (!ext.empty() && ext[0] != '.') ext.insert(ext.begin(), '.');
  return ext;
}

// The folder's absolute path with symlinks resolved, when it is a folder whose entries can be read.
bool ReadableFolder(const std::string& folder, std::string* resolved) {
  if (folder.empty()) return false;
  std::error_code ec;
  fs::path p = fs::canonical(folder, ec);
  if (ec || !fs::is_directory(p, ec) || ec) return false;
  fs::directory_iterator it(p, ec);
  if (ec) return false;
  *resolved = p.string();
  return true;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

}  // namespace

std::string ShortenFromLeft(const std::string& text, size_t maxChars) {
  if (CharCount(text) <= maxChars) return text;
  if (maxChars <= 3) return text.substr(TailStart(text, maxChars));
  return "..." + text.substr(TailStart(text, maxChars - 3));
}

FileChooser::~FileChooser() {
  // Normally OnDisable or OnDestroy has answered already; this covers a component that was never
  // woken (its panel was opened while its parent was inactive). A Send to a task whose owner is
  // gone does nothing.
  sender_.Send("");
}

eng::Reply<std::string> FileChooser::Choose(const std::string& title, const std::string& folder,
                                            std::vector<std::string> extensions) {
  auto made = eng::MakeReply<std::string>();
  if (IsDestroyed() || !object()) {
    made.second.Send("");
    return std::move(made.first);
  }
  // The earlier request is answered last, once this one is set up, so that its task may even
  // call Choose again from its answer.
  eng::ReplySender<std::string> earlier = std::exchange(sender_, made.second);
  uint64_t request = ++request_;
  open_ = true;
  // Nobody is left to read the answer once the reply is dropped: the panel closes.
  eng::Handle<FileChooser> self = handle<FileChooser>();
  sender_.OnAbandon([self, request] {
    auto* c = self.get();
    if (c && c->open_ && c->request_ == request) c->Close("");
  });
  extensions_.clear();
  for (auto& x : extensions) extensions_.push_back(NormaliseExtension(std::move(x)));

  std::string start;
  if (!ReadableFolder(folder, &start) && !ReadableFolder(HomeFolder(), &start)) start = "/";
  if (auto* t = parts.title.get()) t->SetText(title);
  object()->SetAsLastSibling();  // above the window that asked
  object()->SetActive(true);
  Show(start);
  earlier.Send("");
  return std::move(made.first);
}

std::vector<std::string> FileChooser::Entries() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (auto& e : entries_) out.push_back(e.folder ? e.name + "/" : e.name);
  return out;
}

size_t FileChooser::PageCount() const {
  return std::max<size_t>(1, (entries_.size() + kRowsPerPage - 1) / kRowsPerPage);
}

void FileChooser::Show(const std::string& folder) {
  folder_ = folder;
  entries_.clear();
  page_ = 0;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  cannotOpen_ = bool(ec);
  std::vector<Entry> folders, files;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    // The status follows symlinks: a link to a folder lists as a folder, a broken or looping link
    // (whose status cannot be read) is left out.
    std::error_code sec;
    fs::file_status st = it->status(sec);
    if (sec) continue;
    if (fs::is_directory(st)) {
      folders.push_back({std::move(name), true});
    } else if (fs::is_regular_file(st)) {
      std::string ext = Lower(it->path().extension().string());
      if (extensions_.empty() || std::find(extensions_.begin(), extensions_.end(), ext) != extensions_.end())
        files.push_back({std::move(name), false});
    }
  }
  auto byName = [](const Entry& a, const Entry& b) { return NameBefore(a.name, b.name); };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  entries_ = std::move(folders);
  entries_.insert(entries_.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
  Refresh();
}

void FileChooser::Refresh() {
  if (auto* p = parts.path.get()) p->SetText(ShortenFromLeft(folder_, kPathChars));
  if (auto* n = parts.note.get()) {
    std::string note = cannotOpen_ ? "Cannot open this folder" : entries_.empty() ? "This folder is empty" : "";
    n->SetText(note);
    n->SetActive(!note.empty());
  }
  for (size_t i = 0; i < parts.rows.size(); ++i) {
    auto* row = parts.rows[i].get();
    if (!row) continue;
    size_t index = page_ * kRowsPerPage + i;
    row->SetActive(index < entries_.size());
    if (index >= entries_.size()) continue;
    const Entry& e = entries_[index];
    if (auto* pic = row->picture()) pic->color = e.folder ? kFolderRow : kFileRow;
    if (auto* label = row->FindChild("Text")) {
      label->SetText(ShortenMiddle(e.folder ? e.name + "/" : e.name, kRowChars));
      label->text()->bold = e.folder;
    }
  }
  if (auto* l = parts.pageLabel.get())
    l->SetText("Page " + std::to_string(page_ + 1) + " of " + std::to_string(PageCount()));
  auto enable = [](const eng::Handle<eng::ScreenObject>& h, bool on) {
    if (auto* o = h.get(); o && o->button()) o->button()->interactable = on;
  };
  fs::path here(folder_);
  enable(parts.up, here.has_parent_path() && here.parent_path() != here);
  enable(parts.previous, page_ > 0);
  enable(parts.next, page_ + 1 < PageCount());
}

void FileChooser::OpenEntry(size_t index) {
  if (!open_ || index >= entries_.size()) return;
  const Entry e = entries_[index];
  fs::path p = fs::path(folder_) / e.name;
  if (!e.folder) {
    Close(p.string());
    return;
  }
  // Opening a folder by its real path keeps a link back to an ancestor from growing the path
  // without end: it simply leads to that ancestor.
  std::error_code ec;
  fs::path real = fs::canonical(p, ec);
  Show(ec ? p.lexically_normal().string() : real.string());
}

void FileChooser::Up() {
  if (!open_) return;
  fs::path here(folder_);
  if (!here.has_parent_path() || here.parent_path() == here) return;
  Show(here.parent_path().string());
}

void FileChooser::Cancel() {
  if (open_) Close("");
}

void FileChooser::NextPage() {
  if (!open_ || page_ + 1 >= PageCount()) return;
  ++page_;
  Refresh();
}

void FileChooser::PreviousPage() {
  if (!open_ || page_ == 0) return;
  --page_;
  Refresh();
}

void FileChooser::Close(const std::string& answer) {
  // Everything is put away before the answer goes out: the waiting task resumes inside Send and
  // may open the chooser again.
  open_ = false;
  eng::ReplySender<std::string> sender = std::exchange(sender_, {});
  if (auto* o = object(); o && !IsDestroyed()) o->SetActive(false);
  sender.Send(answer);
}

void FileChooser::Update() {
  if (open_ && eng::Input::GetKeyDown("Escape")) Cancel();
}

// The panel going away (hidden by someone else, or destroyed) cancels the open request, so the
// task waiting for it never hangs.
void FileChooser::OnDisable() {
  Cancel();
}
void FileChooser::OnDestroy() {
  Cancel();
}

FileChooser* BuildFileChooser(eng::Engine& e, eng::ScreenObject* root, const std::string& name) {
  auto* panel = FullPanel(e, root, name, palette::Shade);
  auto* card = Place(panel, name + "Card", {360, 640}, kCardSize);
  card->AddPicture(CardPicture(kCardSize, 30, kWindowHeader));
  auto* chooser = panel->AddComponent<FileChooser>();
  eng::Handle<FileChooser> h = chooser->handle<FileChooser>();
  auto& parts = chooser->parts;

  parts.title =
      Label(card, "FileTitle", "", {kCardSize.x / 2, 56}, {kCardSize.x - 60, 70}, 40, palette::Accent, true)->handle();
  parts.up = Button(card, "FileUp", "Up", {90, 140}, {120, 64}, palette::Blue, [h] {
               if (auto* c = h.get()) c->Up();
             })->handle();
  auto* path = Label(card, "FilePath", "", {390, 140}, {450, 50}, 22, palette::Muted);
  path->text()->align = eng::Align::Left;
  parts.path = path->handle();
  // Shown only when there are no rows, so it takes the first row's place.
  auto* note = Label(card, "FileNote", "", {kCardSize.x / 2, kFirstRowY}, {kCardSize.x - 60, 40}, 24, palette::Accent);
  note->SetActive(false);
  parts.note = note->handle();

  for (size_t i = 0; i < FileChooser::kRowsPerPage; ++i) {
    auto* row = Button(card, "FileRow" + std::to_string(i), "", {kCardSize.x / 2, kFirstRowY + kRowStep * float(i)},
                       kRowSize, kFileRow, [h, i] {
                         if (auto* c = h.get()) c->OpenEntry(c->page() * FileChooser::kRowsPerPage + i);
                       });
    auto* label = row->FindChild("Text");
    label->size = {kRowSize.x - 48, kRowSize.y};
    label->text()->align = eng::Align::Left;
    label->text()->fontSize = 26;
    label->text()->bold = false;
    row->SetActive(false);
    parts.rows.push_back(row->handle());
  }

  const float lastRowBottom = kFirstRowY + kRowStep * float(FileChooser::kRowsPerPage - 1) + kRowSize.y / 2;
  const float navY = lastRowBottom + 20 + kNavSize.y / 2;
  parts.previous = Button(card, "FilePrevious", "Previous", {120, navY}, kNavSize, palette::Blue, [h] {
                     if (auto* c = h.get()) c->PreviousPage();
                   })->handle();
  parts.pageLabel =
      Label(card, "FilePage", "Page 1 of 1", {kCardSize.x / 2, navY}, {200, 50}, 24, palette::Muted)->handle();
  parts.next = Button(card, "FileNext", "Next", {kCardSize.x - 120, navY}, kNavSize, palette::Blue, [h] {
                 if (auto* c = h.get()) c->NextPage();
               })->handle();
  Button(card, "FileCancel", "Cancel", {kCardSize.x / 2, kCardSize.y - 18 - kCancelSize.y / 2}, kCancelSize,
         palette::Red, [h] {
    if (auto* c = h.get()) c->Cancel();
  });
  panel->SetActive(false);
  return chooser;
}

}  // namespace scenes
