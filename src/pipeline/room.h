// Room on the disk before a source is downloaded or unpacked: the free space of the file
// system that holds a folder, the size an archive unpacks to, and the sentence for a player
// whose disk is too full. Free functions; nothing here knows the App.
#pragma once
#include <zip.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/lang.h"

// Bytes free to this user on the file system of `folder` (of its nearest existing parent
// when it does not exist yet); -1 when the system cannot tell.
int64_t freeSpace(const std::string& folder);

// "Not enough room in FOLDER: the source needs N MB, N MB are free." What is needed is
// rounded up and what is free rounded down, so the two never read alike. With `build` bytes
// kept for the build beside the source, the two are named together.
sentence roomSentence(const std::string& folder, int64_t need, int64_t free, int64_t build = 0);

// That sentence when `need` bytes, and `build` more for the build itself, do not fit beside
// `folder`; `where` is the folder the sentence names. Nothing when they fit or the free space
// is unknown.
std::optional<sentence> shortOfRoom(const std::string& folder, const std::string& where, int64_t need,
                                    int64_t build = 0);

// The bytes an archive's entries hold once inflated, as its central directory states them.
int64_t unpackedSize(zip_t* za);
