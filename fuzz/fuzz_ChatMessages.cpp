// What the chat service delivers: a topic and a payload (the input up to its first newline is the
// topic), read as the client reads them, and a private message's text read as an invitation.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lobby/Invitation.h"
#include "platform/net/ChatClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  const size_t nl = in.find('\n');
  const std::string topic = nl == std::string::npos ? in : in.substr(0, nl);
  const std::string payload = nl == std::string::npos ? std::string() : in.substr(nl + 1);
  auto m = eng::net::ReadChatTopic("LUDO000001", topic, payload);
  if (m.kind == eng::net::ChatTopicMessage::Kind::Private && !eng::net::ChatClient::IsTopicLevel(m.from)) __builtin_trap();
  if (auto inv = lobby::ReadInvitation(payload)) {
    // What the dialog is given is always whole.
    if (inv->room.size() != 8 || inv->fee < 0 || inv->name.empty()) __builtin_trap();
  }
  lobby::ReadInvitation(in);
  return 0;
}
