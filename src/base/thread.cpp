// The one place that starts threads (see thread.h).
#include "base/thread.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#endif

#include <cerrno>
#include <new>
#include <system_error>

// Starts threads and hands a system refusal back as an error value instead of an exception.
// startThread wraps the caller's function so that a crashRoom lives on the new thread while it
// runs, and startDetached builds on it.
std::atomic<int> failingThreadStarts{0};

crashRoom::crashRoom() {
#if defined(_WIN32)
  ULONG reserve = kBytes;
  SetThreadStackGuarantee(&reserve);
#else
  stack_.reset(new (std::nothrow) char[kBytes]);
  if (!stack_) return;
  stack_t ss{};
  ss.ss_sp = stack_.get();
  ss.ss_size = kBytes;
  // If the system refuses the stack, dropping it here keeps the destructor from disabling an
  // alternate stack this object never installed.
  if (::sigaltstack(&ss, nullptr) != 0) stack_.reset();
#endif
}

crashRoom::~crashRoom() {
#if !defined(_WIN32)
  if (!stack_) return;
  stack_t ss{};
  ss.ss_flags = SS_DISABLE;  // before its memory goes
  ::sigaltstack(&ss, nullptr);
#endif
}

Result<std::thread> startThread(std::function<void()> fn) {
  try {
    // A failed exchange reloads n, so when two starts race for a count of 1, one fails and the
    // other sees 0 and goes on.
    for (int n = failingThreadStarts.load(); n > 0;)
      if (failingThreadStarts.compare_exchange_weak(n, n - 1)) throw std::system_error(EAGAIN, std::generic_category());
    return std::thread([fn = std::move(fn)] {
      crashRoom room;
      fn();
    });
  } catch (const std::system_error& e) {
    return fail(Error(std::string("starting a thread: ") + e.code().message(), e.code()));
  }
}

Status startDetached(std::function<void()> fn) {
  auto t = startThread(std::move(fn));
  if (!t) return fail(t.error());
  t->detach();
  return {};
}
