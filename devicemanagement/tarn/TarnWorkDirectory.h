#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace DeviceManagement
{

// The simulator's work folder, home + "/tmp", held open by its descriptor. Every file in it is
// opened from that descriptor without following a link, so a link planted in place of a mailbox
// file, run.txt or an image never sends a create, truncate or write elsewhere.
//
// Also the two memory images the simulator loads, both fixed-width text:
//   zeph.bin: one 53-character line per 16-byte unit, "<16 hex address>" + 4 x (" " + 8 hex) +
//             "\n", the unit at A starting at byte 53 x (A / 16); 4 GiB, sparse.
//   spi.bin:  one 18-character line per 4-byte word, "<8 hex address> <8 hex value>\n", the word
//             at A starting at byte 18 x (A / 4); 10 MiB, sparse.
class TarnWorkDirectory
{
public:
    // One fixed region of the Zeph image: where it starts, how much it fills, how much of it a
    // later start re-checks.
    struct ZephRegion
    {
        uint64_t first;
        uint64_t filledBytes;
        uint64_t checkedBytes;
    };
    static const ZephRegion RegionA;
    static const ZephRegion RegionB;
    static const ZephRegion RegionC;

    static constexpr uint64_t ZephImageSize = 4294967296ull;
    static constexpr uint64_t SpiImageSize = 10485760ull;
    static constexpr uint64_t ZephLineLength = 53;
    static constexpr uint64_t SpiLineLength = 18;

    TarnWorkDirectory() = default;
    ~TarnWorkDirectory();
    TarnWorkDirectory(const TarnWorkDirectory&) = delete;
    TarnWorkDirectory& operator=(const TarnWorkDirectory&) = delete;

    // Walks to home as the kernel would (TarnTrustedFiles::OpenStableFolder): every folder on the
    // way owned by root or the effective user and writable by nobody else (a root-owned sticky
    // folder above home passes), every link owned by root or the effective user; home itself, which
    // the simulator is given, writable by neither group nor others, sticky or not. Missing
    // folders, and home + "/tmp", are made with mode 0700 in the folder held above them, so
    // nothing is made below a folder that fails. The work folder must be a real folder (not a
    // link) of the effective user that neither group nor others can write. Otherwise false with
    // the reason in `why`.
    bool Open(const std::string& home, std::string& why);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // home + "/tmp"; empty until opened.
    const std::string& GetPath() const { return path_; }
    // Where the folder opened really is, links resolved; every folder above it passed the check,
    // so no other user can make this name lead elsewhere. Empty until opened.
    const std::string& GetResolvedPath() const { return resolvedPath_; }
    // The descriptor of the opened folder (close-on-exec); -1 until opened.
    int GetDescriptor() const { return fd_; }

    // A descriptor of the named file in the folder (the flags plus no-follow and close-on-exec,
    // mode 0600 when created), opened without blocking and used only when it is a regular file
    // owned by root or the effective user with one name; O_TRUNC empties it only after that.
    // -1 (errno says why) otherwise. The caller closes it.
    int OpenFile(const std::string& name, int flags) const;
    // Creates the file or empties it; false when that fails.
    bool CreateEmptyFile(const std::string& name) const;
    // Creates the file when missing and sets its size, growing it with (sparse) zero bytes.
    bool SetFileSize(const std::string& name, uint64_t size) const;
    // The file's whole text, or with a limit at most that many bytes; empty when it does not open.
    std::string ReadText(const std::string& name, uint64_t limit = UINT64_MAX) const;

    // The lines of a text file: each newline ends one, and a last piece without a newline counts
    // too; 0 when the file does not open.
    uint64_t CountLines(const std::string& name) const;
    // Line n (from 1) without its newline, and whether that newline is there yet; empty when the
    // file has fewer lines.
    std::string ReadLine(const std::string& name, uint64_t n, bool* complete = nullptr) const;

    // The SPI lines of the words from `first` up to first + count, each holding `value`.
    bool FillSpiImage(uint64_t first, uint64_t count, uint32_t value) const;
    // The Zeph lines of the units from `first` up to first + count, all four words `value`.
    bool FillZephImage(uint64_t first, uint64_t count, uint32_t value) const;
    // count / 16 Zeph lines from `first`, without the last newline.
    std::string ReadZephImage(uint64_t first, uint64_t count) const;
    // A new image (fewer than 1024 lines) gets regions A and C, the page regions and region B; an
    // image prepared before is only re-checked (A, C, B). False when a write fails.
    bool PrepareZephImage() const;
    // Refills the whole region when one of its re-checked lines lacks its own address.
    bool CheckZephRegion(const ZephRegion& region) const;
    // The three page regions P0, P1 and P2, written once with a new image.
    bool WriteZephPageRegions() const;

    // The line of one Zeph unit and of one SPI word.
    static std::string ZephLine(uint64_t address, const uint32_t words[4]);
    static std::string SpiLine(uint64_t address, uint32_t value);

private:
    bool WriteAt(int fd, const std::string& text, uint64_t offset) const;
    // `lines` Zeph lines from `first`, in large writes: the first word of each from `firstWord`
    // (given the line's number from 0), the other three `otherWords`.
    bool WriteZephLines(int fd, uint64_t first, uint64_t lines, const std::function<uint32_t(uint64_t line)>& firstWord,
                        uint32_t otherWords) const;
    // Lines of the Zeph image, counted over at most `limit` lines' worth of bytes.
    uint64_t CountZephLines(uint64_t limit) const;

    int fd_ = -1;
    std::string path_;
    std::string resolvedPath_;
};

} // namespace DeviceManagement
