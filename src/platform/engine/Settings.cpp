/*
 * Holds settings as text under string keys and converts them when they are read. JSON objects,
 * single calls and "key=value" strings all write to the same map, so the latest write of a key
 * wins. The typed getters return the caller's default when a key is absent or its text does not
 * convert.
 */
#include "Settings.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace eng {

Settings& Settings::Global() {
  static Settings s;
  return s;
}

bool Settings::LoadFile(const std::string& path, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return LoadJson(ss.str(), error);
}

bool Settings::LoadJson(const std::string& text, std::string* error) {
  // Exceptions are turned off, so bad input comes back as a discarded value and the stored
  // settings stay untouched.
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    if (error) *error = "settings must be a JSON object";
    return false;
  }
  // Strings are stored without quotes and other values as their JSON text, so true becomes "true"
  // and can be read by GetBool.
  for (auto& [k, v] : j.items()) values_[k] = v.is_string() ? v.get<std::string>() : v.dump();
  return true;
}

void Settings::Set(const std::string& key, const std::string& value) { values_[key] = value; }

bool Settings::SetAssignment(const std::string& kv) {
  auto eq = kv.find('=');
  // The first '=' splits, so "a=b=c" stores "b=c" under "a"; an empty key is refused, an empty
  // value is not.
  if (eq == std::string::npos || eq == 0) return false;
  values_[kv.substr(0, eq)] = kv.substr(eq + 1);
  return true;
}

std::optional<std::string> Settings::Get(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::string Settings::GetString(const std::string& key, const std::string& def) const {
  auto v = Get(key);
  return v ? *v : def;
}

int Settings::GetInt(const std::string& key, int def) const {
  auto v = Get(key);
  if (!v) return def;
  try {
    size_t used = 0;
    int r = std::stoi(*v, &used);
    // The whole text must be used: "12x" gives the default, as do empty or out-of-range numbers,
    // which throw.
    return used == v->size() ? r : def;
  } catch (...) {
    return def;
  }
}

float Settings::GetFloat(const std::string& key, float def) const {
  auto v = Get(key);
  if (!v) return def;
  try {
    size_t used = 0;
    float r = std::stof(*v, &used);
    return used == v->size() ? r : def;
  } catch (...) {
    return def;
  }
}

bool Settings::GetBool(const std::string& key, bool def) const {
  auto v = Get(key);
  if (!v) return def;
  // Matching is exact and lower-case, so "True" gives the default.
  if (*v == "true" || *v == "1" || *v == "on" || *v == "yes") return true;
  if (*v == "false" || *v == "0" || *v == "off" || *v == "no") return false;
  return def;
}

}  // namespace eng
