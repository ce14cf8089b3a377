// The persistent key-value store of one installation: an int, a float or a text per key, in an
// SQLite file (WAL mode). Every write is committed before the call returns, so a value written
// is read back by the next process even when this one is killed right after the write.
// Reading a key with the wrong type answers the default, as a missing key does.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

struct sqlite3;

namespace eng {

class Prefs {
 public:
  using Value = std::variant<int, float, std::string>;
  // `file` empty: an in-memory store (tests).
  explicit Prefs(const std::string& file = {});
  ~Prefs();
  Prefs(const Prefs&) = delete;
  Prefs& operator=(const Prefs&) = delete;

  void SetInt(const std::string& key, int v);
  void SetFloat(const std::string& key, float v);
  void SetString(const std::string& key, const std::string& v);
  int GetInt(const std::string& key, int def = 0) const;
  float GetFloat(const std::string& key, float def = 0) const;
  std::string GetString(const std::string& key, const std::string& def = {}) const;
  bool HasKey(const std::string& key) const;
  void DeleteKey(const std::string& key);
  void DeleteAll();
  const std::map<std::string, Value>& All() const { return cache_; }
  const std::string& file() const { return file_; }

 private:
  void Write(const std::string& key, const Value& v);
  void Exec(const char* sql);
  std::string file_;
  sqlite3* db_ = nullptr;
  std::map<std::string, Value> cache_;
};

}  // namespace eng
