// The option tables against what a user reads: every option, each of its
// values by name and each settings-file key are in the program's manual page.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "settings/options.h"
#include "tools/frame_options.h"

namespace {

// The page's text with roff's font changes and escapes taken out: "\-" is "-".
std::string page_text(const char* name)
{
    std::ifstream in(std::string(TUMBLETON_SOURCE_DIR) + "/docs/man/" + name);
    const std::string roff{std::istreambuf_iterator<char>(in), {}};
    EXPECT_FALSE(roff.empty()) << name;
    std::string text;
    for (size_t i = 0; i < roff.size(); ++i) {
        if (roff[i] != '\\' || i + 1 >= roff.size()) {
            text += roff[i];
        } else if (roff[i + 1] == '-') {
            text += '-';
            ++i;
        } else if (roff[i + 1] == 'f' && i + 2 < roff.size()) {
            i += 2;
        } else if (roff[i + 1] == '&') {
            ++i;
        } else {
            text += roff[i];
        }
    }
    return text;
}

bool is_word_character(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Whether the text has the word on its own, not as part of a longer one.
bool has_word(const std::string& text, const std::string& word)
{
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool starts = at == 0 || !is_word_character(text[at - 1]);
        const size_t end = at + word.size();
        if (starts && (end == text.size() || !is_word_character(text[end]))) {
            return true;
        }
    }
    return false;
}

template <typename row_type>
void expect_page_has_rows(const std::string& page, const row_type& row)
{
    EXPECT_TRUE(has_word(page, row.name)) << "the page leaves out " << row.name;
    if (row.also != nullptr) {
        EXPECT_TRUE(has_word(page, row.also)) << "the page leaves out " << row.also;
    }
    for (const char* const* choice = row.choices; choice != nullptr && *choice != nullptr; ++choice) {
        EXPECT_TRUE(has_word(page, *choice)) << "the page leaves out " << row.name << "'s value " << *choice;
    }
}

TEST(ManualPages, HoldEveryOptionAndValueOfTheTables)
{
    const std::string tumbleton = page_text("tumbleton.6");
    for (const option_row& row : tumbleton_options()) {
        expect_page_has_rows(tumbleton, row);
        if (row.key != nullptr) {
            EXPECT_TRUE(has_word(tumbleton, row.key)) << "the page leaves out the settings file's key " << row.key;
        }
    }
    for (const platform_row& platform : tumbleton_platforms()) {
        EXPECT_TRUE(has_word(tumbleton, platform.name)) << "the page leaves out --platform " << platform.name;
    }
    const std::string frame = page_text("tumbleton-frame.1");
    for (const option_spec& row : OPTIONS) {
        expect_page_has_rows(frame, row);
    }
}

// The check itself finds a word only whole, and through roff's escapes.
TEST(ManualPages, ReadAWordOnlyWhole)
{
    EXPECT_TRUE(has_word("see --size WxH.", "--size"));
    EXPECT_FALSE(has_word("see --video-size WxH.", "--size"));
    EXPECT_FALSE(has_word("see --sizes", "--size"));
    EXPECT_TRUE(has_word("cpu", "cpu"));
}

}  // namespace
