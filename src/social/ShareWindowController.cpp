/*
 * Builds the invitation texts from stored preferences and hands one of them to the share sheet.
 * Start fills the screen once, while each tap builds a new body in a task, so a share uses the
 * values stored at that moment even if the shown text is older. InviteRewardTextScript is separate
 * and writes a reward line into its own screen object.
 */
#include "social/ShareWindowController.h"

#include "config/PrefKeys.h"
#include "config/StaticStrings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "social/ShareSheet.h"

using eng::Log;

namespace {
// Ends with a space because both texts append the refer code right after it.
constexpr char kCredited[] =
    ". Bonus amount will be credited to your account when your friends signup using your invite code. ";
}

std::string ShareWindowController::Description() {
  const auto& prefs = eng::prefs();
  return "Refer Bonus BDT by inviting your friends to download and play this Game " +
         ReadPrefText(prefs, PrefKeys::GameName) + kCredited + std::to_string(ReadPrefInt(prefs, PrefKeys::ReferCode));
}

std::string ShareWindowController::InvitationText() {
  const auto& prefs = eng::prefs();
  return "Earn Bonus " + std::to_string(ReadPrefInt(prefs, PrefKeys::ReferBonus)) +
         " INR by inviting your friends to download and play " + ReadPrefText(prefs, PrefKeys::GameName) + kCredited +
         std::to_string(ReadPrefInt(prefs, PrefKeys::ReferCode)) + " Download link :- " + StaticStrings::ShareApkLink;
}

void ShareWindowController::Start() {
  const int code = ReadPrefInt(engine().prefs(), PrefKeys::ReferCode);
  subject = Description();
  if (auto* o = inviteCodeText.get()) o->SetText(std::to_string(code));
  Log::Line("Here Is full deasc -------" + subject);
  if (auto* o = Subject.get()) o->SetText(subject);
}

void ShareWindowController::OnAndroidTextSharingClick() { StartTask(ShareAndroidText()); }

eng::Task ShareWindowController::ShareAndroidText() {
  body = InvitationText();
  Log::Line(body);
  // The sheet opens only after the current frame has ended; body is a member, so the text is still
  // there when the task resumes.
  co_await eng::EndOfFrame();
  social::ShareRequest r;
  r.title = "Invite Your Friends";
  r.text = body;
  r.chooserTitle = "Share Via";
  // The result is ignored: unlike ShareButton, nothing here waits for the focus to return.
  social::ShareSheet::Current().Open(r);
}

std::string InviteRewardTextScript::RewardText() {
  return "Earn " + std::to_string(StaticStrings::rewardCoinsForFriendInvite) + " coins";
}

void InviteRewardTextScript::Start() {
  if (auto* o = object()) o->SetText(RewardText());
}
