#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/FeatureRegistry.h"
#include "cli/ToolInfo.h"
#include "devicemanagement/DeviceOptions.h"
#include "tests/support/TempDirectory.h"

namespace DeviceManagement
{
class Device;
}

namespace QuillonTest
{

// A drive the fake scan reports, by the attributes the front end and its screens read.
struct FakeDrive
{
    std::string model;
    std::string serial;
    std::string firmware;
    std::string path;
};

// What one run printed and returned.
struct RunResult
{
    int status = 0;
    std::string output;
};

// The front end as the program entry sets it up, on a discovery that finds exactly the given
// drives (an empty tree, and one test adapter holding them) and never touches the machine.
class FrontEndFixture
{
public:
    FrontEndFixture();

    // Runs "quillon" with the arguments on a new front end; the drives are scanned afresh.
    RunResult Run(const std::vector<std::string>& arguments);
    // How often the last run's discovery ran.
    int ScanCount() const { return scans_; }

    // A scratch folder for files a run writes; removed with the fixture.
    const std::string& Folder() const { return folder_; }

    DeviceOptions options;
    ToolInfo toolInfo;
    FeatureRegistry registry;
    std::vector<FakeDrive> drives;

private:
    TempDirectory scratch_;
    std::string folder_;
    std::string emptyRoot_;
    int scans_ = 0;
};

// The names in a folder, without "." and "..".
std::vector<std::string> ListFolder(const std::string& path);
std::string ReadWholeFile(const std::string& path);

}  // namespace QuillonTest
