// The two forms of sha256: OpenSSL's EVP digest elsewhere, BCrypt's hash object on Windows
// (curl there uses Schannel, so there is no OpenSSL to lean on).
#include "base/sha256.h"

#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

namespace {
// Computes a SHA-256 digest of data fed in pieces, through one of two implementations of the same
// shape chosen at compile time. The ok flag carries failure: once setup or an update fails, later
// updates do nothing and hex returns an empty string until a reset succeeds. A successful hex also
// resets, so the next update begins a new digest.
std::string toHex(const unsigned char* p, size_t n) {
  std::string out;
  char two[3];
  for (size_t i = 0; i < n; i++) std::snprintf(two, sizeof two, "%02x", p[i]), out += two;
  return out;
}
}  // namespace

#if defined(_WIN32)
struct sha256::impl {
  BCRYPT_ALG_HANDLE alg = nullptr;
  BCRYPT_HASH_HANDLE h = nullptr;
  bool ok = false;
  // An NTSTATUS of zero or above is success. The null buffer leaves the hash object's memory to
  // CNG.
  void open() { ok = BCryptCreateHash(alg, &h, nullptr, 0, nullptr, 0, 0) >= 0; }
  void close() {
    if (h) BCryptDestroyHash(h);
    h = nullptr;
  }
};
sha256::sha256() : d(std::make_unique<impl>()) {
  if (BCryptOpenAlgorithmProvider(&d->alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0) >= 0) d->open();
}
sha256::~sha256() {
  d->close();
  if (d->alg) BCryptCloseAlgorithmProvider(d->alg, 0);
}
void sha256::update(std::string_view data) {
  while (d->ok && !data.empty()) {
    // BCryptHashData takes a 32-bit length, so data goes in pieces of at most 1 GiB: 2.5 GiB is
    // fed as 1, 1 and 0.5.
    ULONG n = data.size() > (1u << 30) ? (1u << 30) : ULONG(data.size());
    d->ok = BCryptHashData(d->h, (PUCHAR)data.data(), n, 0) >= 0;
    data.remove_prefix(n);
  }
}
void sha256::reset() {
  d->close();
  if (d->alg) d->open();
}
std::string sha256::hex() {
  unsigned char md[32];
  if (!d->ok || BCryptFinishHash(d->h, md, sizeof md, 0) < 0) return "";
  reset();  // a finished hash object cannot be fed again
  return toHex(md, sizeof md);
}
#else
struct sha256::impl {
  EVP_MD_CTX* c = EVP_MD_CTX_new();
  bool ok = false;
};
sha256::sha256() : d(std::make_unique<impl>()) { reset(); }
sha256::~sha256() { EVP_MD_CTX_free(d->c); }
void sha256::update(std::string_view data) {
  if (d->ok) d->ok = EVP_DigestUpdate(d->c, data.data(), data.size()) == 1;
}
// A context that could not be allocated is null, which leaves ok false.
void sha256::reset() { d->ok = d->c && EVP_DigestInit_ex(d->c, EVP_sha256(), nullptr) == 1; }
std::string sha256::hex() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  if (!d->ok || EVP_DigestFinal_ex(d->c, md, &n) != 1) return "";
  reset();
  return toHex(md, n);
}
#endif
