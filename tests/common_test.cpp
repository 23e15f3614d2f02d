// What the companions share (tools/common): sizes as coreutils writes them, the outcome's
// percentage, text made safe for the terminal and Markdown, the ten files' lists, and the
// machine's facts.
#include "common/file_set.h"
#include "common/machine_facts.h"
#include "common/outcome_percentage.h"
#include "common/safe_text.h"
#include "common/size_text.h"

#include <gtest/gtest.h>
#include <optional>
#include <tuple>
#include <vector>

namespace {

// Each case pairs a text with the bytes it must parse to, or nullopt for a refusal. K, M, G and T,
// with or without iB, count in 1024s, while only upper-case KB, MB, GB and TB count in 1000s (32KB
// = 32000). Lower case, signs, fractions, spaces and values past 2^64 - 1 are refused. 16777215T
// is the largest T count that fits, because 16777216 << 40 and 17179869184 << 30 both equal 2^64.
TEST(ParseSize, ReadsWholeNumbersWithUnitsAsCoreutilsWritesThem) {
    struct {
        const char* text;
        std::optional<unsigned long long> bytes;
    } const cases[] = {
        {"0", 0ull},
        {"4096", 4096ull},
        {"4096B", 4096ull},
        {"512KiB", 512ull << 10},
        {"64MiB", 64ull << 20},
        {"3GiB", 3ull << 30},
        {"32K", 32ull << 10},
        {"32M", 32ull << 20},
        {"3G", 3ull << 30},
        {"2T", 2ull << 40},
        {"2TiB", 2ull << 40},
        {"32KB", 32000ull},
        {"32MB", 32000000ull},
        {"3GB", 3000000000ull},
        {"2TB", 2000000000000ull},
        {"16777215T", 16777215ull << 40},
        {"18446744073709551TB", std::nullopt},
        {"16777216T", std::nullopt},
        {"32m", std::nullopt},
        {"32Kb", std::nullopt},
        {"18446744073709551615", ~0ull},
        {"", std::nullopt},
        {"MiB", std::nullopt},
        {"-1", std::nullopt},
        {"1.5GiB", std::nullopt},
        {"64 MiB", std::nullopt},
        {"64mib", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"17179869184GiB", std::nullopt},
    };
    // The text is quoted so that the empty case shows as '' in a failure.
    for (const auto& c : cases) {
        EXPECT_EQ(tools::ParseSize(c.text), c.bytes) << "'" << c.text << "'";
    }
}

// The outcome's percentage as the programs print it, wrapping included.
TEST(OutcomePercentage, IsWhatTheProgramsPrintWrappingIncluded) {
    // Each row holds longer, shorter and the printed percentage, matching longer * 100 / shorter
    // truncated toward zero: 600 * 100 / 599 = 100 and 10 * 100 / -3 = -333. In the last row 10^19
    // overflows signed 64 bits and wraps to 10^19 - 2^64.
    const long long outcomes[][3] = {{300, 200, 150},
                                     {600, 599, 100},
                                     {10, -3, -333},
                                     {100000000000000000, 1, -8446744073709551616}};
    for (const auto& [longer, shorter, percentage] : outcomes) {
        EXPECT_EQ(tools::OutcomePercentage(longer, shorter), percentage) << longer;
    }
}

// The terminal form writes control bytes as backslash escapes, with DEL and the two bytes of a C1
// character in octal, and leaves valid UTF-8 as it is. The Markdown form also turns brackets,
// backslash, backtick, quotes, & and <> into entities, escapes the pipe, and turns the newline
// into a space.
TEST(SafeText, EscapesControlsForTheTerminalAndMarkupForMarkdown) {
    const struct {
        std::string text, terminal, markdown;
    } cases[] = {
        {"\033]0;OWNED\a\033[2J", "\\033]0;OWNED\\a\\033[2J", "\\033&#93;0;OWNED\\a\\033&#91;2J"},
        {"<img src=x onerror=alert(1)>", "<img src=x onerror=alert(1)>",
         "&lt;img src=x onerror=alert(1)&gt;"},
        {"a|b`c\nd\te", "a|b`c\\nd\\te", "a\\|b&#96;c d\\te"},
        {"C:\\d \"x\" 'y' & \x7f\xc2\x9b\xc3\xa9", "C:\\d \"x\" 'y' & \\177\\302\\233\xc3\xa9",
         "C:&#92;d &quot;x&quot; &#39;y&#39; &amp; \\177\\302\\233\xc3\xa9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tools::TerminalText(c.text), c.terminal) << c.text;
        EXPECT_EQ(tools::MarkdownCell(c.text), c.markdown) << c.text;
    }
}

// For the charts and the HTML page: markup escaped, controls made spaces, bytes not UTF-8 made
// U+FFFD.
TEST(SafeText, EscapesMarkupForTheChartsAndThePage) {
    // The lone 0xFF is replaced, while the valid two-byte sequence after it passes through
    // unchanged.
    EXPECT_EQ(tools::EscapeMarkup("a<b>&\"'\x01\xff\xc3\xa9"),
              "a&lt;b&gt;&amp;&quot;&#39; \xef\xbf\xbd\xc3\xa9");
}

// In the last, unknown signature the outer spaces and padding NULs are dropped, and the escape
// byte and 0xFF each show as '?'.
TEST(MachineFacts, NamesTheHypervisorFromItsSignature) {
    const std::pair<const char*, std::string> signatures[] = {
        {"KVMKVMKVM\0\0\0", "KVM"},       {"Microsoft Hv", "Hyper-V"},
        {" lrpepyh  vr", "Parallels"},    {"QNXQVMBSQG\0\0", "QNX"},
        {"\0\0\0\0\0\0\0\0\0\0\0\0", ""}, {" \x1b[2Jab\xff \0\0\0", "?[2Jab?"}};
    for (const auto& [signature, name] : signatures) {
        EXPECT_EQ(tools::HypervisorName(signature), name) << signature;
    }
}

// A cloud vendor's name counts as virtual unless its product names a metal instance; an ordinary
// vendor gives an empty result.
TEST(MachineFacts, TellsACloudsVirtualMachineFromItsBareMetal) {
    EXPECT_EQ(tools::VirtualPlatform("QEMU", "Standard PC (Q35 + ICH9, 2009)"), "QEMU");
    EXPECT_EQ(tools::VirtualPlatform("Amazon EC2", "m5.large"), "Amazon EC2");
    EXPECT_EQ(tools::VirtualPlatform("Amazon EC2", "m7i.metal-24xl"), "");
    EXPECT_EQ(tools::VirtualPlatform("Dell Inc.", "PowerEdge R640"), "");
}

// The processor's bit and name, the system's word and name: virtual, under what, said by.
TEST(MachineFacts, NamesTheHypervisorAndWhetherTheMachineIsVirtual) {
    // Evidence and isVirtual use 1, 0 and -1 for yes, no and unknown. When the system says 0, it
    // overrules the processor for some hypervisor names but not others. The by field names every
    // source that said yes.
    const struct {
        tools::VirtualEvidence evidence;
        int isVirtual;
        std::string hypervisor, by;
    } cases[] = {{{1, "KVM", -1, ""}, 1, "KVM", "the processor"},
                 {{1, "KVM", 1, "QEMU"}, 1, "KVM", "the processor and the system"},
                 {{1, "KVM", 0, ""}, 1, "KVM", "the processor"},
                 {{1, "Hyper-V", -1, ""}, 1, "Hyper-V", "the processor"},
                 {{1, "Hyper-V", 0, ""}, 0, "", ""},
                 {{1, "Xen", 0, ""}, 0, "", ""},
                 {{0, "", 1, "VMware"}, 1, "VMware", "the system"},
                 {{0, "", 0, ""}, 0, "", ""},
                 {{-1, "", -1, ""}, -1, "", ""}};
    for (const auto& c : cases) {
        tools::MachineFacts m;
        tools::DecideVirtual(c.evidence, &m);
        EXPECT_EQ(std::tie(m.isVirtual, m.hypervisor, m.virtualBy),
                  std::tie(c.isVirtual, c.hypervisor, c.by))
            << c.evidence.processorName << " " << c.evidence.systemSays;
        EXPECT_EQ(tools::MachineLine(m).find("virtual machine") != std::string::npos,
                  c.isVirtual == 1);
        // When the machine is virtual, the caveat begins with the phrase; otherwise the phrase is
        // absent.
        EXPECT_EQ(tools::VirtualCacheCaveat(m).find(
                      c.by == "the processor" && c.hypervisor == "Hyper-V"
                          ? "; but the processor reports a hypervisor (Hyper-V): unless"
                          : "; but this machine is virtual (" + c.hypervisor + ", as " + c.by),
                  c.isVirtual == 1 ? 0 : std::string::npos);
    }
}

// The lists readers share, as the control reads them and the parser checks them: contiguous, in
// order, as even as ten allows.
TEST(FileSet, SplitsTheTenFilesIntoContiguousLists) {
    // A reader's list starts at reader * (10 / readers) plus min(reader, 10 % readers), so the
    // leftover files go to the first lists: 4 readers give 3, 3, 2, 2.
    const struct {
        int readers;
        std::vector<int> starts; // each list's first file, then 10
    } cases[] = {{1, {0, 10}},
                 {2, {0, 5, 10}},
                 {3, {0, 4, 7, 10}},
                 {4, {0, 3, 6, 8, 10}},
                 {10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}};
    for (const auto& c : cases) {
        std::vector<int> starts;
        // The bound is inclusive so that the end of the last list is checked to be 10.
        for (int reader = 0; reader <= c.readers; ++reader) {
            starts.push_back(tools::FirstFileOfReader(reader, c.readers));
        }
        EXPECT_EQ(starts, c.starts) << c.readers;
    }
}

} // namespace
