// Names for the raw frame addresses of another process (the crashed one), found through its
// memory map and the same files mapped here: the crash handler itself may look up no
// symbol, since the dynamic loader's lookup takes a lock.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// One line a frame in backtrace_symbols' form: "file(name+0x12) [0xaddr]", "file(+0x1f0)
// [0xaddr]" when no name is known here, "[0xaddr]" outside every mapped file.
std::vector<std::string> frameLines(pid_t pid, const std::vector<unsigned long>& addrs);
