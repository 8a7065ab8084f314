// The zip side of the two package editors, workbooks and documents: a
// package opened from its bytes in memory, its parts read, and the package
// written again through a temporary file beside its target.
#pragma once

#include <zip.h>

#include <functional>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

namespace office {

// The package held in bytes (which must outlive it), opened read-only; null,
// with why said, when it is no zip.
zip_t* open_zip_bytes(const std::string& bytes, std::string& why);

// A part's bytes as they come (a damaged directory may claim any size); false
// when it cannot be opened or a read fails, data then holding what was read.
bool read_zip_entry(zip_t* z, const std::string& name, std::string& data);

// A part as the package is written again.
struct PackagePart {
    std::string name;
    std::string bytes;
};

// Writes target: the package base copied to a temporary file beside it, the
// parts added or replaced in it (at the fastest deflate level when fast), the
// removed parts deleted, then the file put in target's place. On failure the
// temporary file goes, target stays as it was, and "Cannot write <target>..."
// is thrown. finish, when given, makes the file's bytes of the package's.
void rewrite_package(const std::string& target, const std::string& base, const std::vector<PackagePart>& parts,
                     const std::set<std::string>& removed, bool fast,
                     const std::function<std::string(std::string)>& finish = {});

// A part's XML as it is written back: no declaration, no whitespace added.
std::string serialise(const pugi::xml_document& doc);

}  // namespace office
