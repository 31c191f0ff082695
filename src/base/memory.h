// Giving freed memory back to the system. glibc keeps the pages of what a thread freed in
// that thread's heap until asked, so a launcher at rest would stay as large as its last
// piece of work made it. Called once a piece of work ends, never from a loop.
#pragma once

// Returns the free pages of every heap to the system; does nothing where the C library does
// that by itself.
void releaseFreeMemory();
