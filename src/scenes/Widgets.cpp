#include "Widgets.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace scenes {

eng::Picture RoundedPicture(eng::Vec2 size, float radius) {
  static std::map<std::tuple<int, int, int>, eng::Picture> cache;
  int w = int(size.x), h = int(size.y), r = int(radius);
  auto& pic = cache[{w, h, r}];
  if (!pic) pic = eng::Canvas(w, h).FillRoundRect({0, 0, float(w), float(h)}, float(r), eng::colors::White).Done("rounded");
  return pic;
}

eng::Picture RoundCut(const eng::Picture& p) {
  if (!p || p->width() <= 0 || p->height() <= 0) return p;
  const int side = std::min(p->width(), p->height());
  const int x0 = (p->width() - side) / 2, y0 = (p->height() - side) / 2;
  auto out = std::make_shared<eng::Image>(side, side, p->name() + "-round");
  const auto& in = p->pixels();
  auto& px = out->pixels();
  const float r = side / 2.f;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const float dx = x + 0.5f - r, dy = y + 0.5f - r;
      // Coverage of the pixel by the disc, over about one pixel of edge: a smooth rim.
      const float cover = std::clamp(r - std::sqrt(dx * dx + dy * dy) + 0.5f, 0.f, 1.f);
      uint32_t c = in[size_t(y + y0) * size_t(p->width()) + size_t(x + x0)];
      const uint32_t a = uint32_t(float(c & 0xFF) * cover + 0.5f);
      px[size_t(y) * size_t(side) + size_t(x)] = (c & 0xFFFFFF00u) | a;
    }
  return out;
}

void RoundPicture::Update() {
  auto* pic = object() ? object()->picture() : nullptr;
  if (!pic || !pic->image || pic->image->id() == shown_) return;
  pic->image = RoundCut(pic->image);
  pic->preserveAspect = false;
  shown_ = pic->image ? pic->image->id() : 0;
}

eng::ScreenObject* FullPanel(eng::Engine& e, eng::ScreenObject* parent, const std::string& name, eng::Color c) {
  eng::ScreenObject* o = parent ? parent->CreateChild(name) : e.CreateRoot(name);
  o->FillParent();
  o->AddPicture().color = c;
  return o;
}

eng::ScreenObject* Place(eng::ScreenObject* parent, const std::string& name, eng::Vec2 pos, eng::Vec2 size) {
  return parent->CreateChildAt(name, pos, size);
}

eng::ScreenObject* Label(eng::ScreenObject* parent, const std::string& name, const std::string& text, eng::Vec2 pos,
                         eng::Vec2 size, float fontSize, eng::Color c, bool bold) {
  auto* o = Place(parent, name, pos, size);
  auto& t = o->AddText(text);
  t.fontSize = fontSize;
  t.color = c;
  t.bold = bold;
  return o;
}

eng::ScreenObject* Button(eng::ScreenObject* parent, const std::string& name, const std::string& text, eng::Vec2 pos,
                          eng::Vec2 size, eng::Color c, std::function<void()> onClick) {
  auto* o = Place(parent, name, pos, size);
  o->AddPicture(RoundedPicture(size)).color = c;
  o->AddButton().AddListener(std::move(onClick));
  auto* label = o->CreateChild("Text");
  label->anchor = {0.5f, 0.5f};
  label->size = size;
  auto& t = label->AddText(text);
  t.fontSize = 30;
  t.color = palette::Text;
  t.bold = true;
  return o;
}

namespace {
// Removes its toast after a while.
struct ToastLife : eng::Behaviour {
  float seconds = 2.5f;
  void Start() override {
    Invoke("end", seconds, [this] { engine().Destroy(object()); });
  }
};
}  // namespace

void Toast(eng::Engine& e, const std::string& text, float seconds) {
  if (auto* old = e.Find("Toast")) e.Destroy(old);
  e.BeginBuild();
  auto* root = e.CreateRoot("Toast");  // the last root: drawn over the scene
  root->FillParent();
  // At the top, above the tallest window's card, so that it never hides a window's buttons.
  auto* card = Place(root, "ToastCard", {360, 38}, {640, 60});
  card->AddPicture(RoundedPicture({640, 60}, 30)).color = eng::Color{12, 16, 28, 230};
  card->picture()->raycastTarget = false;
  Label(card, "ToastText", text, {320, 30}, {600, 56}, 24, palette::Text);
  root->AddComponent<ToastLife>()->seconds = seconds;
  e.EndBuild();
}

// Switches of which exactly one is on: turning one on turns the others off; the one that is on
// cannot be turned off by itself.
void RadioGroup(std::vector<eng::ScreenObject*> items, std::function<void(int)> chose) {
  std::vector<eng::Handle<eng::ScreenObject>> hs;
  for (auto* o : items) hs.push_back(o->handle());
  for (size_t i = 0; i < items.size(); ++i)
    items[i]->toggle()->AddListener([hs, i, chose](bool on) {
      if (!on) {
        if (auto* me = hs[i].get()) me->SetToggle(true, false);
        return;
      }
      for (size_t k = 0; k < hs.size(); ++k)
        if (k != i)
          if (auto* o = hs[k].get()) o->SetToggle(false, false);
      chose(int(i));
    });
}

// A dark full-screen overlay with a card in the middle, a title and a close button; inactive.
// Answers the card.
eng::ScreenObject* Window(eng::Engine& e, eng::ScreenObject* root, const std::string& name, const std::string& title,
                          eng::Vec2 cardSize) {
  auto* panel = FullPanel(e, root, name, eng::Color{12, 16, 28, 225});
  auto* card = Place(panel, name + "Card", {360, 640}, cardSize);
  card->AddPicture(RoundedPicture(cardSize, 30)).color = palette::Panel;
  Label(card, name + "Title", title, {cardSize.x / 2, 56}, {cardSize.x - 60, 70}, 42, palette::Accent, true);
  eng::Handle<eng::ScreenObject> ph = panel->handle();
  Button(card, name + "Close", "Close", {cardSize.x / 2, cardSize.y - 70}, {240, 80}, palette::Red, [ph] {
    if (auto* p = ph.get()) p->SetActive(false);
  });
  panel->SetActive(false);
  return card;
}

// Shows a window or dialog over everything else of its parent.
void Show(eng::ScreenObject* panel) {
  if (!panel) return;
  panel->SetActive(true);
  panel->SetAsLastSibling();
}

std::function<void()> Opener(eng::ScreenObject* panel) {
  eng::Handle<eng::ScreenObject> h = panel->handle();
  return [h] { Show(h.get()); };
}

}  // namespace scenes
