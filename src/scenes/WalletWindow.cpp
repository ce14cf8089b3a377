// The wallet window of the menu: the ways to put coins in (a mobile-money deposit reported to the
// backend, the same report written to the database) and to take them out (a withdrawal), and the
// redeem dialog. Each way is a window of its own, built by its own file.
#include "WalletParts.h"
#include "scenes/SceneParts.h"

namespace scenes {

eng::ScreenObject* WalletInput(eng::ScreenObject* parent, const std::string& name, const std::string& placeholder,
                               eng::Vec2 pos, eng::Vec2 size) {
  auto* o = Place(parent, name, pos, size);
  o->AddPicture(RoundedPicture(size, 16)).color = palette::Field;
  auto& in = o->AddInput(placeholder);
  in.characterLimit = 40;
  auto& t = o->AddText();
  t.fontSize = 28;
  t.color = palette::FieldText;
  t.align = eng::Align::Left;
  return o;
}

eng::ScreenObject* WalletSwitch(eng::ScreenObject* parent, const std::string& name, const std::string& label,
                                eng::Vec2 pos, bool on) {
  auto* row = Place(parent, name + "Row", pos, {190, 56});
  Label(row, "Label", label, {62, 28}, {124, 48}, 22, palette::Text)->text()->align = eng::Align::Left;
  auto* t = Place(row, name, {156, 28}, {64, 40});
  t->AddToggle(on);
  return t;
}

eng::ScreenObject* WalletDialog(eng::Engine& e, eng::ScreenObject* root, const std::string& name,
                                const std::string& title) {
  auto* card = Window(e, root, name, title, {580, 420});
  Label(card, name + "Text", "", {290, 180}, {520, 150}, 28, palette::Text);
  card->FindChild(name + "Close")->FindChild("Text")->SetText("OK");
  return card->parent();
}

void BuildWalletWindows(eng::Engine& e, eng::ScreenObject* root, InitMenuScript* menu) {
  auto* card = Window(e, root, "WalletWindow", "Wallet", {600, 900});
  struct Way {
    const char* name;
    const char* label;
    eng::Color color;
    eng::ScreenObject* window;
  };
  const Way ways[] = {
      {"DepositButton", "Deposit (bKash, Nagad, Rocket)", palette::Green, BuildDepositWindow(e, root)},
      {"DepositReportButton", "Report a deposit", palette::Blue, BuildDepositReportWindow(e, root)},
      {"WithdrawButton", "Withdraw", palette::Accent, BuildWithdrawWindow(e, root, menu)},
      {"RedeemButton", "Redeem a code", palette::Violet, BuildRedeemWindow(e, root)},
  };
  float y = 190;
  for (const auto& w : ways) {
    if (!w.window) continue;
    auto* b = Button(card, w.name, w.label, {300, y}, {480, 100}, w.color, Opener(w.window));
    b->FindChild("Text")->text()->fontSize = 26;
    y += 130;
  }
}

}  // namespace scenes
