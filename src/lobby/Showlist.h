// The table list of a table kind: its title, one row per fee with the prize for the seat count,
// and for a private room the two seat-count switches (their marks PLayer2 / PLayer4) that rebuild
// the rows with the two- or four-seat prize. The rows themselves come from the scene's template
// (fillRows), which also shows the open-room counts. Built afresh every time it is shown.
#pragma once

#include <functional>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ScreenObject.h"

class Showlist : public eng::Behaviour {
 public:
  eng::Handle<eng::ScreenObject> Holder, Title, JoinOption, PLayer2, PLayer4;
  eng::Handle<eng::ScreenObject> privateSwitches;  // the two seat-count switches, shown for a private room
  int head = 1;  // 1: two seats, 2: four seats
  // Replaces the rows under `holder` with one per fee, the prize for `head`.
  std::function<void(eng::ScreenObject* holder, int head)> fillRows;

  void OnEnable() override;
  // Title, join-by-code entry and head from GameManager's table kind, then the rows.
  void Build();
  void Private2Player();
  void Private4Player();

 private:
  void Rows();
};
