// Screen objects: the scene tree. Each object has a name, an active flag, an anchored rectangle
// (anchor in the parent's rectangle, pivot in its own, position, size, per-axis scale), a sibling
// order that is its drawing order, optional parts (text, picture, button, toggle, input field,
// animator, sound source) and the components attached to it.
//
// Coordinates: the canvas is a portrait rectangle of kCanvasWidth x kCanvasHeight units, origin at
// its top-left corner, y downwards. An object's origin lies at `pos` from the anchor point, the
// anchor point being `anchor` (0..1 per axis) across the parent's rectangle.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "Handle.h"
#include "Image.h"
#include "Math.h"

namespace eng {

class Behaviour;
class Engine;

inline constexpr float kCanvasWidth = 720;
inline constexpr float kCanvasHeight = 1280;

enum class Align { Left, Center, Right };

struct TextPart {
  std::string text;
  float fontSize = 28;
  Color color = colors::Black;
  Align align = Align::Center;
  bool bold = false;
};

struct PicturePart {
  Picture image;                 // null draws a plain rectangle of `color`
  Color color = colors::White;   // tint (multiplies the image)
  bool raycastTarget = true;     // blocks taps on what lies below
  bool preserveAspect = false;
  float fillAmount = 1;          // 0..1; below 1 only part of the picture is drawn
  bool fillRadial = false;       // fill clockwise from the top instead of left to right
};

struct ButtonPart {
  bool interactable = true;
  std::vector<std::function<void()>> onClick;
  void AddListener(std::function<void()> f) { onClick.push_back(std::move(f)); }
  void RemoveAllListeners() { onClick.clear(); }
};

struct TogglePart {
  bool isOn = false;
  bool interactable = true;
  std::vector<std::function<void(bool)>> onValueChanged;
  void AddListener(std::function<void(bool)> f) { onValueChanged.push_back(std::move(f)); }
};

enum class InputContent { Standard, Integer, Phone, Email, Password };

struct InputFieldPart {
  std::string text;
  std::string placeholder;
  InputContent content = InputContent::Standard;
  int characterLimit = 0;  // 0: unlimited
  bool interactable = true;
  std::vector<std::function<void(const std::string&)>> onValueChanged;
  void AddListener(std::function<void(const std::string&)> f) { onValueChanged.push_back(std::move(f)); }
};

// Plays named states, each for a set length of seconds; when a state's length has run, its end
// event fires once with the state's name. A state of length 0 fires nothing and just holds.
class ScreenObject;

struct AnimatorPart {
  struct State {
    std::string name;
    float length = 0;
  };
  std::vector<State> states;
  std::string current;
  float elapsed = 0;
  bool ended = true;
  float speed = 1;
  std::vector<std::function<void(const std::string&)>> onEnd;
  ScreenObject* owner = nullptr;  // the object holding it; told when a state starts playing
  bool listed = false;            // on its engine's list of animations that may be playing

  void AddState(std::string name, float length) { states.push_back({std::move(name), length}); }
  bool Play(const std::string& state);  // false if no such state
  float NormalizedTime() const;         // 0..1 through the current state
  const State* Find(const std::string& name) const;
};

struct SoundSourcePart {
  std::string clip;
  float volume = 1;
  bool loop = false;
  bool playing = false;
};

class ScreenObject : public std::enable_shared_from_this<ScreenObject> {
 public:
  // Use Engine::Create or ScreenObject::CreateChild; objects always live in a tree.
  ScreenObject(std::string name, Engine* engine);
  ~ScreenObject();
  ScreenObject(const ScreenObject&) = delete;
  ScreenObject& operator=(const ScreenObject&) = delete;

  // --- tree ---------------------------------------------------------------------------
  const std::string& name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  ScreenObject* parent() const { return parent_; }
  const std::vector<std::shared_ptr<ScreenObject>>& children() const { return children_; }
  size_t childCount() const { return children_.size(); }
  ScreenObject* Child(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
  ScreenObject* CreateChild(std::string name);
  // A child placed by its centre at `pos` from this object's top-left corner, of the given size.
  ScreenObject* CreateChildAt(std::string name, Vec2 pos, Vec2 size);
  // Makes this object cover its parent's rectangle (the canvas for a root), its children then
  // placed in the parent's units from its top-left corner.
  void FillParent();
  void SetParent(ScreenObject* newParent, bool keepWorldPosition = false);  // null: make a root
  int SiblingIndex() const;
  void SetSiblingIndex(int index);  // clamped; the order of children is the drawing order
  void SetAsLastSibling();
  void SetAsFirstSibling();
  ScreenObject* FindChild(std::string_view name) const;       // direct child by name
  ScreenObject* FindDescendant(std::string_view name) const;  // depth first, self excluded
  ScreenObject* FindPath(std::string_view path) const;        // "a/b/c" below this object
  std::string Path() const;                                   // names from the root, "/"-joined
  Handle<ScreenObject> handle() { return Handle<ScreenObject>(shared_from_this()); }
  Engine* engine() const { return engine_; }

  // --- activity -----------------------------------------------------------------------
  bool activeSelf() const { return active_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool on);
  bool IsDestroyed() const { return destroyed_; }
  bool persistent() const { return persistent_; }

  // --- geometry -----------------------------------------------------------------------
  Vec2 pos;                 // from the anchor point, in the parent's units
  Vec2 size{100, 100};
  Vec2 anchor{0.5f, 0.5f};  // in the parent's rectangle
  Vec2 pivot{0.5f, 0.5f};   // in this object's rectangle
  Vec2 scale{1, 1};

  Vec2 WorldPosition() const;         // canvas coordinates of this object's origin
  void SetWorldPosition(Vec2 world);  // changes `pos` so that the origin lands there
  Vec2 WorldScale() const;
  Rect WorldRect() const;             // the object's rectangle on the canvas
  Vec2 WorldToLocalPos(Vec2 world) const;  // the `pos` that would put the origin at `world`

  // --- parts --------------------------------------------------------------------------
  TextPart* text() const { return text_.get(); }
  PicturePart* picture() const { return picture_.get(); }
  ButtonPart* button() const { return button_.get(); }
  TogglePart* toggle() const { return toggle_.get(); }
  InputFieldPart* input() const { return input_.get(); }
  AnimatorPart* animator() const { return animator_.get(); }
  SoundSourcePart* sound() const { return sound_.get(); }
  TextPart& AddText(std::string s = {});
  PicturePart& AddPicture(Picture p = {});
  ButtonPart& AddButton();
  TogglePart& AddToggle(bool on = false);
  InputFieldPart& AddInput(std::string placeholder = {});
  AnimatorPart& AddAnimator();
  SoundSourcePart& AddSound(std::string clip = {});

  // Part operations that go through the engine (handlers, sound output).
  void SetText(std::string s);                  // adds a text part if missing
  void SetToggle(bool on, bool notify = true);  // fires the change handlers when the value changes
  void SetInputText(std::string s, bool notify = true);
  void Click();                                 // runs the button's handlers (no checks)
  void PlaySound();
  void StopSound();
  bool PlayAnimation(const std::string& state);

  // --- components ---------------------------------------------------------------------
  template <class T, class... A>
  T* AddComponent(A&&... args) {
    auto c = std::make_shared<T>(std::forward<A>(args)...);
    T* raw = c.get();
    Attach(std::move(c));
    return raw;
  }
  template <class T>
  T* GetComponent() const {
    // The last answer is kept: the list only grows at its end (and a component's destruction is
    // never undone) until an entry leaves it, which changes the version.
    if (lookup_.type == &typeid(T) && lookup_.version == componentsVersion_ &&
        (!lookup_.destroyed || !*lookup_.destroyed))
      return static_cast<T*>(lookup_.found);
    lookup_ = {&typeid(T), componentsVersion_, nullptr, nullptr};
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !IsComponentDestroyed(*c)) {
        lookup_.found = t;
        lookup_.destroyed = DestroyedFlag(*c);
        return t;
      }
    return nullptr;
  }
  template <class T>
  T* GetComponentInChildren() const {
    if (auto* t = GetComponent<T>()) return t;
    for (auto& ch : children_)
      if (auto* t = ch->GetComponentInChildren<T>()) return t;
    return nullptr;
  }
  const std::vector<std::shared_ptr<Behaviour>>& components() const { return components_; }

 private:
  friend class Engine;
  friend struct AnimatorPart;
  void ListPlaying();  // puts its animator on the engine's list of those that may be playing
  void Attach(std::shared_ptr<Behaviour> c);
  static bool IsComponentDestroyed(const Behaviour& b);
  static const bool* DestroyedFlag(const Behaviour& b);
  void RefreshActive(bool parentActive);
  void MarkDestroyed();
  struct Xf {
    Vec2 origin, scale;
    Rect rect;  // own rectangle in world units
  };
  Xf World() const;

  std::string name_;
  Engine* engine_;
  ScreenObject* parent_ = nullptr;
  std::vector<std::shared_ptr<ScreenObject>> children_;
  std::vector<std::shared_ptr<Behaviour>> components_;
  uint64_t componentsVersion_ = 0;  // changes whenever components_ changes
  struct Lookup {                   // GetComponent's last answer
    const std::type_info* type;
    uint64_t version;
    void* found;                    // as the T* asked for
    const bool* destroyed;          // the found component's flag (it lives while the version holds)
  };
  mutable Lookup lookup_{nullptr, 0, nullptr, nullptr};
  mutable size_t siblingHint_ = 0;  // where SiblingIndex last found this object
  int animatorsBelow_ = 0;  // objects with an animator in this subtree, itself included
  void CountAnimators(int delta);  // on this object and every one above it
  bool active_ = true;
  bool activeInHierarchy_ = true;
  bool destroyed_ = false;
  bool persistent_ = false;
  std::unique_ptr<TextPart> text_;
  std::unique_ptr<PicturePart> picture_;
  std::unique_ptr<ButtonPart> button_;
  std::unique_ptr<TogglePart> toggle_;
  std::unique_ptr<InputFieldPart> input_;
  std::unique_ptr<AnimatorPart> animator_;
  std::unique_ptr<SoundSourcePart> sound_;
};

// Shows or hides the object a handle points at; nothing once the object is gone.
inline void SetActive(const Handle<ScreenObject>& h, bool on) {
  if (auto* o = h.get()) o->SetActive(on);
}

// Makes the button of the object a handle points at usable or not; nothing without one.
inline void SetInteractable(const Handle<ScreenObject>& h, bool on) {
  if (auto* o = h.get())
    if (auto* b = o->button()) b->interactable = on;
}

}  // namespace eng
