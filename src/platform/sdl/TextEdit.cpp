/*
 * Edits text as values: each function takes a string and returns a new one, keeping no state.
 * Carets and limits count code points while std::string counts bytes, so Utf8Length and Utf8Offset
 * translate between the two before any cut. Typed input passes through AppendTyped, which filters
 * it one code point at a time; InsertTyped reuses it on the part before the caret and then puts
 * the rest back.
 */
#include "platform/sdl/TextEdit.h"

#include <algorithm>

namespace eng::sdl {
namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Splits `s` at code point boundaries and calls f(codePointBytes).
template <class F>
void ForEachCodePoint(const std::string& s, F&& f) {
  size_t i = 0;
  while (i < s.size()) {
    // The first byte is taken whatever it is, so the loop advances even on a stray continuation
    // byte.
    size_t j = i + 1;
    while (j < s.size() && IsContinuation(static_cast<unsigned char>(s[j]))) ++j;
    f(s.substr(i, j - i));
    i = j;
  }
}

// cp must not be empty. textSoFar matters only to Integer, which takes a minus only as the first
// character.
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
    // Only accepted characters use up the limit: "a1b2" typed into an empty Integer field with
    // limit 2 gives "12".
    if (characterLimit > 0 && count >= static_cast<size_t>(characterLimit)) return;
    if (!Accepts(content, cp, out)) return;
    out += cp;
    ++count;
  });
  return out;
}

size_t Utf8Offset(const std::string& s, size_t index) {
  size_t i = 0, n = 0;
  for (; i < s.size(); ++i) {
    if (IsContinuation(static_cast<unsigned char>(s[i]))) continue;
    // n counts the code points already passed. In "aéb" index 2 gives byte 3, because "é" takes
    // two bytes.
    if (n++ == index) return i;
  }
  return s.size();
}

Edited InsertTyped(const std::string& text, size_t caret, const std::string& typed, InputContent content,
                   int characterLimit) {
  // A caret beyond the end counts as the end, so callers may pass a huge value for "last".
  caret = std::min(caret, Utf8Length(text));
  const size_t at = Utf8Offset(text, caret);
  const std::string head = text.substr(0, at), tail = text.substr(at);
  // What may be added: the limit less what the text already holds, the tail included.
  const int room = characterLimit > 0 ? characterLimit - int(Utf8Length(tail)) : 0;
  if (characterLimit > 0 && room <= 0) return {text, caret};
  // room covers head and typed together, as AppendTyped counts the head too. With limit 5 and the
  // caret after the first letter of "abcd", the tail holds 3, room is 2, and one more character
  // fits. A room of 0 would mean no limit, hence the early return above.
  std::string grown = AppendTyped(head, typed, content, characterLimit > 0 ? room : 0);
  // Content rules that look at the text so far (a leading minus) see the head only.
  const size_t newCaret = Utf8Length(grown);
  return {grown + tail, newCaret};
}

Edited EraseBefore(const std::string& text, size_t caret) {
  caret = std::min(caret, Utf8Length(text));
  if (caret == 0) return {text, 0};
  // The caret is at least 1 here, so caret - 1 cannot wrap around.
  const size_t from = Utf8Offset(text, caret - 1), to = Utf8Offset(text, caret);
  return {text.substr(0, from) + text.substr(to), caret - 1};
}

Edited EraseAfter(const std::string& text, size_t caret) {
  caret = std::min(caret, Utf8Length(text));
  if (caret == Utf8Length(text)) return {text, caret};
  const size_t from = Utf8Offset(text, caret), to = Utf8Offset(text, caret + 1);
  return {text.substr(0, from) + text.substr(to), caret};
}

std::string DisplayText(const std::string& text, InputContent content) {
  if (content != InputContent::Password) return text;
  std::string dots;
  // One bullet per code point keeps caret positions valid in the shown text, though byte offsets
  // differ.
  for (size_t i = 0, n = Utf8Length(text); i < n; ++i) dots += "\xE2\x80\xA2";  // U+2022 bullet
  return dots;
}

}  // namespace eng::sdl
