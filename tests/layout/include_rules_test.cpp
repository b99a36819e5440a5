// The map in HACKING.md, held against the sources: which folder's files may
// include which, that no two folders include each other (directly or round a
// longer circle), and that the core reaches no window, terminal or file.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Where each folder's files may look: a folder may always include its own
// files; the rest must begin with one of these.
struct folder_rule {
    const char* folder;
    std::vector<std::string> may_include;
};

const folder_rule RULES[] = {
    {"raster", {}},
    {"scene", {"raster/"}},
    {"app", {"scene/", "raster/", "pc/pc.h", "pc/platform.h", "launch/launch.h"}},
    {"pc", {"raster/surface.h"}},
    {"files", {"pc/", "raster/surface.h"}},
    {"settings", {"pc/", "files/"}},
    {"backends/window", {"pc/", "files/", "settings/", "raster/surface.h", "scene/"}},
    {"backends/terminal", {"pc/", "files/", "settings/", "raster/surface.h"}},
    {"backends/headless", {"pc/", "files/", "settings/", "raster/surface.h"}},
    {"backends/browser", {"pc/", "files/", "settings/", "raster/surface.h"}},
    {"backends/win32", {"pc/", "files/", "settings/", "raster/surface.h"}},
    {"launch", {"pc/", "files/", "settings/", "backends/window/window_backend.h", "backends/terminal/terminal_backend.h",
                "backends/headless/headless_backend.h", "backends/browser/browser_backend.h",
                "backends/win32/win32_backend.h"}},
};

// Headers of the machine that the core never includes: it knows no window, no
// terminal and no file.
const char* const CORE_FOLDERS[] = {"app", "scene", "raster"};
const char* const NOT_IN_THE_CORE[] = {"SDL", "termios", "unistd", "fcntl", "sys/", "cstdio", "stdio",
                                       "fstream", "filesystem", "iostream", "poll", "signal", "csignal"};

struct include_line {
    std::string file;   // relative to the source tree
    int line;
    std::string name;
    bool system;        // <...> rather than "..."
};

const fs::path SOURCE = TUMBLETON_SOURCE_DIR;

bool is_source(const fs::path& p)
{
    const std::string ext = p.extension().string();
    return ext == ".h" || ext == ".cpp";
}

std::vector<include_line> includes_under(const std::string& folder)
{
    std::vector<include_line> found;
    for (const auto& entry : fs::recursive_directory_iterator(SOURCE / folder)) {
        if (!entry.is_regular_file() || !is_source(entry.path())) {
            continue;
        }
        const std::string file = fs::relative(entry.path(), SOURCE).generic_string();
        std::ifstream in(entry.path());
        std::string text;
        for (int line = 1; std::getline(in, text); ++line) {
            const size_t hash = text.find_first_not_of(" \t");
            if (hash == std::string::npos || text.compare(hash, 8, "#include") != 0) {
                continue;
            }
            const size_t open = text.find_first_of("<\"", hash + 8);
            if (open == std::string::npos) {
                continue;
            }
            const char close = text[open] == '<' ? '>' : '"';
            const size_t end = text.find(close, open + 1);
            found.push_back({file, line, text.substr(open + 1, end - open - 1), text[open] == '<'});
        }
    }
    return found;
}

std::string folder_of(const std::string& path)
{
    return fs::path(path).parent_path().generic_string();
}

bool starts_with(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

TEST(IncludeRules, EachFolderIncludesOnlyWhatTheMapAllows)
{
    for (const folder_rule& rule : RULES) {
        for (const include_line& inc : includes_under(rule.folder)) {
            if (inc.system || starts_with(inc.name, std::string(rule.folder) + "/")) {
                continue;
            }
            const bool allowed = std::any_of(rule.may_include.begin(), rule.may_include.end(),
                                             [&](const std::string& p) { return starts_with(inc.name, p); });
            EXPECT_TRUE(allowed) << inc.file << ":" << inc.line << " includes " << inc.name << ", which "
                                 << rule.folder << "/ may not";
        }
    }
}

TEST(IncludeRules, TheCoreKnowsNoWindowTerminalOrFile)
{
    for (const char* folder : CORE_FOLDERS) {
        for (const include_line& inc : includes_under(folder)) {
            if (!inc.system || inc.file == "app/main.cpp") {
                continue;
            }
            for (const char* banned : NOT_IN_THE_CORE) {
                EXPECT_FALSE(starts_with(inc.name, banned))
                    << inc.file << ":" << inc.line << " includes <" << inc.name << ">";
            }
        }
    }
}

// A module: a header and its source, by their path without the ending.
std::string module_of(const std::string& path)
{
    return (fs::path(path).parent_path() / fs::path(path).stem()).generic_string();
}

// Who includes whom in the program (not its tests, benchmarks or fuzzers), each
// file taken as the node node_of gives it: its folder, or its module.
std::map<std::string, std::set<std::string>> include_graph(std::string (*node_of)(const std::string&))
{
    std::map<std::string, std::set<std::string>> graph;
    for (const char* top : {"app", "scene", "raster", "pc", "files", "settings", "backends", "launch", "tools", "data"}) {
        for (const include_line& inc : includes_under(top)) {
            if (inc.system || !fs::exists(SOURCE / inc.name)) {
                continue;
            }
            const std::string from = node_of(inc.file);
            const std::string to = node_of(inc.name);
            graph[from];
            if (from != to) {
                graph[from].insert(to);
            }
        }
    }
    return graph;
}

// A circle through `start`, as the folders on it, or nothing.
std::vector<std::string> circle_through(const std::map<std::string, std::set<std::string>>& graph,
                                        const std::string& start)
{
    std::vector<std::string> path{start};
    std::set<std::string> seen;
    std::function<bool(const std::string&)> walk = [&](const std::string& at) {
        auto it = graph.find(at);
        if (it == graph.end()) {
            return false;
        }
        for (const std::string& next : it->second) {
            if (next == start) {
                return true;
            }
            if (seen.insert(next).second) {
                path.push_back(next);
                if (walk(next)) {
                    return true;
                }
                path.pop_back();
            }
        }
        return false;
    };
    return walk(start) ? path : std::vector<std::string>{};
}

void expect_no_circle(const std::map<std::string, std::set<std::string>>& graph, const char* end)
{
    ASSERT_FALSE(graph.empty());
    for (const auto& [node, targets] : graph) {
        const std::vector<std::string> circle = circle_through(graph, node);
        std::string shown;
        for (const std::string& n : circle) {
            shown += n + end + " -> ";
        }
        EXPECT_TRUE(circle.empty()) << "a circle of includes: " << shown << node << end;
    }
}

TEST(IncludeRules, NoTwoFoldersIncludeEachOther)
{
    expect_no_circle(include_graph(folder_of), "/");
}

TEST(IncludeRules, NoTwoModulesIncludeEachOther)
{
    expect_no_circle(include_graph(module_of), ".*");
}

}  // namespace
