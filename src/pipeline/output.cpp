// The build's output: every text of a build passes through out(), which copies it to the
// build log and turns it into the on-screen lines and the step counter. It never blocks on
// anything but mu, and a stale build task changes nothing here.
#include "pipeline/output.h"

#include <cerrno>
#include <charconv>
#include <ctime>

#include "base/fs.h"
#include "base/os.h"
#include "base/text.h"
#include "base/file.h"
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

std::string buildLogName(const std::string& name, clock_time t, int n) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm lt = osfile::localTime(tt);
  std::string more = n > 1 ? format("-%d", n) : "";
  return format("%s-%04d%02d%02d-%02d%02d%02d%s.log", name.c_str(), lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday,
                lt.tm_hour, lt.tm_min, lt.tm_sec, more.c_str());
}

std::string buildLogHeader(const std::string& repo, const std::string& commit, const std::string& game,
                           const std::string& dir) {
  return format("corvane installer: %s at %s, %s/%s\ngame: %s\nbuilding in: %s\n", repo.c_str(), commit.c_str(),
                osName().c_str(), archName().c_str(), game.c_str(), dir.c_str());
}

logFile openBuildLog(const std::string& folder, const std::string& name, clock_time t, std::string& path) {
  // A name of its own even for builds started in the same second, in one window or two: a
  // cancelled task still writing keeps its file, and no build's log is ever lost.
  path = joinPath(folder, buildLogName(name, t));
  for (int n = 1; n <= 1000; n++) {
    std::string p = joinPath(folder, buildLogName(name, t, n));
    if (std::FILE* f = osfile::createLog(p)) {
      path = p;
      return f;
    }
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

void logBound::write(logFile f, std::string_view s) {
  std::lock_guard lk(mu);
  if (ended) return;
  if (written < max) {
    size_t n = size_t(std::min<int64_t>(int64_t(s.size()), max - written));
    std::fwrite(s.data(), 1, n, f);
    written += int64_t(n);
    s.remove_prefix(n);
    if (written == max) {
      std::string line = format("\n== the build log stops growing here, at %lld MB; the last %lld MB of the output follow at its end\n",
                                static_cast<long long>(max >> 20), static_cast<long long>(tailMax >> 20));
      std::fwrite(line.data(), 1, line.size(), f);
    }
    std::fflush(f);
  }
  if (s.empty()) return;
  dropped += int64_t(s.size());
  tail.append(s);
  // Trimmed in steps of the bound's size, so a flood copies each byte a few times at most.
  if (int64_t(tail.size()) > 2 * tailMax) tail.erase(0, tail.size() - size_t(tailMax));
}

void logBound::end(logFile f) {
  std::lock_guard lk(mu);
  if (ended) return;
  ended = true;
  if (dropped == 0) return;
  size_t keep = size_t(std::min<int64_t>(int64_t(tail.size()), tailMax));
  std::string line = format("\n== %lld bytes of output were left out; the last %lld bytes follow\n",
                            static_cast<long long>(dropped - int64_t(keep)), static_cast<long long>(keep));
  std::fwrite(line.data(), 1, line.size(), f);
  std::fwrite(tail.data() + tail.size() - keep, 1, keep, f);
  std::fflush(f);
}

namespace {
// Through the task's bound, as out() writes: a flood on the setup's screen is bounded too.
void writeLog(logFile logf, std::string_view s) {
  if (!logf || s.empty()) return;
  thisTask.logged->write(logf, s);
}

void trimLinesLocked(App& a) {
  if (a.lines.size() <= maxLines) return;
  size_t drop = a.lines.size() - maxLines;
  a.lines.erase(a.lines.begin(), a.lines.begin() + drop);
  if (a.tints.size() > drop) a.tints.erase(a.tints.begin(), a.tints.begin() + drop);
  else a.tints.clear();
  if (a.liveFrom != std::string::npos) a.liveFrom -= std::min(drop, a.liveFrom);
}

void takeStepLocked(App& a, std::string_view line) {
  stepLine st;
  if (!readStep(line, st)) return;
  a.step = st.step;
  a.steps = st.steps;
  a.stepText = std::move(st.text);
}
}  // namespace

void App::show(term::Screen& screen, std::string_view bytes, logFile logf) {
  std::vector<term::line> finished, rows;
  std::vector<size_t> drawn;
  {
    // The log is written under screenMu, so a stall line's rows come in order.
    std::lock_guard g(screenMu);
    screen.feed(bytes);
    writeLog(logf, screen.takeLog());
    finished = screen.takeFinished();
    rows = screen.takeLive(drawn);
  }

  std::lock_guard lock(mu);
  if (!currentLocked(*this)) return;
  runScreen = &screen;
  lastOut = std::chrono::system_clock::now();
  if (liveFrom == std::string::npos || liveFrom > lines.size()) {
    // The screen starts on the open last line when it is empty (after the command's echo).
    liveFrom = !lines.empty() && lines.back().empty() ? lines.size() - 1 : lines.size();
  }
  lines.resize(liveFrom);
  tints.resize(liveFrom);
  for (term::line& l : finished) {
    takeStepLocked(*this, l.text);
    lines.push_back(std::move(l.text));
    tints.push_back(std::move(l.tints));
  }
  liveFrom = lines.size();
  for (size_t i : drawn) takeStepLocked(*this, rows[i].text);
  for (term::line& l : rows) {
    lines.push_back(std::move(l.text));
    tints.push_back(std::move(l.tints));
  }
  if (lines.empty()) {
    lines.emplace_back();
    tints.emplace_back();
  }
  trimLinesLocked(*this);
}

void App::showEnd(term::Screen& screen, logFile logf) {
  {
    std::lock_guard lock(mu);
    if (runScreen == &screen) runScreen = nullptr;
  }
  std::lock_guard g(screenMu);
  writeLog(logf, screen.liveLog());
}

void App::out(std::string_view s, logFile logf) {
  if (logf) {
    std::string t(s);
    for (char& c : t)
      if (c == '\r') c = '\n';
    thisTask.logged->write(logf, t);
  }

  std::lock_guard lock(mu);
  if (!currentLocked(*this)) return;
  lastOut = std::chrono::system_clock::now();
  liveFrom = std::string::npos;  // a screen shown so far stays as it is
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
        takeStepLocked(*this, lines[last]);
        lines.emplace_back();
        last++;
        break;
      }
      default:
        if (lines[last].size() < maxLineBytes) lines[last] += char(c);
    }
  }
  trimLinesLocked(*this);
}

void App::setReason(sentence s) {
  std::lock_guard lock(mu);
  if (!currentLocked(*this)) return;
  reason = std::move(s.shown);
  reasonLog = std::move(s.english);
}
