// Ending a process tree without waiting for it. Kill returns once the tree is gone, which a
// process stuck in the kernel can hold up for seconds; the frame thread hands the kill here
// and keeps drawing, and the run's exit waits for what is still under way.
#pragma once

namespace term {

// Runs Kill(pid) on a task of its own (on this thread when no task can start).
void KillAside(int pid);
// Returns once every Kill that KillAside started has returned.
void WaitKills();

}  // namespace term
