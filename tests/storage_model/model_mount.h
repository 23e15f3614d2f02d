// The device model's ten files mounted through FUSE, for any test that needs storage whose
// timing it sets; unmounted and stopped when it goes, a failed test included.
#pragma once

#include "harness.h"

#include <string>
#include <vector>

namespace storage_model {

// "" where the file models can be mounted here, else why not.
std::string FileModelsMissing();

struct MountedModel {
    std::string point;
    int server = -1;
    MountedModel() = default;
    MountedModel(const MountedModel&) = delete;
    MountedModel& operator=(const MountedModel&) = delete;
    ~MountedModel();
};

// Starts the model with options (model_fs's --name=value) at dir/mnt and waits for its ten
// files of size bytes; *mounted is ready where it returns true.
bool MountFileModel(const std::vector<std::string>& options, unsigned long size,
                    const harness::ScratchDir& dir, MountedModel* mounted);

} // namespace storage_model
