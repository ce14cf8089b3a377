/*
 * Reads a picture's size straight from its header bytes, then turns accepted pictures into packed
 * RGB rows and compresses those as JPEG. Reencode drives the sequence: header size, limit,
 * decoding, comparison of both sizes, encoding. The two JPEG functions leave libjpeg's fatal
 * errors through longjmp, while the PNG side uses libpng's simplified API, which reports failure
 * by return value.
 */
#include "PictureCodec.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace korvala {

namespace {

// Big-endian, as PNG stores its numbers: 00 00 02 80 gives 640.
std::uint32_t Be32(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

bool IsPng(std::string_view b) { return b.size() >= 8 && b.compare(0, 8, std::string_view("\x89PNG\r\n\x1a\n", 8)) == 0; }
bool IsJpeg(std::string_view b) { return b.size() >= 3 && b.compare(0, 3, std::string_view("\xFF\xD8\xFF", 3)) == 0; }

std::optional<PictureSize> PngSize(std::string_view b) {
  // After the 8-byte signature come the chunk's length and its type at 12, then width at 16 and
  // height at 20, so 24 bytes cover all that is read.
  if (b.size() < 24 || b.compare(12, 4, "IHDR") != 0) return std::nullopt;
  auto* p = reinterpret_cast<const unsigned char*>(b.data());
  std::uint32_t w = Be32(p + 16), h = Be32(p + 20);
  // Larger values would not fit the int fields of PictureSize.
  if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x7fffffff) return std::nullopt;
  return PictureSize{static_cast<int>(w), static_cast<int>(h)};
}

// Walks the segments from marker to marker until a frame header turns up. A segment at 2 with
// length 16 moves `i` to 2 + 2 + 16 = 20, where the next marker must start.
std::optional<PictureSize> JpegSize(std::string_view b) {
  auto* p = reinterpret_cast<const unsigned char*>(b.data());
  std::size_t i = 2;
  while (i + 4 <= b.size()) {
    if (p[i] != 0xFF) return std::nullopt;
    unsigned char marker = p[i + 1];
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    // These markers stand alone, with no length field to read.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      i += 2;
      continue;
    }
    std::size_t length = (std::size_t(p[i + 2]) << 8) | p[i + 3];
    // The length counts its own two bytes, so less than 2 is malformed and the segment ends at `i
    // + 2 + length`.
    if (length < 2 || i + 2 + length > b.size()) return std::nullopt;
    // C4, C8 and CC lie in the same range but are not frame headers.
    bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // Seven bytes hold the length, the sample precision, the height and the width; the last one
      // read is `p[i + 8]`.
      if (length < 7) return std::nullopt;
      int h = (p[i + 5] << 8) | p[i + 6];
      int w = (p[i + 7] << 8) | p[i + 8];
      if (w == 0 || h == 0) return std::nullopt;
      return PictureSize{w, h};
    }
    if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // image data before any frame header
    i += 2 + length;
  }
  return std::nullopt;
}

// `mgr` must stay the first member: OnJpegError casts libjpeg's pointer to it back to the whole
// struct.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg requires that this handler not return; its default one would end the process.
void OnJpegError(j_common_ptr info) {
  auto* e = reinterpret_cast<JpegError*>(info->err);
  std::longjmp(e->jump, 1);
}

void Silent(j_common_ptr) {}

// RGB rows of a JPEG whose size was checked.
bool DecodeJpeg(std::string_view bytes, int& w, int& h, std::vector<unsigned char>& rgb) {
  jpeg_decompress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OnJpegError;
  err.mgr.output_message = Silent;
  // Must be set before any call that can fail. `rgb` belongs to the caller, so the jump skips no
  // destructor here.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // Set after the header is read, because reading it fills in the default output format.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  // The output size is final only once decompression has started.
  w = static_cast<int>(info.output_width);
  h = static_cast<int>(info.output_height);
  rgb.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, 0);
  while (info.output_scanline < info.output_height) {
    unsigned char* row = rgb.data() + static_cast<std::size_t>(info.output_scanline) * static_cast<std::size_t>(w) * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

bool DecodePng(std::string_view bytes, int& w, int& h, std::vector<unsigned char>& rgb) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
  // Chosen before the buffer is sized, since PNG_IMAGE_SIZE depends on the format. It yields the
  // three bytes per pixel that EncodeJpeg expects.
  image.format = PNG_FORMAT_RGB;
  w = static_cast<int>(image.width);
  h = static_cast<int>(image.height);
  rgb.assign(PNG_IMAGE_SIZE(image), 0);
  png_color white{255, 255, 255};  // transparent parts become white
  bool ok = png_image_finish_read(&image, &white, rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

bool EncodeJpeg(int w, int h, const std::vector<unsigned char>& rgb, std::string& out) {
  jpeg_compress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OnJpegError;
  err.mgr.output_message = Silent;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return false;
  }
  jpeg_create_compress(&info);
  // Starting from a null buffer, libjpeg allocates the memory itself and leaves it to this
  // function to free.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(w);
  info.image_height = static_cast<JDIMENSION>(h);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space and would overwrite the quality, so this call
  // stands between the two.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 88, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    auto* row = const_cast<unsigned char*>(rgb.data() + static_cast<std::size_t>(info.next_scanline) * static_cast<std::size_t>(w) * 3);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  // `buffer` and `size` are complete only after the finish call.
  out.assign(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return true;
}

}  // namespace

std::optional<PictureSize> ReadPictureSize(std::string_view bytes) {
  if (IsPng(bytes)) return PngSize(bytes);
  if (IsJpeg(bytes)) return JpegSize(bytes);
  return std::nullopt;
}

PictureVerdict Reencode(std::string_view bytes, int maxSide, std::string& out) {
  auto size = ReadPictureSize(bytes);
  if (!size) return PictureVerdict::kNotAPicture;
  // The limit is inclusive and holds for each side: with 1024, a 1024x1024 picture passes and a
  // 1025x1 one does not.
  if (size->width > maxSide || size->height > maxSide) return PictureVerdict::kTooLarge;
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  bool decoded = IsPng(bytes) ? DecodePng(bytes, w, h, rgb) : DecodeJpeg(bytes, w, h, rgb);
  // The decoder's own reading of the size must agree with the header that was checked.
  if (!decoded || w != size->width || h != size->height) return PictureVerdict::kNotAPicture;
  if (!EncodeJpeg(w, h, rgb, out)) return PictureVerdict::kNotAPicture;
  return PictureVerdict::kOk;
}

}  // namespace korvala
