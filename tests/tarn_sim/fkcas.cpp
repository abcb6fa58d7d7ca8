// A stand-in for the Tarn firmware simulator that the device-layer tests start through the
// simulator command path. It lives at <root>/sysroot-mird-newlib/usr/bin/fkcas in a test fixture
// and talks only through files:
//   <root>/fkcas-record.txt   written at start: one "arg=" line per argument, then "HOME=",
//                             "LUA_PATH=", "pid=" and "cwd=" lines, one "env=" line per variable of
//                             its environment and one "fd=<n> <target>" line per descriptor
//                             open in it
//   <root>/fkcas-control.txt  read at start and for every request, "key=value" lines:
//                             init=no          print no init line
//                             answer=normal    one answer per request (the default)
//                                    late      the answer after `delay` ms
//                                    split     the answer in two writes, `delay` ms apart
//                                    short     a line with only three response words, one short
//                                    bare      token 2 without "0x"
//                                    two       two answers, the second with status + 1
//                                    none      no answer
//                                    held      the answer held back until the interface's
//                                              next request arrives (then written before
//                                              that request is served) or release=yes
//                             release=yes      write the answers held back
//                             delay=<ms>       for late and split (default 300)
//                             status=<hex>     the status word (default 0)
//                             drop=<n>         no answer to request n (from 1, all interfaces
//                                              counted) of this run
//   $HOME/tmp/<interface>.txt  request lines, one answer line appended to the interface's
//                              status file each: token 2 the status, token 3 the request's
//                              command word, tokens 20 to 35 request words 0 to 15.
// It ends when its parent goes or its work folder disappears.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

extern char** environ;

namespace
{

struct Interface
{
    const char* request;
    const char* status;
};

const Interface kInterfaces[] = {
    {"smbus_mailbox.txt", "smbus_mailbox_status.txt"},
    {"smm_mailbox.txt", "smm_mailbox_status.txt"},
    {"host_mailbox.txt", "host_mailbox_status.txt"},
    {"media_management.txt", "media_management_status.txt"},
};

std::string Root()
{
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    std::string path = length > 0 ? std::string(self, static_cast<size_t>(length)) : std::string();
    // <root>/sysroot-mird-newlib/usr/bin/fkcas
    for (int up = 0; up < 4; ++up)
    {
        const size_t slash = path.find_last_of('/');
        path = slash == std::string::npos ? std::string() : path.substr(0, slash);
    }
    return path;
}

std::map<std::string, std::string> Control(const std::string& root)
{
    std::map<std::string, std::string> control{{"init", "yes"}, {"answer", "normal"}, {"delay", "300"},
                                               {"status", "0"}};
    std::ifstream in(root + "/fkcas-control.txt");
    std::string line;
    while (std::getline(in, line))
    {
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            control[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return control;
}

std::vector<std::string> Tokens(const std::string& line)
{
    std::vector<std::string> tokens;
    std::stringstream in(line);
    std::string token;
    while (std::getline(in, token, ' '))
        tokens.push_back(token);
    return tokens;
}

void Append(const std::string& path, const std::string& text)
{
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (fd < 0)
        return;
    // One write per piece, as the tests expect.
    if (write(fd, text.data(), text.size()) < 0)
        std::perror("fkcas: write");
    close(fd);
}

void Sleep(const std::string& milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(milliseconds.c_str())));
}

std::string Answer(const std::vector<std::string>& request, const std::string& mode, unsigned long long status)
{
    char statusToken[32];
    std::snprintf(statusToken, sizeof(statusToken), mode == "bare" ? "%016llx" : "0x%016llx", status);
    std::string line = std::string("Status: ") + statusToken + " " + (request.size() > 1 ? request[1] : "-");
    for (int token = 4; token <= 19; ++token)
        line += " t" + std::to_string(token);
    const int words = mode == "short" ? 3 : 16;
    for (int k = 0; k < words; ++k)
    {
        std::string word = request.size() > static_cast<size_t>(4 + k) ? request[4 + k] : "0x0";
        if (mode == "short" && k == 1)
            word = "0x12";
        line += " " + word;
    }
    return line + "\n";
}

} // namespace

int main(int argc, char** argv)
{
    const std::string root = Root();
    const char* home = std::getenv("HOME");
    const char* luaPath = std::getenv("LUA_PATH");
    // Listed before anything else is opened here.
    std::string descriptors;
    if (DIR* fds = opendir("/proc/self/fd"))
    {
        while (const dirent* fd = readdir(fds))
        {
            if (fd->d_name[0] == '.' || std::atoi(fd->d_name) == dirfd(fds))
                continue;
            char target[PATH_MAX] = {};
            const std::string link = std::string("/proc/self/fd/") + fd->d_name;
            if (readlink(link.c_str(), target, sizeof(target) - 1) < 0)
                target[0] = '\0';
            descriptors += "fd=" + std::string(fd->d_name) + " " + target + "\n";
        }
        closedir(fds);
    }
    {
        std::ofstream record(root + "/fkcas-record.txt");
        for (int i = 0; i < argc; ++i)
            record << "arg=" << argv[i] << "\n";
        record << "HOME=" << (home ? home : "(unset)") << "\n";
        record << "LUA_PATH=" << (luaPath ? luaPath : "(unset)") << "\n";
        record << "pid=" << getpid() << "\n";
        char cwd[PATH_MAX] = {};
        record << "cwd=" << (getcwd(cwd, sizeof(cwd)) != nullptr ? cwd : "(unknown)") << "\n";
        for (char** entry = environ; *entry != nullptr; ++entry)
            record << "env=" << *entry << "\n";
        record << descriptors;
    }
    if (home == nullptr)
        return 2;
    const std::string work = std::string(home) + "/tmp";

    if (Control(root)["init"] != "no")
    {
        std::printf("fkcas stand-in: Task_Dfx Init done\n");
        std::fflush(stdout);
    }

    const pid_t parent = getppid();
    std::map<std::string, size_t> offsets;
    std::map<std::string, std::string> held;
    unsigned long served = 0;
    while (getppid() == parent)
    {
        if (Control(root)["release"] == "yes")
        {
            for (auto& [statusFile, answers] : held)
            {
                if (!answers.empty())
                    Append(statusFile, answers);
                answers.clear();
            }
        }
        struct stat status
        {
        };
        if (stat(work.c_str(), &status) != 0)
            return 0;
        for (const Interface& mailbox : kInterfaces)
        {
            std::ifstream in(work + "/" + mailbox.request, std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            size_t& offset = offsets[mailbox.request];
            if (text.size() < offset)
                offset = 0;
            size_t end;
            while ((end = text.find('\n', offset)) != std::string::npos)
            {
                const std::vector<std::string> request = Tokens(text.substr(offset, end - offset));
                offset = end + 1;
                std::map<std::string, std::string> control = Control(root);
                const std::string mode = control["answer"];
                const unsigned long long value = std::strtoull(control["status"].c_str(), nullptr, 16);
                const std::string statusFile = work + "/" + mailbox.status;
                const std::string answer = Answer(request, mode, value);
                if (!held[statusFile].empty())
                {
                    Append(statusFile, held[statusFile]);
                    held[statusFile].clear();
                }
                if (mode == "held")
                {
                    held[statusFile] = answer;
                    continue;
                }
                if (mode == "none" || ++served == std::strtoul(control["drop"].c_str(), nullptr, 10))
                    continue;
                if (mode == "late")
                    Sleep(control["delay"]);
                if (mode == "split")
                {
                    const size_t half = answer.size() / 2;
                    Append(statusFile, answer.substr(0, half));
                    Sleep(control["delay"]);
                    Append(statusFile, answer.substr(half));
                    continue;
                }
                if (mode == "two")
                {
                    Append(statusFile, answer + Answer(request, "normal", value + 1));
                    continue;
                }
                Append(statusFile, answer);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 0;
}
