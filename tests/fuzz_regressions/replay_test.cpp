// Every input kept for a fuzz target, replayed through its harness: the seed
// corpus in fuzz/corpus/<target>/ and each finding in tests/fuzz_regressions/<target>/.
// A harness aborts with its reason when a check fails, and the sanitizer build
// stops on any report, so one test per input names the input that broke.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

// FUZZ_INPUT_DIRS: directories separated by ':', each read if it exists.
std::vector<fs::path> kept_inputs()
{
    std::vector<fs::path> inputs;
    std::string dirs = FUZZ_INPUT_DIRS;
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) {
            end = dirs.size();
        }
        fs::path dir = dirs.substr(start, end - start);
        if (fs::is_directory(dir)) {
            for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
                if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') {
                    inputs.push_back(entry.path());
                }
            }
        }
        start = end + 1;
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

// The input's folder and file name, as a test name.
std::string test_name(const fs::path& input)
{
    std::string name = input.parent_path().filename().string() + "_" + input.filename().string();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

class KeptInput : public testing::Test {
public:
    explicit KeptInput(fs::path input) : input_(std::move(input)) {}

    void TestBody() override
    {
        std::ifstream in(input_, std::ios::binary);
        ASSERT_TRUE(in) << input_;
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0) << input_;
    }

private:
    fs::path input_;
};

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    for (const fs::path& input : kept_inputs()) {
        testing::RegisterTest("KeptInput", test_name(input).c_str(), nullptr, nullptr,
                              __FILE__, __LINE__, [input]() -> testing::Test* { return new KeptInput(input); });
    }
    return RUN_ALL_TESTS();
}
