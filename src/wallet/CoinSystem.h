// A second coin counter, kept in the realtime database as the record {"coin": n} at the player's
// id. It is independent of the backend balance and nothing else reads it: the component shows it,
// creates it with `defalutCoin` when the player has none yet, and can lower it. It also switches
// the table list between coin and diamond tables (the local key "isCoinMode").
//
// The keyboard key P credits 1000 coins to the own backend balance (the win report without a
// "wintype"), only when the setting "debugInputs" is on.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/ScreenObject.h"

class CoinSystem : public eng::Behaviour {
 public:
  // The record at an id.
  struct Coin {
    int coin = 0;
    nlohmann::json ToJson() const { return {{"coin", coin}}; }
  };

  bool coinBtnActive = false;
  eng::Handle<eng::ScreenObject> coinButton, diamondButtn;
  eng::Color activeColor = eng::Color::Hex(0xF2B134), inactiveColor = eng::Color::Hex(0x2E3B5E);
  int defalutCoin = 100;
  eng::Handle<eng::ScreenObject> coinText;
  std::string playerId;

  void Start() override;
  void Update() override;
  uint64_t IdleFrames(float) const override { return UINT64_MAX; }  // acts on input only

  // GET the record at `id` and show its "coin"; a missing record is created with `defalutCoin`
  // (once per call) and read again.
  void getCoin(const std::string& id);
  // PUT {"coin": coin} at `id`, then getCoin(id).
  void createCoinId(const std::string& id, int coin);
  void updateCoin(const Coin& record, const std::string& id);
  // Reads the record at `id` and, when it holds at least `coinAmount`, writes it back lowered by
  // that much, then shows it again.
  void minusCoin(int coinAmount, const std::string& id);
  // The key P's credit (the backend balance, not this counter).
  eng::Task addCoin(int win, std::string id);
  void showCoinTable();
  void showDiamondTable();
  void showInsufficientCoinWarning() {}

  // The counter last read (empty before the first answer or when the record holds no number).
  std::optional<int> shown() const { return shown_; }

 private:
  void Read(const std::string& id, bool mayCreate);
  void Paint();
  std::optional<int> shown_;
};
