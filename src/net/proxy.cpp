// Reading Windows' proxy texts for libcurl, and the one question asked of the environment.
// The Windows call that fetches the settings lives in proxy_windows.cpp.
#include "net/proxy.h"

#include <vector>

#include "base/fs.h"
#include "base/text.h"

namespace {
std::vector<std::string_view> items(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find_first_of("; \t,", i);
    if (j == s.npos) j = s.size();
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return out;
}
}  // namespace

std::string pickProxy(std::string_view list, std::string_view scheme) {
  for (auto it : items(list)) {
    auto eq = it.find('=');
    if (eq == it.npos) return std::string(it);  // one proxy for every scheme
    // A scheme the list does not name goes direct, as it does for Windows' own programs.
    if (lower(it.substr(0, eq)) == scheme) return std::string(it.substr(eq + 1));
  }
  return "";
}

namespace {
// "10.*" or "192.168.1.*" as the network libcurl understands: "10.0.0.0/8", "192.168.1.0/24".
std::string network(std::string_view it) {
  if (!it.ends_with(".*")) return "";
  auto parts = split(it.substr(0, it.size() - 2), '.');
  if (parts.empty() || parts.size() > 3) return "";
  for (auto& p : parts)
    if (p.empty() || p.size() > 3 || p.find_first_not_of("0123456789") != std::string::npos || std::stoi(p) > 255)
      return "";
  std::string out = join(parts, ".");
  for (size_t i = parts.size(); i < 4; i++) out += ".0";
  return out + "/" + std::to_string(8 * parts.size());
}
}  // namespace

std::string noProxyList(std::string_view bypass) {
  std::string out;
  auto add = [&](std::string_view h) {
    if (h.empty()) return;
    if (!out.empty()) out += ",";
    out += h;
  };
  for (auto it : items(bypass)) {
    if (lower(it) == "<local>") continue;  // no libcurl form: bypassedAsLocal answers for it
    if (std::string net = network(it); !net.empty()) {
      add(net);
      continue;
    }
    while (it.starts_with("*")) it.remove_prefix(1);
    add(it);
  }
  return out;
}

bool bypassedAsLocal(std::string_view bypass, std::string_view url) {
  bool local = false;
  for (auto it : items(bypass)) local = local || lower(it) == "<local>";
  if (!local) return false;
  size_t at = url.find("://");
  std::string_view host = url.substr(at == url.npos ? 0 : at + 3);
  host = host.substr(0, host.find_first_of("/?#"));
  if (size_t user = host.rfind('@'); user != host.npos) host.remove_prefix(user + 1);
  if (host.starts_with("[")) return false;  // an IPv6 address is no host name
  host = host.substr(0, host.find(':'));
  return !host.empty() && host.find('.') == host.npos;
}

bool proxyFromEnvironment() {
  for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    if (!envVar(v).empty()) return true;
  return false;
}
