#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ModuleFileAuthentication.h"
#include "devicemanagement/LsiLibraryBinding.h"
#include "tests/support/SealModule.h"
#include "tests/support/TempDirectory.h"

namespace LsiTest
{

// One call the stand-in library received, as its call log records it.
struct LibraryCall
{
    unsigned commandClass = 0;
    unsigned code = 0;
    unsigned controller = 0;
    unsigned device = 0;
    unsigned logical = 0;
    unsigned length = 0;
    long result = 0;
    std::string bad;            // the contract the request broke, or ""
    std::vector<uint8_t> input; // the buffer as the caller handed it

    bool Is(unsigned c, unsigned k) const { return commandClass == c && code == k; }
};

// The stand-in LSI library for one test: a private folder (mode 0755) for sealed, unsealed and
// damaged copies of it, the test module key, the model script and the call log. The destructor
// restores the key and the environment and removes the folder.
class LsiStubEnvironment
{
public:
    LsiStubEnvironment() : previousKey_(GetModuleKey()), folder_(scratch_.Path())
    {
        chmod(folder_.c_str(), 0755);
        SetModuleKey(TestModuleKey());
        log_ = folder_ + "/calls.log";
        setenv("LSI_STUB_LOG", log_.c_str(), 1);
        setenv("LSI_STUB_SCRIPT", "", 1);
    }
    ~LsiStubEnvironment()
    {
        unsetenv("LSI_STUB_LOG");
        unsetenv("LSI_STUB_SCRIPT");
        SetModuleKey(previousKey_);
    }
    LsiStubEnvironment(const LsiStubEnvironment&) = delete;
    LsiStubEnvironment& operator=(const LsiStubEnvironment&) = delete;

    static std::string BuiltLibrary()
    {
#ifdef QUILLON_LSI_STUB
        return QUILLON_LSI_STUB;
#else
        return "";
#endif
    }

    const std::string& Folder() const { return folder_; }

    // A folder inside the private one (mode 0755 unless given).
    std::string MakeFolder(const std::string& name, mode_t mode = 0755) const
    {
        const std::string path = folder_ + "/" + name;
        mkdir(path.c_str(), 0700);
        chmod(path.c_str(), mode);
        return path;
    }

    // The stand-in sealed with the test key, at folder/name (the private folder by default).
    std::string SealedCopy(const std::string& name = "libLSI.AdapterAPI.so.4.02", const std::string& folder = "") const
    {
        const std::string path = (folder.empty() ? folder_ : folder) + "/" + name;
        EXPECT_TRUE(WriteSealedFile(path, LibraryBytes(), TestModuleKey())) << path;
        return path;
    }
    // The stand-in as built, without a trailer.
    std::string UnsealedCopy(const std::string& name) const
    {
        const std::string path = folder_ + "/" + name;
        WriteBytes(path, LibraryBytes());
        chmod(path.c_str(), 0644);
        return path;
    }
    // Any bytes sealed with the test key.
    std::string SealedBytes(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        const std::string path = folder_ + "/" + name;
        EXPECT_TRUE(WriteSealedFile(path, bytes, TestModuleKey()));
        return path;
    }

    static std::vector<uint8_t> LibraryBytes()
    {
        std::ifstream in(BuiltLibrary(), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static std::vector<uint8_t> ReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // The controller model (see the stand-in's source for the statements).
    void Script(const std::string& text) const { setenv("LSI_STUB_SCRIPT", text.c_str(), 1); }

    std::vector<LibraryCall> Calls() const
    {
        std::vector<LibraryCall> calls;
        std::ifstream in(log_);
        std::string line;
        while (std::getline(in, line))
        {
            LibraryCall call;
            int used = 0;
            if (std::sscanf(line.c_str(), "%u %u %u %u %u %u %ld%n", &call.commandClass, &call.code, &call.controller,
                            &call.device, &call.logical, &call.length, &call.result, &used) < 7)
                continue;
            const size_t in = line.find(" in=");
            const size_t bad = line.find(" BAD:");
            if (bad != std::string::npos && bad < in)
                call.bad = line.substr(bad + 5, in - bad - 5);
            if (in != std::string::npos)
            {
                const std::string hex = line.substr(in + 4);
                for (size_t i = 0; i + 1 < hex.size(); i += 2)
                    call.input.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
            }
            calls.push_back(call);
        }
        return calls;
    }
    size_t CountCalls(unsigned commandClass, unsigned code) const
    {
        size_t count = 0;
        for (const LibraryCall& call : Calls())
            count += call.Is(commandClass, code) ? 1 : 0;
        return count;
    }
    // The last call of that class and code (a default record when there is none).
    LibraryCall LastCall(unsigned commandClass, unsigned code) const
    {
        LibraryCall last;
        for (const LibraryCall& call : Calls())
            if (call.Is(commandClass, code))
                last = call;
        return last;
    }
    void ClearCalls() const { std::remove(log_.c_str()); }

    // Every request the library saw kept its contract.
    void ExpectNoBadRequests() const
    {
        for (const LibraryCall& call : Calls())
            EXPECT_EQ(call.bad, "") << "request " << call.commandClass << "/" << call.code;
    }

private:
    ModuleKey previousKey_;
    TempDirectory scratch_;
    std::string folder_;
    std::string log_;
};

// A test on the stand-in: every request must keep the library contract, and every library use
// must have been given back when the test ends.
class LsiStubTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(LsiStubEnvironment::BuiltLibrary().empty()) << "the stand-in library was not built";
        ASSERT_FALSE(LsiStubEnvironment::LibraryBytes().empty()) << LsiStubEnvironment::BuiltLibrary();
        ASSERT_EQ(DeviceManagement::LoadedDllCount(), 0u);
    }
    void TearDown() override
    {
        stub.ExpectNoBadRequests();
        EXPECT_EQ(DeviceManagement::LoadedDllCount(), 0u) << "a library use was not given back";
    }

    LsiStubEnvironment stub;
};

} // namespace LsiTest
