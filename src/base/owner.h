// One owner of a system resource (a descriptor, a handle), closed when the owner goes or takes
// another, as fmt's `file` owns a descriptor. `Traits` tells the resource's type, its "none"
// and how to close one:
//   struct traits { using type = int; static constexpr int closed = 0;  // close()'s answer for none
//                   static int none(); static bool held(int); static int close(int); };
#pragma once
#include <utility>

template <class Traits>
class unique_owner {
 public:
  using type = typename Traits::type;
  unique_owner() = default;
  explicit unique_owner(type h) : h_(Traits::held(h) ? h : Traits::none()) {}
  unique_owner(unique_owner&& o) noexcept : h_(o.release()) {}
  unique_owner& operator=(unique_owner&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  unique_owner(const unique_owner&) = delete;
  unique_owner& operator=(const unique_owner&) = delete;
  ~unique_owner() { reset(); }

  type get() const { return Traits::held(h_) ? h_ : Traits::none(); }
  explicit operator bool() const { return Traits::held(h_); }
  // Hands the resource over; this owns none after.
  type release() {
    type h = std::exchange(h_, Traits::none());
    return Traits::held(h) ? h : Traits::none();
  }
  // Closes the one held (its outcome unasked), then holds h.
  void reset(type h = Traits::none()) {
    if (Traits::held(h_)) Traits::close(h_);
    h_ = Traits::held(h) ? h : Traits::none();
  }
  // Closes now, for a caller that must know: a file's last write may fail only here. The
  // system's answer; success when none was held. Never retried (on Linux a descriptor is gone
  // even on EINTR).
  auto close() -> decltype(Traits::close(std::declval<type>())) {
    return Traits::held(h_) ? Traits::close(release()) : Traits::closed;
  }
  // For a call that hands a resource out through a pointer (CreatePipe): the one held is
  // closed first; whatever the call leaves there is owned, a "none" value as none.
  type* put() {
    reset();
    return &h_;
  }

 private:
  type h_ = Traits::none();
};
