// The dialog where a guest types the code of a private table. The join control is usable once the
// input holds a code; joining looks the code up in the room service's lobby listing, takes the
// table's fee from its "pc" and hands over to the fee screen's start (the balance check, then the
// join and the matching screen). A code that names no listed room shows `failedDialog`.
//
// A code is digits only: the join control stays off for input with anything else in it (blanks
// around the code are ignored), since no private room has another name.
#pragma once

#include <string>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ScreenObject.h"

class EnterPrivateCodeDialogController : public eng::Behaviour {
 public:
  // `inputField` and `field` are the code input (the object and its field; either may be given),
  // `confirmationText` the hint shown while the code is too short, `joinButton` / `join` the join
  // control, `GameConfiguration` the object holding the fee screen's controller.
  eng::Handle<eng::ScreenObject> inputField, field, confirmationText, joinButton, join, GameConfiguration, failedDialog;

  // The fee taken for a listed room without "pc": no balance covers it.
  static constexpr int kNoFee = 2147483647;
  static constexpr size_t kCodeLength = 8;

  void Start() override;
  // Shown: the input cleared, the hint hidden, join off.
  void OnEnable() override;
  void onValueChanged();
  void JoinByRoomID();

  // The typed code: the input text without blanks around it.
  std::string Code() const;
  // Whether `code` may be joined: at least 8 characters, all digits.
  static bool IsCode(const std::string& code);

 private:
  eng::ScreenObject* Input() const;
  bool listening_ = false;
};
