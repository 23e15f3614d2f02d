// readrace_control_seq and readrace_control_nobuf: the programs' own per-file step, open hint and
// lines, with the first phase read by --readers threads over contiguous lists of the ten files
// (one reader by default: 0.tmp to 9.tmp in order), then the programs' own serial phase. With one
// reader both phases do the same work one after the other, so its speed-up shows how much the
// order alone favours a phase: whatever storage keeps from the first phase serves the second.
#include "readrace.h"

#include "common/command_line.h"
#include "common/file_set.h"
#include "common/output_file.h"
#include "common/phase_counters.h"
#include "common/safe_text.h"

#include <cwchar>
#include <string>

#ifndef READRACE_OPEN_FLAGS
#error "READRACE_OPEN_FLAGS must be set to the control's open hint"
#endif
#if !defined(READRACE_NAME) || !defined(READRACE_CONTROL) || !defined(READRACE_MIRRORS)
#error "READRACE_NAME and READRACE_CONTROL must name the control, READRACE_MIRRORS its program"
#endif

extern const DWORD OpenFlags = READRACE_OPEN_FLAGS;
extern const wchar_t DeliverableName[] = READRACE_NAME;

namespace {

constexpr int MostReaders = 10;
// The programs' wait for their workers, and their serial phase's two lists.
constexpr DWORD WaitLimitMs = 60000;
constexpr const wchar_t* Names[MostReaders] = {L"0.tmp", L"1.tmp", L"2.tmp", L"3.tmp", L"4.tmp",
                                               L"5.tmp", L"6.tmp", L"7.tmp", L"8.tmp", L"9.tmp"};
const wchar_t* const FirstList[6] = {L"0.tmp", L"1.tmp", L"2.tmp", L"3.tmp", L"4.tmp", NULL};
const wchar_t* const SecondList[6] = {L"5.tmp", L"6.tmp", L"7.tmp", L"8.tmp", L"9.tmp", NULL};

// For each count of readers, its lists one after another, each ending in NULL: contiguous, as
// readrace_compare expects them (FirstFileOfReader). Constant and static, as the programs' own
// lists are: a worker that outlives the wait may still read its list when main returns.
struct ListTable {
    const wchar_t* slots[MostReaders][2 * MostReaders];
};

constexpr ListTable MakeListTable() {
    ListTable table{};
    for (int count = 1; count <= MostReaders; ++count) {
        int slot = 0;
        for (int r = 0; r < count; ++r) {
            for (int file = tools::FirstFileOfReader(r, count);
                 file < tools::FirstFileOfReader(r + 1, count); ++file) {
                table.slots[count - 1][slot++] = Names[file];
            }
            table.slots[count - 1][slot++] = NULL;
        }
    }
    return table;
}

constexpr ListTable Lists = MakeListTable();

struct Readers {
    int count;
    FileList lists[MostReaders];
    wchar_t subjects[MostReaders][40]; // "thread for 0.tmp to 4.tmp", for its diagnostics
};

void SplitFiles(int count, Readers* readers) {
    readers->count = count;
    const wchar_t* const* slot = Lists.slots[count - 1];
    for (int r = 0; r < count; ++r) {
        const int first = tools::FirstFileOfReader(r, count);
        const int last = tools::FirstFileOfReader(r + 1, count) - 1;
        readers->lists[r] = slot;
        swprintf(readers->subjects[r], 40, L"thread for %ls to %ls", Names[first], Names[last]);
        slot += last - first + 2;
    }
}

// The first phase, as the programs time theirs: threads made suspended, the counter read, all
// resumed, waited for, the counter read again. Returns its total; *failures gains the files its
// readers could not read whole, *cutShort whether the wait ended before every reader had.
Ticks ReadFirstPhase(const Readers& readers, DWORD* failures, bool* cutShort) {
    HANDLE threads[MostReaders];
    DWORD createErrors[MostReaders];
    for (int r = 0; r < readers.count; ++r) {
        threads[r] =
            CreateThread(NULL, 0, ReadFileList, (LPVOID)readers.lists[r], CREATE_SUSPENDED, NULL);
        createErrors[r] = threads[r] == NULL ? GetLastError() : NO_ERROR;
    }
    const unsigned long long start = ReadCycleCounter();
    for (int r = 0; r < readers.count; ++r) {
        ResumeThread(threads[r]);
    }
    const DWORD waited = WaitForMultipleObjects((DWORD)readers.count, threads, TRUE, WaitLimitMs);
    const unsigned long long stop = ReadCycleCounter();
    const DWORD waitError = waited == WAIT_FAILED ? GetLastError() : NO_ERROR;
    const Ticks total = (Ticks)(stop - start);
    wprintf(L"Parallel total time: %lld\n", total);

    for (int r = 0; r < readers.count; ++r) {
        if (threads[r] == NULL) {
            ReportSystemFailure(readers.subjects[r], L"cannot create", createErrors[r]);
        }
    }
    *cutShort = waited >= WAIT_OBJECT_0 + (DWORD)readers.count;
    if (waited == WAIT_TIMEOUT) {
        ReportFailure(L"parallel phase", L"cut short after 60000 ms; its total and the outcome "
                                         L"are not valid");
    } else if (*cutShort) {
        ReportSystemFailure(L"parallel phase",
                            L"cut short, its total and the outcome are not valid; the wait failed",
                            waitError);
    }
    for (int r = 0; r < readers.count; ++r) {
        DWORD failed = 0;
        if (!*cutShort && GetExitCodeThread(threads[r], &failed)) {
            *failures += failed;
        }
        CloseHandle(threads[r]);
    }
    return total;
}

// The device's counters now, into *counters; false where there is no device to ask or it did
// not answer.
bool MarkCounters(const tools::StorageDevice* device, tools::StorageCounters* counters) {
    return device != nullptr && tools::ReadStorageCounters(*device, counters);
}

// The phases' deltas from the marks taken before, between and after them.
tools::PhaseCounters PhasesOf(const tools::StorageDevice& device, const bool marked[3],
                              const tools::StorageCounters marks[3]) {
    tools::PhaseCounters phases;
    phases.measured = marked[0] && marked[1] && marked[2];
    phases.unmeasured = !device.unmeasured.empty() ? device.unmeasured
                        : phases.measured          ? ""
                                                   : "the device's counters stopped answering";
    if (phases.measured) {
        phases.first = tools::CountersDelta(marks[0], marks[1]);
        phases.serial = tools::CountersDelta(marks[1], marks[2]);
    }
    return phases;
}

// The command line, into *count and *countersPath: -1 to go on, else the status to exit with
// (0 after --help or --version, 2 after a usage mistake or a counters file it cannot make).
int ParseControlLine(int argc, char** argv, int* count, std::string* countersPath) {
    const std::string program = READRACE_CONTROL, mirrored = READRACE_MIRRORS;
    CLI::App app("Reads 0.tmp to 9.tmp in the current directory with " + mirrored +
                     "'s per-file step and open hint, and prints its lines. The first phase "
                     "reads the ten files with --readers threads, each over a contiguous part; "
                     "the serial phase reads them as " +
                     mirrored + " does.",
                 program);
    tools::AddVersion(app);
    app.add_option("--readers", *count, "the first phase's threads, 1 to 10")
        ->type_name("N")
        ->capture_default_str()
        ->check(CLI::Range(1, MostReaders));
    app.footer("Examples:\n"
               "  cd /data/bench && " +
               program +
               "\n"
               "      one reader, then the serial phase: its speed-up is the phases' order's bias\n"
               "  cd /data/bench && " +
               program +
               " --readers 4\n"
               "      four readers at once over 0.tmp to 2.tmp, 3.tmp to 5.tmp, 6.tmp to 7.tmp\n"
               "      and 8.tmp to 9.tmp, then the serial phase");
    app.add_option("--counters", *countersPath,
                   "write what the device under the files did in each phase to FILE (JSON): "
                   "its counters, read outside the timed phases")
        ->type_name("FILE");
    const int parsed = tools::ParseCommandLine(app, argc, argv);
    if (parsed >= 0) {
        return parsed;
    }
    if (!countersPath->empty()) {
        if (const std::string problem = tools::CheckWritable(*countersPath); !problem.empty()) {
            tools::Complain(program, *countersPath, "cannot write: " + problem);
            return 2;
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string program = READRACE_CONTROL;
    int count = 1;
    std::string countersPath;
    if (const int status = ParseControlLine(argc, argv, &count, &countersPath); status >= 0) {
        return status;
    }
    Readers readers;
    SplitFiles(count, &readers);
    // Found before any phase, so that no search runs between a phase's marks.
    tools::StorageDevice device;
    if (!countersPath.empty()) {
        std::vector<std::string> files;
        for (int i = 0; i < tools::FileCount; ++i) {
            files.push_back(tools::FileName(i));
        }
        device = tools::FindStorageDevice(".", files);
    }
    const tools::StorageDevice* counted =
        device.unmeasured.empty() && !countersPath.empty() ? &device : nullptr;
    PrepareOutput();

    DWORD failures = 0;
    bool cutShort = false;
    tools::StorageCounters marks[3];
    bool marked[3] = {};
    marked[0] = MarkCounters(counted, &marks[0]);
    const Ticks firstTotal = ReadFirstPhase(readers, &failures, &cutShort);
    marked[1] = MarkCounters(counted, &marks[1]);

    const unsigned long long serialStart = ReadCycleCounter();
    const DWORD firstFailures = ReadFileList((LPVOID)FirstList);
    const DWORD secondFailures = ReadFileList((LPVOID)SecondList);
    const unsigned long long serialStop = ReadCycleCounter();
    const Ticks serialTotal = (Ticks)(serialStop - serialStart);
    marked[2] = MarkCounters(counted, &marks[2]);
    wprintf(L"Serial total time: %lld\n", serialTotal);
    failures += firstFailures + secondFailures;

    PrintOutcome(firstTotal, serialTotal);

    DWORD outputError = NO_ERROR;
    const bool outputWritten = FinishOutput(&outputError);
    if (!outputWritten) {
        ReportSystemFailure(L"standard output", L"cannot write", outputError);
    }
    bool countersWritten = true;
    if (!countersPath.empty()) {
        const std::string problem = tools::WriteFileWhole(
            countersPath, tools::PhaseCountersText(PhasesOf(device, marked, marks)));
        countersWritten = problem.empty();
        if (!countersWritten) {
            tools::Complain(program, countersPath, "cannot write: " + problem);
        }
    }
    return failures == 0 && !cutShort && outputWritten && countersWritten ? 0 : 1;
}
