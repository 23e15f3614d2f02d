// readrace on disk images under the kernel's whole I/O path, whose device the project's FUSE
// model serves: the answer and its reason must follow from the model's physics.
#include "built.h"
#include "harness.h"
#include "reports/report_reader.h"
#include "storage_model/loop_disk.h"
#include "storage_model/model_checks.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>

namespace {

using storage_model::CheckAnswer;

// Disk images under the kernel's whole I/O path: the model serves an image to a loop device
// with direct I/O, ext4 is made on it, and readrace reads its files through a real page cache,
// readahead, O_DIRECT and block-device counters. Each file is one request of 64 KiB. A model may
// keep what it served (cache), as a disk's buffer does, and the files may be made with
// readrace_prepare --device-cache.
struct DiskModel {
    const char* name;
    unsigned lanes, latencyUs, switchUs;
    unsigned long cache;      // bytes the model keeps of what it served; 0 for none
    const char* deviceCache;  // readrace_prepare --device-cache, or "" for none
    const char* side;         // readrace_nobuf's own verdict, or "" where no side is implied
    double low, high;         // where its median may lie
    const char* orderFree;    // its order-free verdict, "" for the same as side
    double freeLow, freeHigh; // where the order-free median may lie; 0 and 0 unchecked
    const char* reason;       // what the device did with two readers, "" where unchecked
};

// Two lanes: two readers' requests are served at once, 2x. One lane that moves the head for any
// request but the next bytes: serially ext4's files, made one after another on a fresh file
// system, lie end to end, so a run moves about once (10 x 2 ms + 6 ms); in parallel every
// request moves (10 x 8 ms): 0.33x. The bands are the file models': turnarounds lift the
// queued case, a busy machine pulls 2 down. With a cache of 1 MiB the ten files' 640 KiB stay in
// it: by default every run after the first reads the cache; with 2 MiB read before every run
// each run's first phase reads the disk and its serial phase the cache, so a program's own
// speed-up says serial whatever the disk, while the order-free answer, cold first phases alone,
// still says what the disk does.
// The reason, from the device's counters over first phases alone: on two lanes two readers keep
// two requests in flight and each takes its 5 ms, as with one reader (at once); on the seeking
// lane two requests are in flight, each waits for the other and moves the head, 2 x 8 ms against
// 2 ms (one at a time, with moves). Where the model's cache serves the first phase no figure
// follows from the lanes: the device answers from memory, ten requests in about a millisecond,
// under what the counters resolve (too quick); the device cache's reads before each run leave
// the first phase cold.
const DiskModel DiskModels[] = {
    {"disk image, two lanes, 5 ms a request", 2, 5000, 0, 0, "", "parallel", 1.5, 2.3, "", 0, 0,
     "at_once"},
    {"disk image, one lane, 2 ms a request, 6 ms to move", 1, 2000, 6000, 0, "", "serial", 0.25,
     0.6, "", 0, 0, "one_at_a_time_with_moves"},
    {"disk image, one lane, 6 ms to move, 1 MiB cache", 1, 2000, 6000, 1 << 20, "", "", 0, 0, "", 0,
     0, "too_quick"},
    {"disk image, one lane, 6 ms to move, 1 MiB cache, --device-cache 2MiB", 1, 2000, 6000, 1 << 20,
     "2MiB", "serial", 0.01, 0.3, "serial", 0.25, 0.6, "one_at_a_time_with_moves"},
    {"disk image, two lanes, 1 MiB cache, --device-cache 2MiB", 2, 10000, 0, 1 << 20, "2MiB",
     "serial", 0.01, 0.5, "parallel", 1.5, 2.3, "at_once"},
};

unsigned long long ServedBytes(const std::string& point) {
    std::ifstream in(point + "/served");
    unsigned long long served = 0;
    in >> served;
    return served;
}

// The figures of a count, for the table in docs/file-systems.md.
void PrintPhysics(const char* model, const std::string& name, const tools::Json& p) {
    if (p.is_object()) {
        const tools::Json& busy = p["busy_share"];
        printf("device: %s | %s | %d readers | %.1f in flight | %.2f ms a request | busy %s | "
               "%.1f requests a file\n",
               model, name.c_str(), p["readers"].get<int>(), p["in_flight"]["median"].get<double>(),
               p["ms_a_request"]["median"].get<double>(),
               busy.is_object() ? std::to_string(busy["median"].get<double>()).c_str() : "-",
               p["requests_per_file"]["median"].get<double>());
    }
}

// A program's reason against the model's physics: its kind, and each file one request.
void CheckReason(const char* model, const std::string& name, const char* kind,
                 const tools::Json& reason) {
    ASSERT_TRUE(reason.is_object()) << "a loop device's counters can be read";
    printf("reason: %s | %s | %s | %s\n", model, name.c_str(),
           reason["kind"].get<std::string>().c_str(),
           reason["sentence"].get<std::string>().c_str());
    PrintPhysics(model, name, reason["one_reader"]);
    PrintPhysics(model, name, reason["two_readers"]);
    EXPECT_EQ(reason["kind"], kind) << reason["sentence"];
    if (reason["kind"] == "too_quick") {
        return;
    }
    for (const char* count : {"one_reader", "two_readers"}) {
        SCOPED_TRACE(count);
        EXPECT_NEAR(reason[count]["requests_per_file"]["median"].get<double>(), 1.0, 0.2);
        EXPECT_NEAR(reason[count]["request_bytes"]["median"].get<double>(), 65536, 8192);
    }
    // One reader has one request in flight; two readers two, where the device had them at once
    // or kept them waiting.
    EXPECT_NEAR(reason["one_reader"]["in_flight"]["median"].get<double>(), 1.0, 0.25);
    EXPECT_NEAR(reason["two_readers"]["in_flight"]["median"].get<double>(), 2.0, 0.4);
}

// readrace_nobuf's summary against the model's physics.
void CheckUnbuffered(const DiskModel& model, const tools::Json& summary) {
    const tools::Json& bias = summary["order_bias"];
    const tools::Json& free = summary["first_phase"];
    EXPECT_EQ(summary["bypass_honoured"], true);
    EXPECT_NEAR(summary["storage"]["read_ratio"].get<double>(), 2.0, 0.1);
    if (*model.side != '\0') {
        const double median = summary["speedup"]["median"];
        EXPECT_EQ(summary["speedup"]["verdict"], model.side);
        EXPECT_GE(median, model.low);
        EXPECT_LE(median, model.high);
        EXPECT_EQ(free["verdict"], *model.orderFree != '\0' ? model.orderFree : model.side)
            << free["conclusion"];
    }
    if (model.freeHigh > 0) {
        EXPECT_GE(free["median"].get<double>(), model.freeLow);
        EXPECT_LE(free["median"].get<double>(), model.freeHigh);
    }
    if (model.cache == 0) {
        // The model keeps nothing, so the same reads take about the same time first and second:
        // the control's median within 25% of 1, or an interval that still holds 1. A busy
        // machine slows the first phase, read by a thread just made, more than the serial
        // phase's old one: beside two busy processes the seeking lane's control came to 0.81 to
        // 0.86, where a cache that kept the files gives 0.35 or less.
        const double median = bias["median"];
        const bool holdsOne = bias["ci95"].is_array() && bias["ci95"][0].get<double>() <= 1 &&
                              bias["ci95"][1].get<double>() >= 1;
        EXPECT_TRUE(std::abs(median - 1.0) <= 0.25 || holdsOne) << bias["conclusion"];
    } else if (*model.deviceCache != '\0') {
        // Each run's first phase read the disk, its serial phase the cache.
        EXPECT_EQ(bias["verdict"], "serial") << bias["conclusion"];
    }
}

// One program's summary against the disk model's physics; the bytes its runs and its control's
// say they read.
double CheckDiskProgram(const DiskModel& model, const tools::Json& d) {
    const tools::Json& summary = d["summary"];
    const std::string name = d["name"], verdict = summary["speedup"]["verdict"];
    const std::string conclusion = summary["speedup"]["conclusion"];
    const double median = summary["speedup"]["median"];
    SCOPED_TRACE(name + ": " + conclusion);
    double reported = 0;
    // The controls beside each program read from the same device.
    for (const tools::Json& runs :
         {d["runs"], d["control"]["runs"], d["control_two_readers"]["runs"]}) {
        for (const tools::Json& run : runs) {
            const tools::Json& storage = run["storage"];
            EXPECT_TRUE(storage.is_object());
            reported += storage.is_object() ? storage["bytes_read"].get<double>() : 0;
        }
    }
    const tools::Json& bias = summary["order_bias"];
    const double biasMedian = bias["median"];
    printf("model: %s | %s | median %.3f | %s | %d runs | read %.2fx | control %.3f, %s\n",
           model.name, name.c_str(), median, verdict.c_str(), summary["runs"].get<int>(),
           summary["storage"]["read_ratio"].get<double>(), biasMedian,
           bias["verdict"].get<std::string>().c_str());
    const tools::Json& free = summary["first_phase"];
    printf("model: %s | %s | order-free %.3f, %s\n", model.name, name.c_str(),
           free["median"].get<double>(), free["verdict"].get<std::string>().c_str());
    if (model.cache > 0) {
        EXPECT_NE(conclusion.find("kept what it served"), std::string::npos);
    }
    CheckReason(model.name, name, model.reason, d["reason"]);
    if (name == "readrace_nobuf") {
        CheckUnbuffered(model, summary);
        if (*model.side != '\0') {
            const bool band = model.freeHigh > 0;
            CheckAnswer(*model.orderFree != '\0' ? model.orderFree : model.side,
                        band ? model.freeLow : model.low, band ? model.freeHigh : model.high, d);
        }
    } else {
        // readrace_seq's serial phase read the cache, and the counters showed it.
        EXPECT_NEAR(summary["storage"]["read_ratio"].get<double>(), 1.0, 0.1);
        EXPECT_NE(conclusion.find("; but its serial phase read what the parallel phase had "
                                  "cached"),
                  std::string::npos);
        // And the control measured the page cache's bias toward the serial phase.
        EXPECT_EQ(bias["verdict"], "serial") << bias["conclusion"];
    }
    return reported;
}

// What readrace_compare said of a disk image: its report, the bytes the model served meanwhile,
// and the loop device's name.
struct DiskRun {
    tools::Json report;
    unsigned long long served = 0;
    std::string loop;
};

// Mounts the model, puts a loop device with direct I/O and ext4 over its image, makes the ten
// files, and compares with the arguments given; every mount and the loop device are undone when
// this returns.
void CompareOnDisk(const DiskModel& model, const harness::ScratchDir& dir,
                   const std::vector<std::string>& arguments, DiskRun* run) {
    const std::string point = dir / "mnt";
    mkdir(point.c_str(), 0755);
    const unsigned long image = 64ul << 20;
    const int server = harness::StartProgram(
        {built::ModelFs, "--lanes=" + std::to_string(model.lanes),
         "--latency-us=" + std::to_string(model.latencyUs),
         "--switch-us=" + std::to_string(model.switchUs), "--request=65536",
         "--cache=" + std::to_string(model.cache), "--image=" + std::to_string(image), point, "-f"},
        dir.path(), dir / "server.out");
    struct Unmount {
        std::string point;
        int server;
        ~Unmount() {
            umount2(point.c_str(), MNT_DETACH);
            harness::StopProgram(server);
        }
    } unmount{point, server};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    struct stat status;
    while (stat((point + "/disk.img").c_str(), &status) != 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The model's own folder makes no new file, so no lock file: a FUSE folder that takes no
    // locks is said once, in words, and nothing is left in it.
    const harness::Captured unlocked =
        harness::RunProgram({built::Compare, "--runs", "1", point}, dir.path());
    const std::vector<std::string> said = harness::SplitLines(unlocked.err);
    EXPECT_EQ(std::count(said.begin(), said.end(),
                         "readrace_compare: warning: " + point +
                             ": its file system takes no locks (Function not implemented), so a "
                             "second readrace run here at the same time would go unnoticed: run "
                             "one at a time"),
              1)
        << unlocked.err;
    EXPECT_EQ(stat((point + "/.readrace.lock").c_str(), &status), -1);
    harness::LoopDevice loop(point + "/disk.img", true);
    ASSERT_EQ(loop.problem, "");
    ASSERT_EQ(harness::RunCommand({"mkfs.ext4", "-q", "-F", "-E", "nodiscard", loop.path}), "");
    harness::Mount disk({loop.path}, dir / "disk");
    ASSERT_EQ(disk.problem, "");
    std::vector<std::string> prepare = {built::Prepare, "--size", "64KiB", dir / "disk/d"};
    if (*model.deviceCache != '\0') {
        prepare.insert(prepare.begin() + 1, {"--device-cache", model.deviceCache});
    }
    ASSERT_EQ(harness::RunCommand(prepare), "");
    const unsigned long long before = ServedBytes(point);
    std::vector<std::string> command = {built::Compare, "--json", "--bin", built::Bin};
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.push_back(dir / "disk/d");
    const harness::Captured compare = harness::RunProgram(command, dir.path());
    run->served = ServedBytes(point) - before;
    run->loop = loop.name;
    ASSERT_EQ(compare.status, 0) << compare.err;
    run->report = tools::Json::parse(compare.out);
}

// Compares on the model's disk and holds the report to the model's physics.
void CheckDiskModel(const DiskModel& model, const harness::ScratchDir& dir) {
    DiskRun run;
    CompareOnDisk(model, dir, {"--max-runs", "20"}, &run);
    if (run.report.is_null()) {
        return;
    }
    const tools::Json& report = run.report;
    const unsigned long long served = run.served;
    EXPECT_EQ(report["storage_devices"], tools::Json::array({run.loop}));
    // What keeps nothing is never said to; what keeps the files is, from what showed it.
    EXPECT_EQ(report["storage_kept"].is_null(), model.cache == 0) << report["storage_kept"];
    EXPECT_EQ(report["device_cache"].is_null(), *model.deviceCache == '\0');
    double reported = 0;
    for (const tools::Json& program : report["programs"]) {
        reported += CheckDiskProgram(model, program);
    }
    // What the device's counters said the runs read is what the model served them, the device
    // cache's reads between runs aside.
    if (*model.deviceCache != '\0') {
        return;
    }
    printf("model: %s | the runs' counters read %.0f bytes; the model served %llu\n", model.name,
           reported, served);
    EXPECT_NEAR(reported, (double)served, 0.1 * (double)served);
}

// "" where model disks can be made here, else why not.
std::string DiskModelsMissing() {
    if (*built::ModelFs == '\0') {
        return "FUSE is not built (apt-get install libfuse3-dev fuse3)";
    }
    std::string missing = harness::MissingForLoopDevices({"losetup", "mount", "mkfs.ext4"});
    return missing.empty() && access("/dev/fuse", R_OK | W_OK) != 0 ? "there is no /dev/fuse"
                                                                    : missing;
}

#define SKIP_WITHOUT_DISK_MODELS()                                                                 \
    if (const std::string missing = DiskModelsMissing(); !missing.empty()) {                       \
        if (harness::InCi()) {                                                                     \
            FAIL() << "CI checks readrace on model disks under loop devices, but " << missing;     \
        }                                                                                          \
        GTEST_SKIP() << missing;                                                                   \
    }

TEST(StorageModels, DiskImagesUnderTheKernelsIoPath) {
    SKIP_WITHOUT_DISK_MODELS();
    for (const DiskModel& model : DiskModels) {
        SCOPED_TRACE(model.name);
        harness::ScratchDir dir;
        CheckDiskModel(model, dir);
        EXPECT_FALSE(harness::MountLeftUnder(dir.path()));
        EXPECT_FALSE(harness::LoopDeviceLeft(dir / "mnt/disk.img"));
    }
}

// The curve's shape, from the device's counters: five lanes serve five requests at once, so up
// to five readers each request takes the lanes' 10 ms, as with one reader; ten readers of one
// request each keep ten in flight for one round of the lanes and five for the next, so each
// takes 1.5x as long on average, and Little's law gives 7.5 in flight x 10 ms / 15 ms = 5 served
// at once there too. The parallelism is named at the fewest readers within 15% of the most.
TEST(StorageModels, DiskImageCurveShowsTheLanes) {
    SKIP_WITHOUT_DISK_MODELS();
    const DiskModel five = {
        "disk image, five lanes, 10 ms a request", 5, 10000, 0, 0, "", "", 0, 0, "", 0, 0, ""};
    harness::ScratchDir dir;
    DiskRun run;
    CompareOnDisk(five, dir,
                  {"--readers", "1,2,5,10", "--program", "nobuf", "--max-runs", "20", "--level",
                   "0.05", "--margin", "20%"},
                  &run);
    EXPECT_FALSE(harness::MountLeftUnder(dir.path()));
    EXPECT_FALSE(harness::LoopDeviceLeft(dir / "mnt/disk.img"));
    ASSERT_FALSE(run.report.is_null());
    const tools::Json& reason = run.report["programs"][0]["reason"];
    ASSERT_TRUE(reason.is_object());
    const tools::Json& counts = reason["counts"];
    ASSERT_EQ(counts.size(), 4u);
    const double alone = counts[0]["ms_a_request"]["median"];
    for (const tools::Json& count : counts) {
        PrintPhysics(five.name, "readrace_nobuf", count);
        const int readers = count["readers"];
        const double longer = count["ms_a_request"]["median"].get<double>() / alone;
        const double inFlight = count["in_flight"]["median"];
        SCOPED_TRACE(std::to_string(readers) + " readers");
        // In flight follows the readers; a request's time stays flat up to the lanes.
        EXPECT_NEAR(inFlight, readers == 10 ? 7.5 : readers, readers == 1 ? 0.25 : 0.2 * readers);
        if (readers <= 5) {
            EXPECT_LE(longer, 1.25);
        } else {
            EXPECT_GE(longer, 1.3);
        }
    }
    const tools::Json& parallelism = reason["parallelism"];
    ASSERT_TRUE(parallelism.is_object());
    printf("curve: %s | %s\n", five.name, parallelism["sentence"].get<std::string>().c_str());
    EXPECT_NEAR(parallelism["requests"].get<double>(), 5.0, 1.0);
    EXPECT_EQ(parallelism["readers"], 5) << parallelism["sentence"];
}

} // namespace
