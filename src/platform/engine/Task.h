// Tasks: C++20 coroutines owned by a component. A task runs on the main thread until it waits
// (Wait, WaitUntil, NextFrame, EndOfFrame, a Reply or another Task) and is resumed by the engine
// when the wait is over. Destroying the owning component destroys its tasks at once: a task whose
// component is gone is never resumed, and replies it was waiting for are dropped unhandled.
//
//   Task Behaviour::Blink() { while (true) { co_await Wait(0.5f); Toggle(); } }
//   StartTask(Blink());
//
// A coroutine keeps its parameters, but a lambda coroutine's captures live in the lambda object:
// start tasks from member functions or free functions, or from a named lambda that outlives them.
#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace eng {

class Behaviour;
struct TaskRoot;

class [[nodiscard]] Task {
 public:
  struct promise_type;
  using CoHandle = std::coroutine_handle<promise_type>;

  struct promise_type {
    TaskRoot* root = nullptr;              // the started task this frame belongs to
    std::coroutine_handle<> continuation;  // the task awaiting this one, if any
    Task get_return_object() { return Task(CoHandle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(CoHandle h) noexcept;
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };

  Task() = default;
  explicit Task(CoHandle h) : h_(h) {}
  Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Task() {
    if (h_) h_.destroy();
  }

  // Awaiting a Task from another task runs it to its end, then continues the awaiting task.
  bool await_ready() const noexcept { return !h_ || h_.done(); }
  std::coroutine_handle<> await_suspend(CoHandle parent) noexcept {
    h_.promise().root = parent.promise().root;
    h_.promise().continuation = parent;
    return h_;
  }
  void await_resume() const noexcept {}

  CoHandle Release() { return std::exchange(h_, {}); }

 private:
  CoHandle h_;
};

// One started task: owned by its component, referred to weakly by whatever will resume it.
struct TaskRoot : std::enable_shared_from_this<TaskRoot> {
  Task::CoHandle top;
  Behaviour* owner = nullptr;
  uint64_t id = 0;
  bool done = false;
  ~TaskRoot() {
    if (top) top.destroy();
  }
  bool Alive() const;  // not finished and the owner still lives
};

// A suspended coroutine and the task it belongs to; resuming it is safe at any time: it does
// nothing once the task is gone.
struct Resumer {
  std::weak_ptr<TaskRoot> root;
  std::coroutine_handle<> handle;
  static Resumer Of(Task::CoHandle h);
  bool Alive() const;
  void Resume() const;
};

// ---- waits --------------------------------------------------------------------------------

struct WaitSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::CoHandle h);
  void await_resume() const noexcept {}
};
struct WaitPredicate {
  std::function<bool()> pred;
  bool await_ready() const { return pred(); }
  void await_suspend(Task::CoHandle h);
  void await_resume() const noexcept {}
};
struct WaitNextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::CoHandle h);
  void await_resume() const noexcept {}
};
struct WaitEndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::CoHandle h);
  void await_resume() const noexcept {}
};

// Resumes after `seconds` of engine time (at the first frame whose time has reached it).
inline WaitSeconds Wait(float seconds) { return {seconds}; }
// Resumes at the first frame at which `pred` holds (at once if it already holds).
inline WaitPredicate WaitUntil(std::function<bool()> pred) { return {std::move(pred)}; }
// Resumes in the next frame.
inline WaitNextFrame NextFrame() { return {}; }
// Resumes at the end of this frame, after drawing.
inline WaitEndOfFrame EndOfFrame() { return {}; }

// ---- replies --------------------------------------------------------------------------------
// A one-shot value delivered later on the main thread, such as a network reply. The producer keeps
// the ReplySender; the task awaits the Reply. If the Reply is dropped before a value arrived (its
// task ended or was destroyed), the sender's abandon callback runs so the work can be released.

namespace detail {
template <class T>
struct ReplyState {
  std::optional<T> value;
  std::optional<Resumer> waiter;
  std::function<void()> onAbandon;
  bool consumerGone = false;
};
}  // namespace detail

template <class T>
class ReplySender {
 public:
  ReplySender() = default;
  explicit ReplySender(std::shared_ptr<detail::ReplyState<T>> s) : st_(std::move(s)) {}
  // Delivers the value; a waiting task resumes now. Later sends are ignored.
  void Send(T v) {
    if (!st_ || st_->value) return;
    st_->value = std::move(v);
    if (st_->waiter) {
      auto w = *st_->waiter;
      st_->waiter.reset();
      w.Resume();
    }
  }
  bool Abandoned() const { return !st_ || st_->consumerGone; }
  void OnAbandon(std::function<void()> f) {
    if (st_) st_->onAbandon = std::move(f);
  }

 private:
  std::shared_ptr<detail::ReplyState<T>> st_;
};

template <class T>
class [[nodiscard]] Reply {
 public:
  explicit Reply(std::shared_ptr<detail::ReplyState<T>> s) : st_(std::move(s)) {}
  Reply(Reply&&) noexcept = default;
  Reply& operator=(Reply&&) noexcept = default;
  ~Reply() {
    if (st_ && !st_->value) {
      st_->consumerGone = true;
      st_->waiter.reset();
      if (auto f = std::move(st_->onAbandon)) f();
    }
  }
  bool Ready() const { return st_->value.has_value(); }
  bool await_ready() const noexcept { return st_->value.has_value(); }
  void await_suspend(Task::CoHandle h) { st_->waiter = Resumer::Of(h); }
  T await_resume() { return std::move(*st_->value); }

 private:
  std::shared_ptr<detail::ReplyState<T>> st_;
};

template <class T>
std::pair<Reply<T>, ReplySender<T>> MakeReply() {
  auto s = std::make_shared<detail::ReplyState<T>>();
  return {Reply<T>(s), ReplySender<T>(s)};
}

}  // namespace eng
