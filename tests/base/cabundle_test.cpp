// The CA bundle search over a folder standing for a system's root: each distribution's layout
// finds its bundle, the variables win when they name something usable, and nothing that is
// not a regular file with content is ever given to the TLS library.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "base/cabundle.h"

namespace {
namespace fs = std::filesystem;

// What stands at a path of the root: a bundle, an empty file, a folder, a FIFO, a link.
enum kind { pem, empty, folder, fifo, link, dangling };

// One layout and the answer expected for it. Since placed is a map, its files are created in
// sorted path order whatever order a row lists them in, so a row can't make creation order matter.
struct row {
  const char* what;
  std::map<std::string, kind> placed;  // paths under the root ("@" in a variable: the root)
  // The lookup in the test turns nullptr into an empty string, so the search sees an unset
  // variable and one with empty text alike.
  const char *certFile, *certDir;      // the variables, nullptr when unset
  const char *wantFile, *wantDir;      // relative to the root, "" for none
};

// Owns a fresh temporary folder for as long as it lives. A copy would share dir, and whichever
// went first would delete the folder under the other, so keep it to one object per row.
struct root {
  std::string dir;
  root() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/corvane-cabundle-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~root() {
    // The error_code form reports failure without throwing; an exception leaving a destructor
    // would end the whole test program.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void place(const std::string& rel, kind k) const {
    // Joined as text because rel starts with a slash: the / operator of fs::path would drop dir
    // and leave a path on the real system.
    std::string p = dir + rel;
    fs::create_directories(fs::path(p).parent_path());
    switch (k) {
      case pem:
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before the search looks.
        std::ofstream(p) << "-----BEGIN CERTIFICATE-----\n";
        break;
      case empty:
        std::ofstream(p).flush();
        break;
      case folder:
        fs::create_directories(p);
        break;
      case fifo:
        // ASSERT needs a function returning void and leaves only place when it fails; the row's
        // expectations still run.
        ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
        break;
      case link:
        place("/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem", pem);
        // The target is spelled with dir in front, so the link resolves inside the temporary root
        // and not in the machine's own /etc.
        fs::create_symlink(dir + "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem", p);
        break;
      case dangling:
        fs::create_symlink(dir + "/nowhere.pem", p);
        break;
    }
  }
  std::string var(const char* v) const {
    std::string s = v;
    // The root's name is known only at run time, so "@/mine/ca.pem" becomes dir followed by
    // "/mine/ca.pem".
    if (!s.empty() && s[0] == '@') s = dir + s.substr(1);
    return s;
  }
};

const char* debian = "/etc/ssl/certs/ca-certificates.crt";
const char* fedora = "/etc/pki/tls/certs/ca-bundle.crt";
const char* arch = "/etc/ssl/cert.pem";
const char* archSource = "/etc/ca-certificates/extracted/tls-ca-bundle.pem";
const char* suse = "/etc/ssl/ca-bundle.pem";

// Rows with several bundles pin the order of the search. For a link the wanted path is the link's
// own, as with Fedora's, not that of its target.
const row rows[] = {
    {"nothing at all", {}, nullptr, nullptr, "", ""},
    {"Debian, with its hashed folder",
     {{debian, pem}, {"/etc/ssl/certs/abcd1234.0", pem}},
     nullptr,
     nullptr,
     debian,
     ""},
    {"Fedora's link into ca-trust", {{fedora, link}}, nullptr, nullptr, fedora, ""},
    {"Fedora's source alone",
     {{"/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem", pem}},
     nullptr,
     nullptr,
     "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",
     ""},
    {"Arch and SteamOS", {{arch, pem}, {archSource, pem}}, nullptr, nullptr, arch, ""},
    {"Arch's extracted bundle alone", {{archSource, pem}}, nullptr, nullptr, archSource, ""},
    {"openSUSE", {{suse, pem}}, nullptr, nullptr, suse, ""},
    {"Debian's comes before the others", {{suse, pem}, {fedora, pem}, {debian, pem}}, nullptr, nullptr, debian, ""},
    {"only the hashed folder", {{"/etc/ssl/certs", folder}}, nullptr, nullptr, "", "/etc/ssl/certs"},
    {"SSL_CERT_FILE wins", {{debian, pem}, {"/mine/ca.pem", pem}}, "@/mine/ca.pem", nullptr, "/mine/ca.pem", ""},
    {"SSL_CERT_FILE missing: the system's", {{debian, pem}}, "@/mine/ca.pem", nullptr, debian, ""},
    {"SSL_CERT_FILE empty text: the system's", {{fedora, pem}}, "", nullptr, fedora, ""},
    {"SSL_CERT_FILE a FIFO: never opened", {{suse, pem}, {"/mine/ca.pem", fifo}}, "@/mine/ca.pem", nullptr, suse, ""},
    {"SSL_CERT_FILE a folder", {{arch, pem}, {"/mine", folder}}, "@/mine", nullptr, arch, ""},
    {"SSL_CERT_DIR beside the system's bundle",
     {{debian, pem}, {"/mine/certs", folder}},
     nullptr,
     "@/mine/certs",
     debian,
     "/mine/certs"},
    {"SSL_CERT_DIR a file: the system's folder",
     {{"/etc/ssl/certs", folder}, {"/mine/x", pem}},
     nullptr,
     "@/mine/x",
     "",
     "/etc/ssl/certs"},
    {"both variables",
     {{"/mine/ca.pem", pem}, {"/mine/certs", folder}},
     "@/mine/ca.pem",
     "@/mine/certs",
     "/mine/ca.pem",
     "/mine/certs"},
    {"a FIFO where Debian's is", {{debian, fifo}, {fedora, pem}}, nullptr, nullptr, fedora, ""},
    {"an empty file where Debian's is", {{debian, empty}, {arch, pem}}, nullptr, nullptr, arch, ""},
    {"a folder where Debian's is", {{debian, folder}, {suse, pem}}, nullptr, nullptr, suse, ""},
    {"a dangling link where Fedora's is", {{fedora, dangling}, {suse, pem}}, nullptr, nullptr, suse, ""},
};

TEST(CaBundle, FindsEachSystemsPlaceAndOnlyRegularFiles) {
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    root sys;
    for (auto& [rel, k] : r.placed) sys.place(rel, k);
    // Stands in for the process environment, so variables set on the machine running the test have
    // no effect. It refers to r and sys and is valid only within this turn of the loop.
    auto env = [&](const char* name) -> std::string {
      const char* v = std::string(name) == "SSL_CERT_FILE"  ? r.certFile
                      : std::string(name) == "SSL_CERT_DIR" ? r.certDir
                                                            : nullptr;
      return v ? sys.var(v) : std::string();
    };
    caBundle got = findCaBundle(sys.dir, env);
    // The first character tells whether a path is wanted. An empty want is compared as it is; with
    // sys.dir in front it would demand the root folder instead of no file.
    EXPECT_EQ(got.file, *r.wantFile ? sys.dir + r.wantFile : "");
    EXPECT_EQ(got.dir, *r.wantDir ? sys.dir + r.wantDir : "");
  }
}

}  // namespace
