// The system proxy settings of Windows (WinHTTP's Internet Explorer configuration) turned into
// libcurl's proxy and no-proxy texts. The environment's proxy variables, which libcurl reads
// itself, always win; the translation is plain text work, tested on every system.
#pragma once
#include <string>
#include <string_view>

// The proxy for an address of `scheme` ("http", "https") out of the system's list, which is
// either one "host:port" for every scheme or "scheme=host:port" entries split by ";" or
// blanks; empty (a direct connection) when the list names none for it.
std::string pickProxy(std::string_view list, std::string_view scheme);
// The system's bypass list ("<local>;*.corp;10.*") as libcurl's comma-separated no-proxy
// list: a leading "*" is dropped ("*.corp" is ".corp"), and a trailing ".*" of an address is
// its network ("10.*" is "10.0.0.0/8"). "<local>", which libcurl has no form for, is left to
// bypassedAsLocal.
std::string noProxyList(std::string_view bypass);
// True when the bypass list holds "<local>" and the host of `url` is a name without a dot
// ("buildhost", "localhost"), which is what "<local>" means to Windows.
bool bypassedAsLocal(std::string_view bypass, std::string_view url);
// True when the proxy environment variables name none.
bool proxyFromEnvironment();

#if defined(_WIN32)
// The system's proxy for `url` when the environment sets none; false for a direct connection.
bool systemProxy(const std::string& url, std::string& proxy, std::string& noProxy);
#endif
