/*
 * Keeps one picture file per player in a folder and reads files back with a content type taken
 * from their bytes. Saving goes through a temporary file whose name starts with a dot, which the
 * name check in Load refuses, so a half-written upload cannot be served.
 */
#include "Pictures.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Values.h"

namespace korvala {

namespace fs = std::filesystem;

// Creates missing parent folders too, and throws if that fails.
PictureStore::PictureStore(std::string folder) : folder_(std::move(folder)) { fs::create_directories(folder_); }

std::string PictureStore::SniffType(const std::string& b) {
  auto starts = [&](std::string_view prefix) { return b.size() >= prefix.size() && b.compare(0, prefix.size(), prefix) == 0; };
  if (starts("\xFF\xD8\xFF")) return "image/jpeg";
  if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  // Bytes 4 to 7 hold the RIFF size, so they are skipped.
  if (b.size() >= 12 && starts("RIFF") && b.compare(8, 4, "WEBP") == 0) return "image/webp";
  return {};
}

// The leading-dot rule also stops "..", and slashes are outside the allowed set.
bool PictureStore::IsSafeName(const std::string& name) {
  if (name.empty() || name.size() > 100 || name.front() == '.') return false;
  for (char ch : name) {
    bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '.' ||
              ch == '_' || ch == '-';
    if (!ok) return false;
  }
  return true;
}

bool PictureStore::Save(const std::string& playerId, const std::string& bytes) {
  if (!IsPlayerId(playerId)) return false;
  fs::path target = fs::path(folder_) / FileNameFor(playerId);
  // In the same folder as the target, so the rename stays within one file system; the random part
  // keeps simultaneous uploads apart.
  fs::path temp = fs::path(folder_) / (".upload-" + RandomHex(8));
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::error_code ec;
      fs::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) fs::remove(temp, ec);
  return !ec;
}

std::optional<PictureStore::Picture> PictureStore::Load(const std::string& name) const {
  if (!IsSafeName(name)) return std::nullopt;
  std::ifstream in(fs::path(folder_) / name, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream data;
  data << in.rdbuf();
  Picture p{data.str(), {}};
  p.contentType = SniffType(p.bytes);
  if (p.contentType.empty()) p.contentType = "application/octet-stream";
  return p;
}

}  // namespace korvala
