// Errors travel beside results as std::expected<T, Error>. An Error's text is what the
// player or the log reads; `cause` keeps a wrapped lower-layer error reachable, so a
// "downloading x: %w" error still answers for the error it wraps.
#pragma once
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

struct Error {
  std::string text;
  std::shared_ptr<const Error> cause;  // the wrapped error, when built with wrap()
  std::error_code code;                // the system's code, when one is known; wrap keeps it

  Error() = default;
  explicit Error(std::string t, std::error_code c = {}) : text(std::move(t)), code(c) {}
};

// An error whose text is `prefix` followed by the cause's text (the "%w" form), keeping
// the cause reachable.
inline Error wrap(std::string prefix, Error cause) {
  Error e(prefix + cause.text, cause.code);
  e.cause = std::make_shared<const Error>(std::move(cause));
  return e;
}

// The error of a failed system call: `prefix` (as "open /x: ") then the system's text for err.
inline Error sysError(int err, std::string_view prefix = {}) {
  return Error(std::string(prefix) + std::generic_category().message(err),
               std::error_code(err, std::generic_category()));
}

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;
inline std::unexpected<Error> fail(std::string text) { return std::unexpected<Error>(Error(std::move(text))); }
inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }
