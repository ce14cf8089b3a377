/*
 * Runs the main menu: it writes the player's table choice into the shared GameManager, keeps the
 * figures on screen current and hands over to matchmaking or an offline game. Awake publishes the
 * menu's handle; Start resets the choice, registers the dialogs and launches the Details loop,
 * which passes each successful reply to ApplyDetails. That method spreads the reply over
 * GameManager, the stored preferences, the fee list in StaticStrings and this object's own links
 * and figures. The button handlers read those values later, so before the first good reply they
 * work with the defaults.
 */
#include "lobby/InitMenuScript.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "backend/BuyItemControl.h"
#include "backend/Endpoints.h"
#include "config/GameManager.h"
#include "config/MenuMusic.h"
#include "config/PrefKeys.h"
#include "config/StaticStrings.h"
#include "lobby/ControlAvatars.h"
#include "lobby/PlayFabManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/net/Url.h"

using eng::Log;

namespace {

void SetTextOf(const eng::Handle<eng::ScreenObject>& h, const std::string& s) {
  if (auto* o = h.get()) o->SetText(s);
}

void Hide(const eng::Handle<eng::ScreenObject>& h) {
  if (auto* o = h.get()) o->SetActive(false);
}

// A single-precision decimal number, the whole text; empty for anything else.
std::optional<float> ParseFloat(const std::string& text) {
  // The character check comes first because strtof alone would also take "inf", "nan", hexadecimal
  // forms such as "0x10" and leading spaces.
  if (text.empty() || text.find_first_not_of("+-0123456789.eE") != std::string::npos) return std::nullopt;
  char* end = nullptr;
  float v = std::strtof(text.c_str(), &end);
  // The end pointer catches text that only starts as a number, such as "1.5-2", and the finite
  // check catches overflow: "1e99" passes the character check but becomes infinity.
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The links stay empty until the first good details reply, so a button pressed before that ends in
// the log line.
void OpenLink(const std::string& url) {
  if (url.empty()) {
    Log::Line("no address to open");
    return;
  }
  eng::device().OpenURL(url);
}

}  // namespace

void InitMenuScript::Awake() {
  GameManager::Instance().initMenuScript = handle<InitMenuScript>();
  // The music source is looked up through GameManager on each call instead of capturing this menu,
  // so a menu that has gone yields null and not a stale pointer.
  engine().Service<MenuMusic>().source = [] {
    auto* menu = GameManager::Instance().initMenuScript.get();
    return menu ? menu->BackgroundSound.get() : nullptr;
  };
}

void InitMenuScript::Start() {
  auto& gm = GameManager::Instance();
  gm.GameScene = "GameScene";
  gm.ClearMatchKind();
  gm.type = MyGameType::TwoPlayer;
  if (!StaticStrings::isFourPlayerModeEnabled) Hide(FourPlayerButton);
  // Only what this menu has: a screen registered by someone else stays registered.
  auto reg = [](eng::Handle<eng::ScreenObject>& slot, const eng::Handle<eng::ScreenObject>& mine) {
    if (mine.get()) slot = mine;
  };
  reg(gm.dialog, dialog);
  reg(gm.dialogFails, dialogFails);
  reg(gm.matchPlayerObject, matchPlayerObject);
  reg(gm.backButtonMatchPlayers, backButtonMatchPlayers);
  reg(gm.MatchPlayersCanvas, MatchPlayersCanvas);
  reg(gm.invitationDialog, invitationDialog);
  // The sound switch stores 1 when it is off.
  engine().SetListenerVolume(engine().prefs().GetInt(StaticStrings::SoundsKey, 0) == 1 ? 0.f : 1.f);
  // The room service: connect now, so that the figures show the real count of players.
  auto* pm = PlayFabManager::Ensure(engine());
  // PlayFabManager keeps the callback beyond this call, so it holds a handle: once the menu is
  // destroyed, get() gives null and a late count is dropped.
  eng::Handle<InitMenuScript> self = handle<InitMenuScript>();
  pm->onPlayersCount = [self](int n) {
    if (auto* me = self.get()) me->ShowOnlinePlayers(n);
  };
  pm->ConnectToRoomService();
  ShowOnlinePlayers(pm->onlinePlayers);
  SetNoOfPlayers(0);
  StartTask(Details());
}

void InitMenuScript::ShowGameConfiguration(int index) {
  auto& gm = GameManager::Instance();
  if (index == 0) gm.type = MyGameType::TwoPlayer;
  if (index == 1) gm.type = MyGameType::FourPlayer;
  if (index == 2) gm.type = MyGameType::Private;
  auto* list = List.get();
  if (!list) return;
  // Shown again, so that the rows are built for the kind just chosen.
  if (list->activeSelf()) list->SetActive(false);
  list->SetActive(true);
  list->SetAsLastSibling();
}

void InitMenuScript::SetNoOfPlayers(int index) {
  // A missing object, or one without a toggle, counts as off. With T2 absent and T4 on, index 1
  // therefore still chooses four players.
  auto on = [](const eng::Handle<eng::ScreenObject>& h) {
    auto* o = h.get();
    return o && o->toggle() && o->toggle()->isOn;
  };
  auto& gm = GameManager::Instance();
  if (index == 1 && on(T4) && !on(T2)) gm.type = MyGameType::FourPlayer;
  if (index == 0 && on(T2) && !on(T4)) gm.type = MyGameType::TwoPlayer;
}

void InitMenuScript::showSelectTableScene(bool challengeFriend) {
  // A friend challenge (invitations) keeps its choice; the menu's own road has none to clear.
  (void)challengeFriend;
  Hide(menuCanvas);
  Hide(gameTitle);
  if (auto* t = tablesCanvas.get()) {
    t->SetActive(true);
    t->SetAsLastSibling();
  }
}

void InitMenuScript::backToMenuFromTableSelect() {
  GameManager::Instance().offlineMode = false;
  Hide(tablesCanvas);
  for (auto* h : {&menuCanvas, &gameTitle})
    if (auto* o = h->get()) o->SetActive(true);
}

void InitMenuScript::startQuickGameTableNumer(int tableNumer, int fee) {
  auto& gm = GameManager::Instance();
  // startRandomGame takes no arguments, so the fee and the table number have to be in GameManager
  // before the call.
  gm.payoutCoins = fee;
  gm.tableNumber = tableNumer;
  FacebookManager::startRandomGame();
}

void InitMenuScript::startQuickGame() {
  auto& gm = GameManager::Instance();
  // A fee is part of the room's "m": a table is never looked for at no fee at all.
  if (gm.payoutCoins <= 0 && !StaticStrings::bidValues.empty()) gm.payoutCoins = StaticStrings::bidValues[0];
  FacebookManager::startRandomGame();
}

void InitMenuScript::setTableNumber() {
  auto* o = engine().Find("TextTableNumber");
  if (!o || !o->text()) return;
  const std::string& t = o->text()->text;
  int n = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  // The whole text must be consumed: "12" gives 12, while "12a", " 12" and "+12" are refused, as
  // is a number too large for int. tableNumber is written only after this check, so a refused text
  // leaves the old number.
  if (t.empty() || ec != std::errc() || p != t.data() + t.size()) {
    Log::Line("table number is not a whole number: " + backend::LogBody(t));
    return;
  }
  GameManager::Instance().tableNumber = n;
}

void InitMenuScript::ShowOnlinePlayers(int count) {
  if (count < 0) return;  // no count yet: the scene's text stays
  const std::string text = "Online Player - " + std::to_string(count);
  SetTextOf(TwoplayerOnline, text);
  SetTextOf(FourplayerOnline, text);
}

void InitMenuScript::PlayBackgroundMusic() {
  if (auto* o = BackgroundSound.get()) o->PlaySound();
}

void InitMenuScript::StopBackgroundMusic() {
  if (auto* o = BackgroundSound.get()) o->StopSound();
}

void InitMenuScript::startTimer() {
  auto& gm = GameManager::Instance();
  // A countdown still running from an earlier call is stopped first; otherwise two of them would
  // take two seconds off timerCount for every second that passes.
  CancelInvoke("WaitingCountdown");
  if (gm.type == MyGameType::Private) {
    Hide(botTimer);
    return;
  }
  if (auto* t = botTimer.get()) t->SetActive(true);
  timerCount = 60;
  SetTextOf(botTimer, "Waiting for Opponent 60 sec.");
  InvokeRepeating("WaitingCountdown", 1.f, 1.f, [this] {
    // The first tick comes after one second and shows 59, and single digits are padded ("09"). At
    // the sixtieth tick the count is 0: the notice appears and the repetition cancels itself from
    // inside its own callback.
    timerCount = std::max(0, timerCount - 1);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", timerCount);
    SetTextOf(botTimer, std::string("Waiting for Opponent ") + buf + " sec.");
    if (timerCount == 0) {
      if (auto* n = botNotice.get()) n->SetActive(true);
      CancelInvoke("WaitingCountdown");
    }
  });
}

void InitMenuScript::FillProPanel() {
  auto& gm = GameManager::Instance();
  // DataArray holds seven empty strings until the first good reply, so a profile window opened
  // earlier gets blank figures.
  if (playerInfo) playerInfo(gm.avatarMy, gm.nameMy, DataArray);
}

void InitMenuScript::OnDestroy() {
  if (auto* pm = PlayFabManager::Instance()) pm->onPlayersCount = nullptr;
  auto& gm = GameManager::Instance();
  // The slot is cleared only if it still points here; a newer menu that has registered itself in
  // Awake must keep its registration.
  if (gm.initMenuScript.get() == this) gm.initMenuScript.reset();
}

// Repeats one request and one wait for as long as the task runs. The four seconds are counted from
// the end of a reply, so two requests of this loop never overlap and a slow server lengthens the
// cycle. A failed request is logged and tried again in the next cycle.
eng::Task InitMenuScript::Details() {
  while (true) {
    {
      // The reply is released at the end of this block, before the wait.
      auto reply = backend::PlayerDetails();
      backend::DetailsAnswer r = co_await reply;
      if (!r.ok()) {
        Log::Line(r.error);
        // The loading screen goes away on failure too, so an unreachable server does not keep the
        // menu covered.
        Hide(LoadingScreen);
      } else {
        Hide(LoadingScreen);
        // A reply can arrive intact and still carry another message; then nothing is applied and
        // the values of the last good reply stay in use.
        if (r.message == backend::sentence::AllDetailsFetchedSuccessfully) ApplyDetails(r);
      }
      // Failed cycles count as well, so cyclesDone tells how many requests have finished, not how
      // many succeeded.
      ++cycles_;
    }
    co_await eng::Wait(4.f);
  }
}

void InitMenuScript::ApplyDetails(const backend::DetailsAnswer& r) {
  auto& gm = GameManager::Instance();
  auto& prefs = engine().prefs();
  const auto& p = r.playerdata;
  const auto& c = r.gameconfig;

  // The online figures: the room service's own count of connected players, asked afresh.
  if (auto* pm = PlayFabManager::Instance()) {
    ShowOnlinePlayers(pm->onlinePlayers);
    if (pm->isInMaster)
      if (auto* c = pm->roomClient()) c->RequestPlayersCount();
  }
  SetTextOf(IdText, p.playerid);

  // Balance: "playcoin", or "totalcoin" when playcoin is null.
  const std::string& balanceText = backend::IsNull(p.playcoin) ? p.totalcoin : p.playcoin;
  // The text on screen, TotalCoins and the stored preference change together or not at all. With
  // playcoin null and totalcoin "1500", all three become 1500. PhotonChatListener::JoinRoom
  // compares TotalCoins with the fee of an invitation.
  if (auto balance = backend::ParseDecimal(balanceText)) {
    SetTextOf(coinsText, std::to_string(*balance));
    gm.TotalCoins = *balance;
    prefs.SetInt(PrefKeys::Coins, *balance);
    if (onBalanceShown) onBalanceShown(*balance);
  } else {
    Log::Line("balance is not a whole number: " + backend::LogBody(balanceText));
  }

  if (auto code = backend::ParseDecimal(p.refer_code)) {
    prefs.SetInt(PrefKeys::ReferCode, *code);
  } else {
    Log::Line("refer code is not a whole number: " + backend::LogBody(p.refer_code));
  }
  prefs.SetInt(PrefKeys::SignupBonus, backend::TolerantInt(c.signup_bonus));
  prefs.SetString(PrefKeys::GameName, c.website_name);
  SetTextOf(NoticeDetails, c.notification);

  // Shop: the rows of this reply replace the old ones, rebuilt only when the list changed.
  BuyItemControl::FillRows(CoinList.get(), r.shop_coin, shownShop_, CoinLister);

  // Three outcomes: an empty or null minimum stores the default of 50, a whole number is stored as
  // it is, and any other text is logged and leaves the earlier preference.
  if (c.min_withdraw.empty() || backend::IsNull(c.min_withdraw)) {
    prefs.SetInt(PrefKeys::MW, 50);
  } else if (auto mw = backend::ParseDecimal(c.min_withdraw)) {
    prefs.SetInt(PrefKeys::MW, *mw);
  } else {
    Log::Line("minimum withdrawal is not a whole number: " + backend::LogBody(c.min_withdraw));
  }

  YoutubeLink = c.youtube_link;
  WhatsappLink = c.whatsapp_link;
  // FacebookLink carries the Telegram address and OpenTelegram opens it; ContactUSLink below holds
  // a mail address, not a web link, and goes through MailAddress.
  FacebookLink = c.telegram_link;
  PrivacyPolicyLink = c.website_url;
  ContactUSLink = c.pemail;

  if (auto bots = backend::ParseDecimal(c.bot_status)) {
    botEnebal = *bots;
    // PlayFabManager holds its own copy of this value, so it has to be refreshed whenever
    // botEnebal changes.
    if (auto* pm = PlayFabManager::Instance()) pm->botStatus = botEnebal;
  } else {
    Log::Line("bot status is not a whole number: " + backend::LogBody(c.bot_status));
  }

  // The Bank preference says whether an account is on record. Without a holder only this flag
  // changes, and HN, AN and IFSC keep what was stored, so readers must look at Bank first.
  if (p.accountHolder.empty() || backend::IsNull(p.accountHolder)) {
    prefs.SetString(PrefKeys::Bank, "NO");
  } else {
    prefs.SetString(PrefKeys::HN, p.accountHolder);
    prefs.SetString(PrefKeys::AN, p.accountNumber);
    prefs.SetString(PrefKeys::IFSC, p.ifsc);
    prefs.SetString(PrefKeys::Bank, "YES");
  }

  if (!c.commission.empty() && !backend::IsNull(c.commission)) {
    // An absent commission or an unreadable one keeps the stored rate: "2.5" is stored as 2.5,
    // while "2,5" fails on the comma and is only logged.
    if (auto comm = ParseFloat(c.commission)) {
      prefs.SetFloat(PrefKeys::Comm, *comm);
    } else {
      Log::Line("commission is not a number: " + backend::LogBody(c.commission));
    }
  }

  // Fees: all or nothing, so that the tables never show half of a list.
  std::vector<int> fees;
  bool feesOk = true;
  for (const auto& v : r.bidvalues) {
    auto fee = backend::ParseDecimal(v);
    if (!fee) {
      Log::Line("table fee is not a whole number: " + backend::LogBody(v));
      // One bad entry drops the whole reply's list: "100", "x", "500" stops at "x", and the tables
      // keep the fees they had.
      feesOk = false;
      break;
    }
    fees.push_back(*fee);
  }
  if (feesOk) StaticStrings::ReplaceBidValues(fees);

  if (!backend::IsNull(p.photo)) {
    // The name must be stored before the callback runs, because the callback reloads the picture
    // from this preference. This happens on every good reply with a photo, not only when it
    // changed.
    prefs.SetString(PrefKeys::pic_name, p.photo);
    if (onProfilePicture) onProfilePicture();
  }

  SetTextOf(playerName, p.username);
  gm.nameMy = p.username;

  // The positions are an agreement with the playerInfo callback, which receives the vector whole.
  // Reordering them would put figures under the wrong labels; slot 6 stays empty.
  DataArray.assign(7, std::string());
  DataArray[0] = p.wincoin;
  DataArray[1] = p.GamePlayed;
  DataArray[2] = p.totalcoin;
  DataArray[3] = p.twoPlayWin;
  DataArray[4] = p.FourPlayWin;
  DataArray[5] = p.GamePlayed;

  SetTextOf(NoticeText, c.notification);
  prefs.SetString(PrefKeys::refrelCoin, backend::IsNull(p.refrelCoin) ? "0" : p.refrelCoin);
}

void InitMenuScript::playOffline() {
  Log::Line("cALLING playOffline");
  auto& gm = GameManager::Instance();
  gm.SetUpOfflineGame();
  gm.roomOwner = true;
  gm.GameScene = "GameScene";
  auto* pm = PlayFabManager::Ensure(engine());
  pm->roomOwner = true;
  // Called last, so that the offline setup, the scene name and the ownership flags, kept both in
  // GameManager and in PlayFabManager, are in place when the game starts.
  pm->PlayofflineMode();
}

void InitMenuScript::OpenYoutube() { OpenLink(YoutubeLink); }
void InitMenuScript::OpenWP() { OpenLink(WhatsappLink); }
void InitMenuScript::OpenTelegram() { OpenLink(FacebookLink); }

std::string InitMenuScript::MailAddress(const std::string& to) {
  // The address is escaped too, so that a "?" or "&" in it cannot add fields to the mail; "@"
  // stays readable.
  std::string addr = eng::net::PercentEncode(to);
  // Each pass removes one "%40", so the loop ends. A literal "%40" in the input is not touched,
  // since its own percent sign was escaped to "%25" beforehand.
  for (size_t at; (at = addr.find("%40")) != std::string::npos;) addr.replace(at, 3, "@");
  auto escape = [](const std::string& s) {
    std::string out = eng::net::PercentEncode(s);
    // Mail programs read "+" in a mailto link literally, so a "+" standing for a space is turned
    // into "%20": "Contect Us" becomes "Contect%20Us".
    for (size_t plus; (plus = out.find('+')) != std::string::npos;) out.replace(plus, 1, "%20");
    return out;
  };
  return "mailto:" + addr + "?subject=" + escape("Contect Us") + "&body=" + escape("");
}

void InitMenuScript::OpenMail() {
  if (ContactUSLink.empty()) {
    Log::Line("no contact address");
    return;
  }
  eng::device().OpenURL(MailAddress(ContactUSLink));
}
