// The outside sign-in providers (the Google account and the Facebook login) behind one narrow
// interface: a sign-in answers the account's id, e-mail, display name, picture address and token,
// or that it was cancelled or failed.
//
// Providers are installed by name ("google", "facebook"). Where none is installed, the desktop
// provider is used: it reads the account from the provider page of the game's local server
// (setting `providerAccountURL`, default baseURL + "provider/account"), which answers a JSON
// object {id, email, name, picture}. Tests install a LoopbackSignInProvider.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Conventions.h"
#include "platform/engine/Task.h"

namespace backend {

struct ProviderAccount {
  std::string id, email, name, picture, token;
};

struct ProviderResult {
  enum class Status { Success, Cancelled, Faulted };
  Status status = Status::Faulted;
  ProviderAccount account;
  std::string error;  // the first inner error's text when faulted (may be empty)
};

class SignInProvider {
 public:
  virtual ~SignInProvider() = default;
  // `interactive` false: a silent sign-in without the provider's own screens.
  virtual eng::Reply<ProviderResult> SignIn(bool interactive) = 0;
  virtual void SignOut() {}
  virtual void Disconnect() {}
  // Told false when the provider's own screens cover the game and true when the game shows
  // again (set by the component that uses the provider; providers without screens never call it).
  std::function<void(bool gameShown)> onGameShown;
};

// The provider of that name: the installed one, or the desktop provider.
SignInProvider& Provider(const std::string& name);
// Installs `p` under `name` (null: back to the desktop provider). The caller keeps ownership.
void InstallProvider(const std::string& name, SignInProvider* p);
// True when `name` is served by the desktop provider: a development stand-in that signs in the
// account korvala-server's provider page answers (one shared account), not the real provider.
bool IsDevelopmentStandIn(const std::string& name);

// Reads the account from the provider page over HTTP. A reply that is not an object with a
// non-empty "id" is a failure; a "cancelled" value of true in the reply reads as cancelled.
class DesktopSignInProvider : public SignInProvider {
 public:
  eng::Reply<ProviderResult> SignIn(bool interactive) override;
  static std::string PageAddress();
};

// Answers what the test set: one result for every sign-in.
class LoopbackSignInProvider : public SignInProvider {
 public:
  ProviderResult next;
  int signIns = 0, signOuts = 0;
  eng::Reply<ProviderResult> SignIn(bool interactive) override;
  void SignOut() override { ++signOuts; }
  // As a provider with its own screens does: covers the game, or shows it again.
  void CoverGame(bool covered) {
    if (onGameShown) onGameShown(!covered);
  }
};

}  // namespace backend
