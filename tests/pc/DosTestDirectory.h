// A temporary host directory tree for DOS tests. The DOS current directory
// moves into it for the test and back afterwards.
#pragma once

#include "pc/Dos.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace dostest {

namespace fs = std::filesystem;

struct TempDirectory : ::testing::Test {
    fs::path root;
    std::string savedDos;

    void SetUp() override {
        // An 8.3 name, so its DOS form never needs an alias.
        char name[] = "/tmp/ZKXXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        root = name;
        savedDos = pc::dos::fullPath(".");
        ASSERT_TRUE(pc::dos::changeDirectory(root.string()));
    }
    void TearDown() override {
        pc::dos::changeDirectory(savedDos);
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    void file(const std::string& relative, const std::string& content = "") {
        fs::path p = root / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }
    void directory(const std::string& relative) { fs::create_directories(root / relative); }
    std::string host(const std::string& relative) const { return (root / relative).string(); }
    std::string content(const std::string& relative) const {
        std::ifstream in(root / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

} // namespace dostest
