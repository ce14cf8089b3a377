/*
 * Runs the deposit form from method switch to reported result. Awake wires the switches so that
 * turning one on turns the rest off, and the object name of the switch that is on selects both the
 * stored receiving number shown and the method sent. UpdateDeposit checks the inputs in order and
 * stops with a dialog at the first failure; otherwise it starts SendRequest, which waits for the
 * reply and reports it. After an accepted deposit the form hides itself three seconds later.
 */
#include "wallet/depositController.h"

#include "backend/Endpoints.h"
#include "config/PrefKeys.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "wallet/Amounts.h"

namespace {
std::string InputText(const eng::Handle<eng::ScreenObject>& h) {
  auto* o = h.get();
  return o && o->input() ? o->input()->text : std::string();
}
}  // namespace

eng::ScreenObject* depositController::ActiveToggle() const {
  for (auto& h : toggleGroup)
    if (auto* t = h.get(); t && t->toggle() && t->toggle()->isOn) return t;
  return nullptr;
}

void depositController::Awake() {
  for (size_t i = 0; i < toggleGroup.size(); ++i) {
    auto* t = toggleGroup[i].get();
    if (!t || !t->toggle()) continue;
    t->toggle()->onValueChanged.clear();
    // The listener holds handles instead of raw pointers and does nothing once the form or the
    // switch no longer resolves.
    t->toggle()->AddListener([h = handle<depositController>(), th = toggleGroup[i]](bool on) {
      auto* c = h.get();
      auto* me = th.get();
      if (!c || !me) return;
      if (on) {
        // One switch of the group is on at a time.
        for (auto& o : c->toggleGroup)
          if (auto* x = o.get(); x && x != me && x->toggle()) x->SetToggle(false, false);
      } else if (!c->ActiveToggle()) {
        me->SetToggle(true, false);  // the one that is on stays on until another is chosen
        return;
      }
      // Also reached when this switch went off while another one is on; ToggleValueChanged returns
      // early for a switch that is off.
      c->ToggleValueChanged(me);
    });
  }
}

void depositController::OnEnable() { ShowActiveNumber(); }

void depositController::ShowActiveNumber() {
  if (auto* t = ActiveToggle()) ToggleValueChanged(t);
}

void depositController::ToggleValueChanged(eng::ScreenObject* toggle) {
  if (!toggle || !toggle->toggle() || !toggle->toggle()->isOn) return;
  const std::string& name = toggle->name();
  eng::Log::Line("Toggle " + name + " is now ON");
  const char* key = name == "bkash" ? PrefKeys::num_bkash : name == "nagad" ? PrefKeys::num_nagad : PrefKeys::num_rocket;
  if (auto* d = depositNumber.get()) d->SetText(eng::prefs().GetString(key, ""));
}

void depositController::CopyNumber() {
  auto* d = depositNumber.get();
  engine().device().CopyToClipboard(d && d->text() ? d->text()->text : std::string());
}

void depositController::ShowDialog(const std::string& text) {
  if (auto* t = dialogTxt.get()) t->SetText(text);
  if (auto* d = DialogWindow.get()) {
    d->SetActive(true);
    d->SetAsLastSibling();
  }
}

void depositController::UpdateDeposit() {
  const std::string a = InputText(amount), n = InputText(number), t = InputText(trxid);
  if (a.empty() || n.empty() || t.empty()) return ShowDialog("Please fill all the fields");
  auto* active = ActiveToggle();
  if (!active) return ShowDialog("Please select a payment method");
  auto value = wallet::TypedAmount(a);
  if (!value) return ShowDialog(wallet::kWholeAmountMessage);
  // Both limits are inclusive: 100 and 5000 pass, 99 and 5001 are refused.
  if (*value < kMinimum) return ShowDialog("Minimum deposit amount is 100");
  if (*value > kMaximum) return ShowDialog("Maximum deposit amount is 5000");
  method = active->name();
  // Sends the parsed number written out again, so the backend gets exactly the value that was
  // checked.
  StartTask(SendRequest(std::to_string(*value), n, t, method));
}

// The strings are taken by value because the coroutine outlives UpdateDeposit's locals once it
// waits for the reply.
eng::Task depositController::SendRequest(std::string amountText, std::string numberText, std::string trx,
                                         std::string how) {
  eng::Log::Line("Update ???? " + amountText + " " + numberText + " " + trx + " " + how);
  auto r = co_await backend::AddDeposit(amountText, numberText, trx, how);
  if (r.transportError()) {
    eng::Log::Line(r.error);
    co_return;
  }
  eng::Log::Line("Response: " + r.body);
  if (r.ok() && r.text == backend::sentence::DepositAccepted) {
    ShowDialog("Deposit request sent successfully");
    Invoke("hideForm", 3.0f, [o = object()->handle()] {
      if (auto* f = o.get()) f->SetActive(false);
    });
    co_return;
  }
  ShowDialog("Deposit request failed");
}
