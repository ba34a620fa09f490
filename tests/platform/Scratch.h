/*
 * Gives one test its own empty folder under the system's temporary location: it is made when the
 * object is built and deleted with all its contents when the object is destroyed. On Windows a
 * name with a number from std::random_device is tried up to 100 times. Elsewhere mkdtemp builds
 * the name from a template under TMPDIR, or /tmp if TMPDIR is unset or empty. If no folder can be
 * made, the test is marked failed and Path() stays empty. Copying is deleted, so no second object
 * can remove the same folder.
 */
#pragma once
// A fresh folder for one test, removed with everything in it afterwards.

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#ifndef _WIN32
#include <sys/stat.h>
#include <vector>
#endif

namespace velmoria::testing {

class Scratch {
public:
    Scratch() {
#ifdef _WIN32
        // The system's temporary folder, and a name no other test takes.
        std::error_code error;
        const std::filesystem::path base = std::filesystem::temp_directory_path(error);
        std::random_device seed;
        // The loop ends once path_ is set. create_directory returns false for a name that already
        // exists, so a clash simply draws another number.
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const std::filesystem::path name =
                base / ("velmoria-platform-" + std::to_string(seed()));
            if (std::filesystem::create_directory(name, error)) {
                path_ = name;
            }
        }
        if (path_.empty()) {
            ADD_FAILURE() << "no scratch folder";
        }
#else
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base && *base ? base : "/tmp") + "/velmoria-platform-XXXXXX";
        // mkdtemp rewrites the trailing X characters in place, so it needs a writable,
        // null-terminated copy of the pattern.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()) == nullptr) {
            ADD_FAILURE() << "no scratch folder";
            // path_ stays empty here. The destructor uses only error_code overloads, so it does
            // not throw on that.
            return;
        }
        path_ = name.data();
#endif
    }
    // Every error is swallowed, because a destructor must not throw.
    ~Scratch() {
        std::error_code ignored;
#ifndef _WIN32
        // Folders a test made unwritable would keep their files otherwise.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            // The iterator visits a folder before descending into it, so the chmod to owner read,
            // write and search comes before its entries are listed or removed. Symlinks are
            // skipped because chmod would change their target.
            if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
                ::chmod(it->path().c_str(), 0700);
            }
        }
#else
        // Read-only files would keep their folders otherwise.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            // nofollow keeps a link's target unchanged. Adding owner_write is what lets remove_all
            // delete entries that were read-only.
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add |
                                             std::filesystem::perm_options::nofollow,
                                         ignored);
        }
#endif
        std::filesystem::remove_all(path_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // Empty if the constructor could not make a folder.
    const std::filesystem::path& Path() const {
        return path_;
    }
    // Only joins the name to the path; nothing is created on disk.
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }

private:
    std::filesystem::path path_;
};

} // namespace velmoria::testing
