// SHA-256 fed piece by piece, for the record of which bytes a build was made from. The
// system's own implementation does the work: OpenSSL's libcrypto, or Windows' CNG.
#pragma once
#include <memory>
#include <string>
#include <string_view>

class sha256 {
 public:
  sha256();
  ~sha256();
  sha256(const sha256&) = delete;
  sha256& operator=(const sha256&) = delete;
  void update(std::string_view data);
  // Back to the digest of nothing, as when a download starts over.
  void reset();
  // The digest of everything fed so far, as 64 lower-case hexadecimal digits; empty when the
  // system's implementation could not be set up.
  std::string hex();

 private:
  struct impl;
  std::unique_ptr<impl> d;
};
