// A Windows handle with one owner, closed when the owner goes or takes another (see
// base/owner.h): the HANDLE counterpart of unique_fd. Windows only.
#pragma once
#if defined(_WIN32)
#include <windows.h>

#include "base/owner.h"

// Either of Windows' two "no handle" values (null, INVALID_HANDLE_VALUE) is none.
struct handleTraits {
  using type = HANDLE;
  static constexpr BOOL closed = TRUE;  // close()'s answer when none was held
  static HANDLE none() { return nullptr; }
  static bool held(HANDLE h) { return h && h != INVALID_HANDLE_VALUE; }
  static BOOL close(HANDLE h) { return CloseHandle(h); }
};
using unique_handle = unique_owner<handleTraits>;
#endif
