// The invitation screen: shows the player's refer code with a description of the bonus, and hands
// an invitation text with the code and the download address to the share sheet.
#pragma once

#include <string>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ScreenObject.h"

class ShareWindowController : public eng::Behaviour {
 public:
  eng::Handle<eng::ScreenObject> inviteCodeText;  // the code
  eng::Handle<eng::ScreenObject> Subject;         // the description
  std::string subject, body;                      // the share texts; body is rebuilt for every share

  void Start() override;
  void OnAndroidTextSharingClick();
  eng::Task ShareAndroidText();

  // The texts, from the local keys "ReferCode", "ReferBonus", "GameName" and the download address.
  static std::string Description();
  static std::string InvitationText();
};

// The small text that announces the reward for an invitation.
class InviteRewardTextScript : public eng::Behaviour {
 public:
  void Start() override;
  static std::string RewardText();
};
