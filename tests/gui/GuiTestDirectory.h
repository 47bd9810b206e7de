// A temporary host directory that the DOS current directory moves into for a
// test, with helpers to write files of given bytes.
#pragma once

#include "pc/Dos.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace guitest {

namespace fs = std::filesystem;

class TempDirectory {
  public:
    TempDirectory() {
        char name[] = "/tmp/ZGXXXXXX"; // 8.3, so DOS needs no alias for it
        if (::mkdtemp(name)) root = name;
        saved = pc::dos::fullPath(".");
        ok = !root.empty() && pc::dos::changeDirectory(root.string());
    }
    ~TempDirectory() {
        pc::dos::changeDirectory(saved);
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    void file(const std::string& relative, const std::string& bytes) const {
        fs::path p = root / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    void directory(const std::string& relative) const { fs::create_directories(root / relative); }
    fs::path path(const std::string& relative) const { return root / relative; }
    std::string bytes(const std::string& relative) const {
        std::ifstream in(root / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path root;
    std::string saved;
    bool ok = false;
};

// `size` zero bytes with `text` written at `offset`.
inline std::string bytesWith(std::size_t size,
                             std::initializer_list<std::pair<std::size_t, std::string>> parts) {
    std::string s(size, '\0');
    for (const auto& [offset, text] : parts) {
        if (s.size() < offset + text.size()) s.resize(offset + text.size(), '\0');
        s.replace(offset, text.size(), text);
    }
    return s;
}

} // namespace guitest
