// The kinds of table, rule sets and private-room sizes. Their member names are sent inside room
// properties (the property "m" joins the rule set, the table kind and the fee as text), so the names
// below are part of the room protocol and must not change.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class MyGameType { TwoPlayer = 0, FourPlayer = 1, Private = 2 };
enum class MyGameMode { Classic = 0, Master = 1, Quick = 2 };
enum class MyGameSubType { PrivateTwoPlayer = 0, PrivateFourPlayer = 1 };

// The member name ("TwoPlayer", "Classic", ...); an empty text for a value outside the enumeration.
std::string ToString(MyGameType v);
std::string ToString(MyGameMode v);
std::string ToString(MyGameSubType v);

// Back from the member name; exact, case-sensitive match, nothing for any other text.
std::optional<MyGameType> ParseMyGameType(std::string_view name);
std::optional<MyGameMode> ParseMyGameMode(std::string_view name);
std::optional<MyGameSubType> ParseMyGameSubType(std::string_view name);
