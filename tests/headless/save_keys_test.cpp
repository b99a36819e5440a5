// --save-keys on the headless platform: a run's saved keys replay it frame for
// frame (the same checksums in the same order, the same console text), also a
// run ended by a signal; the file is refused where it would be another of the
// run's files, and an existing one is kept when the run does not start.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/replay_check.h"

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path)
{
    return file_text(path.string());
}

void write_text(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class SaveKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::path(TUMBLETON_TEST_OUTPUT) /
                  ("save_keys_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }

    // The program run in the folder by the shell; its exit status.
    int run(const std::string& arguments)
    {
        std::string command = "cd '" + folder_.string() + "' && '" TUMBLETON_PATH "' --platform headless " +
                              arguments;
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The script run with --save-keys, then the saved file replayed: both traces
    // and console texts must agree.
    void expect_replays(const std::string& script)
    {
        write_text(folder_ / "in.keys", script);
        ASSERT_EQ(run("--keys in.keys --trace --save-keys saved.keys >run.out 2>run.trace"), 0);
        ASSERT_EQ(run("--keys saved.keys --trace >replay.out 2>replay.trace"), 0);
        std::vector<std::string> ran = traced_frames(read_text(folder_ / "run.trace"));
        EXPECT_FALSE(ran.empty() && script.find("wait") != std::string::npos);
        EXPECT_EQ(ran, traced_frames(read_text(folder_ / "replay.trace"))) << read_text(folder_ / "saved.keys");
        EXPECT_EQ(read_text(folder_ / "run.out"), read_text(folder_ / "replay.out"));
    }

    fs::path folder_;
};

TEST_F(SaveKeys, ReplaysTheSameFramesAndText)
{
    const char* SCRIPTS[] = {
        "",                                               // Esc at the help screen
        "x",                                              // the black screen then Esc
        "x wait:3 Up Up wait:5 F5 5*Left wait:40 Esc",    // the black screen's read splits a pair
        "x y wait:2 8 8 8 9 wait:1 Del wait:30 7 7 3 1 Right Down wait:12",
        "x y 40*Up wait:100 20*5 wait:7 0 Home PgUp End PgDn Ins Center F1 F12 #1 #200 wait:3",
    };
    for (const char* script : SCRIPTS) {
        SCOPED_TRACE(script);
        expect_replays(script);
    }
}

// The file as written: a pair read in one frame is its name, each wait on a line.
TEST_F(SaveKeys, WritesOneTokenAKeyAndEachWaitOnALine)
{
    write_text(folder_ / "in.keys", "x y wait:2 Up Up wait:4 F5");
    ASSERT_EQ(run("--keys in.keys --save-keys saved.keys >/dev/null"), 0);
    EXPECT_EQ(read_text(folder_ / "saved.keys"), "x y\nwait:2 Up\nwait:1 Up\nwait:3 F5\nwait:1 Esc\n");
}

// A run ended by a signal leaves the keys read so far, and a trailing wait that
// stops the replay at the frame the run had reached.
TEST_F(SaveKeys, ARunEndedByASignalReplaysToItsLastFrame)
{
    write_text(folder_ / "in.keys", "x y Up Up Del wait:1000000");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c",
              ("cd '" + folder_.string() + "' && exec '" TUMBLETON_PATH
               "' --platform headless --keys in.keys --trace --save-keys saved.keys >/dev/null 2>run.trace")
                  .c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // Until some frames are out, however loaded the machine.
    for (int i = 0; i < 600 && traced_frames(read_text(folder_ / "run.trace")).size() < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    const std::string saved = read_text(folder_ / "saved.keys");
    ASSERT_EQ(saved.rfind("x y\nwait:1 Up\nwait:1 Up\nwait:1 Del\nwait:", 0), 0u) << saved;
    ASSERT_EQ(run("--keys saved.keys --trace >/dev/null 2>replay.trace"), 0);
    // The frame being shown when the signal came is the replay's last.
    std::vector<std::string> ran = traced_frames(read_text(folder_ / "run.trace"));
    std::vector<std::string> replayed = traced_frames(read_text(folder_ / "replay.trace"));
    ASSERT_GE(ran.size(), 20u);
    ASSERT_TRUE(replayed.size() == ran.size() || replayed.size() == ran.size() + 1) << saved;
    EXPECT_TRUE(std::equal(ran.begin(), ran.end(), replayed.begin()));
    for (const auto& entry : fs::directory_iterator(folder_)) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

TEST_F(SaveKeys, IsRefusedAsAnotherFileOfTheRunAndKeepsWhatExists)
{
    write_text(folder_ / "in.keys", "x");
    write_text(folder_ / "old.keys", "kept");
    struct refusal {
        const char* arguments;
    };
    const refusal CASES[] = {
        {"--keys in.keys --save-keys in.keys"},
        {"--keys in.keys --save-keys ./link.keys"},          // a link to the script
        {"--keys - --save-keys old.keys <old.keys"},        // the script on standard input
        {"--keys in.keys --save-keys /dev/stdout >>old.keys"},
        {"--keys in.keys --save-keys -"},
        {"--keys in.keys --record old.keys --save-keys old.keys"},
        {"--keys in.keys --record new.gif --save-keys new.gif"},
        {"--keys in.keys --save-keys >/dev/null"},
        {"--keys in.keys --save-keys a --save-keys b"},
        {"--keys missing.keys --save-keys old.keys"},       // the run does not start
    };
    fs::create_symlink("in.keys", folder_ / "link.keys");
    for (const refusal& c : CASES) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(run(std::string(c.arguments) + " 2>err.txt"), 2);
        EXPECT_NE(read_text(folder_ / "err.txt"), "");
        EXPECT_EQ(read_text(folder_ / "in.keys"), "x");
        EXPECT_EQ(read_text(folder_ / "old.keys"), "kept");
        EXPECT_FALSE(fs::exists(folder_ / "new.gif"));
        EXPECT_FALSE(fs::exists(folder_ / "a"));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 4);
}

}  // namespace
