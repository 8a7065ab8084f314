// A file system of a few kilobytes (a tmpfs mounted in a temporary folder),
// to see what a full disk does to a writer. Mounting needs the right to
// mount; without it ok() is false and the test is skipped.
#pragma once

#include <sys/mount.h>

#include <string>

#include "tests/tools/test_files.h"

namespace testfiles {

class SmallDisk {
public:
    explicit SmallDisk(int kilobytes) {
        const std::string options = "size=" + std::to_string(kilobytes) + "k";
        ok_ = ::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (ok_) ::umount(dir_.path().c_str());
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ok() const { return ok_; }
    std::string file(const std::string& name) const { return dir_.file(name); }

private:
    TempDir dir_;
    bool ok_ = false;
};

}  // namespace testfiles
