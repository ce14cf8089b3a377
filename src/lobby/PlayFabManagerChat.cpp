// The chat parts of the manager: the connection to the chat service (with its token from the
// backend), the invitation channel, the player's online status, the statuses of the others and the
// invitations to private tables.
#include <algorithm>

#include "backend/Endpoints.h"
#include "config/GameManager.h"
#include "config/StaticStrings.h"
#include "lobby/Invitation.h"
#include "lobby/PhotonChatListener.h"
#include "lobby/PlayFabManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace {

// Others subscribe under this same name, so changing it would put the player on a different
// channel from the rest.
constexpr const char* kInvitationsChannel = "invitationsChannel";
constexpr const char* kChatAppVersion = "1.0";
// Shortest and longest wait before a new token request. Refusals in a row wait 10, 20, 40, 80, 160
// and then 300 each time.
constexpr float kFirstTokenRetry = 10, kLastTokenRetry = 300;

}  // namespace

// Passes the chat client's callbacks on to the manager, which it holds by reference, so the
// manager must outlive it. It also drives the start of a session: connected leads to the channel
// subscription, and that confirmation leads to the online status.
class PlayFabManager::ChatHandler : public eng::net::ChatListener {
 public:
  explicit ChatHandler(PlayFabManager& m) : m_(m) {}
  void OnConnected() override {
    eng::Log::Line("Connected to CHAT");
    if (m_.chatClient) m_.chatClient->Subscribe(kInvitationsChannel);
  }
  void OnSubscribed(const std::string&) override {
    eng::Log::Line("Subscribed to CHAT - set online status!");
    if (m_.chatClient) m_.chatClient->SetOnlineStatus(eng::net::chat_status::kOnline);
  }
  void OnDisconnected(const eng::net::ChatDrop& why) override { m_.OnChatDisconnected(why); }
  void OnPrivateMessage(const std::string& sender, const std::string& message, const std::string& channelName) override {
    m_.OnPrivateMessage(sender, message, channelName);
  }
  void OnStatusUpdate(const std::string& user, int status) override { m_.OnStatusUpdate(user, status); }

 private:
  PlayFabManager& m_;
};

// The one entry for first connects and timed retries. It makes the client on first use, then
// either asks the backend for a token or connects with the one in authToken. Repeated calls do no
// harm to a running attempt, because the state check below returns early.
void PlayFabManager::connectToChat() {
  const std::string address = StaticStrings::Deployment().chatServiceURL;
  if (address.empty() || PlayerId().empty()) return;  // chat switched off, or nobody signed in
  auto& gm = GameManager::Instance();
  if (!chatClient) {
    auto* f = engine().FindService<eng::net::ChatClientFactory>();
    if (!f || !f->make) return;
    chatClient = f->make(engine());
    if (!chatClient) return;
    // The handler outlives the client: StopChat drops the client but keeps this object, and the
    // next client gets the same one as its listener.
    if (!chatHandler_) chatHandler_ = std::make_shared<ChatHandler>(*this);
    chatClient->AddListener(chatHandler_.get());
  }
  gm.chatClient = chatClient;
  using S = eng::net::ChatState;
  const S s = chatClient->state();
  // A connection that is up or under way, or a token request still unanswered, must not be started
  // a second time.
  if (s == S::Connected || s == S::Connecting || s == S::Waiting || chatTokenPending_) return;
  if (authToken.empty()) {
    // Set before the task starts, because FetchChatToken clears it on its answer; set afterwards,
    // an answer that came at once would leave it true and block later connects.
    chatTokenPending_ = true;
    StartTask(FetchChatToken());
    return;
  }
  ConnectChatNow();
}

void PlayFabManager::ConnectChatNow() {
  // The token answer arrives later, and StopChat may have dropped the client in the meantime.
  if (!chatClient) return;
  eng::net::ChatCredentials c;
  c.user = PlayerId();
  c.token = authToken;
  c.address = StaticStrings::Deployment().chatServiceURL;
  c.appId = StaticStrings::PhotonChatID;
  c.appVersion = kChatAppVersion;
  if (!chatClient->Connect(c)) eng::Log::Line("Chat: cannot connect as " + c.user + " to " + c.address);
}

eng::Task PlayFabManager::FetchChatToken() {
  backend::ChatTokenAnswer a = co_await backend::ChatToken();
  chatTokenPending_ = false;
  // Read after the wait, not before it, so the answer is compared with whoever is signed in now.
  const std::string me = PlayerId();
  if (!a.ok() || a.token.empty() || a.user != me) {
    // No chat for now (no session, no chat service, a reply for someone else): asked again later,
    // less often each time.
    eng::Log::Line("Chat token refused: " + (a.error.empty() ? backend::LogBody(a.body) : a.error));
    // Zero means no refusal yet and gives the first wait; otherwise the wait doubles up to the
    // limit, for example 160 to min(320, 300) = 300.
    chatTokenRetry_ = chatTokenRetry_ <= 0 ? kFirstTokenRetry : std::min(chatTokenRetry_ * 2, kLastTokenRetry);
    // Only one retry may be pending, so an older timer under this name goes first.
    CancelInvoke("ChatToken");
    Invoke("ChatToken", chatTokenRetry_, [this] { connectToChat(); });
    co_return;
  }
  // A good token ends the row of refusals, so a later one starts again from the shortest wait.
  chatTokenRetry_ = 0;
  eng::Log::AddSecret(a.token);
  PlayFabId = me;
  authToken = a.token;
  ConnectChatNow();
}

// Sorts drops into three cases: the client retries alone and nothing is done, the token was
// refused and a new one is fetched after a pause, or neither, and the drop is only logged.
// Clearing authToken is what sends connectToChat down the token request path.
void PlayFabManager::OnChatDisconnected(const eng::net::ChatDrop& why) {
  eng::Log::Line("Chat disconnected - Reconnect");
  if (why.retrying) return;  // the client connects again by itself
  if (why.refused) {
    // The token is no longer good (a newer one was issued, or the service forgot it): a new one.
    authToken.clear();
    CancelInvoke("ChatToken");
    Invoke("ChatToken", kFirstTokenRetry, [this] { connectToChat(); });
  }
}

void PlayFabManager::StopChat() {
  CancelInvoke("ChatToken");
  chatTokenPending_ = false;
  chatTokenRetry_ = 0;
  if (chatClient) {
    // The listener goes before Disconnect, so the drop made here cannot reach OnChatDisconnected
    // and set a new retry timer.
    if (chatHandler_) chatClient->RemoveListener(chatHandler_.get());
    chatClient->Disconnect();
    chatClient.reset();
  }
  // GameManager shares ownership of the client, so its pointer must go too or the client would
  // live on.
  GameManager::Instance().chatClient.reset();
  GameManager::Instance().friendsStatuses.clear();
}

void PlayFabManager::challengeFriend(const std::string& id, const std::string& message) {
  auto& gm = GameManager::Instance();
  const std::string text = lobby::InvitationText(gm.nameMy, message);
  if (!chatClient || !chatClient->SendPrivateMessage(id, text)) {
    eng::Log::Line("Chat: invitation not sent to " + id);
    return;
  }
  // Set only once the message was accepted, so a failed send leaves the earlier id in place.
  gm.invitationID = id;
  eng::Log::Line("Send invitation to: " + id);
}

// Shows an invitation from another player, provided the text holds the marker and can be read
// whole. Other messages, and the player's own, pass straight to the last step.
void PlayFabManager::OnPrivateMessage(const std::string& sender, const std::string& message, const std::string&) {
  auto& gm = GameManager::Instance();
  if (sender != PlayerId() && message.find(lobby::kInviteMarker) != std::string::npos) {
    // Read whole before anything changes: a text that is not a whole invitation shows nothing.
    if (auto inv = lobby::ReadInvitation(message)) {
      gm.invitationID = sender;
      if (auto* dialog = PhotonChatListener::Current())
        dialog->showInvitationDialog("invited", inv->name, std::to_string(inv->fee), inv->room, 0, inv->fee);
    } else {
      eng::Log::Line("Chat: unreadable invitation from " + sender);
      return;
    }
  }
  // Here the content no longer matters: a message from the player held in invitationID clears it.
  // An unreadable invitation has already returned and leaves it as it was.
  if (!gm.invitationID.empty() && gm.invitationID == sender) gm.invitationID.clear();
}

void PlayFabManager::OnStatusUpdate(const std::string& user, int status) {
  eng::Log::Line("STATUS UPDATE CHAT!");
  const std::string text = std::to_string(status);
  eng::Log::Line("Status change for: " + user + " to: " + text);
  auto& list = GameManager::Instance().friendsStatuses;
  // The list is searched by user and changed in place, so each user has one entry however often
  // the status changes.
  auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.first == user; });
  if (it != list.end())
    it->second = text;
  else
    list.emplace_back(user, text);
  // The list is updated first, so it already holds the new status when the menu is told. The menu
  // exists only at times; without it the list alone keeps the status.
  if (auto* friends = FacebookFriendsMenu::Instance()) friends->updateFriendStatus(status, user);
}
