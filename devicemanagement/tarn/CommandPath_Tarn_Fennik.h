#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "devicemanagement/commands/CommandPath.h"
#include "devicemanagement/commands/TarnCommandRecord.h"

namespace DeviceManagement
{

// The command path of a Tarn device whose firmware runs in the external simulator. It never
// opens or talks to a device node: commands travel as text lines through mailbox files in the
// work folder home + "/tmp". Type and name "Tarn".
//
// The first command of the process prepares the work folder and the two memory images, starts
// the simulator (MIRD_TOP + "/sysroot-mird-newlib/usr/bin/fkcas", no shell between) and waits
// for its "Task_Dfx Init" line; a failed start is tried again by the next command. The running
// simulator belongs to TarnSimulatorProcess, which ends it when the last simulator path goes.
//
// One exchange: one request line appended to the interface's request file, then the first line
// the simulator appends to its status file after it, once it ends in a newline:
//   request: "Mailbox: 0x0001" SS OO "00000000 0x0 0 " + 32 x ("0x" + 16 hex + " ") + "\n",
//            word k the little-endian value of request payload bytes 8k..8k+7 (first 256 bytes)
//   status:  blank-separated tokens; token 2 the status word, tokens 20 to 35 the 16 response
//            words ("0x" + 16 hex), word k at response bytes 8k..8k+7, little-endian.
// Each interface counts its requests and their answer lines: answer n belongs to request n, so an
// answer that comes after its request timed out is passed over, never taken for a later one; and
// the command after a time-out starts the simulator afresh on emptied files, so one lost answer
// does not leave every later command waiting on it. The simulator gets only HOME, MIRD_TOP and
// LUA_PATH, built on the folders that were checked (links resolved, never the names given),
// starts in the work folder and holds no descriptor of the tool but its own.
class CommandPath_Tarn_Fennik : public CommandPath
{
public:
    // The DevicePath text that selects the simulator.
    static constexpr const char* SimulatorDevicePath = "QORDA";
    // Polls of the init wait and of each phase of an exchange.
    static constexpr int InitPolls = 310;
    static constexpr int AnswerPolls = 150;

    explicit CommandPath_Tarn_Fennik(const std::string& devicePath);
    ~CommandPath_Tarn_Fennik() override;

    // Nothing to open: the path does not use its device path as a node.
    int32_t Open() override;
    // `command` and `data` are TarnCommandRecords (data.Length() at least 40, else 141). Copies
    // the request payload fields from the data record into the command record, starts the
    // simulator when it is not running, or afresh when an earlier request was left without its
    // answer (304, command Status 1, data untouched when it cannot be),
    // exchanges the command and copies the whole command record into the data record. 0 when an
    // answer was read, whatever its status word; 5 when none came in time.
    int32_t SendOpcodeCore(void* command, uint8_t commandLength, void* response, uint8_t responseLength,
                           uint8_t protocolFlags, DataBuffer data) override;
    // False when the simulator root is empty; otherwise true only when the root and its
    // "build-common", "build-mird-newlib", "build-fktools" and "sysroot-mird-newlib" entries
    // all exist (any kind of entry; one that cannot be read counts as missing).
    bool TestDevice() override;
    CommandPath* Clone() const override;

    // Prepares the work folder and the images, starts the simulator and waits for its init line.
    bool StartSimulator();
    // The home and root texts (from the environment when empty), then the work folder, its
    // configuration folder and its emptied mailbox files and run.txt. False, with a message, when
    // a text is missing, a folder or a configuration file is unsafe or a file cannot be made.
    bool PrepareWorkDirectory();
    // One request and its answer on the record's interface: 0, or 5 without an answer.
    int32_t ExchangeMailbox(TarnCommandRecord& record);

    // The 32 payload words of a request line.
    static std::string FormatPayload(const TarnCommandRecord& record);
    // The whole request line with its newline.
    static std::string FormatRequestLine(const TarnCommandRecord& record);
    // OutputLength 128 and a new OutputData buffer from tokens 20 to 35 of a status line.
    static void ParsePayload(const std::string& line, TarnCommandRecord& record);
    // The status word of token 2: an optional "0x", then up to 16 hex digits, low 32 bits; 0
    // without a token 2.
    static uint32_t ReadStatusWord(const std::string& line);

    // The lines of a work-folder file, and line n (from 1) of it; see TarnWorkDirectory.
    static uint64_t CountLines(const std::string& name);
    static std::string ReadLine(const std::string& name, uint64_t n);

    // The process-wide texts and the poll interval (tests point them at a fixture).
    static std::string GetRootText();
    static void SetRootText(const std::string& root);
    static std::string GetHomeText();
    static void SetHomeText(const std::string& home);
    static void SetPollInterval(std::chrono::milliseconds interval);
};

} // namespace DeviceManagement
