// Amounts typed into the wallet's forms. Every form reads a typed amount the same way: a plain
// decimal integer (an optional sign, then digits, within int), nothing else. A text that is not
// one, or that is zero or negative, sends nothing; the forms say so with the messages below
// where their own rules have no message for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wallet {

// The amount as a plain decimal integer; empty for anything else ("12.5", "1e3", " 5", "").
std::optional<int> TypedAmount(std::string_view text);

// Shown when a deposit amount is not a whole number.
inline constexpr char kWholeAmountMessage[] = "Please enter a whole number of coins";
// Shown when a withdrawal amount is zero or negative.
inline constexpr char kPositiveAmountMessage[] = "Please enter an amount above 0";

}  // namespace wallet
