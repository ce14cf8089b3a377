// Weak references between screen objects and components. A handle to something that has been
// destroyed reads as absent (null), never as a dangling pointer, from the moment Destroy is
// called, even though the memory itself is released only at the end of the frame.
#pragma once

#include <memory>

namespace eng {

template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(const std::shared_ptr<T>& p) : p_(p) {}
  template <class U>
  Handle(const Handle<U>& o) : p_(o.weak()) {}
  // From a raw pointer to a live object (anything deriving from enable_shared_from_this).
  explicit Handle(T* raw) {
    if (raw) p_ = std::static_pointer_cast<T>(raw->shared_from_this());
  }

  T* get() const {
    auto s = p_.lock();
    if (!s || s->IsDestroyed()) return nullptr;
    return s.get();  // still owned by its parent or the engine until the frame's flush
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Handle& o) const { return get() == o.get(); }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  const std::weak_ptr<T>& weak() const { return p_; }
  void reset() { p_.reset(); }

 private:
  std::weak_ptr<T> p_;
};

}  // namespace eng
