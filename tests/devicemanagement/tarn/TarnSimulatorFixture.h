#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "devicemanagement/tarn/CommandPath_Tarn_Fennik.h"
#include "devicemanagement/tarn/TarnSimulatorProcess.h"
#include "../DeviceTestHelpers.h"

namespace TarnTestSupport
{

inline std::string StandInSimulator()
{
    return std::string(QUILLON_BINARY_DIR) + "/tests/tarn_sim/fkcas";
}

// The same stand-in with an RPATH in place of its RUNPATH, and no libgcc_s.so.1 of its own.
inline std::string StandInSimulatorWithRPath()
{
    return std::string(QUILLON_BINARY_DIR) + "/tests/tarn_sim/rpath/fkcas";
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One test's own HOME (also in the environment, so nothing can reach the real one) and a
// MIRD_TOP tree holding the stand-in simulator, with a fast poll so time-outs take milliseconds.
// The process-wide simulator state is reset before and after.
class TarnSimulatorFixture : public ::testing::Test
{
protected:
    static constexpr std::chrono::milliseconds kPoll{10};

    TarnSimulatorFixture()
    {
        home = scratch.File("home");
        root = scratch.File("mird");
        std::filesystem::create_directories(home);
        const char* previousHome = std::getenv("HOME");
        hadHome_ = previousHome != nullptr;
        previousHome_ = hadHome_ ? previousHome : "";
        setenv("HOME", home.c_str(), 1);
        auto& process = DeviceManagement::TarnSimulatorProcess::Instance();
        process.Stop();
        process.ClearMailboxCounts();
        process.GetWorkDirectory().Close();
        savedHome_ = process.GetHomeText();
        savedRoot_ = process.GetRootText();
        savedPoll_ = process.GetPollInterval();
        process.SetHomeText(home);
        process.SetRootText(root);
        process.SetPollInterval(kPoll);
    }

    ~TarnSimulatorFixture() override
    {
        auto& process = DeviceManagement::TarnSimulatorProcess::Instance();
        process.Stop();
        process.ClearMailboxCounts();
        process.GetWorkDirectory().Close();
        process.SetHomeText(savedHome_);
        process.SetRootText(savedRoot_);
        process.SetPollInterval(savedPoll_);
        if (hadHome_)
            setenv("HOME", previousHome_.c_str(), 1);
        else
            unsetenv("HOME");
    }

    // Moves the test to fresh folders below its scratch folder (one per case of a table).
    void UseFolders(const std::string& tag)
    {
        home = scratch.File(tag + "/home");
        root = scratch.File(tag + "/mird");
        std::filesystem::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        auto& process = DeviceManagement::TarnSimulatorProcess::Instance();
        process.Stop();
        process.ClearMailboxCounts();
        process.SetHomeText(home);
        process.SetRootText(root);
    }

    // The entries the presence test looks for and the stand-in at its place.
    void InstallSimulator()
    {
        for (const char* entry : {"build-common", "build-mird-newlib", "build-fktools"})
            std::filesystem::create_directories(root + "/" + entry);
        const std::string bin = root + "/sysroot-mird-newlib/usr/bin";
        std::filesystem::create_directories(bin);
        std::filesystem::copy_file(StandInSimulator(), bin + "/fkcas",
                                   std::filesystem::copy_options::overwrite_existing);
        chmod((bin + "/fkcas").c_str(), 0755);
    }

    // A process named "fkcas" that this test starts itself, from its own copy of the stand-in in
    // its own folder; the simulator path must never end it.
    pid_t StartBystander()
    {
        const std::string other = scratch.File("bystander");
        std::filesystem::create_directories(other + "/home/tmp");
        std::filesystem::create_directories(other + "/sysroot-mird-newlib/usr/bin");
        const std::string program = other + "/sysroot-mird-newlib/usr/bin/fkcas";
        std::filesystem::copy_file(StandInSimulator(), program, std::filesystem::copy_options::overwrite_existing);
        chmod(program.c_str(), 0755);
        const std::string otherHome = other + "/home";
        const pid_t pid = fork();
        if (pid == 0)
        {
            setenv("HOME", otherHome.c_str(), 1);
            if (!freopen("/dev/null", "w", stdout))
                _exit(126);
            execl(program.c_str(), "fkcas", static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }
    static void EndBystander(pid_t pid)
    {
        if (pid <= 0)
            return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }

    void Control(const std::map<std::string, std::string>& settings)
    {
        std::ofstream out(root + "/fkcas-control.txt");
        for (const auto& [key, value] : settings)
            out << key << "=" << value << "\n";
    }

    // What the stand-in recorded at its start; empty when it never ran.
    std::string Record() const { return ReadFile(root + "/fkcas-record.txt"); }
    bool Started() const { return std::filesystem::exists(root + "/fkcas-record.txt"); }
    std::string Work(const std::string& name) const { return ReadFile(home + "/tmp/" + name); }

    static bool Alive(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

    DeviceTest::ScratchFolder scratch;
    std::string home;
    std::string root;

private:
    bool hadHome_ = false;
    std::string previousHome_;
    std::string savedHome_;
    std::string savedRoot_;
    std::chrono::milliseconds savedPoll_{100};
};

} // namespace TarnTestSupport
