/*
 * Fetches the player's payment history and shows it as one text block. Both OnEnable and
 * ShowHistory start the Hist task, which awaits the reply, hands it to Text and writes what comes
 * back into HistoryText. A failed reply, or one Text does not recognise, is at most logged and
 * leaves the shown text alone.
 */
#include "wallet/History.h"

#include "backend/Sentences.h"
#include "platform/engine/Log.h"

void History::OnEnable() {
  if (auto* t = HistoryText.get()) t->SetText("");
  StartTask(Hist());
}

void History::ShowHistory() { StartTask(Hist()); }

std::string History::Status(const std::string& code) {
  if (code == "1") return " Successfull ! ";
  if (code == "0") return " Pending ! ";
  if (code == "2") return " Rejected ! ";
  return "";
}

std::optional<std::string> History::Text(const backend::PaymentHistoryAnswer& r) {
  if (r.notice == backend::sentence::NoAnyHistoryFound) return "No Transactions Yet !";
  if (r.notice != backend::sentence::PlayerWithdrawTransactionHistory) return std::nullopt;
  std::string text;
  // The heading belongs to the first entry, so an empty list adds no heading either.
  for (size_t i = 0; i < r.withdrawhistory.size(); ++i) {
    const auto& w = r.withdrawhistory[i];
    text += i == 0 ? "Withdraw History \n\n" : "\n";
    text += "Amount : " + w.amount + "\nPayment ID : " + w.account_number + "\nStatus : " + Status(w.status);
  }
  for (size_t j = 0; j < r.transactionhistory.size(); ++j) {
    const auto& d = r.transactionhistory[j];
    text += j == 0 ? "\n\nDeposit History \n\n" : "\n";
    text += "Amount : " + d.amount + "\nTransaction ID : " + d.txn_id + "\nStatus : " + d.status +
            "\nTransaction Date : " + d.created_at;
  }
  if (r.withdrawhistory.empty() && r.transactionhistory.empty()) text = " No Transaction Yet !";
  return text;
}

eng::Task History::Hist() {
  auto r = co_await backend::PaymentHistory();
  eng::Log::Line(r.body);
  if (!r.ok()) {
    if (!r.error.empty()) eng::Log::Line(r.error);
    co_return;
  }
  // The handle is resolved after the await, because the text object may be gone when the reply
  // arrives.
  if (auto text = Text(r))
    if (auto* t = HistoryText.get()) t->SetText(*text);
}
