// The system proxy of Windows through WinHTTP's copy of the Internet Explorer settings, used
// only when the environment names no proxy. Automatic detection and PAC scripts are not
// followed: they need a script engine, and a fixed proxy is what most such settings hold.
#include <windows.h>
#include <winhttp.h>

#include "net/proxy.h"
#include "base/wide.h"

bool systemProxy(const std::string& url, std::string& proxy, std::string& noProxy) {
  if (proxyFromEnvironment()) return false;
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&ie)) return false;
  std::string list = ie.lpszProxy ? narrow(ie.lpszProxy) : "";
  std::string bypass = ie.lpszProxyBypass ? narrow(ie.lpszProxyBypass) : "";
  if (ie.lpszProxy) GlobalFree(ie.lpszProxy);
  if (ie.lpszProxyBypass) GlobalFree(ie.lpszProxyBypass);
  if (ie.lpszAutoConfigUrl) GlobalFree(ie.lpszAutoConfigUrl);
  if (bypassedAsLocal(bypass, url)) return false;
  proxy = pickProxy(list, url.starts_with("https:") ? "https" : "http");
  noProxy = noProxyList(bypass);
  return !proxy.empty();
}
