// Pictures for the upload tests: a real 2 x 2 PNG, and the first bytes of a PNG of any size (its
// header only: enough for a server that checks the header before decoding anything).
#pragma once

#include <cstdint>
#include <string>

namespace servertest {

inline std::string TinyPng() {
  static const unsigned char bytes[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
      0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xfd, 0xd4, 0x9a, 0x73, 0x00, 0x00, 0x00, 0x10, 0x49,
      0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x10, 0x68, 0xf8, 0x00, 0x44, 0x0c, 0x10, 0x0a, 0x00, 0x26, 0x8e, 0x06, 0x01,
      0xed, 0x8a, 0xf9, 0x47, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

inline std::string PngHeaderOf(std::uint32_t width, std::uint32_t height) {
  std::string s("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xff);
  s += std::string("\x08\x02\x00\x00\x00", 5);
  s += std::string("\0\0\0\0", 4);      // the chunk's check value: never reached
  s += std::string(4096, '\x55');       // stands for the compressed rows
  return s;
}

inline bool IsJpeg(const std::string& b) { return b.size() > 3 && b.compare(0, 3, "\xFF\xD8\xFF") == 0; }

}  // namespace servertest
