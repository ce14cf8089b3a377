// Address and body encoding shared by every HTTP client: percent-encoding of inserted values and
// the application/x-www-form-urlencoded body of a form POST.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace eng::net {

// Text fields of a form, in the order they are sent.
using FormFields = std::vector<std::pair<std::string, std::string>>;

// Percent-encodes every byte except the unreserved characters A-Z a-z 0-9 - . _ ~, so the result
// can stand as a query value, a form name or value, or a single path segment: "&", "=", "+", "/",
// "?", "#", "%" and blanks are all encoded (a blank as %20).
std::string PercentEncode(std::string_view text);

// Reverses PercentEncode (and reads "+" as a blank, as form decoders do). Malformed escapes are
// kept as written.
std::string PercentDecode(std::string_view text);

// name=value pairs joined by "&", each name and value percent-encoded, in the given order.
std::string FormBody(const FormFields& fields);

}  // namespace eng::net
