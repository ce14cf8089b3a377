// The start report's body, apart from the rest of the tables so that the fuzz target of the
// server's parsers can take it without the database.
#include <set>

#include <nlohmann/json.hpp>

#include "Tables.h"
#include "Values.h"

namespace korvala {

namespace {
constexpr size_t kMaxTableName = 64;
}  // namespace

std::optional<TableStart> ParseTableStart(const std::string& body, std::int64_t maxFee) {
  using nlohmann::json;
  json j = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return std::nullopt;
  auto table = j.find("table"), fee = j.find("fee"), players = j.find("players"), computers = j.find("computers");
  if (table == j.end() || !table->is_string() || fee == j.end() || !fee->is_number_integer() ||
      players == j.end() || !players->is_array())
    return std::nullopt;
  TableStart start;
  start.table = table->get<std::string>();
  if (!IsPlainText(start.table, kMaxTableName)) return std::nullopt;
  start.fee = fee->get<std::int64_t>();
  if (start.fee < 0 || start.fee > maxFee) return std::nullopt;
  if (computers != j.end()) {
    if (!computers->is_number_integer() || computers->get<std::int64_t>() < 0 || computers->get<std::int64_t>() > 3)
      return std::nullopt;
    start.computers = static_cast<int>(computers->get<std::int64_t>());
  }
  std::set<std::string> seen;
  for (const auto& p : *players) {
    if (!p.is_string() || !IsPlayerId(p.get<std::string>()) || !seen.insert(p.get<std::string>()).second)
      return std::nullopt;
    start.players.push_back(p.get<std::string>());
  }
  // A match has two to four seats, at least one of them a person.
  size_t seats = start.players.size() + static_cast<size_t>(start.computers);
  if (start.players.empty() || seats < 2 || seats > 4) return std::nullopt;
  return start;
}

}  // namespace korvala
