/*
 * Sets up one match seat and flags it as computer-played from its id.
 */
#include "PlayerObject.h"

#include <utility>

#include "platform/engine/Log.h"

PlayerObject::PlayerObject(std::string name_, std::string id_, eng::Picture avatar_)
    : name(std::move(name_)), avatar(std::move(avatar_)), id(std::move(id_)) {
  isActive = true;
  // Reads the member id because id_ has already been moved from.
  if (IsBotId(id)) {
    isBot = true;
    eng::Log::Line("SETTING is Bot TRUE");
  }
}
