#include "Widgets.h"

#include <map>

namespace scenes {

eng::Picture RoundedPicture(eng::Vec2 size, float radius) {
  static std::map<std::tuple<int, int, int>, eng::Picture> cache;
  int w = int(size.x), h = int(size.y), r = int(radius);
  auto& pic = cache[{w, h, r}];
  if (!pic) pic = eng::Canvas(w, h).FillRoundRect({0, 0, float(w), float(h)}, float(r), eng::colors::White).Done("rounded");
  return pic;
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
  auto* card = Place(root, "ToastCard", {360, 1090}, {640, 90});
  card->AddPicture(RoundedPicture({640, 90}, 45)).color = eng::Color{12, 16, 28, 230};
  card->picture()->raycastTarget = false;
  Label(card, "ToastText", text, {320, 45}, {600, 70}, 26, palette::Text);
  root->AddComponent<ToastLife>()->seconds = seconds;
  e.EndBuild();
}

}  // namespace scenes
