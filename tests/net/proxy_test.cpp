// Windows' proxy settings as libcurl's texts: the translation is plain text, so it is checked
// here on every system; the call that reads the settings is Windows' own.
#include <gtest/gtest.h>

#include "net/proxy.h"

TEST(SystemProxy, ProxyForEachScheme) {
  struct row {
    const char* list;
    const char* scheme;
    const char* want;
  } rows[] = {
      {"proxy.corp:8080", "https", "proxy.corp:8080"},  // one for every scheme
      {"http=p1:80;https=p2:443", "http", "p1:80"},
      {"http=p1:80;https=p2:443", "https", "p2:443"},
      {"HTTPS=p2:443 ftp=p3:21", "https", "p2:443"},
      {"http=p1:80", "https", ""},  // not named: direct, as for Windows' own programs
      {"ftp=p3:21;socks=s:1080", "http", ""},
      {"", "http", ""},
  };
  for (auto& r : rows) EXPECT_EQ(pickProxy(r.list, r.scheme), r.want) << r.list << " for " << r.scheme;
}

TEST(SystemProxy, BypassListAsNoProxy) {
  struct row {
    const char* bypass;
    const char* want;
  } rows[] = {
      {"<local>", ""},  // no libcurl form: see bypassedAsLocal
      {"<local>;*.corp", ".corp"},
      {"*.corp;intranet", ".corp,intranet"},
      {"10.*; 192.168.1.*", "10.0.0.0/8,192.168.1.0/24"},
      {"10.x.*;300.*", "10.x.*,300.*"},  // not an address: passed on as it stands
      {"", ""},
  };
  for (auto& r : rows) EXPECT_EQ(noProxyList(r.bypass), r.want) << r.bypass;
}

// "<local>" stands for every host name without a dot, whatever it resolves to.
TEST(SystemProxy, LocalMeansNamesWithoutADot) {
  struct row {
    const char* bypass;
    const char* url;
    bool want;
  } rows[] = {
      {"<local>", "http://buildhost/x", true},
      {"*.corp;<LOCAL>", "https://buildhost:8443/x?y=1", true},
      {"<local>", "http://localhost:8080/", true},
      {"<local>", "http://user:pw@fileserver/share", true},
      {"<local>", "http://files.corp/x", false},
      {"<local>", "http://127.0.0.1:8080/", false},  // an address, not a name
      {"<local>", "http://[::1]:8080/", false},
      {"<local>", "https://api.github.com/repos", false},
      {"*.corp", "http://buildhost/", false},  // without "<local>"
      {"", "http://buildhost/", false},
  };
  for (auto& r : rows) EXPECT_EQ(bypassedAsLocal(r.bypass, r.url), r.want) << r.bypass << " for " << r.url;
}
