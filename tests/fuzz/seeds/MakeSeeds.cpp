// Writes the seed inputs of every harness into tests/fuzz/corpus/<target>/ from the simulated
// drives' pages and the tests' fixtures, in the layout each harness reads (a selector byte, then
// replies as ReplyScript takes them). Run by hand after a harness changes its layout:
//   build-fuzz/tests/fuzz/quillon_fuzz_seeds tests/fuzz/corpus
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/ModuleFileAuthentication.h"
#include "products/ProductRuleTable.h"
#include "tests/support/ElfImage.h"
#include "tests/support/IdentifyPages.h"
#include "tests/support/SealModule.h"
#include "tests/support/SimPages.h"

namespace Pages = QuillonTest::IdentifyPages;
namespace Sim = QuillonTest::SimPages;
using Bytes = std::vector<uint8_t>;

namespace
{
std::string root;

void Write(const std::string& target, const std::string& name, const Bytes& bytes)
{
    const std::string folder = root + "/" + target;
    mkdir(folder.c_str(), 0755);
    std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const std::string& target, const std::string& name, const std::string& text)
{
    Write(target, name, Bytes(text.begin(), text.end()));
}

void Append(Bytes& out, const Bytes& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

// One reply as ReplyScript reads it: flags 0 (good status, no registers), the data length, data.
Bytes Reply(const Bytes& data)
{
    Bytes out{0x00, static_cast<uint8_t>(data.size() & 0xFF), static_cast<uint8_t>(data.size() >> 8)};
    Append(out, data);
    return out;
}

// An NVMe completion with result dwords and no data.
Bytes Result(uint64_t result)
{
    Bytes out{0x02};
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(result >> (8 * i)));
    out.push_back(0);
    out.push_back(0);
    return out;
}

Bytes Replies(const std::vector<Bytes>& replies, int copies = 1)
{
    Bytes out;
    for (int c = 0; c < copies; ++c)
        for (const Bytes& reply : replies)
            Append(out, Reply(reply));
    return out;
}

// A harness's selector byte, then the replies.
Bytes Seed(uint8_t selector, const std::vector<Bytes>& replies, int copies = 1)
{
    Bytes out{selector};
    Append(out, Replies(replies, copies));
    return out;
}

Bytes Sector(uint8_t seed)
{
    Bytes page(512);
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<uint8_t>(seed + i * 7);
    return page;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
        return 2;
    }
    root = argv[1];
    mkdir(root.c_str(), 0755);

    const Bytes ata = Pages::SataSsd().Bytes();
    const Bytes controller = Pages::NvmeController();
    const Bytes nspace = Pages::NvmeNamespace();
    const Bytes active = Pages::NvmeActiveNamespaces({1, 2});
    const Bytes inquiry = Pages::ScsiInquiry();
    const Bytes serial = Pages::ScsiUnitSerialNumber("S4Y0A123");
    const Bytes vpd00 = Sim::ScsiSupportedVpdPages({0x00, 0x80, 0x83});
    const Bytes rc10 = Pages::ReadCapacity10(0xFFFFFFFF, 512);
    const Bytes rc16 = Pages::ReadCapacity16(3750748847ull, 512);

    // Sense: fixed and descriptor forms, and the ATA Status Return descriptor.
    Write("sense", "fixed", {0x00, 0x70, 0, 0x05, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x24, 0x00, 0, 0, 0, 0});
    Write("sense", "descriptor", {0x00, 0x72, 0x05, 0x20, 0x00, 0, 0, 0, 0x0C, 0x00, 0x0A, 0x80, 0, 0, 0, 0,
                                  0, 0, 0, 0, 0});
    Write("sense", "ata-status-return", {0x01, 0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 0x0E, 0x09, 0x0C, 0x01, 0x04,
                                         0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x40, 0x51});
    Write("sense", "ata-fixed-sat", {0x01, 0x70, 0x00, 0x01, 0x04, 0x01, 0x02, 0x03, 0x0A, 0x40, 0x51, 0, 0,
                                     0x00, 0x1D, 0, 0, 0, 0});
    // Unit attentions: a reset, deferred sense, new microcode; and bytes that read as an ATA
    // PASS-THROUGH (16) of IDENTIFY DEVICE when taken as a CDB.
    Write("sense", "unit-attention-reset", {0x00, 0x70, 0, 0x06, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x29, 0x00, 0, 0, 0, 0});
    Write("sense", "unit-attention-deferred",
          {0x00, 0x71, 0, 0x06, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x3F, 0x0E, 0, 0, 0, 0});
    Write("sense", "unit-attention-microcode", {0x00, 0x72, 0x06, 0x3F, 0x01, 0, 0, 0, 0x00});
    Write("sense", "cdb-ata16-identify", {0x00, 0x85, 0x08, 0x2E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xA0, 0xEC, 0});

    // Erase times: a mode byte (bit 0 enhanced), then an IDENTIFY DEVICE page whose words 89 and
    // 90 hold the normal and enhanced time, in both forms and with "more than"; and a page cut
    // short inside word 90.
    {
        struct EraseSeed
        {
            const char* name;
            uint8_t mode;
            uint16_t normal, enhanced;
            size_t length;
        };
        const EraseSeed seeds[] = {{"no-time", 0, 0x0000, 0x0000, 512},
                                   {"short-30min", 0, 0x000F, 0x001E, 512},
                                   {"short-more-than", 1, 0x00FF, 0x00FF, 512},
                                   {"extended-10h", 0, 0x812C, 0x8258, 512},
                                   {"extended-more-than", 1, 0xFFFF, 0xFFFF, 512},
                                   {"short-page", 1, 0x812C, 0x812C, 181}};
        for (const EraseSeed& seed : seeds)
        {
            Bytes page(512, 0);
            page[178] = static_cast<uint8_t>(seed.normal);
            page[179] = static_cast<uint8_t>(seed.normal >> 8);
            page[180] = static_cast<uint8_t>(seed.enhanced);
            page[181] = static_cast<uint8_t>(seed.enhanced >> 8);
            page.resize(seed.length);
            Bytes bytes{seed.mode};
            Append(bytes, page);
            Write("erase_time", seed.name, bytes);
        }
    }

    // Identification through the kernel: IDENTIFY DEVICE answered whichever command asks.
    for (uint8_t mode : {0, 1, 2})
        Write("identify_ata", "sata-ssd-" + std::to_string(mode), Seed(mode, {ata}, 4));
    Write("identify_scsi", "sas-drive", Replies({inquiry, vpd00, serial, rc10, rc16}));
    Write("identify_scsi", "inquiry-only", Replies({inquiry}, 4));
    for (uint8_t wide : {0, 1})
        Write("identify_nvme", "controller-namespace-" + std::to_string(wide),
              Seed(wide, {controller, nspace, active, nspace}));

    // Identify formatters: the table's selector, then the page.
    // Identify formatters: kind in bits 1:0 (SATA, older SATA, NVMe, NVMe controller), mode in
    // bits 6:2, NVMe 1.2 in bit 7; then the replies (identification runs first).
    const std::vector<Bytes> nvmeReplies = {controller, nspace, active, nspace, active};
    Write("identify_format", "ata", Seed(0, {ata}, 6));
    Write("identify_format", "ata-legacy", Seed(1, {ata}, 6));
    Write("identify_format", "nvme-namespace", Seed(2, nvmeReplies));
    Write("identify_format", "nvme-controller", Seed(3, {controller}));
    Write("identify_format", "namespace-list", Seed(0x80 | (1 << 2) | 2, nvmeReplies));
    Write("identify_format", "controller-list", Seed(0x80 | (5 << 2) | 2, nvmeReplies));

    // NVMe log pages: each decoder's page, a health log or a patterned page.
    Sim::NvmeSmartFields health;
    health.temperatureKelvin = 318;
    health.percentageUsed = 3;
    health.powerOnHours = 1234;
    const Bytes smartLog = Sim::NvmeSmartLog(health);
    for (uint8_t i = 0; i < 10; ++i)
    {
        Bytes page(1024);
        for (size_t b = 0; b < page.size(); ++b)
            page[b] = static_cast<uint8_t>((b * 13 + i) & 0xFF);
        Write("nvme_logs", "page-" + std::to_string(i), Seed(i, {page}));
        Write("nvme_logs", "health-" + std::to_string(i), Seed(i, {smartLog}));
    }
    for (uint8_t i = 0; i < 25; ++i)
    {
        Bytes seed{i};
        Append(seed, Result(0x0000000100030A05ull + i));
        Write("nvme_features", "feature-" + std::to_string(i), seed);
    }

    // SMART: READ DATA and THRESHOLDS of a few attributes; the NVMe health log.
    std::vector<Sim::AtaSmartAttribute> attributes = {
        {0x05, 0x0033, 100, 100, 0, 10}, {0x09, 0x0032, 99, 99, 12000, 0}, {0xC2, 0x0022, 63, 50, 0x2A0014001E, 0},
        {0xE9, 0x0032, 98, 98, 77, 0},   {0xF1, 0x0032, 100, 100, 123456, 0},
    };
    const Bytes smartData = Sim::AtaSmartData(attributes);
    const Bytes thresholds = Sim::AtaSmartThresholds(attributes);
    for (uint8_t i : {0, 1, 3})
        Write("smart", "ata-" + std::to_string(i), Seed(i, {smartData, thresholds}, 2));
    for (uint8_t i : {2, 4})
        Write("smart", "nvme-" + std::to_string(i), Seed(i, {smartLog}, 2));

    // SCT tables and feature control: the status, the table sectors.
    for (uint8_t i = 0; i < 15; ++i)
        Write("sct", "table-" + std::to_string(i), Seed(i, {Sector(i), Sector(i + 1), Sector(i + 2)}, 2));

    // PHY event counters, log 11h: a few counters of 2, 4 and 8 bytes and the checksum.
    Bytes phy(512);
    const uint8_t counters[] = {0x01, 0x10, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x20, 0x05, 0x00,
                                0x0B, 0x40, 0x07, 0, 0, 0, 0, 0, 0, 0};
    for (size_t i = 0; i < sizeof(counters); ++i)
        phy[4 + i] = counters[i];
    uint8_t sum = 0;
    for (size_t i = 0; i < 511; ++i)
        sum = static_cast<uint8_t>(sum + phy[i]);
    phy[511] = static_cast<uint8_t>(-sum);
    for (uint8_t i : {0, 1})
        Write("phy_counters", "log11-" + std::to_string(i), Seed(i, {phy}, 3));

    // Options: a feature's parser (selector below 80h) and the whole front end.
    using namespace std::string_literals;
    const std::vector<std::string> lines = {
        "-smart\0-drive_serial\0SN01"s, "-get_log\0" "2\0-filename\0x.bin"s, "-identify\0-drive_index\0" "0"s,
        "-help"s, "-drive_list"s, "-set_temp_threshold\0" "70\0-force"s, "-phy_counters\0-drive_path\0/dev/sg0"s,
    };
    for (size_t i = 0; i < lines.size(); ++i)
    {
        for (uint8_t selector : {static_cast<uint8_t>(i), static_cast<uint8_t>(0x80)})
        {
            Bytes seed{selector};
            seed.insert(seed.end(), lines[i].begin(), lines[i].end());
            Write("options", "args-" + std::to_string(i) + (selector & 0x80 ? "-front" : ""), seed);
        }
    }

    WriteText("rules", "built-in", "VEXEL VXS2 960GB|VX24180019A7960C|VS100121\n" + ProductRuleTable::BuiltInText());
    WriteText("mountinfo", "table",
              "22 1 8:10 / /data10 rw,relatime shared:2 - ext4 /dev/sda10 rw\n"
              "23 1 8:1 / /data rw,relatime shared:3 - ext4 /dev/sda1 rw\n"
              "24 1 0:5 / /media/my\\040disk rw master:1 shared:7 - vfat /dev/sdb1 rw,fmask=0022\n");
    // A format's reach: selector (SES bits 1:0, a second controller bit 2, NSID FFFFFFFFh bit 3),
    // then Identify Controller, the controller's answer to its test, and the allocated list.
    {
        Sim::NvmeControllerFields fields;
        fields.formatAttributes = 0x01;
        fields.optionalAdminCommands = 0x000E;
        Bytes reach = Sim::NvmeIdentifyController(fields);
        reach[76] = 0x02;
        Bytes list(4096, 0);
        for (uint8_t i = 0; i < 3; ++i)
            list[i * 4] = static_cast<uint8_t>(i == 2 ? 7 : i + 1);
        Write("format_reach", "unseen", Seed(0x04, {reach, reach, list}));
        Write("format_reach", "every-namespace", Seed(0x0D, {reach, reach, list}));
        fields.formatAttributes = 0x00;
        Write("format_reach", "own-namespace", Seed(0x00, {Sim::NvmeIdentifyController(fields)}));
    }

    // The erase gate's reads: mount table, NUL, swap table, NUL, a namespace id file.
    WriteText("disk_users", "in-use",
              std::string("22 1 8:0 / /srv rw,relatime shared:2 - ext4 /dev/sda rw\n"
                          "23 1 0:45 / /data rw shared:3 - btrfs /dev/nvme0n1 rw\n"
                          "24 1 8:1 / /media/my\\040disk rw master:1 - vfat /dev/sda1 rw\n") +
                  '\0' +
                  "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n"
                  "/dev/sda                                partition\t8388604\t\t0\t\t-2\n"
                  "/swap\\040file                          file\t\t1048572\t\t0\t\t-3\n" +
                  '\0' + "1\n");
    WriteText("disk_users", "free", std::string("22 1 8:16 / / rw - ext4 /dev/sdb rw\n") + '\0' +
                                        "Filename\tType\tSize\tUsed\tPriority\n" + '\0' + "4294967295\n");
    WriteText("disk_claim", "sata", "8:0\n");
    WriteText("disk_claim", "nvme", "259:12\n");
    WriteText("disk_claim", "garbled", "8:x\n");
    WriteText("xml", "message",
              "<?xml version=\"1.0\"?><Message id=\"7\"><Subject><Object name=\"drive\"/></Subject>"
              "<Property name=\"p\">1</Property><List/><Object/></Message>");
    // "&#;" read as a NUL inside a message the decoder took; written out, it did not read back.
    WriteText("xml", "nul-reference-round-trip",
              "<?xml\"1.0\"?><Message id=\"#;eeegsta id\xc6\xdd&#;eee\xff\xff\xff\xff\xff\xffs7\"><Subject>"
              "<Object name=\"drive\"/></Subje>ct<Property name=\"p\">0</Property><List/><Object/>"
              "</Messa\x99\xa2>");
    WriteText("conversions", "hex", "\x05" "0x1F2e");
    WriteText("conversions", "number", "\x47-12345.678");
    WriteText("conversions", "text", "\x02 split,me;here \x01 ");

    // Discovery: tree shapes (bits: USB, SAS drive, its disk, NVMe controller, second namespace
    // node, mapped device, partitions), a rewritten file, then the devices' replies.
    for (uint8_t shape : {0x00, 0x0E, 0x3F, 0x7F})
    {
        Bytes seed{shape, 0x00};
        Append(seed, Replies({inquiry, ata, controller, nspace}, 2));
        Write("discovery", "shape-" + std::to_string(shape), seed);
    }
    Bytes rewrite{0x0F, 0x01, 0x00};
    const std::string mounts = "23 1 8:1 / / rw shared:3 - ext4 /dev/sda1 rw\n";
    rewrite.insert(rewrite.end(), mounts.begin(), mounts.end());
    rewrite.push_back(0);
    Write("discovery", "mountinfo", rewrite);

    // LSI: controller models for the stand-in library.
    WriteText("lsi", "two-drives-volume",
              "controller 0\npd 0 1 ata model=VEXEL%20VXS2%20960GB serial=SN1 fw=F1 maxlba=1000\n"
              "pd 0 2 scsi sense=720500000000000e090c0004\nld 0 5 1,2\nosmap 0 5 sda\n");
    WriteText("lsi", "counts-and-lengths",
              "controller 0;controller 3;controllercount 4;pd 0 1 ata status=51 error=04 datalen=9000 fislen=3;"
              "pd 3 7 mute;pdcount 0 3;ldcount 0 99;membercount 0 5 70;mapcount 0 1000\n");
    WriteText("lsi", "sense-forms",
              "controller 0;pd 0 1 scsi sense=70000500000000000a00000000240000;pd 0 2 ata result=-5 nopstatus=50;"
              "pd 0 3 scsi rsbyte0=72 sense=7201\n");

    // Vendor log layouts: selector bit 0 NVMe, bits 2:1 the log, bits 5:3 the product, bits 7:6
    // the firmware level; then pages whose header gives a small length.
    Bytes logPage(512);
    Sim::PutLe(logPage, 8, 1024, 4);
    for (uint8_t selector : {0x00, 0x02, 0x04, 0x09, 0x0B, 0x0D, 0x45, 0x8C, 0x21})
        Write("log_layouts", "log-" + std::to_string(selector), Seed(selector, {logPage, Sector(3), Sector(5)}, 2));

    // Latency tracking and endurance: each case with patterned pages and the SMART data.
    for (uint8_t i = 0; i < 4; ++i)
        Write("latency_endurance", "case-" + std::to_string(i), Seed(i, {Sector(i), smartData, Sector(i + 9)}, 2));

    // Nlog images: the 52-byte header, then descriptors of 20 bytes with their buffers.
    Bytes nlog(52);
    Sim::PutLe(nlog, 0, 1, 2);
    Sim::PutLe(nlog, 4, 3, 4);
    Sim::PutLe(nlog, 12, 52, 4);
    for (uint32_t num : {2u, 5u, 13u})
    {
        Bytes descriptor(20);
        Sim::PutLe(descriptor, 4, num, 4);
        Sim::PutLe(descriptor, 12, 2, 4);
        Append(nlog, descriptor);
        Append(nlog, Bytes(8, static_cast<uint8_t>(num)));
    }
    Sim::PutLe(nlog, 8, nlog.size() - 20, 4);
    Write("nlog", "three-buffers", nlog);

    // Tarn status mailbox lines: the status word in token 2, the payload words from token 20.
    std::string status = "Mailbox: 0x0000005a 0x0 0";
    for (int i = 0; i < 16; ++i)
        status += " 0x0";
    for (int i = 0; i < 16; ++i)
        status += " 0x" + std::to_string(1000 + i);
    WriteText("tarn_status", "answer", status + "\n");
    WriteText("tarn_status", "bare", "Status 1234abcd 8000000000000001 -0x10\n");

    // Simulator script heads: a plain interpreter, env with an argument and blanks, a NUL in the
    // line, and a program that is no script.
    WriteText("tarn_script_head", "shell", "#!/bin/sh\necho\n");
    WriteText("tarn_script_head", "env", "#! /usr/bin/env  lua -x \t\nrest\n");
    WriteText("tarn_script_head", "nul", std::string("#!/bin/sh\0lua\n", 14));
    WriteText("tarn_script_head", "elf", "\177ELF\2\1\1");

    // ELF program headers: every class and byte order with an interpreter and dynamic names, a
    // static program, and a few built-in faults.
    for (int shape = 0; shape < 4; ++shape)
    {
        QuillonTest::ElfImage image;
        image.wide = (shape & 1) == 0;
        image.bigEndian = (shape & 2) != 0;
        image.interpreter = "/lib64/ld-linux-x86-64.so.2";
        image.runPaths = {"$ORIGIN/../lib:"};
        image.rPaths = {"/opt/lib"};
        image.needed = {"libc.so.6", "$ORIGIN/libsim.so"};
        Write("elf_load_info", "program-" + std::to_string(shape), image.Bytes());
    }
    Write("elf_load_info", "static", QuillonTest::ElfImage{}.Bytes());
    {
        QuillonTest::ElfImage image;
        image.interpreter = "/lib/ld.so";
        image.interpreterWithoutNul = true;
        Write("elf_load_info", "interpreter-not-ended", image.Bytes());
        image.interpreterWithoutNul = false;
        image.runPaths = {"/lib"};
        image.stringTableSize = 2;
        Write("elf_load_info", "short-string-table", image.Bytes());
        image.stringTableSize = 0;
        image.stringTableOutsideLoad = true;
        Write("elf_load_info", "table-outside-load", image.Bytes());
    }

    // Firmware-module replies: status 0 and the bytes of a mapping document; a 141 first.
    const std::string mapping =
        "<?xml version=\"1.0\"?><Object name=\"attributeCollection\">"
        "<Property name=\"Status\" displayName=\"Status\" type=\"uint64\" size=\"8\" value=\"1\"/>"
        "<Property name=\"Package\" displayName=\"Package\" type=\"vector_string\" size=\"8\" value=\"a.bin~b.bin\"/>"
        "</Object>";
    Bytes moduleReply{0x00, static_cast<uint8_t>(mapping.size() & 0xFF), static_cast<uint8_t>(mapping.size() >> 8)};
    moduleReply.insert(moduleReply.end(), mapping.begin(), mapping.end());
    Write("firmware_module", "mapping", moduleReply);
    Bytes retried{0x05, 0x00, 0x08};
    Append(retried, moduleReply);
    Write("firmware_module", "too-large-then-mapping", retried);

    // Module files: one sealed with the build's key, one damaged.
    Bytes payload(64);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i);
    const std::string sealed = root + "/module_file/sealed";
    mkdir((root + "/module_file").c_str(), 0755);
    WriteSealedFile(sealed, payload, GetModuleKey());
    chmod(sealed.c_str(), 0644);
    // Sealed ELF images: one that needs only the C library, one with a search path of its own.
    {
        QuillonTest::ElfImage image;
        image.needed = {"libc.so.6"};
        const std::string plainElf = root + "/module_file/sealed-elf";
        WriteSealedFile(plainElf, image.Bytes(), GetModuleKey());
        chmod(plainElf.c_str(), 0644);
        image.runPaths = {"/var/tmp/quillon-others"};
        image.audits = {"libaudit.so"};
        const std::string runPath = root + "/module_file/sealed-runpath";
        WriteSealedFile(runPath, image.Bytes(), GetModuleKey());
        chmod(runPath.c_str(), 0644);
    }
    return 0;
}
