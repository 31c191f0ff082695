// A value that threads share, reachable only while its lock is held: with() hands it to a
// function under the lock, so no reader or writer can forget the lock or hold on to the value
// past it. Each with() counts as a write, so a reader that keeps a copy (the frame) can tell
// from version() whether anything may have changed since.
#pragma once
#include <cstdint>
#include <mutex>
#include <utility>

template <class T>
class guarded {
 public:
  guarded() = default;
  explicit guarded(T v) : value_(std::move(v)) {}
  guarded(const guarded&) = delete;
  guarded& operator=(const guarded&) = delete;

  // fn(T&) under the lock; its result is returned (never a reference into the value).
  template <class F>
  auto with(F&& fn) {
    std::lock_guard lock(mu_);
    written_++;
    return std::forward<F>(fn)(value_);
  }
  // fn(const T&) under the lock, which counts as no write.
  template <class F>
  auto read(F&& fn) const {
    std::lock_guard lock(mu_);
    return std::forward<F>(fn)(std::as_const(value_));
  }
  // fn(const T&, version) under the lock: a reader that keeps a copy skips it when the
  // version is the one it copied at.
  template <class F>
  auto readVersioned(F&& fn) const {
    std::lock_guard lock(mu_);
    return std::forward<F>(fn)(std::as_const(value_), written_);
  }
  // A copy of the whole value.
  T copy() const {
    return read([](const T& v) { return v; });
  }
  // The number of with() calls so far.
  uint64_t version() const {
    std::lock_guard lock(mu_);
    return written_;
  }

 private:
  mutable std::mutex mu_;
  T value_{};
  uint64_t written_ = 0;
};
