// Reading Windows' proxy texts for libcurl, and the one question asked of the environment.
// The Windows call that fetches the settings lives in proxy_windows.cpp.
#include "base/proxy.h"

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
  std::string fallback;
  for (auto it : items(list)) {
    auto eq = it.find('=');
    if (eq == it.npos) return std::string(it);  // one proxy for every scheme
    std::string key = lower(it.substr(0, eq));
    if (key == scheme) return std::string(it.substr(eq + 1));
    // An https address may go through the http proxy when no https one is named.
    if (key == "http" && scheme == "https") fallback = std::string(it.substr(eq + 1));
  }
  return fallback;
}

std::string noProxyList(std::string_view bypass) {
  std::string out;
  auto add = [&](std::string_view h) {
    if (h.empty()) return;
    if (!out.empty()) out += ",";
    out += h;
  };
  for (auto it : items(bypass)) {
    if (lower(it) == "<local>") {
      add("localhost"), add("127.0.0.1"), add("::1");
      continue;
    }
    while (it.starts_with("*")) it.remove_prefix(1);
    add(it);
  }
  return out;
}

bool proxyFromEnvironment() {
  for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    if (!envVar(v).empty()) return true;
  return false;
}
