// DOS names for host names: the 8.3 form, stable aliases for names that do
// not fit it, and DOS wildcard matching. Pure functions, no file access.
#pragma once

#include <string>
#include <vector>

namespace pc::dos {

// Upper case of the ASCII letters; other bytes stay.
std::string upperCase(const std::string& s);

// True when a host name can be shown by DOS as it is (upper-cased):
// 1-8 name characters, an optional dot with 1-3 more, all of them legal.
bool fits83(const std::string& hostName);

struct NamedEntry {
    std::string host; // the name on the host
    std::string dos;  // the name DOS lists: upper-cased 8.3 form or an alias
};

// Gives every name of one directory its DOS name. The names are taken in
// byte order, so an alias depends only on the directory's contents, never
// on the order the host lists them: names that fit 8.3 keep their own form
// (the first of several that differ only in case), the rest get
// "BASENA~N.EXT" with the smallest N not yet taken. The result is in byte
// order of the host names. "." and ".." are left out.
std::vector<NamedEntry> dosNames(std::vector<std::string> hostNames);

// DOS wildcard match of an 8.3 name against a mask: the mask's name and
// extension are padded to 8 and 3 characters, '*' fills the rest of its field
// with '?', and '?' matches any character or the padding. Case-insensitive.
// "." and ".." match as names with an empty extension.
bool wildcardMatch(const std::string& mask, const std::string& name);

bool hasWildcards(const std::string& s);

// Host names are UTF-8; DOS shows code page 437. A host name whose every
// character code page 437 holds is shown in it ("Caf\x82.xm" for "Café.xm");
// any other name is shown as its bytes are.
std::string oemFromHost(const std::string& hostName);
// The other way: code page 437 bytes become their UTF-8 characters; a name
// without such bytes, or one that is already UTF-8, stays as it is.
std::string hostFromOem(const std::string& shown);

} // namespace pc::dos
