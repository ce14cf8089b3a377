// The transfer window: the own id with its copy button, the recipient and amount inputs with the
// send button, the sent and received lists and the transfer's message dialog; a menu button opens
// it. Its TransferCoin lives on the menu while the menu is shown (it claims what arrives), and the
// realtime-database coin counter (CoinSystem) shows in the window.
#include "Widgets.h"
#include "scenes/SceneParts.h"
#include "wallet/CoinSystem.h"
#include "wallet/TransferCoin.h"

namespace scenes {

namespace {

using eng::Vec2;

eng::ScreenObject* TransferInput(eng::ScreenObject* parent, const std::string& name, const std::string& placeholder,
                                 Vec2 pos, Vec2 size) {
  auto* o = Place(parent, name, pos, size);
  o->AddPicture(RoundedPicture(size, 16)).color = palette::Field;
  auto& in = o->AddInput(placeholder);
  in.characterLimit = 20;
  auto& t = o->AddText();
  t.fontSize = 28;
  t.color = palette::FieldText;
  t.align = eng::Align::Left;
  return o;
}

// A list under its title: rows are added by the component, one per record.
eng::ScreenObject* List(eng::ScreenObject* card, const std::string& name, const std::string& title, float top) {
  Label(card, name + "Title", title, {320, top}, {560, 40}, 26, palette::Accent, true);
  auto* list = Place(card, name, {320, top + 30 + 3 * TransferCoin::kRowHeight},
                     {580, TransferCoin::kMaxRows * TransferCoin::kRowHeight});
  list->AddPicture(RoundedPicture({580, TransferCoin::kMaxRows * TransferCoin::kRowHeight}, 14)).color =
      palette::Raised;
  return list;
}

TransferCointaner* MakeRow(eng::ScreenObject* container) {
  auto* row = Place(container, "Row", {290, 0}, {570, TransferCoin::kRowHeight - 4});
  auto* id = Label(row, "ID", "", {110, 21}, {210, 40}, 20, palette::Text, true);
  auto* date = Label(row, "Date", "", {330, 21}, {240, 40}, type::Caption, palette::Muted);
  auto* amount = Label(row, "Amount", "", {500, 21}, {140, 40}, type::Caption, palette::Accent, true);
  id->text()->align = eng::Align::Left;
  auto* c = row->AddComponent<TransferCointaner>();
  c->ID = id->handle();
  c->Date = date->handle();
  c->Amount = amount->handle();
  return c;
}

}  // namespace

void BuildTransferWindow(eng::Engine& e, eng::ScreenObject* root) {
  auto* card = Window(e, root, "TransferWindow", "Send coins", {640, 1160});
  auto* window = card->parent();
  Label(card, "MyIDLabel", "Your ID", {110, 136}, {180, 40}, 24, palette::Muted);
  auto* myId = TransferInput(card, "TransferMyID", "", {330, 136}, {260, 60});
  auto* copy = Button(card, "TransferCopyButton", "Copy", {540, 136}, {130, 60}, palette::Blue, [] {});
  auto* recipient = TransferInput(card, "TransferPlayerID", "Enter Player ID", {320, 212}, {560, 64});
  auto* amount = TransferInput(card, "TransferAmount", "Enter Amount", {230, 288}, {380, 64});
  auto* send = Button(card, "TransferSendButton", "Send", {510, 288}, {180, 64}, palette::Green, [] {});
  // The state of a send under its button; the database's coin counter on the same line, left.
  auto* sending = Label(card, "TransferSending", "Sending...", {510, 342}, {200, 36}, 22, palette::Muted);
  sending->SetActive(false);
  auto* sent = List(card, "SentList", "Sent", 380);
  auto* received = List(card, "ReceivedList", "Received", 380 + 70 + TransferCoin::kMaxRows * TransferCoin::kRowHeight);
  Label(card, "CoinSystemLabel", "Database coins", {150, 342}, {240, 40}, 22, palette::Muted);
  auto* dbCoins = Label(card, "CoinSystemCoins", "", {320, 342}, {140, 40}, 24, palette::Accent, true);

  auto* message = Window(e, root, "TransferMessage", "Send coins", {560, 420});
  auto* messageText = Label(message, "TransferMessageText", "", {280, 190}, {500, 140}, 28, palette::Text);

  // The component on an object of the menu that stays active, so transfers are claimed while the
  // menu is shown, the window open or not.
  auto* holder = root->CreateChild("TransferCoin");
  auto* t = holder->AddComponent<TransferCoin>();
  t->canvasGroup = sending->handle();
  t->TransferContainerSend = sent->handle();
  t->TransferContainerReceived = received->handle();
  t->TransferItem = &MakeRow;
  t->PlayerID = recipient->handle();
  t->Amount = amount->handle();
  t->SendButton = send->handle();
  t->MyID = myId->handle();
  t->CopyButton = copy->handle();
  t->ErrorObject = message->parent()->handle();
  t->loG = messageText->handle();
  auto* coins = holder->AddComponent<CoinSystem>();
  coins->coinText = dbCoins->handle();

  // The size of the "Quick play" button across the row: its label on one line.
  Button(root, "TransferButton", "Send coins", {85, 540}, {150, 46}, palette::Accent, Opener(window))
      ->FindChild("Text")
      ->text()
      ->fontSize = 22;
  window->SetAsLastSibling();
  message->parent()->SetAsLastSibling();
}

}  // namespace scenes
