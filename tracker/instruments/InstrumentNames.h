// The names under which the instrument library saves an instrument or a
// sample: a DOS file name made from the instrument's or sample's own name,
// numbered until it names no existing file.
#pragma once

#include <string>

namespace zk {

// Files on disk are named in the 8.3 form.
constexpr std::size_t kFileBaseLength = 8;

// Whether a DOS file name may hold the character (names made here also
// leave out '-', which DOS allows).
bool allowedInFileName(unsigned char c);

// The base (at most 8 characters) made from a name: a leading "st-" (any
// case) and the five characters after it skipped, then the first 8 of the
// characters kept. Nothing that could leave the directory (/ \ : ..) or
// that DOS refuses survives; an empty result stays empty.
std::string fileBaseFromName(const char* name);

// The base tried after `previous` for try number n (n >= 2): an underscore
// and n's digits written into it from the end, or where they still fit in 8
// characters. "Piano" gives "Piano_2", then "Piano__3"; "Pad_2" gives "Pad_2_3".
std::string numberedBase(const std::string& previous, int n);

// "Base.EXT" for a name and extension ("ZKI") that names no file in
// `directory` ("C:\LIB\", with its backslash) yet; "" when no try is free.
// A name that leaves no base is saved as "Untitled".
std::string freeFileName(const std::string& directory, const char* name, const char* extension);

} // namespace zk
