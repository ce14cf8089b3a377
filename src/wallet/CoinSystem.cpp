/*
 * Mirrors a coin record of the realtime database on screen. Requests are asynchronous: each leaves
 * with a handle to the component, and its callback stops early if the component is gone or the
 * request failed. Successful writes end in a fresh read, so the label and shown_ take the value
 * the database returns rather than the one sent. Without a stored player id, Start requests
 * nothing.
 */
#include "CoinSystem.h"

#include "Settlement.h"
#include "config/PrefKeys.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/net/RealtimeDatabase.h"

using eng::Log;
using eng::net::DbResult;
using eng::net::RealtimeDatabase;
using nlohmann::json;

namespace {

void LogError(const std::string& message) { Log::Line(">>>>>" + message); }

// The "coin" of a record, when it holds a whole number.
std::optional<int> CoinOf(const json& record) {
  if (!record.is_object()) return std::nullopt;
  auto it = record.find("coin");
  if (it == record.end() || !it->is_number_integer()) return std::nullopt;
  auto v = it->get<long long>();
  // The value is held as a long long so that its range can be tested before narrowing: 3000000000
  // gives an empty result, not a wrapped int.
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return int(v);
}

}  // namespace

void CoinSystem::Start() {
  playerId = ReadPrefText(engine().prefs(), PrefKeys::PID);
  Paint();
  if (!playerId.empty()) getCoin(playerId);
}

void CoinSystem::Update() {
  if (eng::Input::GetKeyDown("P")) StartTask(addCoin(1000, {}));
}

void CoinSystem::getCoin(const std::string& id) { Read(id, true); }

void CoinSystem::Read(const std::string& id, bool mayCreate) {
  auto* db = RealtimeDatabase::CurrentOrNull();
  if (!db || id.empty()) return;
  auto self = handle<CoinSystem>();
  db->Get(id, [self, id, mayCreate](DbResult r) {
    CoinSystem* c = self.get();
    if (!c) return;
    if (!r.ok) return LogError(r.error);
    std::optional<int> coin = CoinOf(r.data);
    // Absent is narrower than unreadable. A missing record, a missing "coin" or a null one may be
    // created, but a record such as {"coin": "abc"} is left untouched and shown as blank.
    bool absent = !r.data.is_object() || !r.data.contains("coin") || r.data["coin"].is_null();
    if (absent && mayCreate) {
      // A player without a record gets one with the starting amount, read back once.
      auto* db = RealtimeDatabase::CurrentOrNull();
      if (!db) return;
      db->Put(id, Coin{c->defalutCoin}.ToJson(), [self, id](DbResult w) {
        CoinSystem* c = self.get();
        if (!c) return;
        if (!w.ok) return LogError(w.error);
        // Creation is switched off for this read, so a record that still comes back missing ends
        // in a blank label instead of another write.
        c->Read(id, false);
      });
      return;
    }
    c->shown_ = coin;
    if (auto* t = c->coinText.get()) t->SetText(coin ? std::to_string(*coin) : std::string());
  });
}

void CoinSystem::createCoinId(const std::string& id, int coin) { updateCoin(Coin{coin}, id); }

void CoinSystem::updateCoin(const Coin& record, const std::string& id) {
  auto* db = RealtimeDatabase::CurrentOrNull();
  if (!db || id.empty()) return;
  auto self = handle<CoinSystem>();
  db->Put(id, record.ToJson(), [self, id](DbResult w) {
    CoinSystem* c = self.get();
    if (!c) return;
    if (!w.ok) return LogError(w.error);
    c->getCoin(id);
  });
}

void CoinSystem::minusCoin(int coinAmount, const std::string& id) {
  auto* db = RealtimeDatabase::CurrentOrNull();
  // A negative amount would raise the counter, so it is turned away before the read.
  if (!db || id.empty() || coinAmount < 0) return;
  auto self = handle<CoinSystem>();
  // The record read is the record written: lowering one id's counter never writes another's.
  db->Get(id, [self, id, coinAmount](DbResult r) {
    CoinSystem* c = self.get();
    if (!c) return;
    if (!r.ok) return LogError(r.error);
    std::optional<int> coin = CoinOf(r.data);
    // A refused call writes nothing and shows nothing: with 50 stored, an amount of 30 writes 20
    // and 50 writes 0, while 60 stops here.
    if (!coin || *coin < coinAmount) return;
    c->updateCoin(Coin{*coin - coinAmount}, id);
  });
}

eng::Task CoinSystem::addCoin(int win, std::string id) {
  (void)win;  // the key's credit is fixed at 1000 by the settlement call
  (void)id;
  co_await wallet::DebugCreditKeyP();
}

void CoinSystem::showCoinTable() {
  engine().prefs().SetInt(PrefKeys::isCoinMode, 1);
  coinBtnActive = true;
  Paint();
}

void CoinSystem::showDiamondTable() {
  engine().prefs().SetInt(PrefKeys::isCoinMode, 0);
  coinBtnActive = false;
  Paint();
}

void CoinSystem::Paint() {
  // Both pictures are tinted from the one flag, so the two buttons cannot both look active.
  if (auto* b = coinButton.get(); b && b->picture()) b->picture()->color = coinBtnActive ? activeColor : inactiveColor;
  if (auto* b = diamondButtn.get(); b && b->picture()) b->picture()->color = coinBtnActive ? inactiveColor : activeColor;
}
