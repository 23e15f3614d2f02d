/*
 * Starts the FUSE device model for a test and tears it down again: FileModelsMissing says whether
 * it can run here, MountFileModel launches model_fs in the foreground at dir/mnt and polls until
 * its files appear, and MountedModel's destructor detaches the mount and stops the server it
 * recorded.
 */
#include "storage_model/model_mount.h"

#include "built.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace storage_model {

namespace {

// The last of the ten files with the requested size, so a mount serving other sizes is not taken
// for this one.
bool Mounted(const std::string& point, unsigned long size) {
    struct stat status;
    return stat((point + "/9.tmp").c_str(), &status) == 0 && (unsigned long)status.st_size == size;
}

} // namespace

std::string FileModelsMissing() {
    if (*built::ModelFs == '\0') {
        return "FUSE is not built (apt-get install libfuse3-dev fuse3)";
    }
    if (access("/dev/fuse", R_OK | W_OK) != 0 || geteuid() != 0) {
        return "the storage models are mounted as root through /dev/fuse";
    }
    return "";
}

MountedModel::~MountedModel() {
    // MNT_DETACH unmounts even while files are still open; it is skipped when no server was
    // started.
    if (server >= 0 && umount2(point.c_str(), MNT_DETACH) != 0) {
        ADD_FAILURE() << "umount " << point << ": " << strerror(errno);
    }
    harness::StopProgram(server);
}

bool MountFileModel(const std::vector<std::string>& options, unsigned long size,
                    const harness::ScratchDir& dir, MountedModel* mounted) {
    mounted->point = dir / "mnt";
    mkdir(mounted->point.c_str(), 0755);
    std::vector<std::string> command = {built::ModelFs, "--size=" + std::to_string(size)};
    command.insert(command.end(), options.begin(), options.end());
    command.insert(command.end(), {mounted->point, "-f"});
    mounted->server = harness::StartProgram(command, dir.path(), dir / "server.out");
    // Polls every 20 ms for up to 20 s; on timeout it returns false, but the server is already
    // recorded, so the destructor still stops it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Mounted(mounted->point, size) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Mounted(mounted->point, size);
}

} // namespace storage_model
