// zkplay run as a process from the tests: its exit code and what it wrote,
// temporary names of this test process, WAV files read back.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zkplaytest {

// Runs the zkplay binary through the shell and hands its exit code and output to the tests as
// plain values. Each run redirects the output to temporary files, reads them back and removes
// them. Temporary names carry the process id, so test processes running side by side do not
// collide. Within one process the names for stdout, stderr and the code are fixed, so runs there
// must follow one another. The WAV and text parsers return zero or empty fields on input they do
// not recognise.
inline const std::string kDemo = std::string(ZK_SOURCE_DIR) + "/data/demo.zkm";

inline std::string binary() {
    // The environment at run time wins over the directory compiled in.
    const char* dir = std::getenv("ZK_BINARY_DIR");
    return std::string(dir ? dir : ZK_BINARY_DIR) + "/bin/zkplay";
}

inline std::string temp(const std::string& name) {
    return std::string(::testing::TempDir()) + "zkplay_" + std::to_string(::getpid()) + "_" + name;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void spit(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

struct Outcome {
    int code = -1;
    std::string out, err;
};

// Runs zkplay with an environment prefix ("ZK_CARDS=sbpro") and arguments.
inline Outcome zkplay(const std::string& environment, const std::string& arguments) {
    std::string out = temp("stdout"), err = temp("stderr");
    // The shell splits the arguments, so one string can hold several options.
    std::string command = "env ZK_AUDIO=null " + environment + " " + binary() + " " + arguments +
                          " >" + out + " 2>" + err + " </dev/null";
    Outcome r;
    int status = std::system(command.c_str());
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

// zkplay's standard output through a pipe (cat) into `file`, as a shell
// pipeline gives it; the code is zkplay's own.
inline Outcome zkplayPiped(const std::string& arguments, const std::string& file) {
    std::string err = temp("stderr"), code = temp("code");
    // A pipeline's status is that of its last command, here cat, so zkplay's own status travels
    // through a file.
    std::string command = "(env ZK_AUDIO=null " + binary() + " " + arguments + " 2>" + err +
                          " </dev/null; echo $? >" + code + ") | cat >" + file;
    Outcome r;
    std::system(command.c_str());
    r.code = std::atoi(slurp(code).c_str());
    r.err = slurp(err);
    std::remove(err.c_str());
    std::remove(code.c_str());
    return r;
}

struct Wav {
    unsigned channels = 0, rate = 0, bits = 0;
    unsigned riffSize = 0, dataSize = 0;
    std::string data; // what follows the header (up to dataSize)
};

// Starts at the highest byte: 44 AC 00 00 gives 0xAC44, which is 44100.
inline unsigned littleEndian(const std::string& b, std::size_t at, int n) {
    unsigned v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + std::size_t(i)]);
    return v;
}

inline Wav parseWav(const std::string& b) {
    Wav w;
    // The fields are read at fixed offsets of a 44-byte header.
    if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return w;
    w.riffSize = littleEndian(b, 4, 4);
    w.channels = littleEndian(b, 22, 2);
    w.rate = littleEndian(b, 24, 4);
    w.bits = littleEndian(b, 34, 2);
    w.dataSize = littleEndian(b, 40, 4);
    // substr stops at the end of the bytes, so a truncated file shows as data shorter than
    // dataSize.
    w.data = b.substr(44, w.dataSize);
    return w;
}

inline Wav readWav(const std::string& path) {
    return parseWav(slurp(path));
}

inline std::map<std::string, std::string> keyValues(const std::string& text) {
    std::map<std::string, std::string> m;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first ": ", so a value may contain another one.
        auto colon = line.find(": ");
        if (colon != std::string::npos) m[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return m;
}

} // namespace zkplaytest
