#include "platform/sdl/TextEdit.h"

namespace eng::sdl {
namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Splits `s` at code point boundaries and calls f(codePointBytes).
template <class F>
void ForEachCodePoint(const std::string& s, F&& f) {
  size_t i = 0;
  while (i < s.size()) {
    size_t j = i + 1;
    while (j < s.size() && IsContinuation(static_cast<unsigned char>(s[j]))) ++j;
    f(s.substr(i, j - i));
    i = j;
  }
}

bool Accepts(InputContent content, const std::string& cp, const std::string& textSoFar) {
  unsigned char c = static_cast<unsigned char>(cp[0]);
  if (cp.size() == 1 && (c < 0x20 || c == 0x7F)) return false;  // control characters never
  switch (content) {
    case InputContent::Integer:
      if (cp.size() != 1) return false;
      if (c >= '0' && c <= '9') return true;
      return c == '-' && textSoFar.empty();
    case InputContent::Phone:
      if (cp.size() != 1) return false;
      return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '(' || c == ')' || c == ' ';
    case InputContent::Email:
      return c != ' ';
    case InputContent::Standard:
    case InputContent::Password:
      return true;
  }
  return true;
}

}  // namespace

size_t Utf8Length(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if (!IsContinuation(c)) ++n;
  return n;
}

std::string Utf8DropLast(const std::string& text) {
  if (text.empty()) return text;
  size_t i = text.size() - 1;
  while (i > 0 && IsContinuation(static_cast<unsigned char>(text[i]))) --i;
  return text.substr(0, i);
}

std::string AppendTyped(const std::string& text, const std::string& typed, InputContent content,
                        int characterLimit) {
  std::string out = text;
  size_t count = Utf8Length(out);
  ForEachCodePoint(typed, [&](const std::string& cp) {
    if (characterLimit > 0 && count >= static_cast<size_t>(characterLimit)) return;
    if (!Accepts(content, cp, out)) return;
    out += cp;
    ++count;
  });
  return out;
}

std::string DisplayText(const std::string& text, InputContent content) {
  if (content != InputContent::Password) return text;
  std::string dots;
  for (size_t i = 0, n = Utf8Length(text); i < n; ++i) dots += "\xE2\x80\xA2";  // U+2022 bullet
  return dots;
}

}  // namespace eng::sdl
