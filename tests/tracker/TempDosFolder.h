// A temporary host folder that the DOS current directory moves into for a
// test of the application, and back out of afterwards.
#pragma once

#include "AppFixture.h"

#include "pc/Dos.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace apptest {

class TempDosFolder {
  public:
    TempDosFolder() {
        char name[] = "/tmp/ZTXXXXXX"; // 8.3, so DOS needs no alias for it
        if (::mkdtemp(name)) root = name;
        saved = pc::dos::fullPath(".");
        ok = !root.empty() && pc::dos::changeDirectory(root.string());
    }
    ~TempDosFolder() {
        pc::dos::changeDirectory(saved);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    TempDosFolder(const TempDosFolder&) = delete;
    TempDosFolder& operator=(const TempDosFolder&) = delete;

    std::filesystem::path root;
    std::string saved;
    bool ok = false;
};

// A started tracker working in a temporary folder of its own.
struct FolderFixture : AppFixture {
    std::filesystem::path root;
    std::unique_ptr<TempDosFolder> folder;
    void SetUp() override {
        AppFixture::SetUp();
        folder = std::make_unique<TempDosFolder>();
        ASSERT_TRUE(folder->ok);
        root = folder->root;
    }
    void TearDown() override {
        folder.reset();
        AppFixture::TearDown();
    }
};

} // namespace apptest
