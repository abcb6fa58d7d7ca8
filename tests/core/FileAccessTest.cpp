/*
 * Exercises the file helpers on real files, each test inside a TempDirectory of its own:
 * whole-file text, byte and XML reads and writes, a bounded read from an open descriptor, and a
 * file object that changes mode between calls. What one helper writes is compared with what the
 * folder object or a matching reader gets back, so the exact bytes on disk are the contract. Text
 * writes filter their input and end the line, while byte writes store what they are given.
 * Failures are expected as return values, and several tests also check what a failed call must
 * leave alone.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/property_tree/ptree.hpp>

#include <memory>
#include <vector>

#include "support/TempDirectory.h"
#include "core/FileAccess.h"
#include "core/FileSystem.h"
#include "core/Platform.h"

namespace
{

TEST(FileText, WriteFileTextReplacesOrAppends)
{
    TempDirectory dir;
    const std::string path = dir.Write("t.txt", "old content\n");
    // The last argument chooses between appending (true) and replacing (false). The old content
    // has to be gone here, and the line feed in the expected text comes from the writer, as "abc"
    // has none.
    ASSERT_TRUE(WriteFileText(path, "abc", false));
    EXPECT_EQ(dir.Read("t.txt"), "abc\n");
    ASSERT_TRUE(WriteFileText(path, "def", true));
    EXPECT_EQ(dir.Read("t.txt"), "abc\ndef\n");
    ASSERT_TRUE(ReplaceFileText(path, "TRANS_Value: <c:LIGHTGREEN>Pass</c>"));
    EXPECT_EQ(dir.Read("t.txt"), "Value: Pass\n");  // no marker or markup in a file

    // Appending to a file that does not exist creates it, and an empty text still writes its line
    // end. A missing parent folder is not created, so the last call fails.
    EXPECT_TRUE(WriteFileText(dir.File("new.txt"), "", true));
    EXPECT_EQ(dir.Read("new.txt"), "\n");
    EXPECT_FALSE(WriteFileText(dir.File("no/such/folder.txt"), "x", false));
}

TEST(FileText, ReadFileTextReturnsEverything)
{
    TempDirectory dir;
    std::string big(5000, 'x');
    big += "\nend\n";
    dir.Write("big.txt", big);
    // The content is 5000 + 5 = 5005 bytes, so a reader working in 1024-byte blocks needs four
    // full ones (4096) and a partial one of 909. A lost or repeated block would show up here.
    EXPECT_EQ(ReadFileText(dir.File("big.txt")), big);  // more than one 1024-byte block
    dir.Write("attr", "0\n");
    EXPECT_EQ(ReadFileText(dir.File("attr")), "0\n");  // the trailing line feed stays
    // A missing file and an empty one give the same text, so a caller cannot tell them apart from
    // this result.
    EXPECT_EQ(ReadFileText(dir.File("missing")), "");
}

TEST(FileBytes, WriteAndReadUnchanged)
{
    TempDirectory dir;
    std::vector<uint8_t> data(1500);
    for (std::size_t i = 0; i < data.size(); ++i)
    {
        // The cast keeps the low eight bits: index 37 gives 259, stored as 3. As 7 is odd, the
        // first 256 entries take every byte value once, zero and line feed among them, which a
        // text-minded write or read could damage.
        data[i] = static_cast<uint8_t>(i * 7);
    }
    const std::string marker = "TRANS_<c:RED>x</c>";  // bytes are never filtered
    data.insert(data.end(), marker.begin(), marker.end());

    const std::string path = dir.File("log.bin");
    ASSERT_TRUE(WriteFileBytes(path, data.data(), data.size(), false));
    std::size_t size = 0;
    // The caller owns the returned array, and unique_ptr<uint8_t[]> releases it with delete[].
    std::unique_ptr<uint8_t[]> read(ReadFileBytes(path, size));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(size, data.size());
    EXPECT_EQ(std::vector<uint8_t>(read.get(), read.get() + size), data);

    ASSERT_TRUE(WriteFileBytes(path, data.data(), 10, true));
    std::vector<uint8_t> again;
    ASSERT_TRUE(ReadFileBytes(path, again));
    // The data is 1500 + 18 marker bytes = 1518, so the file must now hold 1528. A replacing write
    // would leave only 10.
    EXPECT_EQ(again.size(), data.size() + 10);

    ASSERT_TRUE(WriteFileBytes(path, data.data(), 3, false));
    EXPECT_EQ(dir.Read("log.bin").size(), 3u);

    EXPECT_FALSE(WriteFileBytes(path, nullptr, 3, false));
    EXPECT_FALSE(WriteFileBytes(dir.File("no/such/file"), data.data(), 3, false));
}

TEST(FileBytes, EmptyMissingAndDirectory)
{
    TempDirectory dir;
    // 77 is a value no result here can have, so finding 0 afterwards proves that the call set the
    // size itself. It is put back before each later call for the same reason.
    std::size_t size = 77;
    dir.Write("empty", "");
    uint8_t* empty = ReadFileBytes(dir.File("empty"), size);
    EXPECT_NE(empty, nullptr);  // a zero-length buffer, not null
    EXPECT_EQ(size, 0u);
    FreeBuffer(empty);

    size = 77;
    EXPECT_EQ(ReadFileBytes(dir.File("missing"), size), nullptr);
    EXPECT_EQ(size, 0u);

    size = 77;
    // A directory can be opened for reading on Linux but has no bytes to read, so it must end like
    // a missing file: null and size 0.
    EXPECT_EQ(ReadFileBytes(dir.Path(), size), nullptr);
    EXPECT_EQ(size, 0u);

    uint64_t fileSize = 0;
    dir.Write("five", "12345");
    EXPECT_TRUE(GetFileSize(dir.File("five"), fileSize));
    EXPECT_EQ(fileSize, 5u);
    EXPECT_FALSE(GetFileSize(dir.File("missing"), fileSize));
    EXPECT_TRUE(IsFileEmpty(dir.File("empty")));
    // A missing file counts as empty, so a true result does not prove that the file exists.
    EXPECT_TRUE(IsFileEmpty(dir.File("missing")));
    EXPECT_FALSE(IsFileEmpty(dir.File("five")));
}

// The reader of an open descriptor: whatever the descriptor holds, within a bound, and nothing
// allocated for a file past it (a sparse file may claim any size).
TEST(FileBytes, ReadOpenFileWithinItsBound)
{
    TempDirectory dir;
    dir.Write("ten", "0123456789");
    const std::string sparse = dir.File("sparse");
    {
        const int fd = open(sparse.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t{1} << 40), 0) << "1 TiB, all of it a hole";
        close(fd);
    }
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case
    {
        std::string path;
        uint64_t maximum;
        bool read;
    };
    // The bound is inclusive: ten bytes fit within 10 but not within 9. The sparse file claims far
    // more than its 256 MiB bound, and the FIFO, the device and the directory are refused whatever
    // the bound.
    const Case cases[] = {
        {dir.File("ten"), 10, true},
        {dir.File("ten"), 9, false},
        {dir.File("ten"), 1000, true},
        {sparse, uint64_t{256} << 20, false},
        {fifo, 1000, false},
        {"/dev/zero", 1000, false},
        {dir.Path(), 1000, false},
    };
    for (const Case& c : cases)
    {
        // O_NONBLOCK lets the FIFO open at once; without it, opening for reading would wait for a
        // writer that never comes.
        const int fd = open(c.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        ASSERT_GE(fd, 0) << c.path;
        // Moving to offset 3 first shows that the reader neither starts at the current position
        // nor moves it. A FIFO cannot seek, so there the call has to fail.
        ASSERT_EQ(lseek(fd, 3, SEEK_SET) >= 0, c.path != fifo) << c.path;
        // Old content is put in so that a refusal has something to drop. Clearing the vector alone
        // would keep its capacity, and the check for capacity 0 would fail.
        std::vector<uint8_t> content{'o', 'l', 'd'};
        EXPECT_EQ(ReadOpenFile(fd, c.maximum, content), c.read) << c.path << " within " << c.maximum;
        if (c.read)
        {
            EXPECT_EQ(std::string(content.begin(), content.end()), "0123456789") << "from offset 0";
            EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 3) << "the position is left alone";
        }
        else
        {
            EXPECT_TRUE(content.empty()) << c.path;
            EXPECT_EQ(content.capacity(), 0u) << c.path << ": nothing allocated for a refused file";
        }
        close(fd);
    }
    std::vector<uint8_t> content;
    EXPECT_FALSE(ReadOpenFile(-1, 1000, content));
}

TEST(FileAccessTest, ReadBytesNeverGivesAPartialBuffer)
{
    TempDirectory dir;
    dir.Write("short", std::string(600, 'a'));
    FileAccess file(dir.File("short"));
    ASSERT_TRUE(file.Open(true, true));
    EXPECT_EQ(file.ReadBytes(1000), nullptr);  // the file is shorter than asked

    // The failed request may have moved the position towards the end of the file, so the second
    // read has to start over to find all 600 bytes.
    std::unique_ptr<uint8_t[]> first(file.ReadBytes(600, true));  // rewind first
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first[599], 'a');
    file.Close();
    EXPECT_FALSE(file.IsOpen());
}

TEST(FileAccessTest, SwitchesModesOnOneObject)
{
    TempDirectory dir;
    FileAccess file(dir.File("mixed"));
    ASSERT_TRUE(file.Open(false, false));
    ASSERT_TRUE(file.WriteText("line", true, true));
    const uint8_t bytes[] = {0x00, 0xFF};
    ASSERT_TRUE(file.WriteBytes(bytes, 2, true));  // reopened in binary, appending
    ASSERT_TRUE(file.WriteLine("next"));
    file.Close();
    // The length is given because the content holds a zero byte, where a plain C string would end:
    // 5 bytes of "line\n", the 2 raw bytes and 5 of "next\n" make 12.
    EXPECT_EQ(dir.Read("mixed"), std::string("line\n\0\xFFnext\n", 12));

    // Without append a text write truncates and adds no line feed.
    FileAccess again(dir.File("mixed"));
    ASSERT_TRUE(again.Open(false, true, true));
    ASSERT_TRUE(again.WriteText("only", false, true));
    again.Close();
    EXPECT_EQ(dir.Read("mixed"), "only");

    // A stream opened for reading cannot be written.
    FileAccess reader(dir.File("mixed"));
    ASSERT_TRUE(reader.Open(true, false));
    EXPECT_FALSE(reader.WriteLine("x"));
    EXPECT_EQ(dir.Read("mixed"), "only");
}

TEST(FileXml, WriteAndReadBack)
{
    TempDirectory dir;
    boost::property_tree::ptree tree;
    tree.put("recording.<xmlattr>.device", "/dev/sg2");
    tree.put("recording.command", "EC");
    ASSERT_TRUE(WriteXmlFile(dir.File("r.xml"), tree));
    // The whole text is compared, so the declaration, the lack of indentation and the final line
    // feed are all fixed. The <xmlattr> step in the tree path becomes an attribute, not an
    // element.
    EXPECT_EQ(dir.Read("r.xml"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<recording device=\"/dev/sg2\"><command>EC</command></recording>\n");

    boost::property_tree::ptree read;
    ASSERT_TRUE(ReadXmlFile(dir.File("r.xml"), read));
    EXPECT_EQ(read.get<std::string>("recording.command"), "EC");

    // A broken file is a false result with the tree untouched, not an exception.
    dir.Write("bad.xml", "<a><b></a>");
    boost::property_tree::ptree kept;
    kept.put("keep", "1");
    EXPECT_FALSE(ReadXmlFile(dir.File("bad.xml"), kept));
    EXPECT_EQ(kept.get<std::string>("keep"), "1");
    EXPECT_FALSE(ReadXmlFile(dir.File("missing.xml"), kept));
}

}  // namespace

namespace
{

// Saved files never follow a link in the last component and never land on anything but a
// regular file (or the null device): the tool runs as root and writes where users point it.
TEST(FileWriters, RefuseLinksAndFilesThatAreNotRegular)
{
    TempDirectory dir;
    const std::string target = dir.Write("target", "precious\n");
    const std::string link = dir.File("link");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const std::string dangling = dir.File("dangling");
    ASSERT_EQ(symlink(dir.File("nowhere").c_str(), dangling.c_str()), 0);
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const uint8_t bytes[3] = {1, 2, 3};

    // Each path would do harm in its own way if simply opened: the link would change its target,
    // the dangling link would create a file, and the FIFO, which has no reader, could block the
    // test.
    for (const std::string& path : {link, dangling, fifo, dir.Path()})
    {
        for (bool append : {false, true})
        {
            EXPECT_FALSE(WriteFileText(path, "x", append)) << path << " append " << append;
            EXPECT_FALSE(WriteFileBytes(path, bytes, sizeof bytes, append)) << path << " append " << append;
        }
    }
    EXPECT_EQ(dir.Read("target"), "precious\n");
    EXPECT_FALSE(PathExists(dir.File("nowhere")));  // the dangling link made no file

    // A link further up the path is the user's own layout and is followed.
    const std::string folderLink = dir.File("folder-link");
    ASSERT_EQ(symlink(dir.Path().c_str(), folderLink.c_str()), 0);
    EXPECT_TRUE(WriteFileText(folderLink + "/through.txt", "ok", false));
    EXPECT_EQ(dir.Read("through.txt"), "ok\n");

    EXPECT_TRUE(WriteFileText("/dev/null", "thrown away", false));
    EXPECT_TRUE(WriteFileBytes("/dev/null", bytes, sizeof bytes, true));
}

TEST(FileWriters, ARefusedBufferLeavesTheFileAsItWas)
{
    TempDirectory dir;
    const std::string path = dir.Write("kept.bin", "abc");
    // The buffer has to be judged before the file is opened for replacing, as truncation at open
    // would already have destroyed "abc".
    EXPECT_FALSE(WriteFileBytes(path, nullptr, 3, false));
    EXPECT_EQ(dir.Read("kept.bin"), "abc");
}

} // namespace
