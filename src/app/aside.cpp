// The count and the gate of the works aside (see aside.h). Two locks: `gate` is held while a
// work posts or reaches (which takes the record's own lock inside), `count` only for the
// number, so starting a work never waits for one that is reaching.
#include "app/aside.h"

#include <condition_variable>
#include <mutex>

#include "base/thread.h"

struct asides::shared {
  std::mutex gate;
  bool open = true;
  std::function<void(task)> post;
  mutable std::mutex count;
  std::condition_variable ended;
  size_t running = 0;
};

asides::asides(std::function<void(task)> post) : s(std::make_shared<shared>()) { s->post = std::move(post); }

asides::~asides() { close(); }

void asides::link::post(task fn) const {
  std::lock_guard lock(s->gate);
  if (s->open) s->post(std::move(fn));
}

bool asides::link::reach(const std::function<void()>& fn) const {
  std::lock_guard lock(s->gate);
  if (!s->open) return false;
  fn();
  return true;
}

asides::link asides::here() const {
  link l;
  l.s = s;
  return l;
}

Status asides::start(std::shared_ptr<job> j) {
  {
    std::lock_guard lock(s->count);
    s->running++;
  }
  auto ended = [](shared& sh) {
    std::lock_guard lock(sh.count);
    sh.running--;
    sh.ended.notify_all();
  };
  auto started = startDetached([sh = s, j, ended]() mutable {
    j->work();
    if (j->answers()) {
      link to;
      to.s = sh;
      to.post([j] { j->then(); });
    }
    j.reset();  // what it holds goes before the count says it has ended, unless its then holds it
    ended(*sh);
  });
  if (!started) ended(*s);
  return started;
}

size_t asides::running() const {
  std::lock_guard lock(s->count);
  return s->running;
}

bool asides::wait(std::chrono::milliseconds limit) {
  std::unique_lock lock(s->count);
  return s->ended.wait_for(lock, limit, [&] { return s->running == 0; });
}

void asides::close(std::chrono::milliseconds grace) {
  if (grace.count() > 0) wait(grace);
  std::lock_guard lock(s->gate);
  s->open = false;
  s->post = nullptr;  // what it captured (the owner) is not to be reached again
}
