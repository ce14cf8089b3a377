// Editing an input field's text from keyboard events: UTF-8 aware, with the field's character
// limit and content type applied. No SDL here, so the rules are testable on their own.
#pragma once

#include <cstddef>
#include <string>

#include "platform/engine/ScreenObject.h"

namespace eng::sdl {

// Number of code points in a UTF-8 string (continuation bytes are not counted).
size_t Utf8Length(const std::string& s);

// `text` without its last code point.
std::string Utf8DropLast(const std::string& text);

// What `text` becomes when `typed` is entered at its end: characters the content type does not
// take are dropped (Integer: digits and a leading minus; Phone: digits, "+", "-", "(", ")",
// space; Email: no spaces or control characters), then what goes beyond the limit is cut.
std::string AppendTyped(const std::string& text, const std::string& typed, InputContent content,
                        int characterLimit);

// The byte offset of code point `index` in `s` (its size when the index lies beyond the end).
size_t Utf8Offset(const std::string& s, size_t index);

// A text with its caret, counted in code points from the start.
struct Edited {
  std::string text;
  size_t caret = 0;
};

// `typed` entered at the caret, under the same rules as AppendTyped; the caret moves past it.
Edited InsertTyped(const std::string& text, size_t caret, const std::string& typed, InputContent content,
                   int characterLimit);

// The code point before the caret removed (Backspace), or the one after it (Delete).
Edited EraseBefore(const std::string& text, size_t caret);
Edited EraseAfter(const std::string& text, size_t caret);

// What a field shows: the text, or one dot per code point for a password.
std::string DisplayText(const std::string& text, InputContent content);

}  // namespace eng::sdl
