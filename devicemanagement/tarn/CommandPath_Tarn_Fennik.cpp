#include "devicemanagement/tarn/CommandPath_Tarn_Fennik.h"

#include <sys/stat.h>

#include <cstdlib>

#include "devicemanagement/commands/CPType.h"
#include "devicemanagement/commands/CommandStatus.h"

namespace DeviceManagement
{

namespace
{

std::string EnvironmentText(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// The simulator root as it was when the program started.
std::string& RootText()
{
    static std::string root = EnvironmentText("MIRD_TOP");
    return root;
}

// Captured during start-up, before anything can change the environment.
[[maybe_unused]] const bool rootCaptured = (RootText(), true);

bool EntryExists(const std::string& path)
{
    struct stat status
    {
    };
    return lstat(path.c_str(), &status) == 0;
}

} // namespace

CommandPath_Tarn_Fennik::CommandPath_Tarn_Fennik(const std::string& devicePath) : CommandPath(devicePath)
{
    SetType(CPType::Tarn);
    SetName("Tarn");
}

CommandPath_Tarn_Fennik::~CommandPath_Tarn_Fennik() = default;

int32_t CommandPath_Tarn_Fennik::SendOpcodeCore(void*, uint8_t, void*, uint8_t, uint8_t, DataBuffer)
{
    return CommandStatus::NotImplemented;
}

bool CommandPath_Tarn_Fennik::TestDevice()
{
    const std::string root = GetRootText();
    if (root.empty())
        return false;
    for (const char* entry : {"", "/build-common", "/build-mird-newlib", "/build-fktools", "/sysroot-mird-newlib"})
    {
        if (!EntryExists(root + entry))
            return false;
    }
    return true;
}

CommandPath* CommandPath_Tarn_Fennik::Clone() const
{
    auto* clone = new CommandPath_Tarn_Fennik(GetDevicePath());
    CopyIdentityTo(*clone);
    return clone;
}

std::string CommandPath_Tarn_Fennik::GetRootText()
{
    return RootText();
}

void CommandPath_Tarn_Fennik::SetRootText(const std::string& root)
{
    RootText() = root;
}

} // namespace DeviceManagement
