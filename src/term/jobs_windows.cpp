// The two jobs of a started setup and the look for strays (see jobs_windows.h). A look every
// fifth of a second: the members of both jobs are noted with their creation times, then every
// process in the snapshot whose parent is a noted member, created while that member ran and in
// neither job, is put in strays; until a look finds no more. A member ended before the last
// look began is forgotten: whatever it started and still runs was in that look.
#include "term/jobs_windows.h"

#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "base/thread.h"

namespace term {
namespace {

ULONGLONG asNumber(FILETIME t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

ULONGLONG now() {
  FILETIME t;
  GetSystemTimeAsFileTime(&t);
  return asNumber(t);
}

// The creation time and, for one that has ended, the exit time of a process; false when unknown.
bool times(HANDLE h, ULONGLONG& created, ULONGLONG* exited = nullptr) {
  FILETIME c, e, k, u;
  if (!GetProcessTimes(h, &c, &e, &k, &u)) return false;
  created = asNumber(c);
  if (exited) *exited = asNumber(e);
  return true;
}

bool running(HANDLE h) { return WaitForSingleObject(h, 0) == WAIT_TIMEOUT; }

bool inJob(HANDLE process, HANDLE job) {
  BOOL in = FALSE;
  return IsProcessInJob(process, job, &in) && in;
}

std::vector<DWORD> jobPids(HANDLE job) {
  std::vector<char> buf(sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) + 255 * sizeof(ULONG_PTR));
  for (int tries = 0; tries < 8; ++tries) {
    auto* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(buf.data());
    if (QueryInformationJobObject(job, JobObjectBasicProcessIdList, list, static_cast<DWORD>(buf.size()), nullptr) ||
        GetLastError() == ERROR_MORE_DATA) {
      if (list->NumberOfProcessIdsInList >= list->NumberOfAssignedProcesses)
        return std::vector<DWORD>(list->ProcessIdList, list->ProcessIdList + list->NumberOfProcessIdsInList);
      buf.resize(sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) + (list->NumberOfAssignedProcesses + 64) * sizeof(ULONG_PTR));
      continue;
    }
    break;
  }
  return {};
}

DWORD activeIn(HANDLE job) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
  if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr)) return 0;
  return info.ActiveProcesses;
}

void setLimits(HANDLE job, DWORD flags) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
  info.BasicLimitInformation.LimitFlags = flags;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info);
}

// A process may leave either job for one of its own, as it asked; should the launcher die,
// closing the job's last handle ends what is in it.
constexpr DWORD kRunning = JOB_OBJECT_LIMIT_BREAKAWAY_OK | JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
constexpr DWORD kReleased = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
constexpr DWORD kAccess = PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_SET_QUOTA;
constexpr ULONGLONG kSettle = 100 * 10000;  // 100 ms in the system's 100-ns units

}  // namespace

std::shared_ptr<setupJobs> setupJobs::make() {
  std::shared_ptr<setupJobs> j(new setupJobs);
  j->job_.reset(CreateJobObjectW(nullptr, nullptr));
  j->strays_.reset(CreateJobObjectW(nullptr, nullptr));
  j->stop_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!j->job_ || !j->strays_ || !j->stop_) return nullptr;
  setLimits(j->job_.get(), kRunning);
  setLimits(j->strays_.get(), kRunning);
  return j;
}

// The watch ends before the handles it reads close with the members.
setupJobs::~setupJobs() { stopWatch(); }

bool setupJobs::take(HANDLE process) {
  if (!AssignProcessToJobObject(job_.get(), process)) return false;
  unique_handle h;
  ULONGLONG created = 0;
  if (DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), h.put(), kAccess, FALSE, 0) &&
      times(h.get(), created)) {
    std::lock_guard lock(mu_);
    DWORD pid = GetProcessId(h.get());
    note(pid, created, std::move(h));
  }
  return true;
}

void setupJobs::note(DWORD pid, ULONGLONG created, unique_handle h) {
  members_.push_back({pid, created, 0, std::move(h)});
}

void setupJobs::watch() {
  std::lock_guard lock(watchMu_);
  if (watcher_.joinable()) return;
  auto started = startThread([this] {
    while (WaitForSingleObject(stop_.get(), 200) == WAIT_TIMEOUT) {
      std::lock_guard lk(mu_);
      catchStrays(true);
    }
  });
  // No thread to spare: strays are still looked for when the setup is ended.
  if (started) watcher_ = std::move(*started);
}

void setupJobs::stopWatch() {
  std::lock_guard lock(watchMu_);
  if (!watcher_.joinable()) return;
  SetEvent(stop_.get());
  watcher_.join();
}

size_t setupJobs::catchStrays(bool young) {
  ULONGLONG began = now();
  for (member& m : members_)
    if (m.handle && !running(m.handle.get())) {
      ULONGLONG created = 0;
      if (!times(m.handle.get(), created, &m.exited) || m.exited == 0) m.exited = began;
      m.handle.reset();
    }
  auto isMember = [&](DWORD pid) {
    return std::any_of(members_.begin(), members_.end(), [&](const member& m) { return m.handle && m.pid == pid; });
  };
  for (HANDLE j : {job_.get(), strays_.get()})
    for (DWORD pid : jobPids(j)) {
      if (isMember(pid)) continue;
      unique_handle h(OpenProcess(kAccess, FALSE, pid));
      ULONGLONG created = 0;
      // Checked once the handle holds the process: the id may have been reused meanwhile.
      if (h && inJob(h.get(), j) && running(h.get()) && times(h.get(), created)) note(pid, created, std::move(h));
    }

  std::vector<std::pair<DWORD, DWORD>> procs;  // pid, parent
  if (unique_handle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)); snap) {
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    for (BOOL ok = Process32FirstW(snap.get(), &e); ok; ok = Process32NextW(snap.get(), &e))
      procs.emplace_back(e.th32ProcessID, e.th32ParentProcessID);
  }
  size_t caught = 0;
  for (bool more = true; more;) {
    more = false;
    for (auto [pid, parent] : procs) {
      if (pid == GetCurrentProcessId() || isMember(pid)) continue;
      auto hasParent = [&](ULONGLONG created) {
        return std::any_of(members_.begin(), members_.end(), [&](const member& m) {
          return m.pid == parent && created >= m.created && (m.handle || created <= m.exited);
        });
      };
      if (std::none_of(members_.begin(), members_.end(), [&](const member& m) { return m.pid == parent; })) continue;
      unique_handle h(OpenProcess(kAccess, FALSE, pid));
      ULONGLONG created = 0;
      // One still being started is left to the next look: taken into a job mid-start (Wine),
      // its parent's CreateProcess can fail.
      if (!h || !times(h.get(), created) || !running(h.get()) || !hasParent(created) ||
          (young && created + kSettle > began))
        continue;
      if (!inJob(h.get(), job_.get()) && !inJob(h.get(), strays_.get())) {
        if (!AssignProcessToJobObject(strays_.get(), h.get())) {
          unique_handle keep;
          if (DuplicateHandle(GetCurrentProcess(), h.get(), GetCurrentProcess(), keep.put(), 0, FALSE,
                              DUPLICATE_SAME_ACCESS))
            loose_.push_back(std::move(keep));
        }
        ++caught;
      }
      note(pid, created, std::move(h));
      more = true;
    }
  }
  // Kept a tenth of a second longer, for what it started that was still too young to take.
  std::erase_if(members_, [&](const member& m) { return !m.handle && m.exited + kSettle < began; });
  std::erase_if(loose_, [](const unique_handle& h) { return !running(h.get()); });
  return caught;
}

void setupJobs::end() {
  stopWatch();
  std::lock_guard lock(mu_);
  // The setup's job first, so nothing in it starts another stray meanwhile.
  TerminateJobObject(job_.get(), 1);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (;;) {
    size_t caught = catchStrays(false);
    TerminateJobObject(strays_.get(), 1);
    for (const unique_handle& h : loose_) TerminateProcess(h.get(), 1);
    bool gone = caught == 0 && activeIn(job_.get()) == 0 && activeIn(strays_.get()) == 0 &&
                std::none_of(loose_.begin(), loose_.end(), [](const unique_handle& h) { return running(h.get()); });
    if (gone || std::chrono::steady_clock::now() >= until) break;
    Sleep(10);
  }
}

void setupJobs::release() {
  stopWatch();
  setLimits(job_.get(), kReleased);
  setLimits(strays_.get(), kReleased);
}

}  // namespace term
