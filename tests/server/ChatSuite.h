// Test helper: one chat broker and one korvala-server wired to it for a whole suite; each case
// registers its own players and asks their chat tokens the way the game does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BrokerProcess.h"
#include "ServerProcess.h"
#include "ServerTestApi.h"

class ChatSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    broker_ = std::make_unique<BrokerProcess>();
    server_ = std::make_unique<ServerProcess>(nlohmann::json::object(), broker_->link());
  }
  static void TearDownTestSuite() {
    server_.reset();
    broker_.reset();
  }

  static BrokerProcess& broker() { return *broker_; }
  static ServerProcess& server() { return *server_; }
  servertest::Api api{*server_};

  std::string NewPlayer() {
    static int n = 0;
    ++n;
    return api.Register("chat" + std::to_string(n) + "@example.org", "chat-device-" + std::to_string(n));
  }
  servertest::Reply TokenReply(const std::string& player) {
    return api.AsToken(api.Token(player)).Post("/api/chat/token", {});
  }
  // A fresh chat token of a signed-in player.
  std::string Token(const std::string& player) {
    servertest::Reply r = TokenReply(player);
    EXPECT_EQ(r.status, 200) << r.body;
    nlohmann::json j = r.Json();
    EXPECT_EQ(j.value("user", ""), player);
    return j.value("token", "");
  }

 private:
  static inline std::unique_ptr<BrokerProcess> broker_;
  static inline std::unique_ptr<ServerProcess> server_;
};
