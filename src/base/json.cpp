// Tolerant JSON field reading over nlohmann's parser (exceptions stay inside this file).
#include "base/json.h"

#include "base/text.h"

Result<json> parseJson(std::string_view text) {
  try {
    return json::parse(text.begin(), text.end());
  } catch (const json::exception& e) {
    std::string m = e.what();
    // nlohmann prefixes "[json.exception.parse_error.101] "; the rest is the message.
    if (auto p = m.find("] "); p != std::string::npos && m.rfind("[json.", 0) == 0) m = m.substr(p + 2);
    return fail(m);
  }
}

const json* member(const json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  if (auto it = obj.find(std::string(key)); it != obj.end()) return &*it;
  const json* found = nullptr;
  std::string want = lower(key);
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (lower(it.key()) == want) found = &it.value();  // the last spelling wins, as a decoder reading in order would
  return found;
}

void readText(const json& obj, std::string_view key, std::string& out) {
  if (auto v = member(obj, key); v && v->is_string()) out = v->get<std::string>();
}

void readTexts(const json& obj, std::string_view key, std::vector<std::string>& out) {
  auto v = member(obj, key);
  if (!v || !v->is_array()) return;
  std::vector<std::string> list;
  for (auto& e : *v)
    if (e.is_string())
      list.push_back(e.get<std::string>());
    else
      return;
  out = std::move(list);
}
