// The leaderboard window: ranked rows with name, winnings and picture from
// "api/player/leaderboard", built once when the component starts. A row's children are, by
// index: 1 rank, 2 picture, 3 name, 4 winnings. A row with a photo waits for its picture before
// the next row is made; one without gets a random avatar (never the last of the list).
#pragma once

#include <functional>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Image.h"
#include "platform/engine/ScreenObject.h"
#include "platform/engine/Task.h"

class LeaderboardData : public eng::Behaviour {
 public:
  // Makes one row under `parent` (the row template).
  std::function<eng::ScreenObject*(eng::ScreenObject* parent)> leaderboardItem;
  eng::Handle<eng::ScreenObject> parentObject;
  std::vector<eng::Picture> avatars;

  void Start() override;

 private:
  eng::Task Leaderboardlist();
};
