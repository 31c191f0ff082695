// The bounded queue and its threads. The budget counts an entry from before the reader reads
// its raw bytes until its file is written, so the memory of the unpack is the budget and the
// directory, whatever the number of threads or files.
#include "pipeline/pool.h"

#include <libdeflate.h>

#include <system_error>

#include "pipeline/unpack.h"

inflatePool::inflatePool(size_t budget, unsigned threads, work fn) : budget(budget), fn(std::move(fn)) {
  for (unsigned t = 0; t < threads; t++) {
    auto started = startUnpackThread([this] { drain(); });
    if (!started) break;  // fewer threads then; the work is the same
    pool.push_back(std::move(*started));
  }
  if (pool.empty()) own = libdeflate_alloc_decompressor();
}

inflatePool::~inflatePool() {
  finish();
  if (own) libdeflate_free_decompressor(own);
}

void inflatePool::hold(const rawEntry& e) {
  if (pool.empty()) return;
  size_t c = heldCost(e);
  std::unique_lock lk(mu);
  room.wait(lk, [&] { return inFlight == 0 || inFlight + c <= budget; });
  inFlight += c;
}

void inflatePool::drop(const rawEntry& e) {
  if (pool.empty()) return;
  {
    std::lock_guard lk(mu);
    inFlight -= heldCost(e);
  }
  room.notify_all();
}

void inflatePool::push(rawEntry e, byteBuffer raw) {
  if (pool.empty()) {
    fn(e, raw, own, ownOut);
    ownOut.release();
    return;
  }
  std::lock_guard lk(mu);
  queue.push_back({std::move(e), std::move(raw)});
  more.notify_one();
}

void inflatePool::drain() {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  byteBuffer out;
  for (;;) {
    job j;
    {
      std::unique_lock lk(mu);
      more.wait(lk, [&] { return closing || !queue.empty(); });
      if (queue.empty()) break;
      j = std::move(queue.front());
      queue.pop_front();
    }
    fn(j.e, j.raw, d, out);
    size_t c = heldCost(j.e);
    // Both go back at once, so what stays held is what the budget counts.
    out.release();
    j.raw.release();
    {
      std::lock_guard lk(mu);
      inFlight -= c;
    }
    room.notify_all();
  }
  libdeflate_free_decompressor(d);
}

void inflatePool::finish() {
  {
    std::lock_guard lk(mu);
    closing = true;
  }
  more.notify_all();
  for (auto& t : pool) t.join();
  pool.clear();
}
