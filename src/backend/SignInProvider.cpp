/*
 * Maps provider names to sign-in providers and turns an answer into a ProviderResult. Lookups read
 * a map kept as a service of the current engine, and a name without a usable entry falls to one
 * desktop provider shared by such names. That one fetches a JSON object over HTTP; the loopback
 * one hands back a preset result.
 */
#include "SignInProvider.h"

#include <map>

#include "config/StaticStrings.h"
#include "platform/engine/Engine.h"

namespace backend {

namespace {
struct Providers {  // the running engine's
  std::map<std::string, SignInProvider*> installed;
};
std::map<std::string, SignInProvider*>& Installed() { return eng::Engine::CurrentService<Providers>().installed; }
}  // namespace

SignInProvider& Provider(const std::string& name) {
  auto it = Installed().find(name);
  if (it != Installed().end() && it->second) return *it->second;
  static DesktopSignInProvider desktop;
  return desktop;
}

void InstallProvider(const std::string& name, SignInProvider* p) {
  // Clearing erases the entry, so Provider and IsDevelopmentStandIn both treat the name as absent.
  if (p)
    Installed()[name] = p;
  else
    Installed().erase(name);
}

bool IsDevelopmentStandIn(const std::string& name) {
  auto it = Installed().find(name);
  return it == Installed().end() || !it->second;
}

std::string DesktopSignInProvider::PageAddress() {
  return StaticStrings::ProviderAccountURL();
}

eng::Reply<ProviderResult> DesktopSignInProvider::SignIn(bool) {
  return detail::Send<ProviderResult>(GetRequest(PageAddress()), [](eng::net::HttpResult r) {
    // The status starts as Faulted, so the early returns for a failure only fill in the error.
    ProviderResult out;
    if (!r.Ok()) {
      out.error = r.ErrorText();
      return out;
    }
    nlohmann::json j;
    if (!detail::ParseObject(r.body, j, out.error)) return out;
    if (Text(j, "cancelled") == "true") {  // read as text: a value of another type must not throw
      out.status = ProviderResult::Status::Cancelled;
      return out;
    }
    out.account.id = Text(j, "id");
    out.account.email = Text(j, "email");
    out.account.name = Text(j, "name");
    out.account.picture = Text(j, "picture");
    if (out.account.id.empty()) {
      out.error = "the provider page answered no account";
      return out;
    }
    out.status = ProviderResult::Status::Success;
    return out;
  });
}

eng::Reply<ProviderResult> LoopbackSignInProvider::SignIn(bool) {
  ++signIns;
  auto made = eng::MakeReply<ProviderResult>();
  // Sent before the reply is returned, so the caller receives one already answered.
  made.second.Send(next);
  return std::move(made.first);
}

}  // namespace backend
