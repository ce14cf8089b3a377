/*
 * Turns the three enumerations into text and back through one constexpr table each, so both
 * directions share a single spelling. The public overloads only pick a table; the two templates do
 * the linear search. A value or text without a row ends in an empty string or nullopt rather than
 * an error.
 */
#include "GameEnums.h"

#include <array>
#include <utility>

namespace {

// N must equal the number of rows: a spare slot would be zero-filled to enumerator 0 with an empty
// name, and ValueOf would then accept "" as that enumerator.
template <class E, size_t N>
using NameTable = std::array<std::pair<E, std::string_view>, N>;

constexpr NameTable<MyGameType, 3> kTypeNames{{
    {MyGameType::TwoPlayer, "TwoPlayer"},
    {MyGameType::FourPlayer, "FourPlayer"},
    {MyGameType::Private, "Private"},
}};

constexpr NameTable<MyGameMode, 3> kModeNames{{
    {MyGameMode::Classic, "Classic"},
    {MyGameMode::Master, "Master"},
    {MyGameMode::Quick, "Quick"},
}};

constexpr NameTable<MyGameSubType, 2> kSubTypeNames{{
    {MyGameSubType::PrivateTwoPlayer, "PrivateTwoPlayer"},
    {MyGameSubType::PrivateFourPlayer, "PrivateFourPlayer"},
}};

template <class E, size_t N>
std::string NameOf(const NameTable<E, N>& table, E v) {
  for (const auto& [value, name] : table)
    if (value == v) return std::string(name);
  return {};
}

template <class E, size_t N>
std::optional<E> ValueOf(const NameTable<E, N>& table, std::string_view text) {
  for (const auto& [value, name] : table)
    if (name == text) return value;
  return std::nullopt;
}

}  // namespace

std::string ToString(MyGameType v) {
  return NameOf(kTypeNames, v);
}
std::string ToString(MyGameMode v) {
  return NameOf(kModeNames, v);
}
std::string ToString(MyGameSubType v) {
  return NameOf(kSubTypeNames, v);
}

std::optional<MyGameType> ParseMyGameType(std::string_view name) {
  return ValueOf(kTypeNames, name);
}
std::optional<MyGameMode> ParseMyGameMode(std::string_view name) {
  return ValueOf(kModeNames, name);
}
std::optional<MyGameSubType> ParseMyGameSubType(std::string_view name) {
  return ValueOf(kSubTypeNames, name);
}
