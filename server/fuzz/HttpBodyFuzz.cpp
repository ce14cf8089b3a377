// libFuzzer target for what korvala-server parses itself: query strings and url-encoded forms,
// multipart bodies (the first line of the input is the content type, the rest the body), and
// picture headers. None may crash, read out of bounds or loop.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "backend/Http.h"
#include "backend/PictureCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::multimap<std::string, std::string> fields;
  korvala::http::ParseQuery(input, fields);

  std::size_t eol = input.find('\n');
  std::string_view type = input.substr(0, eol);
  std::string_view body = eol == std::string_view::npos ? std::string_view() : input.substr(eol + 1);
  std::multimap<std::string, korvala::http::FilePart> files;
  korvala::http::ParseMultipart(type, body, fields, files);

  (void)korvala::ReadPictureSize(input);
  std::string out;
  (void)korvala::Reencode(input, 64, out);  // small sides only: the fuzzer's inputs stay cheap
  return 0;
}
