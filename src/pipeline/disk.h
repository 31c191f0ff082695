// Failures of this computer rather than of the network while a source is put on disk: a
// folder that cannot be written, a full disk, something that is not a folder where one must
// be, an archive that is damaged. Each has a sentence a player can act on; none is worth a
// second try of the download. Free functions; nothing here knows the App.
#pragma once
#include <optional>
#include <string>

#include "base/error.h"
#include "base/lang.h"

// The sentence for the system error `err` met while writing in `folder`; nothing when `err`
// is not a failure of the disk or the folder (0 included).
std::optional<sentence> diskSentence(int err, const std::string& folder);

// The same for an error that carries the system's code; nothing for one without a code.
std::optional<sentence> diskSentence(const Error& e, const std::string& folder);

// A downloaded archive that cannot be unpacked as it is (not an archive, a checksum that
// does not match): `detail` is the archive reader's own words.
sentence damagedSentence(const std::string& repo, const std::string& detail);
