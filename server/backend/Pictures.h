// The profile pictures: one file per player in DIR/pictures, named "pp" + player id + ".jpg"
// whatever name the upload carried, so that no upload can choose where it is written. Reading
// takes a base name only: anything with a folder part, a leading dot or other characters is
// refused.
#pragma once

#include <optional>
#include <string>

namespace korvala {

class PictureStore {
 public:
  explicit PictureStore(std::string folder);

  static std::string FileNameFor(const std::string& playerId) { return "pp" + playerId + ".jpg"; }

  // The content type of a JPEG, PNG, GIF or WebP picture, judged by its first bytes; empty for
  // anything else.
  static std::string SniffType(const std::string& bytes);

  // Writes the picture (replacing the previous one) through a temporary file and a rename.
  bool Save(const std::string& playerId, const std::string& bytes);

  struct Picture {
    std::string bytes;
    std::string contentType;
  };
  // `name` must be a safe base name of a stored picture.
  std::optional<Picture> Load(const std::string& name) const;

  static bool IsSafeName(const std::string& name);
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

}  // namespace korvala
