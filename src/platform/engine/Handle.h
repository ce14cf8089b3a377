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
  Handle(const std::shared_ptr<T>& p) : p_(p), raw_(p.get()) {}
  template <class U>
  Handle(const Handle<U>& o) : p_(o.weak()), raw_(o.get()) {}  // one gone stays gone
  // From a raw pointer to a live object (anything deriving from enable_shared_from_this).
  explicit Handle(T* raw) {
    if (raw) {
      p_ = std::static_pointer_cast<T>(raw->shared_from_this());
      raw_ = raw;
    }
  }

  T* get() const {
    // While any owner holds it the object is there: no need to take (and drop) an owner of our own.
    if (!raw_ || p_.expired() || raw_->IsDestroyed()) return nullptr;
    return raw_;  // still owned by its parent or the engine until the frame's flush
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Handle& o) const { return get() == o.get(); }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  const std::weak_ptr<T>& weak() const { return p_; }
  T* raw() const { return raw_; }  // the address it refers to, whether or not still there
  void reset() {
    p_.reset();
    raw_ = nullptr;
  }

 private:
  std::weak_ptr<T> p_;
  T* raw_ = nullptr;
};

}  // namespace eng
