// Putting one source on disk: the GitHub archive of a repository at a ref, downloaded into a
// temporary file and unpacked over a folder. Free functions that keep no state and touch no
// shared record; every failure comes back as an error.
#pragma once
#include <zip.h>

#include <functional>
#include <string>

#include "base/error.h"

struct fetchOptions {
  // Polled during the transfer and between entries; true stops with an error.
  std::function<bool()> cancelled;
  // A transfer that delivers nothing for this long ends with an error.
  long stallMs = 60000;
  // Threads that inflate at once; 0 picks from the machine.
  unsigned threads = 0;
};

// Makes `dest` hold `repo` ("owner/name") at `ref`. A `dest` holding a ".git" folder is left
// alone and nothing is requested.
Status fetch(const std::string& repo, const std::string& ref, const std::string& dest, const fetchOptions& o = {});

// Unpacks the archive at zipPath into dest, dropping the first element of every name.
Status unzip(const std::string& zipPath, const std::string& dest, const fetchOptions& o = {});

// Writes the data of entry `index` of `za` to the file p with permission `mode`, reading the
// entry to its end so its checksum is verified.
Status extract(zip_t* za, zip_uint64_t index, const std::string& p, unsigned mode);
