// replace_file's mode that keeps what exists (Print Screen's): a free name gets
// the bytes, a name taken in any form is left as it is, and nothing is left
// beside it. (Replacing is tested through tumbleton-frame -o, tests/tools/.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/replace_file.h"

namespace fs = std::filesystem;

namespace {

std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ReplaceFile, KeepingWhatExistsWritesOnlyAFreeName)
{
    const fs::path work = fs::path(testing::TempDir()) / ("keep-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    std::ofstream(work / "file") << "older";
    fs::create_symlink("nowhere", work / "dangling");
    fs::create_symlink("file", work / "link");
    struct keep_case {
        const char* name;
        bool written;
    };
    const keep_case CASES[] = {{"free", true}, {"file", false}, {"dangling", false}, {"link", false}};
    for (const keep_case& c : CASES) {
        SCOPED_TRACE(c.name);
        const std::string path = (work / c.name).string();
        std::string error;
        errno = 0;
        const bool written = replace_file_contents(path.c_str(), "new", 3, error, replace_mode::keep_existing);
        EXPECT_EQ(written, c.written) << error;
        if (!c.written) {
            EXPECT_EQ(errno, EEXIST);
            EXPECT_EQ(error, path + ": " + std::strerror(EEXIST));
        }
    }
    EXPECT_EQ(contents(work / "free"), "new");
    EXPECT_EQ(contents(work / "file"), "older");
    EXPECT_EQ(fs::read_symlink(work / "dangling"), "nowhere");
    EXPECT_FALSE(fs::exists(work / "nowhere"));
    EXPECT_EQ(std::distance(fs::directory_iterator(work), {}), 4) << "nothing left beside";

    // A name taken while the file is written: the fresh file goes, the other stays.
    replacement_file file;
    std::string error;
    const std::string late = (work / "late").string();
    ASSERT_TRUE(replacement_open(late.c_str(), file, error, replace_mode::keep_existing)) << error;
    std::fputs("mine", file.stream);
    std::ofstream(work / "late") << "theirs";
    EXPECT_FALSE(replacement_commit(file, error));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(contents(work / "late"), "theirs");
    EXPECT_EQ(std::distance(fs::directory_iterator(work), {}), 5) << "nothing left beside";
    fs::remove_all(work);
}

}  // namespace
