// The client's own backend calls against a real korvala-server: an engine with the real HTTP
// client, StaticStrings::baseURL pointing at the server, and frames run until each reply is in.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "ServerProcess.h"
#include "backend/Endpoints.h"
#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "config/StaticStrings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Settings.h"
#include "platform/net/CurlHttp.h"

namespace clienttest {

struct Host : eng::Behaviour {};

class ClientAgainstServer : public ::testing::Test {
 protected:
  explicit ClientAgainstServer(nlohmann::json overrides = nlohmann::json::object()) : server(std::move(overrides)) {}

  ServerProcess server;  // declared first: it outlives the client and its kept-alive connections
  eng::Engine engine{eng::Engine::Options{7, {}, false}};
  eng::net::CurlHttp http{engine};
  Host* host = nullptr;

  void SetUp() override {
    StaticStrings::ResetDefaults();
    StaticStrings::baseURL = server.baseUrl();
    StaticStrings::paymentURl = server.baseUrl() + "pay/";
    eng::Settings::Global().Clear();
    GameManager::Instance().ResetForTests();
    host = engine.CreateRoot("Host")->AddComponent<Host>();
  }
  void TearDown() override {
    eng::Settings::Global().Clear();
    StaticStrings::ResetDefaults();
    GameManager::Instance().ResetForTests();
  }

  eng::Prefs& prefs() { return engine.prefs(); }

  // Frames of 1/60 s with a short real pause (the server runs in its own process) until `done`.
  // The bound only keeps a broken server from hanging the run.
  template <class Pred>
  bool RunUntil(Pred done) {
    auto start = std::chrono::steady_clock::now();
    while (!done()) {
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) return false;
      engine.Frame(1.0f / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  template <class T>
  T Await(eng::Reply<T> reply) {
    EXPECT_TRUE(RunUntil([&] { return reply.Ready(); })) << "no reply";
    if (!reply.Ready()) return T{};
    return reply.await_resume();
  }
  // Runs a task on the host component to its end.
  void Run(eng::Task task) {
    host->StartTask(std::move(task));
    EXPECT_TRUE(RunUntil([&] { return host->RunningTasks() == 0; })) << "task never ended";
  }

  // A new account through the client's registration call; its id becomes "PID".
  std::string SignUp(const std::string& email, const std::string& device, const std::string& name = "Tester") {
    auto r = Await(backend::Register(name, device, email));
    EXPECT_TRUE(r.ok()) << r.error << " " << r.body;
    EXPECT_EQ(r.notice, backend::sentence::UserSuccessfullyCreated) << r.body;
    prefs().SetString(PrefKeys::PID, r.playerid);
    backend::KeepSession(r.session);  // the client's later calls carry the session, as after a real sign-in
    tokens[r.playerid] = r.session;
    return r.playerid;
  }
  // Acts as another signed-up player: its id and its session.
  void Become(const std::string& playerId) {
    prefs().SetString(PrefKeys::PID, playerId);
    prefs().SetString(PrefKeys::session_token, tokens[playerId]);
  }
  // The code the server's road sent to `number`, read from the developer outbox.
  std::string OutboxCode(const std::string& number) {
    auto box = Await(http.Get(server.baseUrl() + "sms/outbox?numbers=" + number));
    auto j = nlohmann::json::parse(box.body, nullptr, false);
    if (!j.is_object() || !j.contains("messages") || j["messages"].empty()) return {};
    std::string text = j["messages"].back().value("message", "");
    auto at = text.find("Your OTP Is ");
    return at == std::string::npos ? std::string() : text.substr(at + 12, 6);
  }
  std::map<std::string, std::string> tokens;
  int Coins() { return prefs().GetInt(PrefKeys::Coins, -1); }
  // The balance the backend reports now ("totalcoin" of the details).
  int BackendBalance() {
    auto d = Await(backend::PlayerDetails());
    EXPECT_EQ(d.message, backend::sentence::AllDetailsFetchedSuccessfully) << d.body;
    return backend::TolerantInt(d.playerdata.totalcoin);
  }
};

}  // namespace clienttest
