// Windows' proxy settings as libcurl's texts: the translation is plain text, so it is checked
// here on every system; the call that reads the settings is Windows' own.
#include <gtest/gtest.h>

#include "base/proxy.h"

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
      {"<local>", "localhost,127.0.0.1,::1"},
      {"*.corp;intranet", ".corp,intranet"},
      {"10.*; 192.168.1.*", "10.0.0.0/8,192.168.1.0/24"},
      {"10.x.*;300.*", "10.x.*,300.*"},  // not an address: passed on as it stands
      {"", ""},
  };
  for (auto& r : rows) EXPECT_EQ(noProxyList(r.bypass), r.want) << r.bypass;
}
