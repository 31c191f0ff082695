// The other window of the lock tests, as a process of its own: "try PATH" exits 0 when it
// could take the project's lock at PATH and 3 when another process holds it; "hold PATH STOP"
// takes it, says so in the file PATH.held, and keeps it until the file STOP appears.
#include <chrono>
#include <string>
#include <thread>

#include "base/fs.h"
#include "pipeline/lock.h"

int main(int argc, char** argv) {
  std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "try" && argc == 3) return lockProject(argv[2]) ? 0 : 3;
  if (verb != "hold" || argc != 4) return 2;
  auto held = lockProject(argv[2]);
  if (!held) return 3;
  if (!replaceFile(std::string(argv[2]) + ".held", "held\n")) return 4;
  for (int i = 0; i < 3000 && !fileExists(argv[3]); i++) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return 0;
}
