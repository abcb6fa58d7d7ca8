#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

// A scratch folder for one test, removed with everything in it when the test ends.
class TempDirectory
{
public:
    TempDirectory() : TempDirectory(std::filesystem::temp_directory_path().string()) {}
    // In another parent folder (a given file system); Path() is empty when none could be made.
    explicit TempDirectory(const std::string& parent)
    {
        std::string pattern = parent + "/quillon-test-XXXXXX";
        char* made = mkdtemp(pattern.data());
        path_ = made != nullptr ? made : "";
    }
    ~TempDirectory()
    {
        std::error_code ignored;
        if (!path_.empty())
        {
            std::filesystem::remove_all(path_, ignored);
        }
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

    // Writes raw bytes, bypassing the code under test.
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(File(name), std::ios::binary);
        out << bytes;
        return File(name);
    }
    // Reads raw bytes, bypassing the code under test.
    std::string Read(const std::string& name) const
    {
        std::ifstream in(File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
};
