#include "match/PlayerInfoController.h"

#include "platform/engine/Engine.h"

namespace {
void SetActive(const eng::Handle<eng::ScreenObject>& h, bool on) {
  if (auto* o = h.get()) o->SetActive(on);
}
}  // namespace

void PlayerInfoController::ShowPlayer(const eng::Picture& picture, const std::string& name,
                                      const MyPlayerData& /*data*/) {
  SetActive(editProfileButton, false);
  SetActive(addFriendButton, true);
  if (auto* a = avatarImage.get()) a->AddPicture(picture ? picture : defaultAvatar);
  if (auto* n = playerName.get()) n->SetText(name);
  SetActive(window, true);
}

void PlayerInfoController::Close() { SetActive(window, false); }

bool PlayerInfoController::IsOpen() const {
  auto* w = window.get();
  return w && w->activeSelf();
}
