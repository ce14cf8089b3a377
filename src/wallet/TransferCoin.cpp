/*
 * Sends coins from one player to another and claims those received. A send is checked locally,
 * debited at the backend under a time key, then recorded in the recipient's Received list and the
 * sender's Send list. The recipient's screen learns of its record through a subscription, asks the
 * backend for the credit and rewrites the mark from "Unclam" to "clam". The send runs on a
 * separate runner object and reaches the screen only through a handle, while claims and list
 * readings run on the screen itself.
 */
#include "TransferCoin.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "Settlement.h"
#include "backend/Conventions.h"
#include "backend/Replies.h"
#include "config/PrefKeys.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/net/RealtimeDatabase.h"

using eng::Log;
using eng::net::DbResult;
using eng::net::RealtimeDatabase;
using nlohmann::json;

namespace wallet {

namespace {

std::string Trim(const std::string& s) {
  // The casts below are needed because isspace is undefined for negative values, which a plain
  // char can hold for bytes above 127.
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A plain decimal above 0 that fits an int, without sign or blanks.
std::optional<int> PositiveDecimal(std::string_view s) {
  // Nine digits reach at most 999999999, which fits an int, so stoi cannot overflow. Leading zeros
  // count towards the nine.
  if (!AllDigits(s) || s.size() > 9) return std::nullopt;
  int v = std::stoi(std::string(s));
  if (v <= 0) return std::nullopt;
  return v;
}

}  // namespace

// Stops at the first check that fails and sets send only after the last one. With a range of 100
// to 5000, " 0250 " is trimmed to "0250", its significant part "250" is in range, and amount
// becomes 250; with only 200 coins it is then refused as not enough.
TransferCheck CheckTransfer(const std::string& recipient, const std::string& amountText, const std::string& myId,
                            int coins, float minCoin, float maxCoin) {
  TransferCheck c;
  if (recipient.empty() || recipient == myId) {
    c.message = transfer::kNotEnoughCoins;
    c.recipientRed = true;
    return c;
  }
  const std::string amount = Trim(amountText);
  if (amount.empty()) {
    c.amountRed = true;
    return c;
  }
  std::string_view digits = amount;
  bool negative = false;
  // The sign is taken off first so that "-5" is reported as not positive instead of not whole.
  if (digits.front() == '-') {
    negative = true;
    digits.remove_prefix(1);
  }
  if (!AllDigits(digits)) {
    c.amountRed = true;
    c.message = transfer::kNotWhole;
    return c;
  }
  // Catches "-5", "0" and "000". Past this point a nonzero digit is certain, so the search for the
  // first one below always finds a position.
  if (negative || digits.find_first_not_of('0') == std::string_view::npos) {
    c.amountRed = true;
    c.message = transfer::kNotPositive;
    return c;
  }
  // Past nine digits it is above any maximum an int can hold.
  const std::string_view significant = digits.substr(digits.find_first_not_of('0'));
  // The length test comes first and short-circuits, so stoll sees nine digits at most. Comparing
  // as double keeps such numbers exact, which float would not above 2^24.
  if (significant.size() > 9 || double(std::stoll(std::string(significant))) > double(maxCoin) ||
      double(std::stoll(std::string(significant))) < double(minCoin)) {
    c.amountRed = true;
    return c;
  }
  c.amount = std::stoi(std::string(significant));
  if (c.amount > coins) {
    c.message = transfer::kNotEnoughCoins;
    return c;
  }
  // An id passes when it is exactly ten characters long and contains "LUDO" at any position.
  if (recipient.find("LUDO") == std::string::npos || recipient.size() != 10) {
    c.message = transfer::kWrongPlayerId;
    return c;
  }
  c.send = true;
  return c;
}

// The parts are not padded: hour 9, minute 5 and second 7 give "9:5:7". tm_mon counts from 0 and
// tm_year from 1900, hence the additions. The key changes once a second, which is what the reuse
// checks in Sending rely on.
std::string TransferTimeKey(const std::tm& t) {
  return std::to_string(t.tm_hour) + ":" + std::to_string(t.tm_min) + ":" + std::to_string(t.tm_sec) + "-On-" +
         std::to_string(t.tm_mday) + ":" + std::to_string(t.tm_mon + 1) + ":" + std::to_string(t.tm_year + 1900);
}

std::string SendListPath(const std::string& playerId) { return "Player/" + playerId + "/Coin Transfer Hestory/Send"; }
std::string ReceivedListPath(const std::string& playerId) {
  return "Player/" + playerId + "/Coin Transfer Hestory/Received";
}

// Splits the text at the bars. "250|LUDO123456|Unclam" gives amount 250, the other player's id and
// unclaimed set; the two-part form of the Send list, "250|LUDO123456", gives the same with
// unclaimed off. A value that is not text, lacks an id or has no positive amount gives no record.
std::optional<TransferRecord> ReadTransferRecord(const json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string& s = value.get_ref<const std::string&>();
  std::vector<std::string> parts;
  size_t start = 0;
  // The piece after the last bar is pushed before the loop ends, so even an empty text yields one
  // part.
  for (;;) {
    size_t bar = s.find('|', start);
    parts.push_back(s.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  if (parts.size() < 2 || parts[1].empty()) return std::nullopt;
  auto amount = PositiveDecimal(parts[0]);
  if (!amount) return std::nullopt;
  TransferRecord r;
  r.amount = *amount;
  r.otherId = parts[1];
  // Three parts are required, so in "250|Unclam" the word is read as the id and not as the mark.
  r.unclaimed = parts.size() >= 3 && parts.back() == "Unclam";
  return r;
}

// "250|LUDO123456|Unclam" becomes "250|LUDO123456|clam". A value already ending in "|clam" does
// not match the capitalised tail and comes back unchanged.
std::string ClaimedValue(const std::string& value) {
  const std::string tail = "Unclam";
  if (value.size() >= tail.size() && value.compare(value.size() - tail.size(), tail.size(), tail) == 0)
    return value.substr(0, value.size() - tail.size()) + "clam";
  return value;
}

// Serves both sides of a transfer: Sending passes a negative amount for the debit, Claim a
// positive one for the credit. Both send the time key in "transfer", so the request names the
// transfer it belongs to.
eng::Reply<backend::CoinAnswer> TransferCreditFor(int signedAmount, const std::string& timeKey) {
  backend::SyncSession();
  eng::net::FormFields fields = {{"playerid", backend::PlayerId()},
                                 {"entrycoin", "0"},
                                 {"winamount", std::to_string(signedAmount)},
                                 {"status", "win"},
                                 {"wintype", "twoplayerwin"},
                                 {"transfer", timeKey}};
  return backend::CallJson<backend::CoinAnswer>(
      backend::FormPost(backend::Address("api/gameplay/status"), std::move(fields)), &backend::ReadCoins);
}

}  // namespace wallet

// ---- a row ------------------------------------------------------------------------------------------

void TransferCointaner::SetData(const std::string& _ID, const std::string& _Date, const std::string& _Amount) {
  if (auto* o = ID.get()) o->SetText(_ID);
  if (auto* o = Date.get()) o->SetText("Date: " + _Date);
  if (auto* o = Amount.get()) o->SetText("Amount: " + _Amount);
}

// ---- the screen ---------------------------------------------------------------------------------------

namespace transfer = wallet::transfer;

namespace {

constexpr char kEnterPlayerId[] = "Enter Player ID";
constexpr char kEnterAmount[] = "Enter Amount";
// Keys tried for one transfer's records when the recipient already holds a record of that key.
constexpr int kKeyAttempts = 3;

// The last time key each sender of this process used: a second transfer within the same second
// would share it.
std::map<std::string, std::string>& LastKeys() {
  static std::map<std::string, std::string> keys;
  return keys;
}

std::string InputText(eng::ScreenObject* o) { return o && o->input() ? o->input()->text : std::string(); }

}  // namespace

// Clears only the memory of this process; Sending still asks the database whether the key is
// taken.
void TransferCoin::ForgetUsedKeys() { LastKeys().clear(); }

// Returns a reference, so the clock can be replaced by assignment. The default gives local time,
// so the time keys follow the device's time zone.
std::function<std::tm()>& TransferCoin::Clock() {
  static std::function<std::tm()> clock = [] {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t;
  };
  return clock;
}

void TransferCoin::Start() {
  const std::string pid = ReadPrefText(engine().prefs(), PrefKeys::PID);
  if (auto* m = MyID.get()) {
    if (m->input()) {
      // SendCoin, WinAmount, Copy and UpdateToDatabase read the player's own id back from this
      // field, so it is locked against editing.
      m->input()->text = pid;
      m->input()->interactable = false;
    }
    m->SetText(pid);
  }
  if (auto* b = SendButton.get(); b && b->button()) b->button()->AddListener([this] { SendCoin(); });
  if (auto* b = CopyButton.get(); b && b->button()) b->button()->AddListener([this] { Copy(); });
}

void TransferCoin::OnEnable() { Subscribe(); }
void TransferCoin::OnDisable() { Unsubscribe(); }

void TransferCoin::Subscribe() {
  // A nonzero id means the subscriptions stand. Unsubscribe sets both to 0, which lets the next
  // OnEnable subscribe again.
  if (receivedSub_ || sendSub_) return;
  auto* db = RealtimeDatabase::CurrentOrNull();
  if (!db) {
    Log::Line("Result: unavailable");
    Log::Line("Message: no realtime database client");
    return;
  }
  // Kept in a member because Claim and GetData build their paths from it later and must use the
  // same player's lists as the subscriptions.
  subscribedAs_ = ReadPrefText(engine().prefs(), PrefKeys::PID);
  if (subscribedAs_.empty()) return;
  // The callbacks hold a handle, so an event that arrives after the screen is gone is dropped.
  auto self = handle<TransferCoin>();
  receivedSub_ = db->Subscribe(wallet::ReceivedListPath(subscribedAs_),
                               {.added = [self](const std::string& key, const json& value) {
                                  if (auto* t = self.get()) t->ReceivedUnclam(key, value);
                                },
                                .changed = [self](const std::string& key, const json& value) {
                                  // Another device of this player claimed it: the row shows it.
                                  auto* t = self.get();
                                  if (!t) return;
                                  if (auto r = wallet::ReadTransferRecord(value))
                                    t->AddRow(t->TransferContainerReceived.get(), key, "From:" + r->otherId, key,
                                              std::to_string(r->amount));
                                },
                                .removed = nullptr,
                                .cancelled = [](const std::string& why) { Log::Line("Message: " + why); }});
  // The added record itself is ignored: each addition has GetData read the whole list again, and
  // GetData merges requests that overlap.
  sendSub_ = db->Subscribe(wallet::SendListPath(subscribedAs_),
                           {.added = [self](const std::string&, const json&) {
                              if (auto* t = self.get()) t->StartTask(t->GetData());
                            },
                            .changed = nullptr,
                            .removed = nullptr,
                            .cancelled = nullptr});
  Log::Line("Done!");
}

void TransferCoin::Unsubscribe() {
  auto* db = RealtimeDatabase::CurrentOrNull();
  if (db) {
    if (receivedSub_) db->Unsubscribe(receivedSub_);
    if (sendSub_) db->Unsubscribe(sendSub_);
  }
  // Reset even without a database client, or Subscribe would take the old ids for live
  // subscriptions.
  receivedSub_ = sendSub_ = 0;
}

void TransferCoin::Update() {
  if (eng::Input::GetMouseButtonDown(1)) StartTask(wallet::DebugCreditMouse());
}

void TransferCoin::Tint(eng::ScreenObject* input, bool red) {
  if (input && input->picture()) input->picture()->color = red ? eng::Color::Hex(0xF2B8B8) : eng::Color::Hex(0xF4F6FB);
}

// Checks the inputs against the local copy of the balance and starts the send. This check only
// spares a useless request; the backend's answer to the debit decides. Both tints are set on each
// attempt, so a field that is now right loses its red.
void TransferCoin::SendCoin() {
  if (sending_) return;
  const std::string myId = InputText(MyID.get());
  const int coins = ReadPrefInt(engine().prefs(), PrefKeys::Coins);
  auto c = wallet::CheckTransfer(InputText(PlayerID.get()), InputText(Amount.get()), myId, coins, MinCoin, MaxCoin);
  Tint(PlayerID.get(), c.recipientRed);
  Tint(Amount.get(), c.amountRed);
  if (!c.send) {
    if (!c.message.empty()) ErrorLog(c.message);
    return;
  }
  // CleanUp turns the button on again, which every call of ErrorLog ends with.
  if (auto* b = SendButton.get(); b && b->button()) b->button()->interactable = false;
  StartTask(WinAmount(c.amount));
}

void TransferCoin::Copy() { eng::device().CopyToClipboard(InputText(MyID.get())); }

// Shows any outcome, the success text included, and then resets the form, so both inputs are
// emptied after a refusal too.
void TransferCoin::ErrorLog(const std::string& message) {
  if (auto* o = ErrorObject.get()) {
    o->SetActive(true);
    o->SetAsLastSibling();
  }
  if (auto* l = loG.get()) l->SetText(message);
  CleanUp();
}

void TransferCoin::CleanUp() {
  if (auto* g = canvasGroup.get()) g->SetActive(false);
  for (auto [o, placeholder] : {std::pair{PlayerID.get(), kEnterPlayerId}, std::pair{Amount.get(), kEnterAmount}})
    if (o && o->input()) {
      o->input()->text.clear();
      o->input()->placeholder = placeholder;
      o->SetText("");
    }
  if (auto* b = SendButton.get(); b && b->button()) b->button()->interactable = true;
}

eng::Task TransferCoin::UpdateCoin(int wincoin) { co_await wallet::UpdateCoin(wincoin); }

namespace {

// Runs the sends: an object of its own that outlives the menu, so that a transfer whose debit has
// gone out is carried to its records even when the screen that started it goes away.
struct TransferRunner : eng::Behaviour {};

// Finds the runner by name and creates it on first use, so all sends share one. DontDestroyOnLoad
// keeps it, and the tasks running on it, through a scene change.
TransferRunner& Runner(eng::Engine& e) {
  if (auto* o = e.Find("TransferRunner"))
    if (auto* r = o->GetComponent<TransferRunner>()) return *r;
  auto* o = e.CreateRoot("TransferRunner");
  e.DontDestroyOnLoad(o);
  return *o->AddComponent<TransferRunner>();
}

// What a send tells its screen, when the screen is still there.
void Say(const eng::Handle<TransferCoin>& screen, const std::string& message) {
  if (auto* t = screen.get()) t->ErrorLog(message);
}

}  // namespace

// Copies both ids out of the inputs before handing over, since CleanUp empties the recipient
// field. This task ends at once while Sending goes on in the runner.
eng::Task TransferCoin::WinAmount(int win) {
  const std::string myId = InputText(MyID.get());
  const std::string recipient = InputText(PlayerID.get());
  if (myId.empty()) {
    ErrorLog(transfer::kNoMyId);
    co_return;
  }
  if (!RealtimeDatabase::CurrentOrNull()) {
    ErrorLog(transfer::kNoDatabase);
    co_return;
  }
  sending_ = true;
  if (auto* g = canvasGroup.get()) g->SetActive(true);
  Runner(engine()).StartTask(Sending(handle<TransferCoin>(), myId, recipient, win));
}

eng::Task TransferCoin::Sending(eng::Handle<TransferCoin> screen, std::string myId, std::string recipient, int win) {
  // Releases the screen for the next send before reporting. An empty message only releases it.
  auto done = [&](const std::string& message) {
    if (auto* t = screen.get()) t->sending_ = false;
    if (!message.empty()) Say(screen, message);
  };
  auto* db = RealtimeDatabase::CurrentOrNull();
  if (!db) co_return done(transfer::kNoDatabase);
  // The time key is taken before any coin moves: a second transfer within the same second would
  // share it and overwrite the first's records, so it is refused here, while nothing is spent.
  const std::string key = wallet::TransferTimeKey(Clock()());
  // For a sender not seen before, the lookup creates an empty entry, which equals no time key.
  if (LastKeys()[myId] == key) co_return done(transfer::kWaitASecond);
  // LastKeys knows only this process, so the database is asked too: a transfer sent just before a
  // restart or from another device may hold the key.
  auto existing = co_await db->GetReply(wallet::SendListPath(myId) + "/" + key);
  if (!existing.ok) co_return done(existing.error);
  if (!existing.data.is_null()) co_return done(transfer::kWaitASecond);
  // Noted before the debit goes out, so a debit that is refused or gets no answer also uses up
  // this second.
  LastKeys()[myId] = key;
  // The debit first; the records only once the backend confirmed it.
  auto debit = co_await wallet::TransferCreditFor(-win, key);
  // Without an answer it is unknown whether the coins were taken, so no record is written.
  if (debit.transportError()) {
    Log::Line("Error");
    co_return done(transfer::kDebitUnreachable);
  }
  if (!wallet::ApplyWinStatus(debit)) {
    Log::Line("The debit was refused: " + backend::LogBody(debit.notice));
    co_return done(transfer::kDebitRefused);
  }
  std::string outcome;
  co_await Records(myId, key, win, recipient, outcome);
  done({});
  if (outcome == transfer::kSent)
    if (auto* t = screen.get()) t->CleanUp();
  Say(screen, outcome);
}

// Writes the records alone and sends no debit. Unlike Sending it uses the screen's members after
// the await, so it must run on this component and end with it.
eng::Task TransferCoin::UpdateToDatabase(std::string key, int amount, std::string recipient) {
  const std::string myId = InputText(MyID.get());
  std::string outcome;
  co_await Records(myId, std::move(key), amount, std::move(recipient), outcome);
  if (outcome == transfer::kSent) CleanUp();
  ErrorLog(outcome);
}

// The result travels through outcome, kSent or the reason for stopping, so the caller's string
// must live until the task ends. The key is a copy, because a retry may replace it.
eng::Task TransferCoin::Records(std::string myId, std::string key, int amount, std::string recipient,
                                std::string& outcome) {
  if (myId.empty()) { outcome = transfer::kNoMyId; co_return; }
  if (amount <= 0) { outcome = transfer::kNoAmount; co_return; }
  auto* db = RealtimeDatabase::CurrentOrNull();
  if (!db) { outcome = transfer::kNoDatabase; co_return; }
  const std::string amountText = std::to_string(amount);
  // The recipient's record first: it is what carries the coins, and the database refuses it when
  // the key is taken at the recipient (another sender in the same second). Then the debit, still
  // unbound, backs the record under the next second's key.
  for (int attempt = 0;; ++attempt) {
    auto received = co_await db->PutReply(wallet::ReceivedListPath(recipient) + "/" + key,
                                          amountText + "|" + myId + "|Unclam");
    if (received.ok) break;
    // Only status 401 is read as a taken key; any other failure ends the attempt. With three
    // attempts allowed, the key changes at most twice and the third refusal is final.
    if (received.status != 401 || attempt >= kKeyAttempts - 1) { outcome = received.error; co_return; }
    const std::string used = key;
    // Polls the clock every quarter second until it gives another key, for at most 40 waits or ten
    // seconds. Usually the next second comes within a few waits.
    for (int waits = 0; key == used && waits < 40; ++waits) {
      co_await eng::Wait(0.25f);
      key = wallet::TransferTimeKey(Clock()());
    }
    LastKeys()[myId] = key;
    // Fetched again because the client may have gone away during the waits.
    db = RealtimeDatabase::CurrentOrNull();
    if (!db) { outcome = transfer::kNoDatabase; co_return; }
  }
  db = RealtimeDatabase::CurrentOrNull();
  if (!db) { outcome = transfer::kNoDatabase; co_return; }
  // Written without a mark, so the reader never takes it for unclaimed. The recipient's record
  // already stands here, so a failure means only the sender's list lacks the entry.
  auto sent = co_await db->PutReply(wallet::SendListPath(myId) + "/" + key, amountText + "|" + recipient);
  if (!sent.ok) {
    Log::Line("Calling CleanUp send");
    outcome = sent.error;
    co_return;
  }
  Log::Line("Coin Transfer Hestory  Succ");
  outcome = transfer::kSent;
}

// Shows a row for each readable record, claimed or not, and starts a claim for those still marked
// "Unclam".
void TransferCoin::ReceivedUnclam(const std::string& key, const json& value) {
  auto record = wallet::ReadTransferRecord(value);
  if (!record) {
    Log::Line("Skipping a malformed transfer record " + key);
    return;
  }
  AddRow(TransferContainerReceived.get(), key, "From:" + record->otherId, key, std::to_string(record->amount));
  if (!record->unclaimed) {
    Log::Line("Skiping clam coins");
    return;
  }
  // claiming_ holds the keys with a request under way, claimed_ those finished in this session.
  // Together they keep a record announced twice from being credited twice.
  if (claiming_.count(key) || claimed_.count(key)) return;
  claiming_.insert(key);
  StartTask(Claim(key, value.get<std::string>(), *record));
}

eng::Task TransferCoin::Claim(std::string key, std::string value, wallet::TransferRecord record) {
  auto credit = co_await wallet::TransferCreditFor(record.amount, key);
  if (credit.transportError()) {
    Log::Line("Error");
    // Released so that a later announcement of the same record can try again.
    claiming_.erase(key);
    co_return;
  }
  bool credited = wallet::ApplyWinStatus(credit);
  if (!credited) {
    // Not credited now. It may have been before (another device of this player, or a mark that was
    // lost after the credit): the database takes "clam" only for a record whose coins reached this
    // player, so it is asked; refused, the record stays "Unclam" and is claimed again next start.
    Log::Line("The transfer " + key + " was not credited: " + backend::LogBody(credit.notice));
  }
  claiming_.erase(key);
  auto* db = RealtimeDatabase::CurrentOrNull();
  if (!db) co_return;
  auto w = co_await db->PutReply(wallet::ReceivedListPath(subscribedAs_) + "/" + key, wallet::ClaimedValue(value));
  // An accepted mark settles the record even when this credit was refused.
  if (w.ok) {
    claimed_.insert(key);
  } else if (credited) {
    claimed_.insert(key);  // credited: never credited again in this session
    Log::Line("The claimed transfer " + key + " could not be marked: " + w.error);
  }
}

eng::Task TransferCoin::GetData() {
  // One reading at a time; additions during it ask for one more.
  if (listing_) {
    listingAgain_ = true;
    co_return;
  }
  listing_ = true;
  do {
    // Cleared before the request, so an addition that arrives during it is noticed. Three
    // additions during one reading lead to a single further reading.
    listingAgain_ = false;
    auto* db = RealtimeDatabase::CurrentOrNull();
    if (!db) break;
    auto r = co_await db->GetReply(wallet::SendListPath(subscribedAs_));
    if (!r.ok) {
      Log::Line(r.error);
      break;
    }
    // The old rows go only once the new list is in hand, so a failed reading leaves the shown list
    // as it was.
    if (auto* list = TransferContainerSend.get())
      for (auto& ch : list->children()) engine().Destroy(ch.get());
    if (r.data.is_object()) {
      // With kMaxRows + 3 entries the first 3 are passed over. The comparison guards the unsigned
      // subtraction, which would wrap for a shorter list.
      size_t skip = r.data.size() > kMaxRows ? r.data.size() - kMaxRows : 0;
      for (auto& [k, v] : r.data.items()) {
        if (skip) {
          --skip;
          continue;
        }
        if (auto rec = wallet::ReadTransferRecord(v))
          AddRow(TransferContainerSend.get(), k, "To: " + rec->otherId, k, std::to_string(rec->amount));
      }
    }
  } while (listingAgain_);
  listing_ = false;
}

// Rows are named after their record key, so a record that comes again updates its row in place
// instead of adding a second one.
void TransferCoin::AddRow(eng::ScreenObject* container, const std::string& rowKey, const std::string& id,
                          const std::string& date, const std::string& amount) {
  if (!container || !TransferItem) return;
  const std::string name = "Row " + rowKey;
  TransferCointaner* row = nullptr;
  // A row destroyed a moment ago may still be listed, as when GetData rebuilds the list, and must
  // not be filled again.
  if (auto* o = container->FindChild(name); o && !o->IsDestroyed()) row = o->GetComponent<TransferCointaner>();
  if (!row) {
    // At most kMaxRows rows: the oldest goes.
    size_t live = 0;
    for (auto& ch : container->children())
      if (!ch->IsDestroyed()) ++live;
    if (live >= kMaxRows)
      for (auto& ch : container->children())
        if (!ch->IsDestroyed()) {
          engine().Destroy(ch.get());
          break;
        }
    row = TransferItem(container);
    if (!row) return;
    row->object()->SetName(name);
  }
  row->SetData(id, date, amount);
  // The rows stand one under the other, oldest first.
  float y = kRowHeight / 2;
  // With a row height of 80 the rows stand at 40, 120 and 200. Destroyed rows are skipped so that
  // they leave no gap.
  for (auto& ch : container->children()) {
    if (ch->IsDestroyed()) continue;
    ch->pos.y = y;
    y += kRowHeight;
  }
}
