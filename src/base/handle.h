// A Windows handle with one owner, closed when the owner goes or takes another: the HANDLE
// counterpart of unique_fd. Windows only.
#pragma once
#if defined(_WIN32)
#include <windows.h>

#include <utility>

class unique_handle {
 public:
  unique_handle() = default;
  // Either of Windows' two "no handle" values (null, INVALID_HANDLE_VALUE) is none.
  explicit unique_handle(HANDLE h) : h_(usable(h)) {}
  unique_handle(unique_handle&& o) noexcept : h_(o.release()) {}
  unique_handle& operator=(unique_handle&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  unique_handle(const unique_handle&) = delete;
  unique_handle& operator=(const unique_handle&) = delete;
  ~unique_handle() { reset(); }

  HANDLE get() const { return usable(h_); }
  explicit operator bool() const { return usable(h_) != nullptr; }
  // Hands the handle over; this owns none after.
  HANDLE release() { return usable(std::exchange(h_, nullptr)); }
  void reset(HANDLE h = nullptr) {
    if (usable(h_)) CloseHandle(h_);
    h_ = usable(h);
  }
  // For a call that hands a handle out through a pointer (CreatePipe): the one held is closed
  // first; whatever the call leaves there is owned, INVALID_HANDLE_VALUE as none.
  HANDLE* put() {
    reset();
    return &h_;
  }

 private:
  static HANDLE usable(HANDLE h) { return h == INVALID_HANDLE_VALUE ? nullptr : h; }
  HANDLE h_ = nullptr;
};
#endif
