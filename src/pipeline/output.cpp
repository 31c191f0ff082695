// The build's output: every text of a build passes through out(), which copies it to the
// build log and turns it into the on-screen lines and the step counter. It never blocks on
// anything but the view's lock and the road to it, and a stale build's run (or one whose
// App is gone) changes nothing here.
#include "pipeline/output.h"

#include <cerrno>
#include <charconv>
#include <ctime>

#include "base/fs.h"
#include "base/os.h"
#include "base/text.h"
#include "base/file.h"
#include "pipeline/task.h"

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

ownedLog openBuildLog(const std::string& folder, const std::string& name, clock_time t, std::string& path) {
  // A name of its own even for builds started in the same second, in one window or two: a
  // cancelled task still writing keeps its file, and no build's log is ever lost.
  path = joinPath(folder, buildLogName(name, t));
  for (int n = 1; n <= 1000; n++) {
    std::string p = joinPath(folder, buildLogName(name, t, n));
    if (std::FILE* f = osfile::createLog(p)) {
      path = p;
      return ownedLog(f);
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
      std::string line = format(
          "\n== the build log stops growing here, at %lld MB; the last %lld MB of the output follow at its end\n",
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

bool logBound::end(logFile f) {
  std::lock_guard lk(mu);
  if (ended) return false;
  ended = true;
  if (dropped == 0) return true;
  size_t keep = size_t(std::min<int64_t>(int64_t(tail.size()), tailMax));
  std::string line = format("\n== %lld bytes of output were left out; the last %lld bytes follow\n",
                            static_cast<long long>(dropped - int64_t(keep)), static_cast<long long>(keep));
  std::fwrite(line.data(), 1, line.size(), f);
  std::fwrite(tail.data() + tail.size() - keep, 1, keep, f);
  std::fflush(f);
  return true;
}

namespace {
void trimLinesLocked(buildView& v) {
  if (v.lines.size() <= maxLines) return;
  size_t drop = v.lines.size() - maxLines;
  v.lines.erase(v.lines.begin(), v.lines.begin() + drop);
  if (v.tints.size() > drop)
    v.tints.erase(v.tints.begin(), v.tints.begin() + drop);
  else
    v.tints.clear();
  if (v.liveFrom != std::string::npos) v.liveFrom -= std::min(drop, v.liveFrom);
}

void takeStepLocked(buildView& v, std::string_view line) {
  stepLine st;
  if (!readStep(line, st)) return;
  v.step = st.step;
  v.steps = st.steps;
  v.stepText = std::move(st.text);
}
}  // namespace

void buildRun::show(term::Screen& screen, std::string_view bytes) {
  std::vector<term::line> finished, rows;
  std::vector<size_t> drawn;
  {
    // The log is written under the screen's lock, so a stall line's rows come in order;
    // through the bound, as out() writes, so a flood on the setup's screen is bounded too.
    std::lock_guard g(screenMu_);
    screen.feed(bytes);
    std::string log = screen.takeLog();
    if (log_ && !log.empty()) logged->write(log_.get(), log);
    finished = screen.takeFinished();
    rows = screen.takeLive(drawn);
  }

  reachView([&](buildView& v) {
    if (v.number != number) return;
    v.runScreen = &screen;
    v.runScreenMu = &screenMu_;
    v.lastOut = std::chrono::system_clock::now();
    if (v.liveFrom == std::string::npos || v.liveFrom > v.lines.size()) {
      // The screen starts on the open last line when it is empty (after the command's echo).
      v.liveFrom = !v.lines.empty() && v.lines.back().empty() ? v.lines.size() - 1 : v.lines.size();
    }
    v.lines.resize(v.liveFrom);
    v.tints.resize(v.liveFrom);
    for (term::line& l : finished) {
      takeStepLocked(v, l.text);
      v.lines.push_back(std::move(l.text));
      v.tints.push_back(std::move(l.tints));
    }
    v.liveFrom = v.lines.size();
    for (size_t i : drawn) takeStepLocked(v, rows[i].text);
    for (term::line& l : rows) {
      v.lines.push_back(std::move(l.text));
      v.tints.push_back(std::move(l.tints));
    }
    if (v.lines.empty()) {
      v.lines.emplace_back();
      v.tints.emplace_back();
    }
    trimLinesLocked(v);
  });
}

void buildRun::showEnd(term::Screen& screen) {
  reachView([&](buildView& v) {
    if (v.runScreen == &screen) v.runScreen = nullptr, v.runScreenMu = nullptr;
  });
  std::lock_guard g(screenMu_);
  std::string log = screen.liveLog();
  if (log_ && !log.empty()) logged->write(log_.get(), log);
}

void buildRun::out(std::string_view s) {
  if (log_) {
    std::string t(s);
    for (char& c : t)
      if (c == '\r') c = '\n';
    logged->write(log_.get(), t);
  }

  reachView([&](buildView& v) {
    if (v.number != number) return;
    auto& lines = v.lines;
    v.lastOut = std::chrono::system_clock::now();
    v.liveFrom = std::string::npos;  // a screen shown so far stays as it is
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
        case '\t':
          add("    ");
          break;
        case '\r':
          lines[last].clear();
          break;
        case '\n': {
          takeStepLocked(v, lines[last]);
          lines.emplace_back();
          last++;
          break;
        }
        default:
          if (lines[last].size() < maxLineBytes) lines[last] += char(c);
      }
    }
    trimLinesLocked(v);
  });
}

void buildRun::setReason(sentence s) {
  reachView([&](buildView& v) {
    if (v.number != number) return;
    v.reason = std::move(s.shown);
    v.reasonLog = std::move(s.english);
  });
}
