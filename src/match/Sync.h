// Pawn position repair between the two devices of a two-seat match. `SyncValues` pushes the
// positions of the two facing pawn sets to the other device with the calls
// "ForcedPwanYellowUpdate" and "ForcedPwanRedUpdate" (four each, pawns in the yard as -1);
// `PawnPos` applies the ring fills and skip counts that the answer "SyncPos" to
// "TellServerToSync" carries. The push runs when the match controller asks (the other player is
// back) and, with the setting `debugInputs` only, on the key "N" or two or more fingers.
//
// The receiving ends apply the calls crossed: the other device's yellow set is our red one and
// the reverse, since each device holds its own seat's pawns as yellow and the facing seat's as
// red. Everything received is decoded with the peer protocol and checked against the table and
// the sender first: a bad content (a pawn index outside 0-3, a position outside -1 .. L-1), or a
// sender that is not the other seated person, changes nothing and is logged.
//
// Only a two-seat online match with two people is repaired: Wire takes the sets, rings, frames,
// room and table from the match controller once its seats are built, and in any other match the
// sets stay empty, so that Sync neither pushes nor applies anything.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "match/MatchRoom.h"
#include "match/PeerProtocol.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ScreenObject.h"

class GameGUIController;

class Sync : public eng::Behaviour {
 public:
  std::vector<eng::Handle<eng::ScreenObject>> Pawns;  // not used
  std::vector<eng::Handle<eng::ScreenObject>> PawnsYello, PawnsRed;  // the pushed and repaired sets
  std::vector<eng::Handle<eng::ScreenObject>> PawnsBlue, PawnsGreen;  // not used
  // The turn-timer rings: entry 0 for the local seat, entry 1 for the facing opponent.
  std::array<eng::Handle<eng::ScreenObject>, 2> Timer;
  std::vector<eng::Handle<eng::ScreenObject>> diceController;  // not used
  std::vector<int> PawnPoses = std::vector<int>(8);            // not used
  std::shared_ptr<match::IMatchRoom> photonSender;             // where the repair calls go
  // The player frames whose skip counts "SyncPos" sets: the local seat's (frame 0) and the
  // facing opponent's (frame 2); objects carrying a PlayerAvatarController.
  eng::Handle<eng::ScreenObject> localFrame, opponentFrame;

  // What a received call is checked against: the seats of the match and the local player's id.
  void SetTable(match::peer::Table table, std::string localId) {
    table_ = std::move(table);
    localId_ = std::move(localId);
  }

  // Takes everything above from the match controller when its seats are built (a two-seat online
  // match between two people; otherwise empties the sets). Done by the first frame or call that
  // needs it after the seats exist; tests may call it directly.
  void Wire(const GameGUIController& gui);
  // Whether there are two sets to push and repair.
  bool Wired() const { return PawnsYello.size() == 4 && PawnsRed.size() == 4; }

  void Update() override;  // the debug trigger
  // Update acts only on input: fed input stops a time jump by itself, fingers held do not.
  uint64_t IdleFrames(float dt) const override;

  void SyncValues();  // the eight forced-update calls; nothing when not wired or without a room
  // The receiving ends: pawn `pwanaIndex` of PawnsRed (yellow update) or PawnsYello (red update)
  // is forced to `PawnPos` (LudoPawnController::MakeSyncMove). An index outside 0-3 or a position
  // outside -1 .. L-1 is ignored and logged. False when nothing was applied.
  bool ForcedPwanYellowUpdate(int pwanaIndex, int PawnPos);
  bool ForcedPwanRedUpdate(int pwanaIndex, int PawnPos);
  // A forced-update call as received: decoded against the table, the sender checked, then
  // applied. False when dropped.
  bool OnForcedUpdate(const std::string& name, const std::vector<match::CallArg>& args,
                      const match::RoomSender& sender);
  // "SyncPos" as received: decoded, sender checked, then applied. False when dropped.
  bool OnSyncPos(const std::vector<match::CallArg>& args, const match::RoomSender& sender);
  // The application of a decoded "SyncPos" (the texts t, one, skips of the call).
  void PawnPos(const match::peer::SyncPos& m);
  // Whether the sender is the other seated person of the table (not a computer seat, not us).
  bool FromOtherPlayer(const match::RoomSender& sender) const;

 private:
  void WireWhenSeated();
  bool Force(const std::vector<eng::Handle<eng::ScreenObject>>& set, int index, int position, const char* call);
  match::peer::Table table_;
  std::string localId_;
  bool fromGui_ = false;
  bool wireTried_ = false;  // the first frame after the seats were built wired the sets  // wired by Wire: the room is followed if the match controller's changes
};
