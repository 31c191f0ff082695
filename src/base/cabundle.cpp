// The search for the system's CA bundle, in the places the distributions keep it.
#include "base/cabundle.h"

#include <sys/stat.h>

#include "base/fs.h"

namespace {
bool regularFile(const std::string& p) {
  struct stat st;
  return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

bool folder(const std::string& p) {
  struct stat st;
  return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

const char* const bundles[] = {
    "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu, Gentoo, Arch's link
    "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // Fedora's source of the above
    "/etc/ssl/cert.pem",                                  // Arch, SteamOS, Alpine
    "/etc/ca-certificates/extracted/tls-ca-bundle.pem",   // Arch's source of the above
    "/etc/ssl/ca-bundle.pem",                             // openSUSE
};
// Hashed certificate files (Debian, Arch, openSUSE); Fedora keeps only the bundle.
const char* const folders[] = {"/etc/ssl/certs"};
}  // namespace

caBundle findCaBundle(const std::string& root, const std::function<std::string(const char*)>& env) {
  // As OpenSSL's own defaults: each variable stands in for its own kind of place.
  caBundle b;
  if (std::string f = env("SSL_CERT_FILE"); regularFile(f)) b.file = f;
  for (const char* p : bundles)
    if (b.file.empty() && regularFile(root + p)) b.file = root + p;
  if (std::string d = env("SSL_CERT_DIR"); folder(d)) b.dir = d;
  for (const char* p : folders)
    if (b.file.empty() && b.dir.empty() && folder(root + p)) b.dir = root + p;
  return b;
}

const caBundle& systemCaBundle() {
  static const caBundle found = findCaBundle("", [](const char* name) { return envVar(name); });
  return found;
}
