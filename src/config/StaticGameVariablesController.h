// The store of avatar and emoji pictures; it lives on the object "StaticGameVariablesContainer"
// and survives scene loads. When it wakes it also starts the app-version check of the update dialog,
// once per application start.
#pragma once

#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Image.h"

// The update dialog as the store sees it: something that can start the app-version check.
class VersionCheckDialog : public eng::Behaviour {
 public:
  virtual void StartCheck() = 0;
};

class StaticGameVariablesController : public eng::Behaviour {
 public:
  std::vector<eng::Picture> avatars;  // supplied by the scene; generated when it supplied none
  std::vector<eng::Picture> emoji;    // packsCount packs of emojiPerPack, pack by pack
  int emojiPerPack = 12;
  int packsCount = 6;
  eng::Handle<VersionCheckDialog> appUpdatePopup;  // the update dialog

  void Awake() override;
};
