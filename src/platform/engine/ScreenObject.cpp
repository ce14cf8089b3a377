/*
 * Keeps the scene tree and derives positions, visibility and lookups from it. Parents own their
 * children through shared pointers and the engine's root list owns the roots, while the pointer
 * back to the parent is plain. World geometry is computed on demand by walking up to the root,
 * whereas effective activity and animator counts are stored in each object, so changes to the tree
 * must update them. Changing a value through the setters runs copies of the handler lists, and
 * components and playing animators are reported to the engine.
 */
#include "ScreenObject.h"

#include <algorithm>

#include "Behaviour.h"
#include "Engine.h"

namespace eng {

bool AnimatorPart::Play(const std::string& state) {
  // An unknown name leaves the current state running; a known one restarts from zero, even if it
  // is already playing.
  if (!Find(state)) return false;
  current = state;
  elapsed = 0;
  ended = false;
  // The listed flag keeps a restarted animator from being entered on the engine's list twice.
  if (owner && !listed) owner->ListPlaying();
  return true;
}

const AnimatorPart::State* AnimatorPart::Find(const std::string& n) const {
  for (auto& s : states)
    if (s.name == n) return &s;
  return nullptr;
}

float AnimatorPart::NormalizedTime() const {
  auto* s = Find(current);
  // With no length to divide by, the answer is only whether the state has ended: 0 or 1.
  if (!s || s->length <= 0) return ended ? 1.f : 0.f;
  return std::clamp(elapsed / s->length, 0.f, 1.f);
}

ScreenObject::ScreenObject(std::string name, Engine* engine) : name_(std::move(name)), engine_(engine) {}
ScreenObject::~ScreenObject() = default;

ScreenObject* ScreenObject::CreateChild(std::string name) {
  auto c = std::make_shared<ScreenObject>(std::move(name), engine_);
  c->parent_ = this;
  c->persistent_ = persistent_;
  // Inherited directly, so a child made under an inactive parent starts inactive without a refresh
  // or a notification.
  c->activeInHierarchy_ = activeInHierarchy_;
  children_.push_back(c);
  return c.get();
}

ScreenObject* ScreenObject::CreateChildAt(std::string name, Vec2 at, Vec2 sz) {
  auto* o = CreateChild(std::move(name));
  o->anchor = {0, 0};
  o->pivot = {0.5f, 0.5f};
  o->pos = at;
  o->size = sz;
  return o;
}

void ScreenObject::FillParent() {
  anchor = {0, 0};
  pivot = {0, 0};
  pos = {0, 0};
  // The size is copied once; a later resize of the parent is not followed until this is called
  // again.
  size = parent_ ? parent_->size : Vec2{kCanvasWidth, kCanvasHeight};
}

void ScreenObject::SetParent(ScreenObject* np, bool keepWorld) {
  if (np == parent_ || np == this) return;
  for (auto* p = np; p; p = p->parent_)
    if (p == this) return;  // would make a cycle
  // Taken while the old parent is still in place, since the world position depends on it.
  Vec2 world = WorldPosition();
  // Holds the object alive between leaving one owner list and joining the other.
  std::shared_ptr<ScreenObject> self = shared_from_this();
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::find(sib.begin(), sib.end(), self));
    // This object's own count covers its whole subtree and stays as it is; only the ancestors on
    // the old and new sides change.
    parent_->CountAnimators(-animatorsBelow_);
  } else {
    engine_->RemoveRoot(this);
  }
  parent_ = np;
  if (np) np->CountAnimators(animatorsBelow_);
  if (np) {
    np->children_.push_back(self);
  } else {
    engine_->roots_.push_back(self);
  }
  // Must follow the change of parent_, because the new `pos` is worked out in the new parent's
  // units. Without keepWorld, `pos` stays and the object may shift on the canvas.
  if (keepWorld) SetWorldPosition(world);
  bool was = activeInHierarchy_;
  RefreshActive(np ? np->activeInHierarchy_ : true);
  if (was != activeInHierarchy_) engine_->NotifyActiveChanged(this);
}

void ScreenObject::CountAnimators(int delta) {
  if (delta == 0) return;
  for (auto* o = this; o; o = o->parent_) o->animatorsBelow_ += delta;
}

int ScreenObject::SiblingIndex() const {
  const auto& sib = parent_ ? parent_->children_ : engine_->roots_;
  // An object stands at most once among its siblings: where it was last seen is checked first.
  if (siblingHint_ < sib.size() && sib[siblingHint_].get() == this) return int(siblingHint_);
  for (size_t i = 0; i < sib.size(); ++i)
    if (sib[i].get() == this) {
      siblingHint_ = i;
      return int(i);
    }
  return -1;
}

void ScreenObject::SetSiblingIndex(int index) {
  auto& sib = parent_ ? parent_->children_ : engine_->roots_;
  int cur = SiblingIndex();
  if (cur < 0) return;
  // Among A B C D, moving A to 2 rotates the first three and gives B C A D; moving D to 1 gives A
  // D B C.
  index = std::clamp(index, 0, int(sib.size()) - 1);
  // The same order as taking it out and putting it back at `index`, without copying owners.
  if (cur < index)
    std::rotate(sib.begin() + cur, sib.begin() + cur + 1, sib.begin() + index + 1);
  else if (index < cur)
    std::rotate(sib.begin() + index, sib.begin() + cur, sib.begin() + cur + 1);
}

void ScreenObject::SetAsLastSibling() {
  const auto& sib = parent_ ? parent_->children_ : engine_->roots_;
  if (!sib.empty() && sib.back().get() == this) return;  // already there
  // Any index past the end works here, as it is clamped to the last place.
  SetSiblingIndex(1 << 30);
}
void ScreenObject::SetAsFirstSibling() { SetSiblingIndex(0); }

ScreenObject* ScreenObject::FindChild(std::string_view n) const {
  for (auto& c : children_)
    if (!c->destroyed_ && c->name_ == n) return c.get();
  return nullptr;
}

ScreenObject* ScreenObject::FindDescendant(std::string_view n) const {
  for (auto& c : children_) {
    if (c->destroyed_) continue;
    if (c->name_ == n) return c.get();
    if (auto* d = c->FindDescendant(n)) return d;
  }
  return nullptr;
}

// Empty parts are skipped, so "a//b" finds the same object as "a/b", and an empty path gives this
// object itself. A missing part ends the walk with null.
ScreenObject* ScreenObject::FindPath(std::string_view path) const {
  const ScreenObject* cur = this;
  while (!path.empty() && cur) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    if (!part.empty()) cur = cur->FindChild(part);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<ScreenObject*>(cur);
}

std::string ScreenObject::Path() const {
  return parent_ ? parent_->Path() + "/" + name_ : name_;
}

void ScreenObject::SetActive(bool on) {
  if (active_ == on) return;
  active_ = on;
  bool was = activeInHierarchy_;
  RefreshActive(parent_ ? parent_->activeInHierarchy_ : true);
  // Only a change of effective state is reported: switching an object on under an inactive parent
  // just records the flag.
  if (was != activeInHierarchy_) engine_->NotifyActiveChanged(this);
}

void ScreenObject::RefreshActive(bool parentActive) {
  activeInHierarchy_ = parentActive && active_;
  for (auto& c : children_) c->RefreshActive(activeInHierarchy_);
}

// Only sets flags through the subtree; nothing is unlinked or freed here. Name searches and
// GetComponent skip what is flagged from this point on.
void ScreenObject::MarkDestroyed() {
  destroyed_ = true;
  if (!components_.empty()) engine_->liveDirty_ = true;
  for (auto& c : components_) c->destroyed_ = true;
  for (auto& c : children_) c->MarkDestroyed();
}

// World transform: the canvas is the parent of every root.
ScreenObject::Xf ScreenObject::World() const {
  Vec2 pOrigin{0, 0}, pScale{1, 1}, pMin{0, 0}, pSize{kCanvasWidth, kCanvasHeight};
  if (parent_) {
    Xf p = parent_->World();
    pOrigin = p.origin;
    pScale = p.scale;
    pSize = parent_->size;
    // The parent's top-left corner relative to its origin: a 200 x 100 parent with its pivot at
    // the centre gives (-100, -50).
    pMin = Vec2{-parent_->pivot.x * pSize.x, -parent_->pivot.y * pSize.y};
  }
  Vec2 local = pMin + anchor * pSize + pos;
  Xf x;
  x.origin = pOrigin + pScale * local;
  x.scale = pScale * scale;
  // A root of 100 x 100 with default anchor and pivot and zero `pos` has its origin at (360, 640)
  // and its corner at (310, 590).
  Vec2 min = x.origin - x.scale * (pivot * size);
  x.rect = {min.x, min.y, x.scale.x * size.x, x.scale.y * size.y};
  // A negative scale mirrors the rectangle; the corner is moved so that width and height stay
  // non-negative.
  if (x.rect.w < 0) { x.rect.x += x.rect.w; x.rect.w = -x.rect.w; }
  if (x.rect.h < 0) { x.rect.y += x.rect.h; x.rect.h = -x.rect.h; }
  return x;
}

Vec2 ScreenObject::WorldPosition() const { return World().origin; }
Vec2 ScreenObject::WorldScale() const { return World().scale; }
Rect ScreenObject::WorldRect() const { return World().rect; }

Vec2 ScreenObject::WorldToLocalPos(Vec2 world) const {
  Vec2 cur = WorldPosition();
  Vec2 ps = parent_ ? parent_->WorldScale() : Vec2{1, 1};
  Vec2 d = world - cur;
  // Canvas distance becomes parent units: under a parent scale of 2, moving 10 on the canvas
  // changes `pos` by 5. An axis scaled to zero keeps its `pos`, avoiding a division by zero.
  return pos + Vec2{ps.x != 0 ? d.x / ps.x : 0, ps.y != 0 ? d.y / ps.y : 0};
}

void ScreenObject::SetWorldPosition(Vec2 world) { pos = WorldToLocalPos(world); }

TextPart& ScreenObject::AddText(std::string s) {
  // An existing part is reused, so its font, colour and alignment survive a second call; the other
  // Add methods also keep their part.
  if (!text_) text_ = std::make_unique<TextPart>();
  text_->text = std::move(s);
  return *text_;
}
PicturePart& ScreenObject::AddPicture(Picture p) {
  if (!picture_) picture_ = std::make_unique<PicturePart>();
  picture_->image = std::move(p);
  return *picture_;
}
ButtonPart& ScreenObject::AddButton() {
  if (!button_) button_ = std::make_unique<ButtonPart>();
  return *button_;
}
TogglePart& ScreenObject::AddToggle(bool on) {
  if (!toggle_) toggle_ = std::make_unique<TogglePart>();
  toggle_->isOn = on;
  return *toggle_;
}
InputFieldPart& ScreenObject::AddInput(std::string placeholder) {
  if (!input_) input_ = std::make_unique<InputFieldPart>();
  input_->placeholder = std::move(placeholder);
  return *input_;
}
AnimatorPart& ScreenObject::AddAnimator() {
  if (!animator_) {
    animator_ = std::make_unique<AnimatorPart>();
    animator_->owner = this;
    // Counted only when the part is first made, which keeps the totals at one per object.
    CountAnimators(1);
  }
  return *animator_;
}
void ScreenObject::ListPlaying() {
  if (!engine_ || !animator_) return;
  animator_->listed = true;
  engine_->animated_.push_back({weak_from_this(), this, animator_.get()});
}
SoundSourcePart& ScreenObject::AddSound(std::string clip) {
  if (!sound_) sound_ = std::make_unique<SoundSourcePart>();
  sound_->clip = std::move(clip);
  return *sound_;
}

void ScreenObject::SetText(std::string s) {
  if (!text_) AddText();
  text_->text = std::move(s);
}

void ScreenObject::SetToggle(bool on, bool notify) {
  if (!toggle_) AddToggle();
  if (toggle_->isOn == on) return;
  toggle_->isOn = on;
  if (!notify) return;
  auto handlers = toggle_->onValueChanged;  // a handler may change the list
  for (auto& h : handlers) h(on);
}

void ScreenObject::SetInputText(std::string s, bool notify) {
  if (!input_) AddInput();
  // The limit counts characters (UTF-8 code points), and a cut never splits one.
  if (input_->characterLimit > 0) {
    int seen = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      // Bytes of the form 10xxxxxx continue a character and are not counted. With a limit of 2,
      // "aéb" is cut at its fourth byte, leaving "aé".
      if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
      if (seen++ == input_->characterLimit) {
        s.resize(i);
        break;
      }
    }
  }
  // Compared after the cut, so typing beyond a full field changes nothing and calls no handler.
  if (input_->text == s) return;
  input_->text = std::move(s);
  if (!notify) return;
  auto handlers = input_->onValueChanged;
  // Handlers get a copy, so one that sets the text again does not alter what the rest receive.
  std::string copy = input_->text;
  for (auto& h : handlers) h(copy);
}

void ScreenObject::Click() {
  if (!button_) return;
  auto keep = shared_from_this();  // a handler may destroy this object
  // A handler may add or remove listeners; such changes count from the next click.
  auto handlers = button_->onClick;
  for (auto& h : handlers) h();
}

void ScreenObject::PlaySound() { engine_->PlaySound(this); }
void ScreenObject::StopSound() { engine_->StopSound(this); }
bool ScreenObject::PlayAnimation(const std::string& state) { return animator_ && animator_->Play(state); }

void ScreenObject::Attach(std::shared_ptr<Behaviour> c) {
  c->object_ = this;
  components_.push_back(c);
  // Makes GetComponent forget its last answer, which may have been that no such component exists.
  ++componentsVersion_;
  engine_->Register(c.get());
}

bool ScreenObject::IsComponentDestroyed(const Behaviour& b) { return b.IsDestroyed(); }
const bool* ScreenObject::DestroyedFlag(const Behaviour& b) { return &b.destroyed_; }

}  // namespace eng
