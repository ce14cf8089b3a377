// The persistent key-value store of one installation: an int, a float or a text per key, in an
// SQLite file (WAL mode). Every write is committed before the call returns, so a value written
// is read back by the next process even when this one is killed right after the write.
// Reading a key with the wrong type answers the default, as a missing key does.
//
// Texts are kept exactly, byte for byte: they are stored with their length (as a BLOB), so a NUL
// inside a text survives a restart. A key holding a NUL is refused (the write answers false).
//
// A store whose file cannot be opened (or written) is never replaced silently by memory: the
// failure is logged once, every write answers false until the file opens again, and each write
// tries to open it again. The values written meanwhile are kept for this session and stored as
// soon as the file opens.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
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

  // True when the value is stored durably (for the in-memory store: when it was accepted).
  bool SetInt(const std::string& key, int v);
  bool SetFloat(const std::string& key, float v);
  bool SetString(const std::string& key, const std::string& v);
  int GetInt(const std::string& key, int def = 0) const;
  float GetFloat(const std::string& key, float def = 0) const;
  std::string GetString(const std::string& key, const std::string& def = {}) const;
  bool HasKey(const std::string& key) const;
  bool DeleteKey(const std::string& key);
  bool DeleteAll();
  const std::map<std::string, Value>& All() const { return cache_; }
  const std::string& file() const { return file_; }
  // False while the file cannot be opened or the last write to it failed.
  bool durable() const { return durable_; }

 private:
  bool Open();              // opens the file and merges what this session changed meanwhile
  bool Store(const std::string& key, const Value& v);
  bool Remove(const std::string& key);
  bool RemoveAll();
  bool Exec(const char* sql);
  void Failed(const std::string& what);
  bool Write(const std::string& key, const Value& v);
  std::string file_;
  sqlite3* db_ = nullptr;
  bool durable_ = true;
  bool reported_ = false;  // the current failure has been logged
  std::map<std::string, Value> cache_;
  // While the file is not open: what this session changed, to be stored when it opens.
  std::set<std::string> unsaved_, deleted_;
  bool deletedAll_ = false;
};

}  // namespace eng
