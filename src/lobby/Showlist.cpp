#include "lobby/Showlist.h"

#include "config/GameManager.h"

namespace {

void Text(const eng::Handle<eng::ScreenObject>& h, const std::string& s) {
  if (auto* o = h.get()) o->SetText(s);
}

void Show(const eng::Handle<eng::ScreenObject>& h, bool on) {
  if (auto* o = h.get()) o->SetActive(on);
}

}  // namespace

void Showlist::OnEnable() { Build(); }

void Showlist::Build() {
  const auto type = GameManager::Instance().type;
  if (type == MyGameType::Private) {
    Text(Title, "Private Room");
    Show(JoinOption, true);
    Show(privateSwitches, true);
    Private2Player();
    return;
  }
  Text(Title, type == MyGameType::FourPlayer ? "Four Players" : "Two Players");
  head = type == MyGameType::FourPlayer ? 2 : 1;
  Show(JoinOption, false);
  Show(privateSwitches, false);
  Show(PLayer2, false);
  Show(PLayer4, false);
  Rows();
}

void Showlist::Private2Player() {
  GameManager::Instance().Subtype = MyGameSubType::PrivateTwoPlayer;
  head = 1;
  Show(PLayer2, true);
  Show(PLayer4, false);
  Rows();
}

void Showlist::Private4Player() {
  GameManager::Instance().Subtype = MyGameSubType::PrivateFourPlayer;
  head = 2;
  Show(PLayer4, true);
  Show(PLayer2, false);
  Rows();
}

void Showlist::Rows() {
  if (fillRows) fillRows(Holder.get(), head);
}
