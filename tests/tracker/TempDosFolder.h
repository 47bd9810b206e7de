// A temporary host folder that the DOS current directory moves into for a
// test of the application, and back out of afterwards.
#pragma once

#include "AppFixture.h"

#include "pc/Dos.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// A started tracker working in a temporary folder of its own, with the
// user's cache and data folders in another one (so a test neither writes
// into the real user's folders nor sees them in its listings).
struct FolderFixture : AppFixture {
    std::filesystem::path root;
    std::filesystem::path user; // holds cache/ and data/
    std::unique_ptr<TempDosFolder> folder;
    void SetUp() override {
        AppFixture::SetUp();
        char name[] = "/tmp/ZUXXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        user = name;
        for (const char* v : {"XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
            const char* was = std::getenv(v);
            saved_.emplace_back(v, was ? was : "");
        }
        ::setenv("XDG_CACHE_HOME", (user / "cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (user / "data").c_str(), 1);
        folder = std::make_unique<TempDosFolder>();
        ASSERT_TRUE(folder->ok);
        root = folder->root;
    }
    void TearDown() override {
        folder.reset();
        for (const auto& [name, value] : saved_) {
            if (value.empty())
                ::unsetenv(name.c_str());
            else
                ::setenv(name.c_str(), value.c_str(), 1);
        }
        std::error_code ec;
        std::filesystem::remove_all(user, ec);
        AppFixture::TearDown();
    }

  private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

} // namespace apptest
