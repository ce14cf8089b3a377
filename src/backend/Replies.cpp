/*
 * Copies the fields of a parsed backend reply into the typed answers, one function per reply
 * shape. Values pass through Text, so a missing field leaves an empty text and does not make the
 * reply fail. Nested parts are reached with Object and Elements, which stand in an empty object or
 * no elements when the part is missing or of another type. Lists are appended to without being
 * cleared, so a reader expects a freshly made answer, as ConvertJson supplies.
 */
#include "Replies.h"

namespace backend {

using nlohmann::json;

void ReadRegister(RegisterAnswer& a, const json& j) {
  a.notice = Text(j, "notice");
  a.playerid = Text(j, "playerid");
  a.session = Text(j, "session");
}

void ReadNotice(NoticeAnswer& a, const json& j) {
  a.notice = Text(j, "notice");
}

void ReadMessage(MessageAnswer& a, const json& j) {
  a.message = Text(j, "message");
  a.playerid = Text(j, "playerid");
  a.session = Text(j, "session");
  a.otp_ticket = Text(j, "otp_ticket");
}

void ReadAppVersion(AppVersionAnswer& a, const json& j) {
  // Refers into j, or to a shared empty object when "gameconfig" is absent; the reads below then
  // give empty texts.
  const json& config = Object(j, "gameconfig");
  a.app_version = Text(config, "app_version");
  a.website_url = Text(config, "website_url");
  a.otp_road = Text(config, "otp_road");
  a.signup_bonus = Text(config, "signup_bonus");
}

void ReadCoins(CoinAnswer& a, const json& j) {
  a.notice = Text(j, "notice");
  a.totalcoinText = Text(j, "totalcoin");
  // Both forms are kept: "150" gives the number 150, while "12.5" or "" gives no number, which a
  // caller can tell from a balance of 0.
  a.totalcoin = ParseDecimal(a.totalcoinText);
}

void ReadDetails(DetailsAnswer& a, const json& j) {
  a.message = Text(j, "message");
  const json& p = Object(j, "playerdata");
  auto& d = a.playerdata;
  d.playerid = Text(p, "playerid");
  d.username = Text(p, "username");
  d.playcoin = Text(p, "playcoin");
  d.totalcoin = Text(p, "totalcoin");
  d.wincoin = Text(p, "wincoin");
  d.GamePlayed = Text(p, "GamePlayed");
  d.twoPlayWin = Text(p, "twoPlayWin");
  d.FourPlayWin = Text(p, "FourPlayWin");
  d.refer_code = Text(p, "refer_code");
  d.refrelCoin = Text(p, "refrelCoin");
  d.photo = Text(p, "photo");
  d.accountHolder = Text(p, "accountHolder");
  d.accountNumber = Text(p, "accountNumber");
  d.ifsc = Text(p, "ifsc");
  const json& g = Object(j, "gameconfig");
  auto& c = a.gameconfig;
  c.signup_bonus = Text(g, "signup_bonus");
  c.website_name = Text(g, "website_name");
  c.notification = Text(g, "notification");
  c.min_withdraw = Text(g, "min_withdraw");
  c.commission = Text(g, "commission");
  c.bot_status = Text(g, "bot_status");
  c.youtube_link = Text(g, "youtube_link");
  c.whatsapp_link = Text(g, "whatsapp_link");
  c.telegram_link = Text(g, "telegram_link");
  c.website_url = Text(g, "website_url");
  c.pemail = Text(g, "pemail");
  // The array and the key inside its elements share one name here. An element without the key
  // still adds "", so the list keeps the array's length.
  for (const auto& e : Elements(j, "shop_coin")) a.shop_coin.push_back(Text(e, "shop_coin"));
  for (const auto& e : Elements(j, "bidvalues")) a.bidvalues.push_back(Text(e, "bid_value"));
}

void ReadPaymentHistory(PaymentHistoryAnswer& a, const json& j) {
  a.notice = Text(j, "notice");
  for (const auto& e : Elements(j, "withdrawhistory"))
    a.withdrawhistory.push_back({Text(e, "amount"), Text(e, "account_number"), Text(e, "status")});
  for (const auto& e : Elements(j, "transactionhistory"))
    a.transactionhistory.push_back({Text(e, "amount"), Text(e, "txn_id"), Text(e, "status"), Text(e, "created_at")});
}

void ReadLeaderboard(LeaderboardAnswer& a, const json& j) {
  for (const auto& e : Elements(j, "leaderboard")) {
    LeaderboardEntry row{Text(e, "username"), Text(e, "wincoin"), std::nullopt};
    // An absent photo and an empty one both read as "", so presence is tested apart: an absent or
    // null photo leaves row.photo unset, an empty string is kept.
    bool present = e.get().is_object() && e.get().contains("photo");
    std::string photo = Text(e, "photo");
    if (present && !IsNull(photo)) row.photo = photo;
    a.leaderboard.push_back(std::move(row));
  }
}

void ReadWithdraw(WithdrawAnswer& a, const json& j) {
  a.notice = Text(j, "notice");
  a.wincoin = Text(j, "wincoin");
}

}  // namespace backend
