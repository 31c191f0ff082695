// Work aside: what runs beside the frame loop on a thread of its own (a build, a survey of the
// disk, a release's fetch, a folder dialog). A group counts its works while they run, so the
// App's end and the tests can wait for them, and it is a work's only road to the App: a
// result reaches the frame thread through the owner's queue (App::defer), and once the group
// is closed a work still running (a dialog left open, a slow answer) touches nothing of the
// owner again.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/error.h"

class asides {
  struct shared;

 public:
  using task = std::function<void()>;
  // `post` hands an action to the frame thread; the group calls it only while it is open.
  explicit asides(std::function<void(task)> post);
  ~asides();  // closes, without waiting
  asides(const asides&) = delete;
  asides& operator=(const asides&) = delete;

  // What a work keeps of its group: safe to use after the group and its owner are gone.
  class link {
   public:
    // Hands fn to the frame thread; dropped once the group is closed.
    void post(task fn) const;
    // Runs fn here and now while the group is open (a work's progress into the record, under
    // the record's own lock); false, and fn not run, once it is closed.
    bool reach(const std::function<void()>& fn) const;

   private:
    friend class asides;
    std::shared_ptr<shared> s;
  };
  link here() const;

  // One work and what its result does on the frame thread (runAside makes them).
  struct job {
    virtual ~job() = default;
    virtual void work() = 0;  // aside
    virtual void then() = 0;  // on the frame thread, after work
    // False for a work with no then: what it hands back goes through its own link.
    virtual bool answers() const { return true; }
  };
  // Runs j's work on a thread of its own, counted until it returns, and then posts its then.
  // The system's error when no thread starts, and then neither ever runs.
  Status start(std::shared_ptr<job> j);
  size_t running() const;
  // Returns once no work runs, or when `limit` has passed: whether none runs.
  bool wait(std::chrono::milliseconds limit);
  // Waits up to `grace` for the works, then shuts their road to the owner: what still runs
  // afterwards neither posts nor reaches. Returns once no work is inside post or reach.
  void close(std::chrono::milliseconds grace = {});

 private:
  std::shared_ptr<shared> s;
};

// What runAside makes of a work and of what takes its result on the frame thread.
template <class Work, class Then>
struct asideJob final : asides::job {
  using result = std::invoke_result_t<Work&>;
  static constexpr bool none = std::is_void_v<result>;
  static constexpr bool thenless = std::is_null_pointer_v<Then>;
  Work w;
  Then t;
  std::optional<std::conditional_t<none, bool, result>> r;
  asideJob(Work w, Then t) : w(std::move(w)), t(std::move(t)) {}
  void work() override {
    if constexpr (none || thenless)
      w();
    else
      r.emplace(w());
  }
  void then() override {
    if constexpr (thenless)
      return;
    else if constexpr (none)
      t();
    else
      t(std::move(*r));
  }
  bool answers() const override { return !thenless; }
};

// Runs work() aside; its result r comes back as then(r) on the frame thread (then() for a work
// that returns nothing), unless the group is closed first; with then nullptr nothing comes
// back but what the work posts or reaches through its link. When no thread can start,
// failed(error) runs here, at once, and neither work nor then ever runs; the caller says there
// what the player reads (nullptr: nothing to say).
template <class Work, class Then, class Failed>
void runAside(asides& group, Work work, Then then, Failed failed) {
  // As a job*, so every job shares one kind of owner.
  asides::job* j = new asideJob<Work, Then>(std::move(work), std::move(then));
  auto started = group.start(std::shared_ptr<asides::job>(j));
  if constexpr (!std::is_null_pointer_v<Failed>)
    if (!started) failed(started.error());
}
