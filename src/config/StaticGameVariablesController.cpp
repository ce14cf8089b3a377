#include "StaticGameVariablesController.h"

#include "Artwork.h"
#include "platform/engine/Engine.h"

void StaticGameVariablesController::Awake() {
  engine().DontDestroyOnLoad(object());
  // Every list of avatars must hold at least one picture: seats and slots index into it.
  if (avatars.empty()) avatars = DefaultAvatars();
  if (emoji.empty()) emoji = DefaultEmoji(packsCount, emojiPerPack);
  if (auto* popup = appUpdatePopup.get()) popup->StartCheck();
}
