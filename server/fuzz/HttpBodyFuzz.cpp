// libFuzzer target for what korvala-server parses itself: query strings and url-encoded forms,
// multipart bodies (the first line of the input is the content type, the rest the body), and
// picture headers, the room service's table start report, and the chat broker's answers and
// account names. None may crash, read out of bounds or loop; a start report that is accepted has
// two to four seats and distinct player ids; an accepted account name is one topic level.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "backend/ChatSecurity.h"
#include "backend/Http.h"
#include "backend/PictureCodec.h"
#include "backend/Tables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const auto& answer : korvala::chat::ReadAnswers(input))
    if (answer.tag.find(':') != std::string::npos) std::abort();
  if (korvala::chat::IsChatUserId(input) && input.find_first_of(std::string_view("/+#\0", 4)) != std::string_view::npos)
    std::abort();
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

  if (auto start = korvala::ParseTableStart(std::string(input), 1000000000)) {
    std::size_t seats = start->players.size() + static_cast<std::size_t>(start->computers);
    std::set<std::string> ids(start->players.begin(), start->players.end());
    if (seats < 2 || seats > 4 || ids.size() != start->players.size() || start->fee < 0 || start->table.empty())
      std::abort();
  }
  return 0;
}
