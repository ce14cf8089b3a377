/*
 * Sets up the table list from GameManager's table kind and passes the seat choice to fillRows.
 * Private rooms start with two seats and can be switched; other kinds have a fixed count.
 */
#include "lobby/Showlist.h"

#include "config/GameManager.h"

namespace {

void Text(const eng::Handle<eng::ScreenObject>& h, const std::string& s) {
  if (auto* o = h.get()) o->SetText(s);
}

}  // namespace

void Showlist::OnEnable() { Build(); }

void Showlist::Build() {
  const auto type = GameManager::Instance().type;
  if (type == MyGameType::Private) {
    Text(Title, "Private Room");
    SetActive(JoinOption, true);
    SetActive(privateSwitches, true);
    // Also sets the head and fills the rows, hence the return straight after.
    Private2Player();
    return;
  }
  Text(Title, type == MyGameType::FourPlayer ? "Four Players" : "Two Players");
  head = type == MyGameType::FourPlayer ? 2 : 1;
  SetActive(JoinOption, false);
  SetActive(privateSwitches, false);
  SetActive(PLayer2, false);
  SetActive(PLayer4, false);
  Rows();
}

void Showlist::Private2Player() {
  // Only the private choices write Subtype; Build leaves it alone for other kinds.
  GameManager::Instance().Subtype = MyGameSubType::PrivateTwoPlayer;
  head = 1;
  SetActive(PLayer2, true);
  SetActive(PLayer4, false);
  Rows();
}

void Showlist::Private4Player() {
  GameManager::Instance().Subtype = MyGameSubType::PrivateFourPlayer;
  head = 2;
  SetActive(PLayer4, true);
  SetActive(PLayer2, false);
  Rows();
}

void Showlist::Rows() {
  // Without a callback from the scene, the rows stay as they are.
  if (fillRows) fillRows(Holder.get(), head);
}
