// A machine, a clean sound library and a temporary directory for the file
// format tests, with helpers to write hand-made files and to run readers
// and writers on them.
#pragma once

#include "host/Headless.h"
#include "pc/Dos.h"
#include "pc/DosTestDirectory.h"
#include "sound/FileIo.h"
#include "sound/Module.h"
#include "sound/SampleStorage.h"
#include "sound/SoundLibrary.h"
#include "sound/formats/FileError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fmttest {

using Bytes = std::vector<kvb::u8>;

// Google Test calls only the most derived SetUp and TearDown, so both overrides must call the
// TempDirectory versions themselves, or a test would run without its directory or leave it behind.
struct FormatFixture : dostest::TempDirectory {
    host::PlainPc machine;

    void SetUp() override {
        machine.makeCurrent();
        // Both resets run before every test, so what one test registers does not carry over into
        // the next.
        kvb::resetSampleRegistry();
        kvb::resetDeviceTables();
        dostest::TempDirectory::SetUp();
    }
    void TearDown() override {
        dostest::TempDirectory::TearDown();
        kvb::resetSampleRegistry();
    }

    // The string is built from a byte range, so zero bytes inside a file are kept.
    void put(const std::string& name, const Bytes& bytes) {
        file(name, std::string(bytes.begin(), bytes.end()));
    }
    Bytes get(const std::string& name) const {
        std::string s = content(name);
        return Bytes(s.begin(), s.end());
    }

    // Runs fn(source) on a file opened for reading; the file must exist.
    template <typename F> auto reading(const std::string& name, F fn) {
        pc::dos::Handle h = pc::dos::open(name, pc::dos::OpenMode::Read);
        // EXPECT is used because ASSERT needs a void function and this one returns fn's result.
        // The name is printed to show which file failed to open.
        EXPECT_NE(h, pc::dos::kInvalidHandle) << name;
        kvb::DosFileSource source(h);
        auto result = fn(source);
        // The result is kept until the handle is closed. fn must not hand back anything that still
        // reads from the source.
        pc::dos::close(h);
        return result;
    }
    template <typename F> auto writing(const std::string& name, F fn) {
        pc::dos::Handle h = pc::dos::open(name, pc::dos::OpenMode::Create);
        EXPECT_NE(h, pc::dos::kInvalidHandle) << name;
        auto result = fn(h);
        // Closing before the return lets the caller read the file back at once with get or
        // reading.
        pc::dos::close(h);
        return result;
    }
};

// Owns a module a reader returned.
struct ModulePtr {
    kvb::Module* m = nullptr;
    explicit ModulePtr(kvb::Module* module = nullptr) : m(module) {}
    ~ModulePtr() { kvb::destroyModule(m); }
    // The source gives up its pointer, so the module is destroyed once.
    ModulePtr(ModulePtr&& other) noexcept : m(other.m) { other.m = nullptr; }
    ModulePtr(const ModulePtr&) = delete;
    ModulePtr& operator=(const ModulePtr&) = delete;
    kvb::Module* operator->() const { return m; }
    kvb::Module& operator*() const { return *m; }
    explicit operator bool() const { return m != nullptr; }
};

// Owns a stand-alone sample or instrument a reader fills.
struct SampleHolder {
    kvb::Sample s;
    // Defaults are set before any reader runs, so the destructor has set fields to work on even
    // when a reader stops early.
    SampleHolder() { kvb::setSampleDefaults(s); }
    ~SampleHolder() { kvb::freeSampleData(s); }
};
struct InstrumentHolder {
    kvb::Instrument i;
    InstrumentHolder() { kvb::setInstrumentDefaults(i); }
    ~InstrumentHolder() { kvb::freeInstrumentContents(i); }
};

// Little helpers to lay out hand-made files.
inline void put16le(Bytes& b, std::size_t at, unsigned v) {
    // The buffer grows only when needed and new bytes are zero, so a write past the end leaves a
    // zero gap: two bytes at 1082 of an empty buffer make it 1084 long.
    if (b.size() < at + 2) b.resize(at + 2);
    kvb::putU16le(b.data() + at, kvb::u16(v));
}
inline void put32le(Bytes& b, std::size_t at, unsigned v) {
    if (b.size() < at + 4) b.resize(at + 4);
    kvb::putU32le(b.data() + at, v);
}
inline void put16be(Bytes& b, std::size_t at, unsigned v) {
    if (b.size() < at + 2) b.resize(at + 2);
    kvb::putU16be(b.data() + at, kvb::u16(v));
}
inline void put32be(Bytes& b, std::size_t at, unsigned v) {
    if (b.size() < at + 4) b.resize(at + 4);
    kvb::putU32be(b.data() + at, v);
}
// Neither a terminator nor padding is written. Passing b.size() as the offset appends.
inline void putText(Bytes& b, std::size_t at, const std::string& text) {
    if (b.size() < at + text.size()) b.resize(at + text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        b[at + i] = kvb::u8(text[i]);
}

// Without data the result is empty, so a test that expects bytes fails in its comparison instead
// of reading through null.
inline std::vector<kvb::u8> sampleBytes(const kvb::Sample& s) {
    if (!s.data) return {};
    return std::vector<kvb::u8>(s.data, s.data + s.length);
}

} // namespace fmttest
