// The store of avatar and emoji pictures; it lives on the object "StaticGameVariablesContainer"
// and survives scene loads. When it wakes it also starts the app-version check of the update dialog.
#pragma once

#include <functional>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Image.h"

class StaticGameVariablesController : public eng::Behaviour {
 public:
  // Set by the code that owns the version check; called from Awake when set.
  static std::function<void(StaticGameVariablesController&)> onStartVersionCheck;

  std::vector<eng::Picture> avatars;  // supplied by the scene; generated when it supplied none
  std::vector<eng::Picture> emoji;    // packsCount packs of emojiPerPack, pack by pack
  int emojiPerPack = 12;
  int packsCount = 6;
  eng::Handle<eng::Behaviour> appUpdatePopup;  // the update dialog

  void Awake() override;
};
