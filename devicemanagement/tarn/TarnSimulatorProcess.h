#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "devicemanagement/tarn/TarnWorkDirectory.h"

namespace DeviceManagement
{

// The one owner, per process, of the firmware simulator that this tool starts: the home and
// simulator-root texts captured at start-up, the work folder, the child's pid and the started
// flag. Only this object signals the child, by that pid and only while it has not been reaped,
// so no other process of the same name is ever touched. It ends the child when a start fails,
// when the last simulator path goes and at exit.
class TarnSimulatorProcess
{
public:
    static TarnSimulatorProcess& Instance();
    // A variable of the environment through secure_getenv; "" when unset.
    static std::string EnvironmentText(const char* name);

    // HOME and MIRD_TOP as the program found them (secure_getenv: empty in a process whose
    // privileges changed, so its caller's environment cannot choose what runs).
    const std::string& GetHomeText() const { return home_; }
    void SetHomeText(const std::string& home) { home_ = home; }
    const std::string& GetRootText() const { return root_; }
    void SetRootText(const std::string& root) { root_ = root; }
    // The pause between two looks at run.txt or a status file (100 ms).
    std::chrono::milliseconds GetPollInterval() const { return pollInterval_; }
    void SetPollInterval(std::chrono::milliseconds interval) { pollInterval_ = interval; }
    void Pause() const;

    TarnWorkDirectory& GetWorkDirectory() { return work_; }

    // Walks the root text to the folder it names now (TarnTrustedFiles::OpenStableFolder: no
    // link of another user, no folder others can write on the way), which must itself be owned by
    // root or the effective user and writable by nobody else, sticky or not (in /tmp itself anyone
    // could add a name the simulator looks for); then opens resolved root + "/sysroot-mird-newlib/usr/bin/fkcas" for running
    // by the same walk: a regular file that passes the same rule (OpenStableFile). The
    // descriptor, or -1 with the reason in `why`; the resolved root is kept for the child
    // (GetResolvedRoot).
    int OpenExecutable(std::string& why);
    // The root folder OpenExecutable checked, links resolved; no other user can make it lead
    // elsewhere.
    const std::string& GetResolvedRoot() const { return resolvedRoot_; }
    // Starts the program behind `executable` (consumed) with the arguments (argument 0 first),
    // its output and errors on `output` (consumed), input from /dev/null, the given variables
    // as its whole environment and the folder of `directory` (kept) as its working folder; no
    // other descriptor of the tool stays open in it. False when the fork fails.
    bool Launch(int executable, const std::vector<std::string>& arguments,
                const std::vector<std::pair<std::string, std::string>>& variables, int output, int directory);
    // Kills the child by its pid and reaps it; clears the started flag and the lost answer.
    void Stop();

    // A request the simulator saw may still get its answer, or a request line may be torn:
    // before the next command the simulator is started afresh on emptied mailbox files, so no
    // later command waits on that answer or is handed it.
    void SetAnswerLost() { answerLost_ = true; }
    bool IsAnswerLost() const { return answerLost_; }

    bool IsStarted() const { return started_; }
    void SetStarted(bool started) { started_ = started; }
    // The pid of the running child, -1 when none.
    pid_t GetPid() const { return pid_; }

    // Simulator paths alive; the last one to go ends the simulator.
    void PathCreated() { ++paths_; }
    void PathDestroyed();

    // What the exchanges of one mailbox interface have counted since its files were emptied: the
    // requests written, how many of them have had their answer, and the status-file lines already
    // accounted for. Answer n belongs to request n, so an answer that comes after its request timed
    // out is known for what it is and never taken for a later one.
    struct MailboxCount
    {
        uint64_t requests = 0;
        uint64_t answered = 0;
        uint64_t lines = 0;
    };
    // The count of one interface row (0 to 3); null for any other row.
    MailboxCount* GetMailboxCount(size_t row) { return row < kInterfaces ? &counts_[row] : nullptr; }
    void ClearMailboxCounts();

    ~TarnSimulatorProcess();

private:
    static constexpr size_t kInterfaces = 4;

    TarnSimulatorProcess();
    TarnSimulatorProcess(const TarnSimulatorProcess&) = delete;
    TarnSimulatorProcess& operator=(const TarnSimulatorProcess&) = delete;

    std::string home_;
    std::string root_;
    std::string resolvedRoot_;
    std::chrono::milliseconds pollInterval_{100};
    TarnWorkDirectory work_;
    pid_t pid_ = -1;
    pid_t owner_ = -1;
    bool started_ = false;
    bool answerLost_ = false;
    int paths_ = 0;
    MailboxCount counts_[kInterfaces];
};

} // namespace DeviceManagement
