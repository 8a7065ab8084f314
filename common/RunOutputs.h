// The files a command writes in one run, put in place together when it
// completes: a run refused or stopped part-way leaves the files of the
// last run as they were.
#pragma once

#include <string>
#include <vector>

#include "platform/shell/output_temp.h"

class RunOutputs {
public:
    // Outputs written into `folders` wait until Keep().
    explicit RunOutputs(std::vector<std::string> folders) : batch_(std::move(folders)) {}

    // Puts every output of the run in place; false after a box (titled
    // `title`) naming the file that could not be, why, and what was put in
    // place before it.
    bool Keep(const std::string& title);
    // Drops the run's outputs (also done when the object goes).
    void Drop() { batch_.Discard(); }
    // The files a failed Keep put in place before the one it could not.
    const std::vector<std::string>& Placed() const { return batch_.placed(); }
    // What a failed Keep left in place, in words.
    std::string LeftInPlace() const;

private:
    shell::OutputBatch batch_;
};
