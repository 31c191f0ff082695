// Each answer is one small JSON file named by a digest of its address, replaced whole on
// every write so a run ended midway leaves the old one or the new one.
#include "catalog/answers.h"

#include "base/fs.h"
#include "base/json.h"
#include "base/os.h"
#include "base/portable.h"
#include "base/sha256.h"

std::string copyDate(std::time_t at) { return localTimeText(at, "%Y-%m-%d %H:%M"); }

std::string answerFile(const std::string& url) {
  sha256 h;
  h.update(url);
  std::string dir = launcherDir();
  if (dir.empty()) return "";
  return joinPath(dir, "answers") + pathSep() + h.hex().substr(0, 32) + ".json";
}

std::optional<keptAnswer> keptFor(const std::string& url, long long maxBody) {
  std::string p = answerFile(url);
  if (p.empty()) return std::nullopt;
  // The body is stored escaped: twice its limit and a little more is the most a file holds.
  auto text = readFile(p, size_t(maxBody) * 2 + 4096);
  if (!text) return std::nullopt;
  auto j = parseJson(*text);
  if (!j || !j->is_object()) return std::nullopt;
  keptAnswer a;
  readText(*j, "url", a.url);
  readText(*j, "etag", a.etag);
  readText(*j, "body", a.body);
  if (auto at = member(*j, "at"); at && at->is_number_integer()) a.at = at->get<std::time_t>();
  // Another address whose digest begins alike is not this one's answer.
  if (a.url != url || a.at <= 0 || (long long)a.body.size() > maxBody) return std::nullopt;
  // Past what the clock converts, the copy could only be offered as "the copy of ." (a damaged
  // or hand-made file).
  if (copyDate(a.at).empty()) return std::nullopt;
  return a;
}

void keep(const keptAnswer& a) {
  std::string p = answerFile(a.url);
  if (p.empty() || !makeDirs(dirName(p))) return;
  json j = {{"url", a.url}, {"etag", a.etag}, {"at", a.at}, {"body", a.body}};
  // Bodies come from outside: bytes that are not UTF-8 are replaced rather than refused.
  (void)replaceFile(p, j.dump(2, ' ', false, json::error_handler_t::replace));
}
