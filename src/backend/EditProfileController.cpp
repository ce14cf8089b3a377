/*
 * Lets the player choose a profile picture, shows it, uploads it and loads it again later. A
 * picker delivers a path and bytes, UsePicked decodes them into `sprites`, and upload_pro_image
 * sends the bytes and records the new address once the server confirms. LoadProfileData goes the
 * other way, from stored names and addresses to the screen, and may upload a picture found at the
 * fallback address. `sprites` links the steps: it must be set before an upload, which stops
 * without it. MenuProfile shows the stored picture in the menu.
 */
#include "backend/EditProfileController.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "backend/Endpoints.h"
#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "config/StaticStrings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Settings.h"
#include "platform/net/HttpClient.h"

using eng::Log;

namespace backend {

// ---- pickers -----------------------------------------------------------------------------------------

eng::Reply<PickedPicture> LoopbackPicturePicker::Next() {
  auto made = eng::MakeReply<PickedPicture>();
  PickedPicture p;
  // Prepared answers are used up in order. With none left, a default PickedPicture is sent, so the
  // caller still gets a reply. The reply is already answered when it is returned.
  if (!answers_.empty()) {
    p = std::move(answers_.front());
    answers_.pop_front();
  }
  made.second.Send(std::move(p));
  return std::move(made.first);
}

eng::Reply<PickedPicture> LoopbackPicturePicker::PickFromGallery(const PickRequest& request) {
  galleryRequests.push_back(request);
  return Next();
}

eng::Reply<PickedPicture> LoopbackPicturePicker::TakePhoto(int maxSize) {
  photoRequests.push_back(maxSize);
  return Next();
}

PickedPicture FilePicturePicker::ReadFile(const std::string& path) {
  PickedPicture p;
  p.permission = "Granted";
  std::error_code ec;
  // The size is checked before anything is read into memory. If file_size fails it returns the
  // largest possible value, so the comparison refuses the file too. On any failure `path` stays
  // empty, which UsePicked takes as nothing chosen.
  if (!path.empty() && std::filesystem::is_regular_file(path, ec) &&
      std::filesystem::file_size(path, ec) <= kMaxBytes && !ec) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.good() || in.eof()) {
      p.path = path;
      p.bytes = std::move(bytes);
    }
  } else if (!path.empty()) {
    Log::Line("no readable picture file at " + path);
  }
  return p;
}

eng::Reply<PickedPicture> FilePicturePicker::PickFromGallery(const PickRequest& request) {
  auto [reply, sender] = eng::MakeReply<PickedPicture>();
  // Without a chooser the reply is answered at once with an empty pick, so the awaiting task ends
  // instead of waiting forever.
  if (!choose_) {
    sender.Send(ReadFile({}));
    return std::move(reply);
  }
  *busy_ = true;
  // The flag is cleared before the reply is sent, so code resumed by the reply can already open
  // the picker again.
  choose_(request, [busy = busy_, sender](const std::string& path) mutable {
    *busy = false;
    sender.Send(ReadFile(path));
  });
  return std::move(reply);
}

// There is no camera here: the photo request goes through the same file chooser, and shares its
// busy flag.
eng::Reply<PickedPicture> FilePicturePicker::TakePhoto(int maxSize) {
  PickRequest r;
  r.mimeType = "image/*";
  r.title = "Take a picture";
  r.maxSize = maxSize;
  return PickFromGallery(r);
}

// ---- pictures ------------------------------------------------------------------------------------------

eng::Picture DecodePicture(const std::string& bytes, int maxSide) {
  // The size is read from the header first: a chosen file larger than the pictures the client
  // takes is refused before it is decoded, like a download of it would be.
  eng::Picture p;
  std::string why;
  if (auto* http = eng::net::HttpClient::CurrentOrNull())
    p = eng::net::DecodeWithinLimits(http->pictureDecoder(), bytes, "profile", &why);
  else
    p = eng::net::DecodeWithinLimits(eng::net::BuiltinPictureDecoder(), bytes, "profile", &why);
  if (!p && !why.empty()) Log::Line("profile picture: " + why);
  return Shrink(std::move(p), maxSide);
}

eng::Picture Shrink(eng::Picture p, int maxSide) {
  // A picture that already fits is returned as the same object, not a copy. A maxSide of 0 or less
  // means no limit.
  if (!p || maxSide <= 0 || (p->width() <= maxSide && p->height() <= maxSide)) return p;
  // Nearest-neighbour scaling, keeping the proportions.
  const double f = double(maxSide) / double(std::max(p->width(), p->height()));
  // 1024x300 with maxSide 512 gives f = 0.5 and 512x150. A very thin picture would round to 0 on
  // its short side, hence the minimum of 1.
  const int w = std::max(1, int(p->width() * f)), h = std::max(1, int(p->height() * f));
  auto out = std::make_shared<eng::Image>(w, h, p->name());
  // Each target pixel looks back to its source at x / f, y / f. The clamp keeps a rounded-up
  // division from reading past the last column or row.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      out->pixels()[size_t(y) * w + x] = p->At(std::min(p->width() - 1, int(x / f)), std::min(p->height() - 1, int(y / f)));
  return out;
}

namespace {

// The CRC-32 that PNG chunks carry, over `data` from index `from` to the end. The table is built
// on the first call and reused.
uint32_t Crc32(const std::string& data, size_t from) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = from; i < data.size(); ++i) c = table[(c ^ uint8_t(data[i])) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Appends the highest byte first, as PNG and the zlib checksum need: 258 becomes 00 00 01 02.
void Be32(std::string& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(char((v >> s) & 0xFF));
}

void Chunk(std::string& out, const char* type, const std::string& data) {
  Be32(out, uint32_t(data.size()));
  // Taken after the length is written: the length counts the data alone, while the CRC covers the
  // type and the data but not the length.
  size_t start = out.size();
  out.append(type, 4);
  out += data;
  Be32(out, Crc32(out, start));
}

}  // namespace

// Writes a complete PNG without a compression library: signature, header chunk, one data chunk
// holding all rows, end chunk. The result is slightly larger than width * height * 4 bytes, so
// callers should shrink big pictures first.
std::string EncodePng(const eng::Image& picture) {
  const int w = picture.width(), h = picture.height();
  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  Be32(ihdr, uint32_t(w));
  Be32(ihdr, uint32_t(h));
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter choice, no interlace
  Chunk(out, "IHDR", ihdr);

  // Rows, each after a "no filter" byte.
  std::string raw;
  raw.reserve(size_t(h) * (size_t(w) * 4 + 1));
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);
    for (int x = 0; x < w; ++x) {
      uint32_t px = picture.At(x, y);  // 0xRRGGBBAA
      Be32(raw, px);
    }
  }
  // A zlib stream of stored (uncompressed) blocks.
  std::string z("\x78\x01", 2);
  size_t pos = 0;
  do {
    // A stored block has a 16-bit length, so longer data is split. A 512x512 picture has 512 *
    // 2049 = 1049088 raw bytes, which makes 16 full blocks and a last one of 528. The loop runs at
    // least once, so the stream has a final block even for empty data.
    const size_t n = std::min<size_t>(65535, raw.size() - pos);
    const bool last = pos + n == raw.size();
    z.push_back(last ? 1 : 0);
    // The length goes low byte first, followed by its bitwise complement, which a decoder checks.
    z.push_back(char(n & 0xFF));
    z.push_back(char(n >> 8));
    z.push_back(char(~n & 0xFF));
    z.push_back(char((~n >> 8) & 0xFF));
    z.append(raw, pos, n);
    pos += n;
  } while (pos < raw.size());
  // Adler-32 over the raw rows, without the block headers. It closes the zlib stream and, unlike
  // the block lengths, is stored high byte first.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  Be32(z, (b << 16) | a);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", {});
  return out;
}

}  // namespace backend

// ---- EditProfileController ------------------------------------------------------------------------------

namespace {

// Does nothing when the object is gone, and adds a picture part when the object has none yet.
void SetPictureOf(const eng::Handle<eng::ScreenObject>& h, const eng::Picture& p) {
  if (auto* o = h.get()) {
    if (auto* part = o->picture())
      part->image = p;
    else
      o->AddPicture(p);
  }
}

constexpr int kGalleryMaxSide = 512;
constexpr int kCameraMaxSide = 128;

}  // namespace

void EditProfileController::Awake() {
  // An address set before waking is kept; the configured one only fills a gap.
  if (PicURl.empty()) PicURl = StaticStrings::PicURl();
}

void EditProfileController::Start() {
  // A 1x1 placeholder, so `sprites` is not null before the first picture arrives.
  auto blank = std::make_shared<eng::Image>(1, 1, "sprites");
  sprites = blank;
}

void EditProfileController::SetLoading(bool on) {
  if (auto* o = loading.get()) o->SetActive(on);
}

// Besides the two views on this screen, this replaces the avatar held by GameManager, so it is
// called only with a picture that was downloaded or whose upload was confirmed.
void EditProfileController::Show(const eng::Picture& p) {
  SetPictureOf(Pro_Pic, p);
  SetPictureOf(ProfilePhotoPanel, p);
  GameManager::Instance().avatarMy = p;
}

std::string EditProfileController::UploadedPictureAddress() const {
  return backend::JoinAddress(PicURl, "/Profile/pp" + backend::PlayerId() + ".jpg");
}

void EditProfileController::LoadImageProfile() { StartTask(LoadProfileData()); }

eng::Task EditProfileController::LoadProfileData() {
  co_await eng::Wait(0.1f);
  // The picture named by pic_name is tried first. Only when that shows nothing is the full address
  // in pic_url used, and one shorter than 11 characters counts as none.
  const std::string name = ReadPrefText(engine().prefs(), PrefKeys::pic_name);
  bool shown = false;
  {
    // The file name comes from a reply: it stays one name inside the pictures' folder.
    const std::string address = backend::AddressInFolder(PicURl, name);
    auto r = co_await backend::DownloadPicture(address);
    if (r.ok() && r.picture) {
      Show(r.picture);
      shown = true;
    } else if (!r.ok()) {
      Log::Line(r.error);
    }
  }
  if (shown) co_return;
  const std::string fallback = ReadPrefText(engine().prefs(), PrefKeys::pic_url);
  if (fallback.size() >= 11) co_await LoadImage(fallback);
}

eng::Task EditProfileController::LoadImage(std::string url) {
  auto r = co_await backend::DownloadPicture(url);
  if (!r.ok() || !r.picture) {
    Log::Line(r.error.empty() ? "no picture at " + url : r.error);
    co_return;
  }
  Show(r.picture);
  // Must be set before the upload below, which checks it and shows it again after success.
  sprites = r.picture;
  // The upload is an uncompressed PNG: a large provider picture is shrunk first so that it stays
  // well inside the server's size limit (else every poll would retry a refused upload).
  std::string png = backend::EncodePng(*backend::Shrink(r.picture, kGalleryMaxSide));
  co_await upload_pro_image(std::move(png));
}

void EditProfileController::GetPictureFromGallery() {
  // A tap is ignored while a pick is still open, so two picks cannot run side by side.
  if (!picker || picker->GalleryBusy()) return;
  StartTask(Gallery());
}

void EditProfileController::GetPictureFromCamera() {
  if (!picker || picker->CameraBusy()) return;
  StartTask(Camera());
}

eng::Task EditProfileController::Gallery() {
  // A named request: the compiler mishandles temporaries inside a co_await expression.
  backend::PickRequest request{"image/png", "Select a PNG image", kGalleryMaxSide};
  auto reply = picker->PickFromGallery(request);
  auto p = co_await std::move(reply);
  co_await UsePicked(std::move(p), kGalleryMaxSide);
}

eng::Task EditProfileController::Camera() {
  auto reply = picker->TakePhoto(kCameraMaxSide);
  auto p = co_await std::move(reply);
  co_await UsePicked(std::move(p), kCameraMaxSide);
}

eng::Task EditProfileController::UsePicked(backend::PickedPicture p, int maxSide) {
  Log::Line("Permission result: " + p.permission);
  // An empty path means nothing was picked or the file could not be read; the current picture
  // stays as it is.
  if (p.path.empty()) co_return;
  // A file that is not a picture leaves no texture, and the upload stops there.
  sprites = backend::DecodePicture(p.bytes, maxSide);
  if (sprites) {
    // Only this screen changes for now. GameManager's avatar follows in upload_pro_image, once the
    // server has accepted the picture.
    SetPictureOf(Pro_Pic, sprites);
    SetPictureOf(ProfilePhotoPanel, sprites);
  }
  co_await upload_pro_image(std::move(p.bytes));
}

// Every way out switches the loading sign off again; a new early return must do the same.
eng::Task EditProfileController::upload_pro_image(std::string bytes) {
  SetLoading(true);
  if (!sprites) {
    Log::Line("OOPS, Image is empty!!!!");
    SetLoading(false);
    co_return;
  }
  auto r = co_await backend::UpdateProfileImage(std::move(bytes));
  if (r.transportError()) {
    Log::Line(r.error);
    SetLoading(false);
    co_return;
  }
  Log::Line(r.body);
  // A reply that arrived is not enough: the notice must match the expected sentence exactly, or
  // neither the avatar nor the stored address changes.
  if (r.ok() && r.notice == backend::sentence::ImageUpdated) {
    Show(sprites);
    // From now on the stored address is the server's copy, ending in "/Profile/pp42.jpg" for
    // player id "42". MenuProfile::Start reads it from there.
    engine().prefs().SetString(PrefKeys::pic_url, UploadedPictureAddress());
  } else {
    Log::Line("error");
  }
  SetLoading(false);
}

void EditProfileController::Logout() {
  // Removes every stored preference, the player id and picture addresses included, before the
  // login scene loads and could read them.
  engine().prefs().DeleteAll();
  engine().LoadScene(loginScene);
}

// ---- MenuProfile ----------------------------------------------------------------------------------------------

void MenuProfile::Start() {
  const std::string url = ReadPrefText(engine().prefs(), PrefKeys::pic_url);
  // An address of 12 characters or fewer starts no download, and the avatars keep what they show.
  if (url.size() > 12) StartTask(LoadPro_pic(url));
}

eng::Task MenuProfile::LoadPro_pic(std::string url) {
  auto r = co_await backend::DownloadPicture(url);
  if (!r.ok() || !r.picture) {
    Log::Line(r.error.empty() ? "no picture at " + url : r.error);
    co_return;
  }
  // Display only: unlike LoadImage, this path uploads nothing and leaves the preferences alone.
  SetPictureOf(menuAvatar, r.picture);
  SetPictureOf(panelAvatar, r.picture);
  GameManager::Instance().avatarMy = r.picture;
}

void MenuProfile::showChangeDialog() {
  if (auto* d = changeDialog.get()) {
    d->SetActive(true);
    d->SetAsLastSibling();
  }
}

void MenuProfile::changeUserName() {
  auto* in = newName.get();
  // A field that is gone or has no input part counts as empty text.
  const std::string typed = in && in->input() ? in->input()->text : std::string();
  // No code configured: the code path is off, whatever was typed (an empty name included).
  const std::string& code = StaticStrings::addCoinsHackString;
  if (code.empty() || typed != code) return;
  if (addCoinsRequest) addCoinsRequest(1000000);
  if (auto* d = changeDialog.get()) d->SetActive(false);
}
