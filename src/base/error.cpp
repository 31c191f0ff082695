// Errors are header-only; this unit keeps the library's file list stable.
#include "base/error.h"
