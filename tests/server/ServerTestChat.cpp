// The chat service: korvala-server hands each signed-in player a chat token and keeps the
// player's account at the broker (mosquitto with our config); the broker takes only the latest
// token, proves the sender of every private message, keeps each inbox to its owner and lets only
// the owner write its presence. The tests are the broker's own clients (libmosquitto).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "BrokerProcess.h"
#include "ChatSuite.h"
#include "ChatTestClient.h"
#include "ServerProcess.h"
#include "ServerTestApi.h"

namespace {

using namespace servertest;
using chattest::ChatClient;

constexpr int kNotAuthorised = 5;  // MQTT 3.1.1 CONNACK
constexpr int kRefused = 0x80;     // SUBACK failure

// One broker and one korvala-server wired to it for all the cases here; each case makes its own
// players.
class ChatBroker : public ChatSuite {
 protected:
  // A player signed in to the broker.
  std::unique_ptr<ChatClient> Online(const std::string& player, std::optional<ChatClient::Will> will = std::nullopt) {
    auto c = std::make_unique<ChatClient>(player, Token(player), will);
    EXPECT_EQ(c->Connect(broker().port()), 0) << broker().logText();
    return c;
  }
};

TEST_F(ChatBroker, TheBrokerTakesOnlyThePlayersLatestToken) {
  std::string a = NewPlayer();
  std::string b = NewPlayer();
  std::string first = Token(a);
  std::string latest = Token(a);
  std::string tokenOfB = Token(b);
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first, latest);  // every call draws a new token

  struct Case {
    const char* what;
    std::string user;
    std::string password;
    int connack;
  };
  const Case cases[] = {
      {"the latest token", a, latest, 0},
      {"a token superseded by a newer one", a, first, kNotAuthorised},
      {"a wrong token", a, latest + "0", kNotAuthorised},
      {"another player's token", a, tokenOfB, kNotAuthorised},
      {"no password", a, "", kNotAuthorised},
      {"an unknown user", "LUDO999999x", latest, kNotAuthorised},
      {"the admin's name with a player's token", broker().adminUser(), latest, kNotAuthorised},
  };
  for (const auto& c : cases) {
    ChatClient client(c.user, c.password);
    EXPECT_EQ(client.Connect(broker().port()), c.connack) << c.what;
  }
  // Neither side writes a token down.
  for (const auto& token : {first, latest, tokenOfB}) {
    EXPECT_EQ(server().logText().find(token), std::string::npos);
    EXPECT_EQ(server().stderrText().find(token), std::string::npos);
    EXPECT_EQ(broker().logText().find(token), std::string::npos);
  }
  EXPECT_EQ(server().logText().find(broker().adminPassword()), std::string::npos);
}

TEST_F(ChatBroker, TheTokenCallNeedsASessionOfAPlayerInGoodStanding) {
  std::string player = NewPlayer();
  std::string banned = NewPlayer();
  std::string earlier = Token(banned);
  api.Ban(banned);

  struct Case {
    const char* what;
    Api caller;
    int status;
  };
  const Case cases[] = {
      {"no session", api.WithoutSession(), 401},
      {"an unknown session", api.AsToken("0123456789abcdef0123456789abcdef"), 401},
      {"a banned player's session", api.AsToken(api.Token(banned)), 403},
      {"a player's own session", api.AsToken(api.Token(player)), 200},
  };
  for (const auto& c : cases) {
    Reply r = c.caller.Post("/api/chat/token", {});
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    if (c.status != 200) {
      EXPECT_FALSE(r.Json().contains("token")) << c.what;
    }
  }

  // The ban also closed the broker account: the token it had is refused (the change reaches the
  // broker moments after the ban's answer).
  int connack = 0;
  for (int i = 0; i < 30 && connack == 0; ++i) {
    ChatClient client(banned, earlier);
    connack = client.Connect(broker().port());
    if (connack == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(connack, kNotAuthorised);
}

TEST_F(ChatBroker, APrivateMessageArrivesUnderTheSenderTheBrokerChecked) {
  std::string a = NewPlayer();
  std::string b = NewPlayer();
  std::string c = NewPlayer();
  auto alice = Online(a);
  auto bob = Online(b);
  ASSERT_EQ(bob->Subscribe("chat/dm/" + b + "/#"), 1);
  ASSERT_EQ(bob->Subscribe("chat/presence/+"), 1);
  ASSERT_EQ(bob->Subscribe("chat/channel/+"), 1);

  // Publishes the broker drops: each names a sender, an owner or a channel that is not A's.
  const std::string refused[] = {
      "chat/dm/" + b + "/" + c,                       // a private message under another player's id
      "chat/dm/" + b,                                 // no sender level at all
      "chat/dm/" + b + "/" + c + "/" + a,             // A's id below the sender level
      "chat/presence/" + b,                           // another player's presence
      "chat/channel/invitationsChannel",              // nobody writes the channel
  };
  for (const auto& topic : refused) ASSERT_TRUE(alice->Publish(topic, "forged")) << topic;
  // The broker passes messages on in order: once this one is in, the ones before would be too.
  ASSERT_TRUE(alice->Publish("chat/dm/" + b + "/" + a, "INVITE_TO_PLAY_PRIVATE;Ann;500;01234567"));
  auto got = bob->WaitFor("chat/dm/" + b + "/" + a);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->text, "INVITE_TO_PLAY_PRIVATE;Ann;500;01234567");
  for (const auto& m : bob->Received()) EXPECT_NE(m.text, "forged") << m.topic;
}

TEST_F(ChatBroker, NobodyReadsAnotherPlayersInboxOrTheControlTopic) {
  std::string a = NewPlayer();
  std::string b = NewPlayer();
  std::string c = NewPlayer();
  auto alice = Online(a);
  auto carol = Online(c);

  struct Case {
    std::string filter;
    bool granted;
  };
  const Case cases[] = {
      {"chat/dm/" + a + "/#", true},
      {"chat/dm/" + a + "/" + c, true},
      {"chat/presence/+", true},
      {"chat/presence/" + b, true},
      {"chat/channel/+", true},
      {"chat/channel/invitationsChannel", true},
      {"chat/dm/" + b + "/#", false},
      {"chat/dm/" + b + "/" + c, false},
      {"chat/dm/+/#", false},
      {"chat/dm/+/" + c, false},
      {"chat/dm/#", false},
      {"chat/#", false},
      {"#", false},
      {"chat/presence/#", false},
      {"$CONTROL/dynamic-security/#", false},
      {"$CONTROL/dynamic-security/v1/response", false},
      {"$SYS/#", false},
  };
  for (const auto& k : cases) {
    int granted = alice->Subscribe(k.filter);
    if (k.granted)
      EXPECT_TRUE(granted == 0 || granted == 1) << k.filter << " answered " << granted;
    else
      EXPECT_EQ(granted, kRefused) << k.filter;
  }

  // C writes to B's inbox, then to A's: A reads only its own.
  ASSERT_TRUE(carol->Publish("chat/dm/" + b + "/" + c, "for B only"));
  ASSERT_TRUE(carol->Publish("chat/dm/" + a + "/" + c, "for A"));
  ASSERT_TRUE(alice->WaitFor("chat/dm/" + a + "/" + c));
  for (const auto& m : alice->Received()) EXPECT_NE(m.text, "for B only") << m.topic;

  // A player's publish on the control topic changes no account: the account it asks for does not exist.
  const std::string command = R"({"commands":[{"command":"createClient","username":"intruder","password":"intruder-pass-1"}]})";
  ASSERT_TRUE(alice->Publish("$CONTROL/dynamic-security/v1", command));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ChatClient intruder("intruder", "intruder-pass-1");
  EXPECT_EQ(intruder.Connect(broker().port()), kNotAuthorised);
}

TEST_F(ChatBroker, PresenceIsTheOwnersRetainedStatusAndItsLastWill) {
  std::string a = NewPlayer();
  std::string b = NewPlayer();
  const std::string presenceOfA = "chat/presence/" + a;
  auto alice = Online(a, ChatClient::Will{presenceOfA, "0", true});
  ASSERT_TRUE(alice->Publish(presenceOfA, "2", true));
  auto bob = Online(b);
  ASSERT_TRUE(bob->Publish(presenceOfA, "0", true));  // refused: not B's
  ASSERT_TRUE(bob->Publish("chat/presence/" + b, "2", true));

  // A newcomer reads the retained statuses: A's own, untouched by B.
  std::string o = NewPlayer();
  auto observer = Online(o);
  ASSERT_EQ(observer->Subscribe("chat/presence/+"), 1);
  ASSERT_TRUE(observer->WaitFor("chat/presence/" + b));
  auto status = observer->WaitFor(presenceOfA);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->text, "2");
  EXPECT_TRUE(status->retained);

  // A's connection is lost: the broker publishes its will, and keeps it as A's status.
  alice->Drop();
  bool offline = false;
  for (int i = 0; i < 30 && !offline; ++i) {
    for (const auto& m : observer->Received())
      if (m.topic == presenceOfA && m.text == "0") offline = true;
    if (!offline) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(offline);
  auto later = Online(NewPlayer());
  ASSERT_EQ(later->Subscribe(presenceOfA), 1);
  auto kept = later->WaitFor(presenceOfA);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->text, "0");
}

// Without a broker, with one that is gone or one that does not answer in time, the token call
// says so and hands out nothing.
TEST(ChatBrokerUnavailable, TheTokenCallAnswers503) {
  enum class Broker { kNone, kStopped, kFrozen };
  struct Case {
    const char* what;
    Broker broker;
  };
  const Case cases[] = {
      {"no broker configured", Broker::kNone},
      {"the broker stopped", Broker::kStopped},
      {"the broker does not answer", Broker::kFrozen},
  };
  for (const auto& c : cases) {
    std::unique_ptr<BrokerProcess> broker;
    std::unique_ptr<ServerProcess> server;
    if (c.broker != Broker::kNone) {
      broker = std::make_unique<BrokerProcess>();
      server = std::make_unique<ServerProcess>(json{{"chat", {{"timeout_ms", 300}}}}, broker->link());
    } else {
      server = std::make_unique<ServerProcess>();
    }
    Api api(*server);
    std::string player = api.Register("gone@example.org", "gone-device");
    Api caller = api.AsToken(api.Token(player));
    if (broker) {
      ASSERT_EQ(caller.Post("/api/chat/token", {}).status, 200) << c.what;
    }
    if (c.broker == Broker::kStopped) broker->Stop();
    if (c.broker == Broker::kFrozen) kill(broker->pid(), SIGSTOP);

    Reply r = caller.Post("/api/chat/token", {});
    EXPECT_EQ(r.status, 503) << c.what << ": " << r.body;
    EXPECT_EQ(r.Json().value("error", ""), "Chat unavailable") << c.what;
    EXPECT_FALSE(r.Json().contains("token")) << c.what;

    if (c.broker == Broker::kFrozen) {
      // Back again, the next call is answered: the late answer of the one before changes nothing.
      kill(broker->pid(), SIGCONT);
      Reply again = caller.Post("/api/chat/token", {});
      EXPECT_EQ(again.status, 200) << again.body;
      ChatClient client(player, again.Json().value("token", ""));
      EXPECT_EQ(client.Connect(broker->port()), 0);
    }
  }
}

// korvala-server --init-chat-security FILE with `password` (if any) as its only KORVALA_ variable;
// answers its exit status.
int InitChatSecurity(const std::string& file, const char* password) {
  std::vector<std::string> args = {KORVALA_SERVER_BIN, "--init-chat-security", file};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string var = std::string("KORVALA_CHAT_ADMIN_PASSWORD=") + (password ? password : "");
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "KORVALA_", 8) != 0) envp.push_back(*e);
  if (password) envp.push_back(var.data());
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The broker's start file: made only with a password from the environment, for its owner only,
// and never over a file that is there (a running broker's accounts).
TEST(ChatBrokerStartFile, IsMadeNewWithThePasswordFromTheEnvironmentOnly) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("korvala-chat-init-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "dynsec.json").string();

  EXPECT_NE(InitChatSecurity(file, nullptr), 0);
  EXPECT_NE(InitChatSecurity(file, "short"), 0);
  EXPECT_FALSE(fs::exists(file));

  ASSERT_EQ(InitChatSecurity(file, "a-password-of-some-length"), 0);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("a-password-of-some-length"), std::string::npos);

  EXPECT_NE(InitChatSecurity(file, "another-password-of-length"), 0);
  std::ifstream again(file);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), text);
  fs::remove_all(dir);
}

}  // namespace
