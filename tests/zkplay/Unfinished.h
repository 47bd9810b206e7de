// What a process is writing, as the file system shows it: the files it has
// open in a folder that have no name yet (unnamed files, which /proc shows
// as "FOLDER/#INODE (deleted)") and the temporaries ("*.part") beside a name.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace zkplaytest {

struct Unfinished {
    int files = 0;
    long long bytes = 0;
};

inline std::string withoutSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// The unnamed files that `pid` has open in `folder`, with their sizes.
inline Unfinished unnamedFilesOf(pid_t pid, const std::string& folder) {
    namespace fs = std::filesystem;
    Unfinished u;
    const std::string prefix = withoutSlash(folder) + "/";
    const std::string deleted = " (deleted)";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code linkError;
        std::string to = fs::read_symlink(entry.path(), linkError).string();
        if (linkError || to.rfind(prefix, 0) != 0 || to.size() < deleted.size() ||
            to.compare(to.size() - deleted.size(), deleted.size(), deleted) != 0)
            continue;
        struct stat st {};
        if (::stat(entry.path().c_str(), &st) != 0) continue;
        ++u.files;
        u.bytes += st.st_size;
    }
    return u;
}

// The named temporaries beside `name` ("NAME.*.part", "NAME.part").
inline Unfinished namedTemporariesOf(const std::string& name) {
    namespace fs = std::filesystem;
    Unfinished u;
    fs::path p(name);
    const std::string base = p.filename().string();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(p.parent_path(), ec)) {
        std::string n = entry.path().filename().string();
        if (n.rfind(base + ".", 0) != 0 || n.size() < 5 || n.compare(n.size() - 5, 5, ".part") != 0)
            continue;
        ++u.files;
        std::error_code sizeError;
        auto size = fs::file_size(entry.path(), sizeError);
        if (!sizeError) u.bytes += static_cast<long long>(size);
    }
    return u;
}

// Whether this file system makes unnamed files (O_TMPFILE) in `folder`.
inline bool unnamedFilesIn(const std::string& folder) {
    int fd = ::open(withoutSlash(folder).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Waits until `pid` has written at least `bytes` into a file that is to
// become `name`, seen by the file system (never by the clock): true once
// it has, false if the process is gone first.
inline bool waitUntilWriting(pid_t pid, const std::string& name, long long bytes = 1) {
    const std::string folder = std::filesystem::path(name).parent_path().string();
    for (;;) {
        if (unnamedFilesOf(pid, folder).bytes >= bytes || namedTemporariesOf(name).bytes >= bytes)
            return true;
        if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
        // A zombie is gone too.
        std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
        if (!stat) return false;
        char state = 0;
        int fields = std::fscanf(stat, "%*d %*s %c", &state);
        std::fclose(stat);
        if (fields != 1 || state == 'Z') return false;
        ::usleep(1000);
    }
}

} // namespace zkplaytest
