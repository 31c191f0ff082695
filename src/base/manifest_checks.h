// The manifest's keys for what can be checked before a build: the known copies of the game,
// the setup's tools, the paths the setup can take and the room the build needs. Unlike the
// older keys, a bad value here refuses the manifest, since a check read wrongly would turn a
// good build away or let a doomed one run. Internal to src/base.
#pragma once
#include "base/error.h"
#include "base/json.h"
#include "base/manifest.h"

// Reads "game"/"known", "needs", "needs_hint", "paths" and "needs_mb" of the manifest object
// `o` into `m`; absent keys leave the fields empty. The error is a sentence naming the key.
Status decodeChecks(const json& o, manifest& m);
