// The companion tools: size texts, the parser of a run's lines, the statistics, and whole runs
// of readrace_prepare and readrace_compare.
#include "built.h"
#include "harness.h"
#include "report/charts/charts.h"
#include "runs/run_output.h"
#include "runs/comparison.h"
#include "runs/run_stats.h"
#include "common/machine_facts.h"
#include "common/outcome_percentage.h"
#include "common/safe_text.h"
#include "common/size_text.h"
#include "runs/speedup_stats.h"
#include "runs/storage_stats.h"
#include "report/json_report.h"
#include "report/run_text.h"
#include "report/tables.h"
#include "report/verdict_text.h"

#include <cstdlib>
#include <cmath>
#include <fstream>
#include <set>
#include <random>
#include <regex>
#include <gtest/gtest.h>
#include <sstream>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(ParseSize, ReadsWholeNumbersWithUnitsAsCoreutilsWritesThem) {
    // One row per text; an empty optional marks a text that ParseSize must refuse.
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
    for (const auto& c : cases) {
        // The text is quoted in the message so that a case with spaces stays readable.
        EXPECT_EQ(tools::ParseSize(c.text), c.bytes) << "'" << c.text << "'";
    }
}

// Each tool's --help must exit 0, include an Examples section, and show none of the placeholders
// CLI11 prints by default, so every value is named in words.
TEST(CommandLine, HelpNamesValuesInWordsAndEndsWithExamples) {
    for (const char* tool : {built::Prepare, built::Compare, built::Bench, built::ControlSeq}) {
        const harness::Captured help = harness::RunProgram({tool, "--help"}, ".");
        EXPECT_EQ(help.status, 0) << tool;
        EXPECT_NE(help.out.find("\nExamples:\n"), std::string::npos) << tool;
        // CLI11's own type names, checks and flag values.
        for (const char* raw : {"TEXT", "INT", "FLOAT", "{", " in [", "REQUIRED"}) {
            EXPECT_EQ(help.out.find(raw), std::string::npos) << tool << ": " << raw << "\n"
                                                             << help.out;
        }
    }
    // The interval named first is at the level given, and nothing else changes with it.
    const harness::Captured plain = harness::RunProgram({built::Compare, "--help"}, ".");
    // --level comes before --help, so the help is printed with the level already read; 0.01 shows
    // as a 99% interval.
    std::string strict =
        harness::RunProgram({built::Compare, "--level", "0.01", "--help"}, ".").out;
    ASSERT_NE(strict.find("with a 99% confidence interval."), std::string::npos) << strict;
    // Turning the first "99%" back into "95%" must give the default help exactly, which proves
    // that the level changes nothing else in the text.
    EXPECT_EQ(strict.replace(strict.find("99%"), 3, "95%"), plain.out);
}

// Every option --help lists has its entry in the tool's manual page, with the default --help
// gives; the page as man renders it, wide enough that no entry wraps.
TEST(CommandLine, ManualPageHasEveryOptionOfHelpWithItsDefault) {
    // LC_ALL=C holds man's output to one locale, and MANWIDTH=1000 keeps each entry on one line,
    // so option text can be matched unbroken.
    harness::RunOptions wide;
    wide.environment = {"LC_ALL=C", "MANWIDTH=1000"};
    // Collapses every run of whitespace into one space, so a default that is wrapped or indented
    // differently in the help and in the page still compares equal.
    auto words = [](const std::string& text) {
        return std::regex_replace(text, std::regex("\\s+"), " ");
    };
    // Only these three tools' pages are looked for; Bench is not among them.
    for (const std::string tool : {built::Prepare, built::Compare, built::ControlSeq}) {
        // The page name is the tool's basename plus ".1.gz", under ManPages: a tool at
        // ".../readrace_compare" is looked for as "readrace_compare.1.gz".
        const std::string page =
            std::string(built::ManPages) + "/" + tool.substr(tool.rfind('/') + 1) + ".1.gz";
        const harness::Captured shown = harness::RunProgram({"man", "-l", page}, ".", wide);
        // 127 is the status of a command that could not be run, taken here to mean man is missing.
        // Under CI that is a failure; elsewhere the test is skipped.
        if (shown.status == 127) {
            if (harness::InCi()) {
                FAIL() << "CI checks the manual pages, but man is missing: apt-get install man-db";
            }
            GTEST_SKIP() << "no man, so the manual pages are not checked: apt-get install man-db";
        }
        ASSERT_EQ(shown.status, 0) << shown.err;
        // An option of --help and the lines its text wraps onto.
        const std::string help = harness::RunProgram({tool, "--help"}, ".").out;
        // Matches one option of --help: a newline and two spaces, an optional short form such as
        // "-r, ", the long option captured as group 2, the rest of that line, then any
        // continuation lines indented 26 spaces, where the help wraps its descriptions.
        const std::regex option(R"(\n  (-\w, )?(--[\w-]+)[^\n]*(\n {26}[^\n]*)*)");
        // Each match is one option with its whole description, wrapped lines included, so a
        // default split across lines is still found.
        for (std::sregex_iterator i(help.begin(), help.end(), option), end; i != end; ++i) {
            // The page's entry: its .TP tag, and its text up to the next line that is not.
            std::smatch entry;
            // man renders a .TP tag indented by 7 spaces. The pattern finds the same long option
            // there, followed by a space or a newline so that a longer option sharing its prefix
            // does not match. It then lazily takes text up to the next line indented 7 spaces or
            // fewer, or to the end of the page.
            const std::regex tagged("\n {7}(-\\w, )?" + (*i)[2].str() +
                                    R"([ \n][\s\S]*?(?=\n {0,7}\S|$))");
            if (!std::regex_search(shown.out, entry, tagged)) {
                ADD_FAILURE() << page << " has no entry for " << (*i)[2] << ", which --help lists";
                continue;
            }
            std::smatch given;
            // The option's help with whitespace collapsed, so that its "(default: …)" reads in one
            // piece.
            const std::string text = words(i->str());
            // An option with no stated default only needs an entry. One with "(default: X)" must
            // show X somewhere in its collapsed page entry.
            if (std::regex_search(text, given, std::regex(R"(\(default: ([^)]*)\))"))) {
                EXPECT_NE(words(entry.str()).find(given[1]), std::string::npos)
                    << page << ": the entry for " << (*i)[2] << " lacks --help's default "
                    << given[1];
            }
        }
    }
}

// --version must exit 0 and begin with the tool's basename followed by a space; rfind from
// position 0 is a starts-with test that gives 0 only for a match at the start.
TEST(CommandLine, EveryToolPrintsItsVersion) {
    for (const std::string tool :
         {built::Prepare, built::Compare, built::Bench, built::VerdictSim, built::ControlSeq}) {
        const harness::Captured version = harness::RunProgram({tool, "--version"}, ".");
        EXPECT_EQ(version.status, 0) << tool;
        EXPECT_EQ(version.out.rfind(tool.substr(tool.rfind('/') + 1) + " ", 0), 0u) << tool;
    }
}

// Builds the 23 lines of a well-formed run: ten parallel lines, the parallel total, ten serial
// lines, the serial total, and the outcome. lineEnd lets a case end every line with CRLF instead.
// The totals agree with the outcome: 1200·100/1000 = 120, and parallel took longer, so "Parallel
// was worse".
std::string CompleteRun(const std::string& lineEnd = "\n") {
    std::string text;
    // The parallel lines interleave two readers' lists, 0–4 and 5–9, each in its own order, as the
    // worker-out-of-order case requires.
    for (const char* name : {"0", "5", "1", "6", "7", "2", "3", "8", "9", "4"}) {
        text += std::string("* ") + name + ".tmp 100" + lineEnd;
    }
    text += "Parallel total time: 1200" + lineEnd;
    // The serial lines run from 0 to 9 in order.
    for (int i = 0; i < 10; ++i) {
        text += "* " + std::to_string(i) + ".tmp 90" + lineEnd;
    }
    text += "Serial total time: 1000" + lineEnd;
    text += "Outcome: Parallel was worse. 120% as long as serial." + lineEnd;
    return text;
}

// Replaces only the first occurrence. from must be present: if find returns npos, replace throws
// std::out_of_range, so the test fails loudly instead of leaving the text unchanged.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

TEST(ParseRunOutput, TakesCompleteRunsAndNamesWhatIsWrongWithOthers) {
    const std::string good = CompleteRun();
    struct {
        const char* title;
        std::string text;
        std::string problem; // the start of what the parser says, "" for success
    } const cases[] = {
        {"complete", good, ""},
        {"CRLF line ends", CompleteRun("\r\n"), ""},
        {"no percentage",
         Replace(good, "120% as long as serial.", "No percentage: serial total is 0."), "line 23 "},
        {"outcome against the totals", Replace(good, "120%", "121%"), "line 23 "},
        {"serial faster by its outcome", Replace(good, "Parallel was worse", "Serial was worse"),
         "line 23 "},
        {"zero total",
         Replace(Replace(good, "Serial total time: 1000", "Serial total time: 0"),
                 "120% as long as serial.", "No percentage: serial total is 0."),
         "a total that is not positive"},
        {"short", good.substr(0, good.rfind("Outcome")), "22 lines"},
        {"extra line", good + "* 0.tmp 5\n", "24 lines"},
        {"empty", "", "0 lines"},
        {"unterminated", good.substr(0, good.size() - 1), "the output ends inside a line"},
        {"malformed per-file line", Replace(good, "* 6.tmp 100", "* 6.tmp 1x0"), "line 4 "},
        {"a file's name cut short", Replace(good, "* 6.tmp 100", "* 6 100"), "line 4 "},
        {"missing total", Replace(good, "Parallel total time: 1200", "* 3.tmp 1"), "line 11 "},
        {"serial out of order", Replace(good, "* 1.tmp 90\n* 2.tmp 90", "* 2.tmp 90\n* 1.tmp 90"),
         "line 13 "},
        {"worker out of order",
         Replace(good, "* 0.tmp 100\n* 5.tmp 100\n* 1.tmp 100",
                 "* 1.tmp 100\n* 5.tmp 100\n* 0.tmp 100"),
         "the parallel phase has 1.tmp"},
        {"file twice", Replace(good, "* 5.tmp 100", "* 0.tmp 100"), "line 2 "},
        {"bad outcome", Replace(good, "120% as long", "120 as long"), "line 23 "},
        {"a phase against itself", Replace(good, "as long as serial", "as long as parallel"),
         "line 23 "},
        {"ticks past 64 bits", Replace(good, "* 0.tmp 100", "* 0.tmp 99999999999999999999"),
         "line 1 "},
        {"diagnostic mixed in",
         Replace(good, "* 7.tmp 100\n", "readrace_seq: 7.tmp: cannot open: x\n"), "line 5 "},
    };
    // A fresh RunOutput for each case, so nothing carries over from an earlier parse.
    for (const auto& c : cases) {
        tools::RunOutput run;
        const std::string problem = tools::ParseRunOutput(c.text, &run);
        // Only the start of the message is fixed. Together, the two checks require an empty result
        // for success and, for each failure, a non-empty one that begins with the expected text.
        EXPECT_EQ(problem.substr(0, c.problem.size()), c.problem) << c.title << ": " << problem;
        EXPECT_EQ(problem.empty(), c.problem.empty()) << c.title << ": " << problem;
    }
    // One parse kept for inspection. The per-file entries stay in printed order, so parallel[1] is
    // file 5, the second line, not file 1.
    tools::RunOutput run;
    ASSERT_EQ(tools::ParseRunOutput(good, &run), "");
    EXPECT_EQ(run.parallelTotal, 1200);
    EXPECT_EQ(run.serialTotal, 1000);
    EXPECT_TRUE(run.parallelWorse);
    EXPECT_EQ(run.percentage, 120);
    EXPECT_EQ(run.parallel[1].file, 5);
    EXPECT_EQ(run.serial[9].file, 9);
}

// TerminalText writes control bytes as C escapes (octal such as \033 and \177, or \a, \n, \t) and
// keeps markup. The C1 control U+009B (bytes C2 9B) is escaped as octal although it is valid
// UTF-8, while é passes through. MarkdownCell escapes the same controls and also turns markup into
// entities. It writes "|" as "\|" so a cell stays one cell, and turns a newline into a space while
// a tab stays \t. A backslash in the text becomes &#92;, but the backslashes of the escapes it
// writes stay.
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

// HypervisorName reads the processor's 12-byte signature. A known signature gives a fixed name. An
// unknown one is shown with each non-printable byte as '?' and with its surrounding spaces and
// NULs dropped, so " \x1b[2Jab\xff \0\0\0" gives "?[2Jab?".
TEST(MachineFacts, NamesTheHypervisorAndWhetherTheMachineIsVirtual) {
    const std::pair<const char*, std::string> signatures[] = {
        {"KVMKVMKVM\0\0\0", "KVM"},       {"Microsoft Hv", "Hyper-V"},
        {" lrpepyh  vr", "Parallels"},    {"QNXQVMBSQG\0\0", "QNX"},
        {"\0\0\0\0\0\0\0\0\0\0\0\0", ""}, {" \x1b[2Jab\xff \0\0\0", "?[2Jab?"}};
    for (const auto& [signature, name] : signatures) {
        EXPECT_EQ(tools::HypervisorName(signature), name) << signature;
    }
    // VirtualPlatform takes the system's vendor and product. A vendor known for virtual machines
    // is returned unless the product names a metal instance; a hardware vendor gives nothing.
    EXPECT_EQ(tools::VirtualPlatform("QEMU", "Standard PC (Q35 + ICH9, 2009)"), "QEMU");
    EXPECT_EQ(tools::VirtualPlatform("Amazon EC2", "m5.large"), "Amazon EC2");
    EXPECT_EQ(tools::VirtualPlatform("Amazon EC2", "m7i.metal-24xl"), "");
    EXPECT_EQ(tools::VirtualPlatform("Dell Inc.", "PowerEdge R640"), "");
    // The processor's bit and name, the system's word and name: virtual, under what, said by.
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
        // A fresh MachineFacts for each case, so DecideVirtual's result is checked on its own.
        tools::MachineFacts m;
        tools::DecideVirtual(c.evidence, &m);
        EXPECT_EQ(std::tie(m.isVirtual, m.hypervisor, m.virtualBy),
                  std::tie(c.isVirtual, c.hypervisor, c.by))
            << c.evidence.processorName << " " << c.evidence.systemSays;
        // The machine line mentions a virtual machine only for a definite 1; both 0 and -1 leave
        // it out.
        EXPECT_EQ(tools::MachineLine(m).find("virtual machine") != std::string::npos,
                  c.isVirtual == 1);
        // On a virtual machine the caveat must start with its clause (find returns 0); otherwise
        // the clause is absent. Hyper-V named by the processor alone gets the hedged "reports a
        // hypervisor" wording. Every other case gets the plain clause with hypervisor and source
        // filled in, such as "; but this machine is virtual (KVM, as the processor".
        EXPECT_EQ(tools::VirtualCacheCaveat(m).find(
                      c.by == "the processor" && c.hypervisor == "Hyper-V"
                          ? "; but the processor reports a hypervisor (Hyper-V): unless"
                          : "; but this machine is virtual (" + c.hypervisor + ", as " + c.by),
                  c.isVirtual == 1 ? 0 : std::string::npos);
    }
}

TEST(Summarize, GivesMediansSpreadsRatesAndVerdictCounts) {
    // No values give a median of 0, an odd count gives the middle value, and an even count gives
    // the mean of the middle pair: (2 + 3) / 2 = 2.5 for {4, 1, 3, 2}.
    EXPECT_EQ(tools::SpreadOf({}).median, 0);
    EXPECT_EQ(tools::SpreadOf({3, 1, 2}).median, 2);
    EXPECT_EQ(tools::SpreadOf({4, 1, 3, 2}).median, 2.5);
    EXPECT_EQ(tools::SpreadOf({4, 1, 3, 2}).min, 1);
    EXPECT_EQ(tools::SpreadOf({4, 1, 3, 2}).max, 4);

    // At 1000 ticks a second a tick is a millisecond; 10 MB a phase.
    std::vector<tools::RunOutput> runs;
    // Three runs' totals, in ticks: parallel 100, 300 and 200 against serial 250, 150 and 400.
    // Only the second run has parallel worse.
    const long long parallel[] = {100, 300, 200};
    const long long serial[] = {250, 150, 400};
    for (int r = 0; r < 3; ++r) {
        tools::RunOutput run;
        for (int i = 0; i < 10; ++i) {
            // File i's parallel time is a tenth of the total plus i, so file 9 takes 19, 39 and
            // 29, median 29. Serial times are flat at 25, 15 and 40, so any file's median is 25.
            run.parallel.push_back({i, parallel[r] / 10 + i});
            run.serial.push_back({i, serial[r] / 10});
        }
        run.parallelTotal = parallel[r];
        run.serialTotal = serial[r];
        run.parallelWorse = parallel[r] >= serial[r];
        run.hasPercentage = true;
        // The longer total over the shorter, times 100: 250, 200 and 200 for the three runs.
        run.percentage =
            run.parallelWorse ? parallel[r] * 100 / serial[r] : serial[r] * 100 / parallel[r];
        runs.push_back(run);
    }
    // No usable clock gives no times, never infinities.
    EXPECT_EQ(tools::Summarize(runs, 0, 10000000).parallelMBps.max, 0);
    // The outcome's percentage as the programs print it, wrapping included.
    const long long outcomes[][3] = {{300, 200, 150},
                                     {600, 599, 100},
                                     {10, -3, -333},
                                     {100000000000000000, 1, -8446744073709551616}};
    for (const auto& [longer, shorter, percentage] : outcomes) {
        EXPECT_EQ(tools::OutcomePercentage(longer, shorter), percentage) << longer;
    }
    // 1000 ticks a second and 10,000,000 bytes a phase. The parallel times are 100, 300 and 200
    // ms, median 200. The rates are 100, 33.3 and 50 MB/s, median 50, maximum 100.
    const tools::Summary s = tools::Summarize(runs, 1000, 10000000);
    EXPECT_EQ(s.runs, 3);
    EXPECT_EQ(s.parallelMs.median, 200);
    EXPECT_EQ(s.parallelMs.min, 100);
    EXPECT_EQ(s.parallelMs.max, 300);
    EXPECT_EQ(s.serialMs.median, 250);
    EXPECT_EQ(s.parallelMBps.median, 50); // 10 MB in 0.2 s
    EXPECT_EQ(s.parallelMBps.max, 100);
    EXPECT_EQ(s.fileParallelMs[9], 29);
    EXPECT_EQ(s.fileSerialMs[0], 25);
    // Run 2 (300 against 150) had parallel worse; runs 1 and 3 had serial worse.
    EXPECT_EQ(s.parallelWorse, 1);
    EXPECT_EQ(s.serialWorse, 2);
    EXPECT_EQ(s.medianPercentage, 200); // 250%, 200%, 200%
}

// What the counters and the cache say becomes the caveat, the judged bypass and the storage
// line: 10 MB a phase.
TEST(StorageStats, TheCacheCaveatFollowsTheMeasurement) {
    // Counters at each run's start. Each run below adds the case's bytes, 20 reads, 10 ms busy and
    // 15 ms queued, so a request averages bytes/20 (10,000,000 / 20 = 500,000 B = 488.3 KiB) and
    // 15/10 = 1.5 requests are in flight while busy.
    const tools::StorageCounters start{1000, 10, 5, 5};
    struct {
        const char* what;
        unsigned long long bytes; // read during each run; 0 for no counters
        int cachedPages;          // of 100 after each run; -1 where unknown
        // evicted: the cache was emptied before the run; buffered: the program read through the
        // page cache.
        bool evicted, buffered;
        const char* caveat;
        const char* line;
        int bypass; // -1 not judged, 0 ignored, 1 honoured
    } const cases[] = {
        {"read once", 10000000, 100, true, true,
         "; but its serial phase read what the parallel phase had cached",
         "read 1.00x the files' bytes per run (median of 2) from loop0 and loop1, in requests of "
         "488.3 KiB, 1.5 in flight while busy; 100% of the files' pages in the page cache after "
         "a run",
         -1},
        {"read twice", 20000000, 0, true, false, "",
         "read 2.00x the files' bytes per run (median of 2) from loop0 and loop1, in requests of "
         "976.6 KiB, 1.5 in flight while busy; 0% of the files' pages in the page cache after a "
         "run",
         1},
        {"nothing cached, unmeasured", 0, 0, true, true, "",
         "not measured: no device; 0% of the files' pages in the page cache after a run", -1},
        {"cached, unmeasured", 0, 100, true, true,
         "; but its serial phase read what the parallel phase had cached (the files were in the "
         "page cache after its runs; storage traffic not measured)",
         "not measured: no device; 100% of the files' pages in the page cache after a run", -1},
        {"unbuffered but cached, read once", 10000000, 100, true, false,
         "; but this file system read readrace_nobuf's files through the page cache; its serial "
         "phase read what the parallel phase had cached",
         "read 1.00x the files' bytes per run (median of 2) from loop0 and loop1, in requests of "
         "488.3 KiB, 1.5 in flight while busy; 100% of the files' pages in the page cache after "
         "a run",
         0},
        {"unbuffered but cached, unmeasured", 0, 60, true, false,
         "; but this file system read readrace_nobuf's files through the page cache; its serial "
         "phase read what the parallel phase had cached",
         "not measured: no device; 60% of the files' pages in the page cache after a run", 0},
        {"unbuffered but cached, read twice", 20000000, 100, true, false,
         "; but this file system left readrace_nobuf's files in the page cache, though storage "
         "traffic shows both phases reading them from storage",
         "read 2.00x the files' bytes per run (median of 2) from loop0 and loop1, in requests of "
         "976.6 KiB, 1.5 in flight while busy; 100% of the files' pages in the page cache after "
         "a run",
         0},
        {"nothing known, buffered", 0, -1, true, true,
         "; but the cache may have served its serial phase (buffered reads; storage traffic "
         "and the cache's contents not measured)",
         "not measured: no device", -1},
        {"nothing known, unbuffered", 0, -1, true, false,
         "; but the cache may have served its serial phase (unbuffered reads, which this system "
         "may still cache; storage traffic and the cache's contents not measured)",
         "not measured: no device", -1},
        {"a warm start on purpose", 0, 100, false, false, "",
         "not measured: no device; 100% of the files' pages in the page cache after a run", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<tools::RunTraffic> traffic;
        // Two identical runs, so each median of 2 equals one run's figures. The byte ratio is the
        // run's bytes over the 10,000,000 file bytes, 1.00x or 2.00x.
        for (int run = 0; run < 2; ++run) {
            tools::StorageCounters end = start;
            end.bytesRead += c.bytes;
            end.reads += 20;
            end.busyMs += 10;
            end.queueMs += 15;
            // Residency is known only when cachedPages is not −1, and −1 is clamped to 0 before
            // the cast. With 100 pages in all, the count reads directly as a percentage.
            const tools::Residency after{c.cachedPages >= 0,
                                         (unsigned long long)std::max(c.cachedPages, 0), 100};
            // A null start marks a run without counters. The storage line then reports "not
            // measured" with the reason StorageText is given, here "no device".
            traffic.push_back(tools::MeasureRun(c.bytes > 0 ? &start : nullptr, &end, after,
                                                10000000, c.evicted, c.buffered));
        }
        const tools::StorageSummary summary = tools::SummarizeStorage(traffic);
        // By the table: one read of the files' bytes, or cached pages with traffic unmeasured,
        // means the serial phase read the parallel phase's cache. Two reads, or nothing cached,
        // give no such clause. Unbuffered reads that left pages cached add a clause about this
        // file system. With neither traffic nor residency known, the caveat only says the cache
        // may have served. A warm start with evicted false gets no caveat.
        EXPECT_EQ(tools::CacheCaveat(tools::JudgeCache(summary, c.evicted, c.buffered)), c.caveat);
        const std::vector<std::string> devices = {"loop0", "loop1"};
        EXPECT_EQ(tools::StorageText(summary, devices, "no device"), c.line);
        // BypassJudged is false for every buffered case, when nothing is known, and for the warm
        // start. Among the judged cases, only 2.00x traffic with nothing cached counts as
        // honoured; any cached pages after a run count as ignored.
        EXPECT_EQ(tools::BypassJudged(summary) ? (int)tools::BypassHonoured(summary) : -1,
                  c.bypass);
    }
    // Under 0.9x the files' bytes from an evicted start, the cache served part of the run.
    const tools::StorageCounters less{1000 + 8000000, 20, 10, 10};
    EXPECT_TRUE(tools::MeasureRun(&start, &less, {}, 10000000, true, true).partlyCached);
    EXPECT_FALSE(tools::MeasureRun(&start, &less, {}, 10000000, false, true).partlyCached);
    // A counter that went backwards (a device re-attached) gives no delta, never a huge one.
    EXPECT_EQ(tools::CountersDelta(less, start).bytesRead, 0u);
}

// The levels against values worked out apart from this code (scipy's binomial, an exact walk).
TEST(EstimateSpeedup, LevelsMatchAnIndependentReckoning) {
    // An even count's median is the mean of its middle pair, as in SpreadOf.
    EXPECT_EQ(tools::MedianOf({4, 1, 3, 2}), 2.5);
    // Pairs of run count and rank. They agree with the sign test: for 6 runs, 2·P(Binomial(6, ½) ≤
    // 0) = 2/64 ≈ 0.031 is within 0.05, giving 1 (the least and the most). For 5 runs, 2/32 =
    // 0.0625 is not, giving 0, no interval. For 10 runs, 2·11/1024 ≈ 0.021 allows 2.
    const int ranks[][2] = {{5, 0}, {6, 1}, {10, 2}, {20, 6}, {30, 10}};
    for (const auto& [n, rank] : ranks) {
        EXPECT_EQ(tools::SignRank(n, 0.05), rank) << n;
    }
    // SequentialPlan(5, cap) spreads the level over repeated looks up to cap runs. perLookLevel is
    // what each look uses, and errorBound is the overall error, which stays under 0.05 for each
    // cap here; for cap 10 it is 44/1024.
    const struct {
        int cap;
        double perLook, error;
    } plans[] = {{30, 1.0 / 64, 0.04622926563024521},
                 {10, 1.0 / 32, 0.04296875},
                 {60, 0.011507789735333063, 0.047661873153896445}};
    for (const auto& c : plans) {
        const tools::SpeedupPlan plan = tools::SequentialPlan(5, c.cap);
        EXPECT_NEAR(plan.perLookLevel, c.perLook, 1e-12) << c.cap;
        EXPECT_NEAR(plan.errorBound, c.error, 1e-12) << c.cap;
    }
    // The next tail up would break 5%: 2 P(Binomial(29, 1/2) <= 8), over 5.00005%.
    EXPECT_GT(tools::AnyLookExcludes(5, 30, tools::SignTail(29, 8)), 0.05);
    // The order-free interval's ranks: the Mann-Whitney count enumerated apart from this code
    // (exact), and its normal form beyond 2500 ratios.
    const int shiftRanks[][3] = {{5, 5, 3}, {6, 9, 11}, {4, 7, 4}, {60, 60, 1427}, {3, 3, 0}};
    for (const auto& [m, n, rank] : shiftRanks) {
        EXPECT_EQ(tools::ShiftRank(m, n, 0.05), rank) << m << " and " << n;
    }
}

// Storage that kept what it served, from the times alone: a first run that stood apart, or an
// unbuffered control whose serial phase read a cache; never what a hiccup of a few ms can do.
TEST(StorageKept, FoundFromTheTimesAndOnlyThere) {
    const double ms = 1e6; // ticks at 1 GHz
    const struct {
        const char* what;
        double first, rest;                 // the first program's run totals, in ms
        double controlFirst, controlSerial; // its unbuffered control's phases, in ms
        bool found;
    } cases[] = {
        {"nothing kept", 100, 100, 50, 50, false},
        {"a first run 10x the rest", 1000, 100, 50, 50, true},
        {"a first run 2.5x the rest", 250, 100, 50, 50, false},
        {"tiny files: 10x, but 4.5 ms", 5, 0.5, 50, 50, false},
        {"a control's serial phase at a tenth", 100, 100, 50, 5, true},
        {"a control's serial phase at half", 100, 100, 50, 25, false},
        {"a control at a tenth, but 4.5 ms", 100, 100, 5, 0.5, false},
    };
    for (const auto& c : cases) {
        tools::Comparison comparison;
        // One deliverable with one unbuffered control, each given eight runs.
        comparison.deliverables.emplace_back();
        tools::DeliverableRuns& d = comparison.deliverables.back();
        d.name = "readrace_nobuf";
        d.control.emplace_back();
        d.control.back().name = "readrace_control_nobuf";
        for (int r = 0; r < 8; ++r) {
            const double total = r == 0 ? c.first : c.rest;
            // Empty per-file lists; each run's total is split evenly between the parallel and
            // serial totals, in ticks.
            d.runs.push_back({{}, {}, (long long)(total / 2 * ms), (long long)(total / 2 * ms)});
            // A little spread, so that the control's interval is not a point.
            d.control.back().runs.push_back({{},
                                             {},
                                             (long long)((c.controlFirst + r * 0.01) * ms),
                                             (long long)(c.controlSerial * ms)});
        }
        // The clock's 1e9 ticks a second matches ms = 1e6 ticks, so the totals above read as
        // milliseconds.
        tools::ConcludeComparison(&comparison, {1e9, 300, true}, tools::FixedPlan());
        // The comparison-wide flag and the deliverable's own note must agree: found exactly when
        // the note is non-empty.
        EXPECT_EQ(comparison.storageKept.found, c.found) << c.what;
        EXPECT_EQ(d.storageKept.empty(), !c.found) << c.what;
    }
}

// The verdict and its interval say the same in the text, the JSON and the Markdown.
TEST(EstimateSpeedup, VerdictAndIntervalAgreeInEveryReport) {
    // Speed-ups are the serial total over a parallel total of 1,000,000 ticks. Sorted, the second
    // case is 0.50, 0.52, 0.55, 0.58, 0.60, 0.61, with median (0.55 + 0.58)/2 = 0.565, shown as
    // 0.56 and read as one reader 1/0.565 ≈ 1.77x as fast. Six runs span least to most, 0.50–0.61,
    // and eight runs at level 0.025 do the same, stated as 97.5%.
    const struct {
        std::vector<double> speedups;
        const char* verdict;
        std::string conclusion; // its start
        double level = 0.05;
    } cases[] = {
        {{1.3, 1.2, 1.24, 1.1, 1.4, 1.24}, "parallel", "two readers at once were 1.24x as fast"},
        {{0.5, 0.6, 0.55, 0.52, 0.58, 0.61}, "serial", "one reader was 1.77x as fast as two"},
        {{1.001, 1.01, 1.02, 1.005, 1.015, 1.002}, "parallel", "two readers at once were faster, "},
        {{1.0, 0.99, 1.01, 0.995, 1.005, 1.02}, "equivalent", "the same within 3% (speed-up 1.00"},
        {{0.9, 1.2, 1.0, 0.8, 1.1, 1.3},
         "unclear",
         "no clear difference (speed-up 1.05, 95% CI "
         "0.80-1.30): the runs vary too much for even"},
        {{2.15}, "unclear", "1 run is too few for a verdict"},
        {{1.3, 1.2, 1.24, 1.1, 1.4, 1.24, 1.22, 1.26},
         "parallel",
         "two readers at once were 1.24x as fast (97.5% CI 1.10-1.40)",
         0.025},
        {{1, 1, 1, 1, 1, 1}, "equivalent", "the same within 3% (speed-up 1.00, 95% CI 1.00-1.00)"},
    };
    // Each case's table cell and phrase.
    const char* const shown[][2] = {{"1.24 (1.10-1.40)", "two readers faster"},
                                    {"0.56 (0.50-0.61)", "one reader faster"},
                                    {"1.01 (1.001-1.020)", "two readers faster, by less than 3%"},
                                    {"1.00 (0.99-1.02)", "the same within 3%"},
                                    {"1.05 (0.80-1.30)", "no clear difference"},
                                    {"2.15 (no interval)", "no verdict: too few runs"},
                                    {"1.24 (1.10-1.40)", "two readers faster"},
                                    {"1.00 (1.00-1.00)", "the same within 3%"}};
    // What the same speed-ups say as a control's, of the phases' order.
    const std::string bias[] = {
        "the same reads took 1.24x as long in the serial phase as in the first (speed-up 1.24",
        "the same reads ran 1.77x as fast in the serial phase as in the first (speed-up 0.56",
        "the order favours the first phase, by less than 3% (speed-up",
        "the order favours neither phase: the same reads took the same time first and second",
        "not yet clear whether the order favours a phase (speed-up 1.05",
        "1 run of the control, too few to tell",
        "the same reads took 1.24x as long in the serial phase as in the first (speed-up 1.24",
        "the order favours neither phase"};
    for (const auto& c : cases) {
        tools::DeliverableRuns d;
        d.name = "readrace_nobuf";
        for (const double speedup : c.speedups) {
            tools::RunOutput run;
            // Rounded to whole ticks; a millionth of a tick's precision keeps 1.001 above 1.
            run.serialTotal = std::llround(speedup * 1e6);
            run.parallelTotal = 1000000;
            d.runs.push_back(run);
        }
        // The control is a copy of the deliverable itself, renamed, so its order-bias verdict must
        // equal the speed-up verdict, restated as a claim about the phases' order.
        d.control = {d};
        d.control[0].name = "readrace_control_nobuf";
        // 10 << 20 bytes is 10 MiB; FixedPlan(c.level) sets the interval's level.
        tools::Conclude(&d, {1e9, 300, true}, 10 << 20, false, tools::FixedPlan(c.level));
        const std::string conclusion = tools::Conclusion(d);
        SCOPED_TRACE(conclusion);
        EXPECT_EQ(conclusion.substr(0, c.conclusion.size()), c.conclusion);
        const tools::Json json = tools::DeliverableJson(d)["summary"]["speedup"];
        EXPECT_EQ(json["verdict"], c.verdict);
        const tools::Json order = tools::DeliverableJson(d)["summary"]["order_bias"];
        EXPECT_EQ(order["verdict"], c.verdict);
        const std::string said = order["conclusion"];
        // &c - cases is the case's index, shared with the bias and shown tables.
        EXPECT_EQ(said.substr(0, bias[&c - cases].size()), bias[&c - cases]);
        // The interval is read from "ci95" whatever the level. With an interval, "parallel" holds
        // exactly when its low end is above 1, and "serial" exactly when its high end is below 1.
        if (tools::HasInterval(d.speedup)) {
            const double low = json["ci95"][0], high = json["ci95"][1];
            EXPECT_EQ(std::string(c.verdict) == "parallel", low > 1);
            EXPECT_EQ(std::string(c.verdict) == "serial", high < 1);
        }
        tools::Comparison comparison;
        comparison.fileSize = 1 << 20;
        comparison.deliverables = {d};
        // SummaryRows of a span holding one comparison; column 5 is the speed-up cell with its
        // interval, and column 6 is the phrase.
        const auto row = tools::SummaryRows(std::span(&comparison, 1))[0];
        EXPECT_EQ(row[5], shown[&c - cases][0]);
        EXPECT_EQ(row[6], shown[&c - cases][1]);
        tools::ComparisonReport compared;
        compared.comparison = comparison;
        compared.context.clock = {1e9, 300, true};
        // The comparison report converts to the Report that every renderer takes.
        const tools::Report report = compared;
        const std::string text = tools::RenderText(report);
        // An interval the text states is drawn, even one of no width.
        EXPECT_EQ(tools::RenderSvg(report).find("class=\"interval\"") != std::string::npos,
                  tools::HasInterval(d.speedup));
        // The text gives the deliverable's name, then its conclusion on its own line indented two
        // spaces, then the control's line quoting the order-bias conclusion.
        EXPECT_NE(text.find("readrace_nobuf\n  " + conclusion + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\n  control: readrace_control_nobuf (one reader, then the same "
                            "serial phase): " +
                            said + "\n"),
                  std::string::npos)
            << text;
        // Every format says the one phrase and the interval's own confidence, never another.
        const std::string stated = c.level == 0.05 ? "95%" : "97.5%";
        const std::string other = c.level == 0.05 ? "97.5%" : "95%";
        for (const std::string& format : {text, tools::RenderMarkdown(report),
                                          tools::RenderSvg(report), tools::RenderHtml(report)}) {
            // The text says the whole conclusion instead, as checked above.
            EXPECT_TRUE(format == text || format.find(shown[&c - cases][1]) != std::string::npos)
                << format;
            EXPECT_EQ(format.find(other), std::string::npos) << format;
            EXPECT_NE(format.find(stated), std::string::npos) << format;
        }
        // The JSON gives the confidence as a fraction, 1 − level.
        EXPECT_NE(tools::RenderJson(report).find(c.level == 0.05 ? "\"confidence\": 0.95,"
                                                                 : "\"confidence\": 0.975,"),
                  std::string::npos);
    }
}

// The count suggested to settle an unclear verdict: one whose interval is narrower than the
// runs' own (six runs at 95% span the least to the most until nine), or -1 where the runs vary
// too much for LargestCap.
TEST(EstimateSpeedup, SuggestsACountThatCanSettleIt) {
    // fixed is the count under FixedPlan, and automatic under SequentialPlan(5, 30), which asks
    // for more runs for the same spread (83 against 56). Two equal speed-ups have no spread to
    // project from and give 0.
    const struct {
        std::vector<double> speedups;
        int fixed, automatic;
    } cases[] = {
        {{1.04, 0.98, 1.07, 1.10, 0.95, 1.06}, 56, 83},
        {{0.9, 1.2, 1.0, 0.8, 1.1, 1.3}, -1, -1},
        {{1.5, 1.5}, 0, 0}, // no spread to project from
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tools::RunsToSettle(c.speedups, tools::FixedPlan()), c.fixed);
        EXPECT_EQ(tools::RunsToSettle(c.speedups, tools::SequentialPlan(5, 30)), c.automatic);
    }
}

// From which size on a sweep's verdict holds: either way, at every size, or from none.
TEST(Crossover, NamesTheSizeFromWhichTheVerdictHolds) {
    // Three patterns of speed-ups: clearly above 1, clearly below 1, and spanning 1.
    const std::vector<double> parallel = {1.3, 1.2, 1.24, 1.1, 1.4, 1.24},
                              serial = {0.5, 0.6, 0.55, 0.52, 0.58, 0.61},
                              unclear = {0.9, 1.2, 1.0, 0.8, 1.1, 1.3};
    const struct {
        std::vector<std::vector<double>> bySize; // at 4 KiB, 64 KiB and 1 MiB
        std::string crossover;
    } cases[] = {
        {{unclear, parallel, parallel}, "from 64 KiB on, two readers faster"},
        {{parallel, unclear, serial}, "from 1 MiB on, one reader faster"},
        {{serial, serial, serial}, "at every size, one reader faster"},
        {{parallel, serial, unclear}, ""},
    };
    for (const auto& c : cases) {
        std::vector<tools::Comparison> sweep;
        for (size_t i = 0; i < c.bySize.size(); ++i) {
            tools::DeliverableRuns d;
            d.name = "readrace_seq";
            d.speedup = tools::EstimateSpeedup(c.bySize[i]);
            sweep.emplace_back();
            // 4096 shifted by 0, 4 and 8 bits: 4 KiB, 64 KiB and 1 MiB.
            sweep.back().fileSize = 4096ull << (4 * i);
            sweep.back().deliverables = {d};
        }
        EXPECT_EQ(tools::Crossover(sweep, "readrace_seq"), c.crossover);
    }
}

// The values of an attribute in the elements of one class.
std::vector<double> Attributes(const std::string& svg, const std::string& kind,
                               const std::string& name) {
    std::vector<double> values;
    // The class must equal kind exactly: class="tick" matches, but a list such as class="tick
    // major" does not.
    const std::regex element("<[a-z]+ [^>]*class=\"" + kind + "\"[^>]*>");
    // The value may be signed, decimal or in exponent form. An element without the attribute is
    // skipped, so the result can be shorter than the number of elements of that class.
    const std::regex attribute(" " + name + "=\"([-0-9.e]+)\"");
    for (std::sregex_iterator at(svg.begin(), svg.end(), element), end; at != end; ++at) {
        std::smatch value;
        const std::string text = at->str();
        if (std::regex_search(text, value, attribute)) {
            values.push_back(std::stod(value[1]));
        }
    }
    return values;
}

// One rendering of each chart: round ticks on the log axes, the line at 1 where 1 is, an
// outlier clipped and marked, and outside text escaped.
TEST(Charts, ShowTheAnswerOnRoundScales) {
    // The values a log axis may label; every tick the charts draw must be one of them.
    const std::set<double> round = {0.01, 0.02, 0.05, 0.1, 0.2, 0.25, 0.5, 0.8, 0.9, 1,  1.1,
                                    1.25, 1.5,  2,    3,   4,   5,    10,  20,  50,  100};
    // A run of ten files, each taking parallel ticks except file 3, which takes outlier. The
    // totals are ten times the usual per-file time, so the outlier changes the files' chart but
    // not the speed-up.
    auto run = [](long long parallel, long long serial, long long outlier) {
        tools::RunOutput output;
        for (int file = 0; file < 10; ++file) {
            output.parallel.push_back({file, file == 3 ? outlier : parallel});
            output.serial.push_back({file, serial});
        }
        output.parallelTotal = 10 * parallel;
        output.serialTotal = 10 * serial;
        return output;
    };
    std::vector<tools::Comparison> sweep;
    for (const unsigned long long size : {1ull << 20, 4ull << 20, 16ull << 20}) {
        tools::Comparison comparison;
        comparison.fileSize = size;
        // Two deliverables per size; the second name carries markup so the charts' escaping can be
        // checked.
        for (const char* name : {"readrace_seq", "readrace_<nobuf>"}) {
            tools::DeliverableRuns d;
            d.name = name;
            for (int i = 0; i < 8; ++i) {
                // Parallel totals rise by 500 ticks per run from 10000, and each file's serial
                // time grows with size: (1 MiB >> 10) + 9000 = 10024, then 13096 at 4 MiB and
                // 25384 at 16 MiB.
                d.runs.push_back(run(10000 + 500 * i, (size >> 10) + 9000, 10000));
            }
            d.speedup = tools::EstimateSpeedup(tools::RunSpeedups(d.runs));
            comparison.deliverables.push_back(d);
        }
        sweep.push_back(comparison);
    }
    // Replaced after the speed-up was estimated, so the estimate stays as computed from the plain
    // runs.
    sweep[0].deliverables[0].runs[0] = run(10000, 9000, 400000); // 0.4 s, against 10 ms
    const std::string speedups = tools::SpeedupSvg(tools::SpeedupRows(sweep), "host <&>");
    const std::string sweepChart = tools::SweepSvg(sweep, "host <&>");
    // The speed-up chart puts speed-ups on its horizontal axis, read from x1; the sweep chart puts
    // them on its vertical axis, read from y1.
    for (const auto& [svg, axis] : {std::pair{speedups, "x1"}, {sweepChart, "y1"}}) {
        // ticks and at come from the same tick elements in document order, so index i pairs a
        // tick's value with its position.
        const std::vector<double> ticks = Attributes(svg, "tick", "data-value");
        const std::vector<double> at = Attributes(svg, "tick", axis);
        ASSERT_GE(ticks.size(), 3u);
        for (size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_TRUE(round.count(ticks[i])) << ticks[i];
            // Where 1 is a tick, the single line of class "one" must sit exactly at that tick's
            // position.
            if (ticks[i] == 1) {
                EXPECT_EQ(Attributes(svg, "one", axis), std::vector<double>{at[i]});
            }
        }
        EXPECT_NE(svg.find("two readers faster"), std::string::npos);
        EXPECT_NE(svg.find("host &lt;&amp;&gt;"), std::string::npos);
        // One grey band per chart, measured by its width on the horizontal axis or its height on
        // the vertical.
        EXPECT_EQ(Attributes(svg, "band", axis == std::string("x1") ? "width" : "height").size(),
                  1u);
    }
    // Three sizes times two deliverables give six medians.
    EXPECT_EQ(Attributes(speedups, "median", "x1").size(), 6u);
    // Merged, two reports of other margins: a band each; grouped, their lowest to highest is a
    // range, not an interval, the band the widest margin, and a sweep's sizes not more reports.
    tools::MergeReport merge;
    for (const double margin : {0.03, 0.1}) {
        // Each report holds one program at 1 MiB with the first size's speed-up; only the margin
        // differs, 3% or 10%.
        tools::CheckedProgram program{
            1 << 20, "", "readrace_seq", 0, 0, sweep[0].deliverables[0].speedup, {1.1}, {}, "", {}};
        program.speedup.margin = margin;
        merge.reports.push_back({"host", "", "", "", 0, {}, {program}});
    }
    const std::string fleet = tools::RenderSvg(merge);
    // Ungrouped, each report's row keeps its own band: two in all.
    EXPECT_EQ(Attributes(fleet, "band", "width").size(), 2u);
    EXPECT_NE(fleet.find("grey bands: each row"), std::string::npos);
    // A second entry at 4 MiB makes the second report a sweep, which adds a third median when
    // grouped but not a third report.
    merge.reports[1].programs.push_back(merge.reports[1].programs[0]); // a sweep: two sizes
    merge.reports[1].programs[1].fileSize = 4 << 20;
    merge.groupBy = {"program"};
    const std::string groups = tools::RenderSvg(merge);
    EXPECT_NE(groups.find("grey band: the same within 10%"), std::string::npos);
    EXPECT_EQ(Attributes(groups, "range", "x1").size(), 1u);
    EXPECT_EQ(Attributes(groups, "interval", "x").size(), 0u);
    EXPECT_NE(groups.find(", 3 medians from 2 reports"), std::string::npos) << groups;
    // The speed-up chart labels the 4 MiB seq row with its interval and its run count.
    const tools::SpeedupEstimate& e = sweep[1].deliverables[0].speedup;
    EXPECT_NE(speedups.find(" (" + tools::IntervalText(e.low, e.high) + "), 8 runs"),
              std::string::npos);
    EXPECT_NE(sweepChart.find(">8 runs<"), std::string::npos);
    EXPECT_NE(sweepChart.find("readrace_&lt;nobuf&gt;"), std::string::npos);

    // Per-file times of both deliverables at 1 MiB, at 1e6 ticks a second, so 10000 ticks are 10
    // ms.
    const std::string times = tools::FileTimesSvg(1e6, sweep[0].deliverables);
    const std::vector<double> ticks = Attributes(times, "tick", "data-value");
    ASSERT_GE(ticks.size(), 3u);
    // The scale follows the bulk of the times: the top tick stays under 100 ms while the outlier
    // is 400 ms.
    EXPECT_LT(ticks.back(), 100) << "the outlier set the scale";
    // The step must be 1, 2 or 5 times a power of ten: a step of 5 gives log10 ≈ 0.70, floor 0,
    // digits 5; a step of 20 gives 20/10 = 2. Every tick must also be a multiple of the step.
    const double step = ticks[1] - ticks[0];
    const double digits = step / std::pow(10, std::floor(std::log10(step)));
    EXPECT_TRUE(digits == 1 || digits == 2 || digits == 5) << step;
    for (const double tick : ticks) {
        EXPECT_DOUBLE_EQ(std::fmod(tick, step), 0);
    }
    // The single outlier is drawn clipped, and the note counts it against the 25 ms top while
    // giving its real 400.0 ms.
    EXPECT_EQ(Attributes(times, "clipped", "stroke-width").size(), 1u);
    EXPECT_NE(times.find("1 time above 25 ms, drawn at the top; the largest 400.0 ms"),
              std::string::npos);
    EXPECT_NE(times.find("time per file (ms)"), std::string::npos);
    // EscapeMarkup turns the five markup characters into entities, a control byte such as 0x01
    // into a space, and a byte that is invalid as UTF-8 into U+FFFD (EF BF BD), keeping valid
    // UTF-8 such as é.
    EXPECT_EQ(tools::EscapeMarkup("a<b>&\"'\x01\xff\xc3\xa9"),
              "a&lt;b&gt;&amp;&quot;&#39; \xef\xbf\xbd\xc3\xa9");
}

// Reads a whole file as text; a file that cannot be opened gives an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Ten files, 0.tmp to 9.tmp, of the exact size, allocated rather than sparse, none left in the
// page cache, with differing contents and nothing else beside them. Every refusal then exits 2
// without touching them.
TEST(Prepare, WritesTenWholeFilesAndRefusesWhatItShould) {
    harness::ScratchDir dir;
    const harness::Captured made =
        harness::RunProgram({built::Prepare, "--size", "1MiB", dir.path()}, dir.path());
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, "");
    for (int i = 0; i < 10; ++i) {
        const std::string path = dir / (std::to_string(i) + ".tmp");
        struct stat status;
        ASSERT_EQ(stat(path.c_str(), &status), 0) << path;
        EXPECT_EQ(status.st_size, 1 << 20);
        // st_blocks counts 512-byte units; a file with holes would have fewer blocks than its size
        // needs.
        EXPECT_GE((long long)status.st_blocks * 512, 1 << 20) << path << " is sparse";
        EXPECT_EQ(harness::CachedPages(path).first, 0u) << path << " was left in the cache";
    }
    // What Snapshot records for 0.tmp and 1.tmp must differ, so the files are not copies of each
    // other.
    EXPECT_NE(harness::Snapshot(dir.path())["0.tmp"], harness::Snapshot(dir.path())["1.tmp"]);
    EXPECT_EQ(harness::Snapshot(dir.path()).size(), 10u) << "something besides the ten files";

    // Taken before the refusals, to show that none of them changed a file.
    const auto before = harness::Snapshot(dir.path());
    struct {
        const char* title;
        std::vector<std::string> arguments;
        int status;
        std::string message; // a part of standard error
    } const refused[] = {
        {"existing files", {"--size", "4KiB", dir.path()}, 2, "0.tmp: already exists; use --force"},
        {"malformed size", {"--size", "12XB", dir.path()}, 2, "malformed size '12XB'"},
        {"too large for readrace", {"--size", "4GiB", dir.path()}, 2, "too large"},
        {"not a directory", {dir / "0.tmp"}, 2, "not a directory"},
        {"cannot be made", {dir / "0.tmp/new"}, 2, "cannot make the directory: Not a directory"},
        {"unknown option",
         {"--force", "--sise=4KiB", dir.path()},
         2,
         "unknown option --sise; did you mean --size?"},
        {"no directory", {}, 2, "readrace_prepare: DIR is required"},
    };
    // Each refusal must exit 2 and print the expected part on standard error.
    for (const auto& c : refused) {
        std::vector<std::string> command = {built::Prepare};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        const harness::Captured run = harness::RunProgram(command, dir.path());
        EXPECT_EQ(run.status, c.status) << c.title;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.title << ": " << run.err;
    }
    EXPECT_EQ(harness::Snapshot(dir.path()), before) << "a refused run changed the files";

    // --force overwrites the existing files at 8 KiB; 9.tmp shows the new size.
    const harness::Captured forced =
        harness::RunProgram({built::Prepare, "--size=8KiB", "--force", dir.path()}, ".");
    EXPECT_EQ(forced.status, 0) << forced.err;
    struct stat status;
    ASSERT_EQ(stat((dir / "9.tmp").c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 8192);
    // A relative directory, missing parents included, is made under the working directory, here
    // dir.
    const harness::Captured nested =
        harness::RunProgram({built::Prepare, "--size=4KiB", "a/new/dir"}, dir.path());
    EXPECT_EQ(nested.status, 0) << nested.err;
    EXPECT_EQ(harness::Snapshot(dir / "a/new/dir").size(), 10u);
    const harness::Captured version = harness::RunProgram({built::Prepare, "--version"}, ".");
    // The version line is matched exactly, name and number.
    EXPECT_EQ(version.out, "readrace_prepare 0.1.0\n");

    // Interrupted inside a file: the unfinished file goes, the complete ones stay.
    for (const int signal : {SIGINT, SIGTERM}) {
        harness::ScratchDir big;
        const int pid = harness::StartProgram({built::Prepare, "--size", "256MiB", big.path()}, ".",
                                              big / "out");
        bool writing = false;
        // Polls up to 1000 times, 2 ms apart, for a hidden ".<i>.tmp.<pid>.partial" file, which
        // shows that a file is being written; the signal is sent only once one is seen.
        for (int tries = 0; tries < 1000 && !writing; ++tries) {
            for (int i = 0; i < 10 && !writing; ++i) {
                // Built with snprintf: GCC 12's Release build sees a false overlap in the chained
                // concatenation.
                char name[64];
                snprintf(name, sizeof name, ".%d.tmp.%d.partial", i, pid);
                writing = access((big / name).c_str(), F_OK) == 0;
            }
            usleep(2000);
        }
        EXPECT_TRUE(writing);
        // The status reports the signal as 128 plus its number: 130 for SIGINT (2) and 143 for
        // SIGTERM (15).
        EXPECT_EQ(harness::StopProgram(pid, signal), 128 + signal);
        EXPECT_NE(ReadText(big / "out.err").find("interrupted: removed the unfinished"),
                  std::string::npos)
            << ReadText(big / "out.err");
        // No partial file may remain, hidden or not.
        for (const auto& [name, what] : harness::Snapshot(big.path())) {
            EXPECT_TRUE(name.find("partial") == std::string::npos) << name << " was left";
        }
    }
}

// Files that do not fit are refused before any is written: into a 1 MiB tmpfs the test mounts
// itself, never a file system of the host's, whose room varies from host to host.
TEST(Prepare, RefusesFilesThatDoNotFit) {
    harness::ScratchDir dir;
    // Mounting a tmpfs needs root, so mount is tried only as root. Any failure skips the test, or
    // fails it under CI.
    const bool root = geteuid() == 0;
    // size=1m caps the tmpfs at 1 MiB, far below ten 1 MiB files.
    if (!root || mount("readrace", dir.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m")) {
        const std::string why = root ? std::string("cannot mount a tmpfs: ") + strerror(errno)
                                     : "not root, so no tmpfs of the test's own to fill";
        if (harness::InCi()) {
            FAIL() << why;
        }
        GTEST_SKIP() << why;
    }
    const harness::Captured full =
        harness::RunProgram({built::Prepare, "--size", "1MiB", dir.path()}, ".");
    // Counted before unmounting, since after umount the path shows the directory underneath.
    const size_t entries = harness::Snapshot(dir.path()).size();
    EXPECT_EQ(umount(dir.path().c_str()), 0) << strerror(errno);
    EXPECT_EQ(full.status, 2);
    EXPECT_NE(full.err.find(": too little free space: 11 MiB needed, "), std::string::npos)
        << full.err;
    // The space check comes before any write, so at most a lock file may have been made.
    EXPECT_LE(entries, 1u) << "files were written (the lock file may stay)";
}

// The lists readers share, as the control reads them and the parser checks them: contiguous, in
// order, as even as ten allows. The control's lines parse as a run of that many readers.
TEST(Control, SplitsTheTenFilesIntoContiguousListsAndPrintsTheProgramsLines) {
    // starts holds each reader's first file and then 10, so each consecutive pair bounds one list.
    const struct {
        int readers;
        std::vector<int> starts; // each list's first file, then 10
    } cases[] = {{1, {0, 10}},
                 {2, {0, 5, 10}},
                 {3, {0, 4, 7, 10}},
                 {4, {0, 3, 6, 8, 10}},
                 {10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}};
    harness::ScratchDir dir;
    harness::MakeTenFiles(dir.path(), 4096);
    for (const auto& c : cases) {
        std::vector<int> starts;
        // Asking for reader number readers gives 10, which closes the last list.
        for (int reader = 0; reader <= c.readers; ++reader) {
            starts.push_back(tools::FirstFileOfReader(reader, c.readers));
        }
        EXPECT_EQ(starts, c.starts) << c.readers;
        // The control reads ten 4 KiB files with that many readers, and its output must parse as a
        // run of that reader count, ParseRunOutput's third argument.
        const harness::Captured run = harness::RunProgram(
            {built::ControlSeq, "--readers", std::to_string(c.readers)}, dir.path());
        ASSERT_EQ(run.status, 0) << c.readers << ": " << run.err;
        tools::RunOutput output;
        EXPECT_EQ(tools::ParseRunOutput(run.out, &output, c.readers), "") << run.out;
    }
}

// A six-run text summary, then a two-run JSON report of a directory with a hostile name. The
// report is validated against the schema, merged, checked, relabelled, tampered with and exported
// as CSV.
TEST(Compare, SummarisesRunsAsTextJsonAndChart) {
    harness::ScratchDir dir;
    harness::MakeTenFiles(dir.path(), 64 << 10);
    harness::ScratchDir output;

    // With only --runs given, the text covers both readrace_seq and readrace_nobuf.
    const harness::Captured text =
        harness::RunProgram({built::Compare, "--runs", "6", dir.path()}, ".");
    ASSERT_EQ(text.status, 0) << text.err;
    // Only lines printed whatever verdict this machine's timings give.
    for (const char* part :
         {"6 runs of each", "readrace_seq\n", "readrace_nobuf\n", "per-file median ms",
          "of 6 runs; Parallel was worse in", "speed-up (serial / parallel total): median ",
          " over 6 runs; 95% CI ", "\n  storage: ",
          "\n  control: readrace_control_nobuf (one reader, then the same serial phase): "}) {
        EXPECT_NE(text.out.find(part), std::string::npos) << part << "\n" << text.out;
    }

    // A name no JSON writer may pass through raw: quote, backslash, tab, newline, 0xFF 0xFE.
    const std::string hostile = output / "a\"b\\c\td\ne\xff\xfe";
    // The hostile name is a real directory holding the ten files, so the path reaches the report.
    ASSERT_EQ(mkdir(hostile.c_str(), 0755), 0);
    harness::MakeTenFiles(hostile, 64 << 10);
    const std::string svg = output / "chart.svg";
    const std::string markdown = output / "summary.md";
    // Only readrace_nobuf, two runs, no eviction and no control, plus SVG, Markdown and a label;
    // --bin points at the built programs.
    const harness::Captured json = harness::RunProgram(
        {built::Compare, "--runs=2", "--deliverable=nobuf", "--json", "--no-evict", "--no-control",
         "--svg", svg, "--markdown", markdown, "--label", "rack 7", "--bin", built::Bin, hostile},
        ".");
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(ReadText(svg).substr(0, 4), "<svg");
    EXPECT_NE(ReadText(markdown).find("| 64 KiB | readrace_nobuf | 2 |"), std::string::npos)
        << ReadText(markdown);
    // In the JSON, the path has its quote, backslash, tab and newline escaped, and each of 0xFF
    // and 0xFE replaced with U+FFFD.
    EXPECT_NE(json.out.find("\\\"b\\\\c\\td\\ne\xef\xbf\xbd\xef\xbf\xbd"), std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"order_bias\": null"), std::string::npos) << "--no-control";
    // virtual may be true, false or null, and hypervisor a string or null, matching the three
    // states of MachineFacts.
    EXPECT_TRUE(std::regex_search(json.out, std::regex("\"virtual\": (true|false|null),\n *"
                                                       "\"hypervisor\": (\"[^\"]*\"|null),")))
        << json.out;
    const std::string jsonPath = output / "compare.json";
    std::ofstream(jsonPath) << json.out;
    // Validates the saved report against built::Schema with Python's jsonschema; the paths are
    // wrapped in single quotes for the shell.
    const std::string validate = "/usr/bin/python3 -c 'import json, sys, jsonschema; "
                                 "jsonschema.validate(json.load(open(sys.argv[1])), "
                                 "json.load(open(sys.argv[2])))' '" +
                                 jsonPath + "' '" + built::Schema + "'";
    // Without jsonschema the test stops here, skipped or failed under CI, so the merge and check
    // steps below do not run.
    if (system("/usr/bin/python3 -c 'import jsonschema' 2>/dev/null") != 0) {
        if (harness::InCi()) {
            FAIL() << "python3-jsonschema is not installed";
        }
        GTEST_SKIP() << "no schema check: apt-get install python3-jsonschema";
    }
    EXPECT_EQ(system(validate.c_str()), 0) << json.out;
    EXPECT_NE(json.out.find("\"name\": \"readrace_nobuf\""), std::string::npos);
    // --deliverable=nobuf leaves readrace_seq out of the report altogether.
    EXPECT_EQ(json.out.find("readrace_seq"), std::string::npos);

    const harness::Captured merged =
        harness::RunProgram({built::Compare, "--merge", jsonPath, "--markdown", markdown}, ".");
    ASSERT_EQ(merged.status, 0) << merged.err;
    // A merge of one report prints a header beginning "host" and one row that shows the label.
    EXPECT_EQ(harness::SplitLines(merged.out).size(), 2u) << merged.out;
    EXPECT_EQ(merged.out.substr(0, 4), "host");
    EXPECT_NE(merged.out.find("  rack 7  "), std::string::npos) << merged.out;
    EXPECT_NE(ReadText(markdown).find("| readrace_nobuf |"), std::string::npos);
    // --check works the verdict out again from the report's runs and compares it with the stated
    // one; two runs give unclear.
    const harness::Captured checked =
        harness::RunProgram({built::Compare, "--check", jsonPath}, ".");
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_EQ(checked.out, jsonPath + ": verified (readrace_nobuf: unclear over 2 runs)\n");

    // The same host under another label is another row; an edited verdict is named.
    std::string other = json.out, edited = json.out;
    // "rack 7" is 6 characters. The new label has a leading '=', a comma and quotes escaped for
    // JSON.
    other.replace(other.find("rack 7"), 6, "=rack, \\\"8\\\"");
    // 20 is the length of "verdict": "unclear" with its quotes; only the first verdict, the
    // speed-up's, is changed.
    edited.replace(edited.find("\"verdict\": \"unclear\""), 20, "\"verdict\": \"parallel\"");
    std::ofstream(output / "other.json") << other;
    std::ofstream(output / "edited.json") << edited;
    const std::string csv = output / "runs.csv";
    // Grouped by program, the two reports form one row, while the CSV holds a row for every run.
    const harness::Captured both =
        harness::RunProgram({built::Compare, "--merge", "--group-by", "program", "--csv", csv,
                             jsonPath, output / "other.json"},
                            ".");
    EXPECT_EQ(both.status, 0) << both.err;
    // Every run a row, and a label with a comma and quotes as it was, read back by Python's csv,
    // but for the quote that keeps a spreadsheet from running it as a formula.
    const std::string labels =
        "/usr/bin/python3 -c 'import csv, sys; rows = list(csv.DictReader("
        "open(sys.argv[1], newline=\"\"))); sys.exit(len(rows) != 4 or "
        "{r[\"label\"] for r in rows} != {\"rack 7\", \"\\x27=rack, \\\"8\\\"\"})' '" +
        csv + "'";
    // Two runs in each of two reports make 4 rows; the second label must come back with an
    // apostrophe (\x27) in front.
    EXPECT_EQ(system(labels.c_str()), 0) << ReadText(csv);
    // The row is matched with its exact spacing, so column widths matter here.
    EXPECT_NE(
        both.out.find("\nreadrace_nobuf  2      2        0%        0%      0%          100%  "),
        std::string::npos)
        << both.out;
    // One report verified and one not make the status 1. The last line names the edited file, the
    // JSON pointer of the verdict, its claim and what the runs give.
    const harness::Captured wrong =
        harness::RunProgram({built::Compare, "--check", jsonPath, output / "edited.json"}, ".");
    EXPECT_EQ(wrong.status, 1) << wrong.err;
    EXPECT_EQ(
        harness::SplitLines(wrong.out).back(),
        output / "edited.json" +
            ": /deliverables/0/summary/speedup/verdict says parallel; its 2 runs give unclear");
}

// A sweep of two tiny sizes: its table, its JSON and its chart, and nothing left behind.
TEST(Compare, SweepsSizesInScratchSpace) {
    harness::ScratchDir scratch;
    harness::ScratchDir output;
    const std::string svg = output / "sweep.svg";
    // The sizes are listed largest first; each size's files are made in scratch and gone
    // afterwards.
    const harness::Captured text = harness::RunProgram(
        {built::Compare, "--sizes", "64KiB,4KiB", "--runs", "2", "--svg", svg, scratch.path()},
        ".");
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("\n4 KiB      readrace_seq "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\n64 KiB     readrace_nobuf "), std::string::npos) << text.out;
    EXPECT_NE(ReadText(svg).find("against file size"), std::string::npos);
    EXPECT_TRUE(harness::Snapshot(scratch.path()).empty()) << "the sweep left files behind";

    // With --keep the files stay, in a single "readrace-sweep-" folder with one entry per size.
    const harness::Captured json =
        harness::RunProgram({built::Compare, "--sizes=4KiB,64KiB", "--runs=1", "--json",
                             "--deliverable", "seq", "--keep", scratch.path()},
                            ".");
    ASSERT_EQ(json.status, 0) << json.err;
    for (const char* part : {"\"sweep\": [", "\"size_bytes\": 4096", "\"size_bytes\": 65536"}) {
        EXPECT_NE(json.out.find(part), std::string::npos) << part;
    }
    const auto kept = harness::Snapshot(scratch.path());
    ASSERT_EQ(kept.size(), 1u) << "the sweep's one folder";
    EXPECT_EQ(kept.begin()->first.rfind("readrace-sweep-", 0), 0u) << kept.begin()->first;
    EXPECT_EQ(harness::Snapshot(scratch / kept.begin()->first).size(), 2u)
        << "--keep keeps both sizes' files";
    // Merged, each size's row names the folder its runs were made in.
    harness::ScratchDir reports;
    const std::string report = reports.path() + "/sweep.json";
    std::ofstream(report) << json.out;
    // Merged from a file, each size becomes its own row after the header: three lines for two
    // sizes.
    const harness::Captured merged = harness::RunProgram({built::Compare, "--merge", report}, ".");
    const std::vector<std::string> rows = harness::SplitLines(merged.out);
    ASSERT_EQ(rows.size(), 3u) << merged.out;
    for (size_t i = 1; i < rows.size(); ++i) {
        // Each row must name the folder of its own size, "readrace-4096B" or "readrace-65536B".
        const bool small = rows[i].find(" 4 KiB ") != std::string::npos;
        EXPECT_NE(rows[i].find(small ? "readrace-4096B " : "readrace-65536B "), std::string::npos)
            << rows[i];
    }
}

TEST(Compare, StopsAtARunThatFailsAndShowsItsDiagnostics) {
    harness::ScratchDir dir;
    harness::MakeTenFiles(dir.path(), 4096);
    // A JSON file that is not a report, for the merge that expects /machine.
    std::ofstream(dir / "other.json") << "{\"deliverables\": []}";
    harness::ScratchDir empty;
    struct {
        const char* title;
        std::vector<std::string> arguments;
        int status;
        std::string message;
    } const cases[] = {
        {"no files", {empty.path()}, 2, "0.tmp"},
        {"no such deliverable directory",
         {"--bin", empty.path(), dir.path()},
         2,
         "cannot find readrace_seq"},
        {"bad --runs", {"--runs", "0", dir.path()}, 2, "--runs"},
        {"bad --runs=", {"--runs=some", dir.path()}, 2, "--runs: takes auto or"},
        {"bad --deliverable", {"--deliverable", "all", dir.path()}, 2, "--deliverable"},
        {"unknown option",
         {"--rnus", "2", dir.path()},
         2,
         "unknown option --rnus; did you mean --runs?"},
        {"a merge of something else", {"--merge", dir / "0.tmp"}, 2, "0.tmp: not a report"},
        {"a merge of other JSON", {"--merge", dir / "other.json"}, 2, "/machine is missing"},
        {"a sweep of a bad size", {"--sizes", "4KiB,5GiB", empty.path()}, 2, "'5GiB'"},
    };
    // Bad arguments and unusable input exit 2 with a message on standard error.
    for (const auto& c : cases) {
        std::vector<std::string> command = {built::Compare};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        const harness::Captured run = harness::RunProgram(command, ".");
        EXPECT_EQ(run.status, c.status) << c.title << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.title << ": " << run.err;
    }
    // A run that reports a file it could not read stops the comparison.
    ASSERT_EQ(truncate((dir / "6.tmp").c_str(), 0xFFFFFFFF), 0);
    const harness::Captured failed =
        harness::RunProgram({built::Compare, "--runs", "2", dir.path()}, ".");
    // The comparison stops with status 1, names the deliverable, run and exit status, passes on
    // the program's own diagnostic, and prints nothing on standard output.
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("readrace_seq, run 1: exit status 1"), std::string::npos)
        << failed.err;
    EXPECT_NE(failed.err.find("readrace_seq: 6.tmp: not read: the low 32 bits"), std::string::npos)
        << failed.err;
    EXPECT_EQ(failed.out, "");
}

// The benchmark's figures are measurements, not assertions: only that it runs and prints them.
TEST(Bench, RunsAndPrintsEveryFigure) {
    harness::ScratchDir dir;
    // --quick, with a scratch directory for its files; only exit 0 and each section's heading are
    // checked.
    const harness::Captured run =
        harness::RunProgram({built::Bench, "--quick", "--dir", dir.path()}, ".");
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    for (const char* part : {"1. empty files", "2. cached", "3. direct", "4. verdict against fio",
                             "peak memory (getrusage)", "bound, two largest files"}) {
        EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
    }
}

} // namespace
