// A headless engine with the loopback HTTP client and a known backend address, for the tests of
// the endpoint calls and of the wallet.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "config/GameManager.h"
#include "config/StaticStrings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Settings.h"
#include "platform/headless/Automation.h"
#include "platform/net/LoopbackHttp.h"
#include "platform/net/Url.h"

namespace backend_test {

// Ends in a slash because Url appends relative paths to it directly.
inline constexpr char kBase[] = "http://backend.test/";

struct Host : eng::Behaviour {};

inline std::string Url(const std::string& path) { return std::string(kBase) + path; }

class BackendFixture : public ::testing::Test {
 protected:
  // Declared before http, which is built on the engine and therefore has to be destroyed first.
  eng::Engine engine{eng::Engine::Options{7, {}, false}};
  eng::net::LoopbackHttp http{engine};
  Host* host = nullptr;

  void SetUp() override {
    // These settings are process-wide and would carry over from one test to the next, so they are
    // reset here and again in TearDown. The reset comes before the test addresses are assigned.
    StaticStrings::ResetDefaults();
    StaticStrings::baseURL = kBase;
    StaticStrings::paymentURl = std::string(kBase) + "pay/";
    eng::Settings::Global().Clear();
    GameManager::Instance().ResetForTests();
    eng::Log::Clear();
    host = engine.CreateRoot("Host")->AddComponent<Host>();
  }
  void TearDown() override {
    eng::Settings::Global().Clear();
    StaticStrings::ResetDefaults();
    GameManager::Instance().ResetForTests();
  }

  eng::Prefs& prefs() { return engine.prefs(); }
  void Frames(int n = 3) {
    for (int i = 0; i < n; ++i) engine.Frame(1.0f / 60);
  }
  // Runs up to ten frames until the reply is ready, then takes its value without a coroutine. A
  // reply that is still pending fails the test.
  template <class T>
  T Await(eng::Reply<T> r) {
    for (int i = 0; i < 10 && !r.Ready(); ++i) engine.Frame(1.0f / 60);
    EXPECT_TRUE(r.Ready());
    return r.await_resume();
  }
  // The fields of the last request, decoded from the body the real client would send.
  static eng::net::FormFields Decoded(const std::string& body) {
    eng::net::FormFields out;
    // Without this check an empty body would give one field with an empty name.
    if (body.empty()) return out;
    size_t pos = 0;
    while (true) {
      size_t amp = body.find('&', pos);
      std::string pair = body.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
      // Splits at the first '=' and decodes afterwards, so escaped separators stay inside their
      // value: "a=1%262" gives "a" and "1&2". A pair without '=' gets an empty value.
      size_t eq = pair.find('=');
      out.push_back({eng::net::PercentDecode(pair.substr(0, eq)),
                     eq == std::string::npos ? std::string() : eng::net::PercentDecode(pair.substr(eq + 1))});
      if (amp == std::string::npos) break;
      pos = amp + 1;
    }
    return out;
  }
  bool LogHas(const std::string& line) const {
    for (auto& l : eng::Log::Last(2000))
      if (l == line) return true;
    return false;
  }
  bool LogContains(const std::string& part) const {
    for (auto& l : eng::Log::Last(2000))
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

}  // namespace backend_test
