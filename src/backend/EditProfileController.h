// The player's profile picture and the menu's profile part.
//
// EditProfileController keeps the picture the backend stores: it reloads it by the file name the
// details poll reports ("pic_name"), falls back on the address in "pic_url" (the sign-in
// provider's picture, or the last upload) and uploads that one when the stored picture is missing,
// and uploads a picture chosen from the gallery or taken with the camera. The device's gallery and
// camera are reached through a PicturePicker: a loopback one for tests, and a desktop one that
// reads a file whose path the player types.
//
// MenuProfile is the menu's own part of it: the provider picture shown when the menu starts and
// the rename dialog, whose only effect is the code path of the setting `addCoinsHackString`
// (empty by default, and then the dialog does nothing at all).
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Image.h"
#include "platform/engine/ScreenObject.h"
#include "platform/engine/Task.h"

namespace backend {

// ---- the device's picture picker ------------------------------------------------------------------

struct PickRequest {
  std::string mimeType;  // the kind of file asked for ("image/png")
  std::string title;     // the picker's title
  int maxSize = 0;       // longest side of the picture shown, in pixels
};

struct PickedPicture {
  std::string permission;  // the device's answer to the permission request, for the log
  std::string path;        // the chosen file; empty when nothing was chosen
  std::string bytes;       // the file's bytes, unchanged
};

class PicturePicker {
 public:
  virtual ~PicturePicker() = default;
  virtual bool GalleryBusy() const = 0;
  virtual bool CameraBusy() const = 0;
  virtual eng::Reply<PickedPicture> PickFromGallery(const PickRequest& request) = 0;
  virtual eng::Reply<PickedPicture> TakePhoto(int maxSize) = 0;
};

// For tests: answers each request with the next queued answer (nothing chosen when none is
// queued) and keeps every request made.
class LoopbackPicturePicker : public PicturePicker {
 public:
  void QueueAnswer(PickedPicture p) { answers_.push_back(std::move(p)); }
  bool galleryBusy = false, cameraBusy = false;
  std::vector<PickRequest> galleryRequests;
  std::vector<int> photoRequests;  // the size limit of each photo asked for

  bool GalleryBusy() const override { return galleryBusy; }
  bool CameraBusy() const override { return cameraBusy; }
  eng::Reply<PickedPicture> PickFromGallery(const PickRequest& request) override;
  eng::Reply<PickedPicture> TakePhoto(int maxSize) override;

 private:
  eng::Reply<PickedPicture> Next();
  std::deque<PickedPicture> answers_;
};

// The desktop form: a file chooser names the file (`choose` calls its `done` with the chosen path,
// or "" when the player cancelled), and the file is read. There is no camera: a photo is chosen
// the same way. Files larger than kMaxBytes, and paths that are not regular files, count as
// nothing chosen.
class FilePicturePicker : public PicturePicker {
 public:
  static constexpr size_t kMaxBytes = 4 * 1024 * 1024;
  using Done = std::function<void(const std::string& path)>;
  using Chooser = std::function<void(const PickRequest& request, Done done)>;
  explicit FilePicturePicker(Chooser choose) : choose_(std::move(choose)) {}
  bool GalleryBusy() const override { return *busy_; }
  bool CameraBusy() const override { return *busy_; }
  eng::Reply<PickedPicture> PickFromGallery(const PickRequest& request) override;
  eng::Reply<PickedPicture> TakePhoto(int maxSize) override;

  // The picture file at `path`, as the picker answers it (nothing chosen when it cannot be read).
  static PickedPicture ReadFile(const std::string& path);

 private:
  Chooser choose_;
  std::shared_ptr<bool> busy_ = std::make_shared<bool>(false);  // shared with a chooser's answer
};

// ---- pictures ------------------------------------------------------------------------------------------

// The picture in `bytes`, through the current HTTP client's decoder (the built-in one when there is
// no client), scaled down so that neither side exceeds `maxSide` (0: any size); null when the
// bytes are not a picture.
eng::Picture DecodePicture(const std::string& bytes, int maxSide);
// The picture scaled down (nearest neighbour, proportions kept) so that neither side exceeds
// `maxSide`; smaller pictures come back as they are.
eng::Picture Shrink(eng::Picture p, int maxSide);
// The picture as a PNG file (8-bit RGBA, stored without compression).
std::string EncodePng(const eng::Image& picture);

}  // namespace backend

// ---- the profile picture ----------------------------------------------------------------------------------

class EditProfileController : public eng::Behaviour {
 public:
  // --- screen objects supplied by the scene (any may be missing) -------------------------------
  eng::Handle<eng::ScreenObject> loading;  // overlay shown while an upload runs
  eng::Handle<eng::ScreenObject> hello;
  eng::Handle<eng::ScreenObject> Username;
  eng::Handle<eng::ScreenObject> Pro_Pic, ProfilePhotoPanel;  // the images showing the picture
  eng::Handle<eng::ScreenObject> Updalod;
  // Base address of the stored profile pictures, ending with "/": the setting "PicURl", or
  // baseURL + "storage/" when it is not set (read when the component wakes).
  std::string PicURl;
  // The picture last loaded, the one an upload shows when it succeeds; 1 × 1 from Start on.
  eng::Picture sprites;
  // The device's gallery and camera; without one the two calls do nothing.
  std::shared_ptr<backend::PicturePicker> picker;
  // The scene Logout loads.
  std::string loginScene = "LoginSplash";

  void Awake() override;
  void Start() override;

  // Reloads the stored picture (the details poll calls it after writing "pic_name").
  void LoadImageProfile();
  void GetPictureFromGallery();
  void GetPictureFromCamera();
  // Deletes every local key and loads the login scene.
  void Logout();

  eng::Task LoadProfileData();
  // Downloads the picture at `url`, shows it and uploads it as the stored picture.
  eng::Task LoadImage(std::string url);
  eng::Task upload_pro_image(std::string bytes);

  // The address the uploaded picture is stored under.
  std::string UploadedPictureAddress() const;

 private:
  eng::Task Gallery();
  eng::Task Camera();
  eng::Task UsePicked(backend::PickedPicture p, int maxSide);  // shows the picked picture and uploads it
  void Show(const eng::Picture& p);
  void SetLoading(bool on);
};

// ---- the menu's profile part --------------------------------------------------------------------------------

class MenuProfile : public eng::Behaviour {
 public:
  eng::Handle<eng::ScreenObject> menuAvatar, panelAvatar;  // the menu's and the profile panel's avatars
  eng::Handle<eng::ScreenObject> changeDialog;             // the rename dialog
  eng::Handle<eng::ScreenObject> newName;                  // its input field
  // The room-service manager's coin request, given the amount; the scene connects it.
  std::function<void(int)> addCoinsRequest;

  // Shows the provider picture from "pic_url" when that address is longer than 12 characters.
  void Start() override;

  eng::Task LoadPro_pic(std::string url);
  void showChangeDialog();
  // Compares the typed name with `addCoinsHackString`; only an equal, non-empty code does
  // something (the coin request with 1,000,000, then the dialog closes). The player is never
  // renamed here.
  void changeUserName();
};
