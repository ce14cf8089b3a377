// Deployment settings as read: a flat JSON object of named values (addresses, identifiers, keys,
// switches) from a settings file, with `--set key=value` overrides on top. The game does not ask
// these at run time: it reads them once, at start-up, into its typed table (DeploymentSettings in
// config/StaticStrings.h), where every setting has its type and default.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace eng {

class Settings {
 public:
  static Settings& Global();
  // Loads a JSON object file; false (with `error` set) when it cannot be read or parsed.
  bool LoadFile(const std::string& path, std::string* error = nullptr);
  bool LoadJson(const std::string& text, std::string* error = nullptr);
  void Set(const std::string& key, const std::string& value);
  bool SetAssignment(const std::string& keyEqualsValue);  // "key=value"
  void Clear() { values_.clear(); }

  std::optional<std::string> Get(const std::string& key) const;
  std::string GetString(const std::string& key, const std::string& def = {}) const;
  int GetInt(const std::string& key, int def = 0) const;
  float GetFloat(const std::string& key, float def = 0) const;
  bool GetBool(const std::string& key, bool def = false) const;
  const std::map<std::string, std::string>& All() const { return values_; }

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace eng
