// Internal to src/diag on Windows: function names from a program's own COFF symbol table,
// which a mingw-w64 build keeps when only its debug sections are stripped and which dbghelp
// (Wine's among them) does not read.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

// The function of the PE image file `image` that holds the address `rva` (relative to the
// image's base), demangled, and how far into it the address lies; false when the file has
// no symbol table or none of its functions lies below the address.
bool ownSymbol(const std::filesystem::path& image, uint64_t rva, std::string& name, uint64_t& disp);
