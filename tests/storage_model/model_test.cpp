// readrace against storage whose answer follows from its physics: the project's FUSE file
// system serves the ten files from a device model, and the real programs and readrace_compare
// must name the side the model implies, with a median speed-up near the model's own figure.
#include "built.h"
#include "harness.h"
#include "reports/report_reader.h"
#include "storage_model/loop_disk.h"
#include "storage_model/model_checks.h"
#include "storage_model/model_mount.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using storage_model::CheckAnswer;
using storage_model::FileModelsMissing;
using storage_model::MountedModel;

struct DeviceModel {
    const char* name;
    unsigned lanes, latencyUs, switchUs;
    unsigned long bandwidth, size, request;
    const char* side = "";    // "parallel", "serial" or "same"; "" where only the curve reads it
    double low = 0, high = 0; // where the measured median may lie
};

// What the model implies for readrace: one reader's time over that of readers at once (two,
// the programs' own). Each request holds a lane for its latency and its turn on the shared
// bandwidth. One reader: one request at a time, a switch at each of the ten files. More: on one
// lane their requests alternate, so each pays the switch; on more lanes as many are served at
// once as there are readers, up to the lanes, unless the bandwidth they share is the narrower
// path. The counts measured split the ten files evenly, so the queue keeps the lanes busy to
// the end.
double ImpliedSpeedup(const DeviceModel& m, unsigned readers = 2) {
    const double requests = 10.0 * std::ceil((double)m.size / (double)m.request);
    const double transfer = m.bandwidth > 0 ? (double)m.request * 1e6 / (double)m.bandwidth : 0;
    const double serial = requests * (m.latencyUs + transfer) + 10.0 * m.switchUs;
    const double atOnce = std::min(readers, m.lanes);
    const double parallel = readers == 1   ? serial
                            : m.lanes == 1 ? requests * (m.latencyUs + transfer + m.switchUs)
                                           : std::max(requests / atOnce * (m.latencyUs + transfer),
                                                      requests * transfer);
    return serial / parallel;
}

// The bands. What the model leaves out is the reader's turnaround between two requests (the
// reply's way back, the next open or read, a thread's wake-up): up to a few ms on a machine
// whose two cores are busy. Where requests queue for one lane or one narrow path, it leaves
// that idle in the serial phase but hides behind the other reader's request in the parallel
// phase, so it lifts the measured figure above the model's by the turnaround over a request's
// time: those bands reach that far up, and 20% below for noise. On two lanes each reader pays
// its own turnaround in both phases, but two readers waking at once on a busy machine wait
// longer for a core than one does, which pulls 2 down toward 1.6.
const DeviceModel Models[] = {
    // Two requests at once: two readers take half the time.
    {"two lanes, 20 ms a request", 2, 20000, 0, 0, 128 << 10, 64 << 10, "parallel", 1.5, 2.3},
    // One request at a time and a head to move between files: interleaving pays the switch.
    {"one lane, 1 ms a request, 9 ms to switch files", 1, 1000, 9000, 0, 256 << 10, 64 << 10,
     "serial", 0.26, 0.75},
    // One request at a time, long against the turnaround.
    {"one lane, 20 ms a request", 1, 20000, 0, 0, 64 << 10, 64 << 10, "same", 0.95, 1.3},
    // Two lanes behind one narrow path: the bandwidth decides, whoever asks.
    {"two lanes sharing 3.2 MB/s", 2, 0, 0, 3200000, 128 << 10, 64 << 10, "same", 0.95, 1.3},
};

// Where the model implies no difference, its verdicts are held to 1% each: four of them in
// each of two suites, and one reader named faster would be a false claim.
constexpr const char* SameLevel = "0.01";

// Mounts the model's ten files under dir.
bool MountFileModel(const DeviceModel& model, const harness::ScratchDir& dir,
                    MountedModel* mounted) {
    return storage_model::MountFileModel({"--lanes=" + std::to_string(model.lanes),
                                          "--latency-us=" + std::to_string(model.latencyUs),
                                          "--switch-us=" + std::to_string(model.switchUs),
                                          "--bandwidth=" + std::to_string(model.bandwidth),
                                          "--request=" + std::to_string(model.request)},
                                         model.size, dir, mounted);
}

// One program's summary against what the model implies.
void CheckFileModel(const DeviceModel& model, const tools::Json& program,
                    const std::string& markdown) {
    const tools::Json& speedup = program["summary"]["speedup"];
    const double median = speedup["median"], implied = ImpliedSpeedup(model);
    const std::string verdict = speedup["verdict"];
    SCOPED_TRACE(program["name"].get<std::string>() + ": " +
                 speedup["conclusion"].get<std::string>());
    // The figures the README's table of models comes from.
    printf("model: %s | implies %.2f | %s | median %.3f | %s | %d runs\n", model.name, implied,
           program["name"].get<std::string>().c_str(), median, verdict.c_str(),
           program["summary"]["runs"].get<int>());
    EXPECT_GE(median, model.low) << "the model implies " << implied;
    EXPECT_LE(median, model.high) << "the model implies " << implied;
    if (std::string(model.side) == "same") {
        // What the model leaves out can only favour two readers: one reader faster would be
        // the wrong side.
        EXPECT_NE(verdict, "serial");
    } else {
        EXPECT_EQ(verdict, model.side) << "the model implies " << implied;
    }
    EXPECT_TRUE(program["summary"]["storage"].is_null());
    EXPECT_EQ(program["summary"]["cached_after"], 0.0);
    EXPECT_EQ(speedup["conclusion"].get<std::string>().find("cache"), std::string::npos);
    CheckAnswer(model.side, model.low, model.high, program, markdown);
    // FUSE has no block device whose counters could say why.
    EXPECT_TRUE(program["reason"].is_null()) << program["reason"];
}

TEST(StorageModels, VerdictsAndSpeedupsFollowTheModelsPhysics) {
    if (const std::string missing = FileModelsMissing(); !missing.empty()) {
        if (harness::InCi()) {
            FAIL() << "CI checks readrace against storage models, but " << missing;
        }
        GTEST_SKIP() << missing;
    }
    for (const DeviceModel& model : Models) {
        SCOPED_TRACE(model.name);
        harness::ScratchDir dir;
        harness::Captured compare;
        {
            MountedModel mounted;
            ASSERT_TRUE(MountFileModel(model, dir, &mounted)) << "the model did not mount";
            const bool same = std::string(model.side) == "same";
            compare = harness::RunProgram({built::Compare, "--json", "--max-runs", "20", "--level",
                                           same ? SameLevel : "0.05", "--markdown", dir / "m.md",
                                           "--bin", built::Bin, mounted.point},
                                          dir.path());
        }
        ASSERT_EQ(compare.status, 0) << compare.err;
        const tools::Json report = tools::Json::parse(compare.out);
        // Nothing under FUSE has block-device counters, and nothing here is cached.
        EXPECT_TRUE(report["storage_unmeasured"].is_string());
        EXPECT_EQ(report["eviction_checked"], true);
        for (const tools::Json& program : report["programs"]) {
            CheckFileModel(model, program, harness::ReadText(dir / "m.md"));
        }
    }
}

// How many readers (readrace_compare --readers): the curve levels off where the readers fill
// the lanes and falls where they take turns at a moving head; the fewest as fast as any is the
// lanes, or one.
struct CurveModel {
    DeviceModel device;
    unsigned answer;
};
const CurveModel CurveModels[] = {
    {{"one lane, 20 ms a request", 1, 20000, 0, 0, 64 << 10, 64 << 10}, 1},
    {{"two lanes, 20 ms a request", 2, 20000, 0, 0, 128 << 10, 64 << 10}, 2},
    {{"five lanes, 20 ms a request", 5, 20000, 0, 0, 64 << 10, 64 << 10}, 5},
    {{"one lane, 1 ms a request, 9 ms to switch files", 1, 1000, 9000, 0, 256 << 10, 64 << 10}, 1},
};

// The band, on the model's figure at each count. The turnaround again: one reader pays it at
// each file while the device idles, and readers beyond the lanes hide it behind the queue,
// lifting their figure by up to 3 ms over a 20 ms request (15%), or 10 x 3 ms over one reader's
// 130 ms on the moving head (23%). Below, more readers than cores wait for one, as two did above.
constexpr double CurveLow = 0.75, CurveHigh = 1.25;
// The counts differ by 2x at least where they differ at all; a margin above those lifts keeps
// the fewest as fast the model's. At 3% they make it noise's: five readers or ten on five lanes.
constexpr const char* CurveMargin = "20%";

// Each count's first phase against one reader's, and the answer, against the model.
void CheckCurve(const CurveModel& curve, const tools::Json& report) {
    ASSERT_EQ(report["readers"].size(), 4u);
    for (const tools::Json& item : report["readers"]) {
        const unsigned readers = item["readers"];
        const tools::Json& summary = item["programs"][0]["summary"];
        const tools::Json& over = summary["first_phase"];
        const double implied = ImpliedSpeedup(curve.device, readers);
        if (readers == 1) {
            EXPECT_TRUE(over.is_null());
            continue;
        }
        // The figures of the curves' table in docs/file-systems.md.
        const tools::Json& ci = over["ci95"];
        printf("curve: %s | %u readers | implies %.2f | over one %.3f (%.2f-%.2f) | within run "
               "%.3f | %d runs\n",
               curve.device.name, readers, implied, over["median"].get<double>(),
               ci.is_array() ? ci[0].get<double>() : 0, ci.is_array() ? ci[1].get<double>() : 0,
               summary["speedup"]["median"].get<double>(), summary["runs"].get<int>());
        SCOPED_TRACE(std::to_string(readers) + " readers: " + over["verdict"].get<std::string>());
        EXPECT_GE(over["median"].get<double>(), CurveLow * implied) << "it implies " << implied;
        EXPECT_LE(over["median"].get<double>(), CurveHigh * implied) << "it implies " << implied;
        if (curve.device.switchUs > 0) {
            EXPECT_EQ(over["verdict"], "serial"); // more readers, more moves: slower
        }
    }
    const tools::Json& answer = report["readers_answer"][0];
    printf("curve: %s | %s\n", curve.device.name, answer["conclusion"].get<std::string>().c_str());
    EXPECT_EQ(answer["readers"], curve.answer) << answer["conclusion"];
}

// One program: nothing here is cached, so readrace_seq reads as readrace_nobuf does. At the 5%
// level every pair of counts has an interval from round 6, the first look; up to 20 leaves room
// for a busy machine, where one slow round stretches a pair's interval over 10 rounds (its
// least and greatest ratio) past the margin, and 10 readers were named where 5 are as fast.
TEST(StorageModels, ReadersCurveLevelsOffAtTheLanes) {
    if (const std::string missing = FileModelsMissing(); !missing.empty()) {
        if (harness::InCi()) {
            FAIL() << "CI checks readrace against storage models, but " << missing;
        }
        GTEST_SKIP() << missing;
    }
    for (const CurveModel& curve : CurveModels) {
        SCOPED_TRACE(curve.device.name);
        harness::ScratchDir dir;
        harness::Captured compare;
        {
            MountedModel mounted;
            ASSERT_TRUE(MountFileModel(curve.device, dir, &mounted)) << "the model did not mount";
            compare =
                harness::RunProgram({built::Compare, "--json", "--readers", "1,2,5,10", "--program",
                                     "nobuf", "--max-runs", "20", "--level", "0.05", "--margin",
                                     CurveMargin, "--bin", built::Bin, mounted.point},
                                    dir.path());
        }
        EXPECT_FALSE(harness::MountLeftUnder(dir.path()));
        ASSERT_EQ(compare.status, 0) << compare.err;
        CheckCurve(curve, tools::Json::parse(compare.out));
    }
}

} // namespace
