// The build's output: every text of a build passes through out(), which copies it to the
// build log and turns it into the on-screen lines and the step counter. It never blocks on
// anything but mu, and a stale build task changes nothing here.
#include "pipeline/output.h"

#include <charconv>
#include <ctime>

#include "base/os.h"
#include "base/text.h"
#include "pipeline/file.h"
#include "pipeline/task.h"

thread_local buildTask thisTask;

namespace {
constexpr size_t maxLines = 5000;

int64_t readNumber(std::string_view digits) {
  int64_t v = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec == std::errc::result_out_of_range) return INT64_MAX;
  return v;
}
}  // namespace

const RE2& stepRe() {
  static const RE2 re(R"(^\[(\d+)/(\d+)\]\s*(.+)$)");
  return re;
}

bool readStep(std::string_view line, stepLine& s) {
  std::string t = trim(line);
  std::string a, b, text;
  if (!RE2::PartialMatch(t, stepRe(), &a, &b, &text)) return false;
  s.step = readNumber(a);
  s.steps = readNumber(b);
  s.text = std::move(text);
  return true;
}

std::string buildLogName(const std::string& name, clock_time t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm lt = osfile::localTime(tt);
  return format("%s-%04d%02d%02d-%02d%02d%02d.log", name.c_str(), lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday,
                lt.tm_hour, lt.tm_min, lt.tm_sec);
}

std::string buildLogHeader(const std::string& repo, const std::string& commit, const std::string& game,
                           const std::string& dir) {
  return format("corvane installer: %s at %s, %s/%s\ngame: %s\nbuilding in: %s\n", repo.c_str(), commit.c_str(),
                osName().c_str(), archName().c_str(), game.c_str(), dir.c_str());
}

logFile openBuildLog(const std::string& path) {
  // A new file rather than the old one emptied: a cancelled task that still holds a log of
  // the same name (same second) keeps writing to its own file, never into this one.
  osfile::unlink(path);
  return osfile::openLog(path);
}

void App::out(std::string_view s, logFile logf) {
  if (logf) {
    std::string t(s);
    for (char& c : t)
      if (c == '\r') c = '\n';
    std::fwrite(t.data(), 1, t.size(), logf);
    std::fflush(logf);
  }

  std::lock_guard lock(mu);
  if (!currentLocked(*this)) return;
  lastOut = std::chrono::system_clock::now();
  if (lines.empty()) lines.emplace_back();
  size_t last = lines.size() - 1;
  // Whole characters only, and none that would take the line past its cap.
  auto add = [&](std::string_view piece) {
    if (lines[last].size() + piece.size() <= maxLineBytes) lines[last] += piece;
  };
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      std::string rune;
      appendUtf8(rune, nextRune(s, i));
      add(rune);
      continue;
    }
    i++;
    switch (c) {
      case '\t': add("    "); break;
      case '\r': lines[last].clear(); break;
      case '\n': {
        stepLine st;
        if (readStep(lines[last], st)) {
          step = st.step;
          steps = st.steps;
          stepText = std::move(st.text);
        }
        lines.emplace_back();
        last++;
        break;
      }
      default:
        if (lines[last].size() < maxLineBytes) lines[last] += char(c);
    }
  }
  if (lines.size() > maxLines) lines.erase(lines.begin(), lines.end() - maxLines);
}

void App::setReason(sentence s) {
  std::lock_guard lock(mu);
  if (!currentLocked(*this)) return;
  reason = std::move(s.shown);
  reasonLog = std::move(s.english);
}
