// The inflating threads of an unpack: a queue of entries with their raw bytes, bounded by the
// bytes in flight (raw and inflated together), drained by threads that each keep their own
// decompressor and buffer. A thread that cannot start leaves fewer; with none, the caller's
// thread does the work as it hands it over. Internal to src/pipeline.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "pipeline/inflate.h"

class inflatePool {
 public:
  // What a thread does with one entry: its raw bytes, its decompressor, a buffer it keeps.
  using work = std::function<void(const rawEntry&, const byteBuffer& raw, libdeflate_decompressor*, byteBuffer& out)>;
  inflatePool(size_t budget, unsigned threads, work fn);
  ~inflatePool();
  inflatePool(const inflatePool&) = delete;
  inflatePool& operator=(const inflatePool&) = delete;

  // The threads that did start.
  unsigned threads() const { return unsigned(pool.size()); }
  // Waits while the entry's bytes would take the bytes in flight past the budget (an entry
  // alone may pass it), and counts them: the reader asks before it reads them, so what it
  // holds is in the budget too. Then push() hands the entry over, or drop() gives its room back.
  void hold(const rawEntry& e);
  void push(rawEntry e, byteBuffer raw);
  void drop(const rawEntry& e);
  // Waits until everything handed over is done, and ends the threads.
  void finish();

 private:
  struct job {
    rawEntry e;
    byteBuffer raw;
  };
  void drain();

  size_t budget;
  work fn;
  std::mutex mu;
  std::condition_variable more, room;
  std::deque<job> queue;
  size_t inFlight = 0;
  bool closing = false;
  std::vector<std::thread> pool;
  libdeflate_decompressor* own = nullptr;  // the caller's, when no thread started
  byteBuffer ownOut;
};
