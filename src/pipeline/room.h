// Room on the disk before and while a source is downloaded or unpacked: the free space of the
// file system that holds a folder, the part of it a source may use (a reserve stays free for
// the system and the setup), what an unpack adds to the disk, and the sentence for a player
// whose disk is too full. Free functions; nothing here knows the App.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/lang.h"

class archiveIndex;

// Bytes free to this user and the whole size of the file system of `folder` (of its
// nearest existing parent when it does not exist yet); -1 each when the system cannot tell.
struct diskSpace {
  int64_t free = -1, size = -1;
};
diskSpace spaceOf(const std::string& folder);
int64_t freeSpace(const std::string& folder);

// What a source may fill of a disk: its free space less the reserve, the smaller of 256 MB
// and 5 % of its size; never below 0, and -1 when the free space is unknown.
int64_t usableSpace(const diskSpace& d);

// "Not enough room in FOLDER: the source needs N MB, N MB are free." What is needed is
// rounded up and what is free rounded down, so the two never read alike; a need that no
// disk could hold is said so plainly. With `build` bytes kept for the build beside the
// source, the two are named together. With `atLeast`, the need is a lower bound (an answer of
// unknown length that was stopped): "need more than N MB".
sentence roomSentence(const std::string& folder, int64_t need, int64_t free, int64_t build = 0, bool atLeast = false);

// That sentence when `need` bytes, and `build` more for the build itself, do not fit in what a
// source may use beside `folder`; `where` is the folder the sentence names. Nothing when they
// fit or the space is unknown.
std::optional<sentence> shortOfRoom(const std::string& folder, const std::string& where, int64_t need,
                                    int64_t build = 0);

// Follows a download as it writes, for answers whose length is not known or not kept to:
// true while `n` more bytes still leave the reserve free. It asks the file system again
// every few MB, and at every write once the room left is small.
struct roomWatch {
  std::string folder;
  int64_t keep = 0;   // bytes the build itself takes beside the source, kept free too
  int64_t left = -1;  // usable bytes at the last look, less what was written since
  int64_t since = 0;  // bytes written since the last look
  bool take(int64_t n);
};

// One file an unpack writes: where it lands and the bytes it gets.
struct landing {
  std::string path;
  int64_t size = 0;
};
// The bytes an unpack adds to the disk: each file's size beyond what `standing` says stands
// at its path now (the size of the regular file there, 0 for anything else), since the file
// it replaces is emptied first. Saturates at INT64_MAX.
int64_t addedBytes(std::span<const landing> files, const std::function<int64_t(const std::string&)>& standing);

// What unpacking `idx` under `root` adds to the disk as it stands, from the sizes its central
// directory states.
int64_t unpackNeeds(const archiveIndex& idx, const std::string& root);
