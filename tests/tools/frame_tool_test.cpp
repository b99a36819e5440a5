// tumbleton-frame as a user runs it: a subprocess, checked against direct calls
// into the renderer it is built on.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pc/vga_palette.h"
#include "raster/rasteriser.h"
#include "raster/surface.h"
#include "scene/mesh.h"
#include "scene/picture.h"
#include "scene/render.h"

// Each test starts the built tool as a child process with its standard streams redirected to
// files, then compares what it wrote with bytes computed in this process. The run helper carries
// that path: it writes the input file, spawns the tool, waits for it and reads the captures back
// into a tool_run. Expected frames and points come from the reference functions or direct
// rasteriser calls, and PNG output is decoded through libpng back to palette indices first. The
// fixture's two path and append settings are shared by successive runs in a test. The cases expect
// exit status 2 for refused arguments or input and 1 for output that could not be written.
extern char** environ;

namespace {

namespace fs = std::filesystem;

struct tool_run {
    // A child killed by a signal gives -1, which matches none of the statuses the tests expect, so
    // a crash cannot pass for an orderly error exit.
    int status;   // exit status, or -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

// Binary mode and stream iterators keep zero bytes and line ends as they are. A file that cannot
// be opened reads as an empty string.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opening this way truncates, so older contents are dropped whole. The temporary stream is
// destroyed at the end of the statement, which flushes the bytes before the caller goes on to
// start the tool.
void write_file(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every test works in its own fresh directory, removed afterwards.
class FrameTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the six X characters in place, so the pattern must be a writable
        // string, and afterwards it holds the name of the directory made.
        std::string pattern = (fs::path(::testing::TempDir()) / "tumbleton-frame-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        work = dir / "work";   // the tool's output directory: nothing else goes in it
        fs::create_directory(work);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the tool with stdin from the given text (empty: an empty file, as in CI
    // with no terminal) and stdout to stdout_path (default: a capture file).
    tool_run run(const std::vector<std::string>& args, const std::string& input = "",
                 const char* stdout_path = nullptr)
    {
        // The captures sit beside the work directory and not in it, so that work_files lists just
        // what the tool or the test itself put there.
        const fs::path in = dir / "stdin", out = dir / "stdout", err = dir / "stderr";
        write_file(in, input);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child carries out these actions in order before the tool starts. Descriptor 0 is the
        // text written above unless stdin_path names another file.
        posix_spawn_file_actions_addopen(&actions, 0, stdin_path.empty() ? in.c_str() : stdin_path.c_str(),
                                         O_RDONLY, 0);
        // Append mode leaves out O_TRUNC, so what the file already holds survives the redirection
        // and the tool's writes land after it. Otherwise the file is emptied before the tool
        // begins.
        posix_spawn_file_actions_addopen(&actions, 1, stdout_path ? stdout_path : out.c_str(),
                                         O_WRONLY | O_CREAT | (stdout_appends ? O_APPEND : O_TRUNC), 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv;
        std::string tool = TUMBLETON_FRAME_PATH;
        argv.push_back(tool.data());
        // The argument vector needs writable char pointers. The copies are all made before any
        // pointer is taken and the vector does not grow afterwards, so the pointers stay valid
        // until the spawn has returned.
        std::vector<std::string> copies(args);
        for (std::string& arg : copies) {
            argv.push_back(arg.data());
        }
        // The argument array must end in a null pointer, since no count is passed with it.
        argv.push_back(nullptr);
        pid_t pid = 0;
        // posix_spawn returns the error number itself and does not report through errno, which is
        // why strerror is given the return value. The tool inherits this process's environment.
        const int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        tool_run result{-1, "", ""};
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << tool << ": " << std::strerror(spawned);
            return result;
        }
        int wait_status = 0;
        // The captures are complete only once the child has ended, so they are read after this
        // wait. As they are files and not pipes, a frame of any size cannot stall the child while
        // nobody reads.
        waitpid(pid, &wait_status, 0);
        result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
        // With a caller's own stdout_path the out member stays empty, and the test has to read
        // that file itself.
        result.out = stdout_path ? std::string() : read_file(out);
        result.err = read_file(err);
        return result;
    }

    // The order of a directory listing is unspecified, so tests that expect more than one name
    // sort the result first. Subdirectories are listed by name but not entered.
    std::vector<std::string> work_files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(work)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    fs::path dir, work;
    // This setting and the next hold for each later run in the same test until changed back. A new
    // fixture object per test starts them afresh.
    std::string stdin_path;        // standard input from this file instead of input
    bool stdout_appends = false;   // stdout_path opened as a shell's >> opens it
};

// The length is passed explicitly because index 0 is an ordinary pixel value, and a string built
// up to the first zero byte would be cut short.
std::string as_string(const uint8_t* bytes, size_t length)
{
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

// --- the reference: the renderer called directly ------------------------------

struct view_case {
    // A row states one view twice: args is what the tool is given, the other members are what the
    // renderer is given directly. They must agree, including the defaults for options left out,
    // such as scale 2 and background 1.
    std::vector<std::string> args;
    uint8_t rot_x, rot_y, rot_z;
    float scale;
    int32_t move_x, move_y;
    bool outline;
    uint8_t background;
};

view_state view_of(const view_case& c)
{
    // Starting from the initial state leaves any member that a case does not set at the value the
    // renderer begins with.
    view_state view = initial_view_state();
    view.rot_x = c.rot_x;
    view.rot_y = c.rot_y;
    view.rot_z = c.rot_z;
    view.scale = c.scale;
    view.move_x = c.move_x;
    view.move_y = c.move_y;
    view.outline_mode = c.outline;
    return view;
}

// Views across the range, not only the keyboard's: the --scale literals are
// decimal and hexadecimal, tiny, negative and near FLT_MAX; offsets near 2^31.
const std::vector<view_case> VIEWS = {
    {{}, 0, 0, 0, 2.0f, 0, 0, false, 1},
    {{"--rot-x", "64"}, 64, 0, 0, 2.0f, 0, 0, false, 1},
    {{"--rot-x", "40", "--rot-y", "20", "--rot-z", "10"}, 40, 20, 10, 2.0f, 0, 0, false, 1},
    {{"--rot-x", "64", "--outline", "--background", "7"}, 64, 0, 0, 2.0f, 0, 0, true, 7},
    {{"--rot-x", "200", "--rot-y", "255", "--scale", "0x1.8p1", "--move-x", "-30", "--move-y", "+12"},
     200, 255, 0, 3.0f, -30, 12, false, 1},
    {{"--rot-x", "70", "--scale", "-0.75", "--background", "255"}, 70, 0, 0, -0.75f, 0, 0, false, 255},
    {{"--rot-x", "64", "--scale", "3.4028235e38"}, 64, 0, 0, 3.4028235e38f, 0, 0, false, 1},
    {{"--rot-x", "64", "--scale", "0x1p-149", "--outline"}, 64, 0, 0, 0x1p-149f, 0, 0, true, 1},
    {{"--rot-x", "90", "--scale", "0.1", "--move-x", "2147483647", "--move-y", "-2147483648"},
     90, 0, 0, 0.1f, 2147483647, INT32_MIN, false, 1},
    {{"--rot-x", "10", "--rot-z", "128", "--scale", "120", "--move-y", "8388607"},
     10, 0, 128, 120.0f, 0, 8388607, false, 1},
};

std::string reference_frame(const view_case& c)
{
    // Static storage keeps the 64,000-byte frame off the stack. Each call reuses it, but the
    // result is a copy, so an earlier reference is not changed by a later one.
    static uint8_t frame[FRAME_BYTES];
    render_frame(view_of(c), c.background, frame);
    return as_string(frame, FRAME_BYTES);
}

// Builds the text the points format should give: one line per vertex in index order, x and y
// separated by a space, each line ended by a newline. The tables are built anew on each call.
std::string reference_points(const view_case& c)
{
    scene_tables tables;
    build_scene_tables(tables);
    int16_t proj_x[VERTEX_COUNT], proj_y[VERTEX_COUNT];
    project_view(tables, view_of(c), proj_x, proj_y);
    std::ostringstream text;
    for (int32_t v = 0; v < VERTEX_COUNT; ++v) {
        text << proj_x[v] << ' ' << proj_y[v] << '\n';
    }
    return text.str();
}

// Makes a one-line label for failure messages: {"--rot-x", "64"} becomes "--rot-x 64". An empty
// list gives an empty label.
std::string joined(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& arg : args) {
        text += (text.empty() ? "" : " ") + arg;
    }
    return text;
}

// Returns the index of the first unequal byte, or the shorter length when one string begins with
// the other. Equal strings therefore give their own size, which is how a caller recognises a
// match.
size_t first_difference(const std::string& a, const std::string& b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
        ++i;
    }
    return i;
}

TEST_F(FrameTool, ViewRawEqualsRenderView)
{
    for (const view_case& c : VIEWS) {
        SCOPED_TRACE(joined(c.args));
        const tool_run r = run(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string expected = reference_frame(c);
        // The sizes must match first: a frame with extra bytes at its end would otherwise give the
        // same index as a perfect one.
        ASSERT_EQ(r.out.size(), expected.size());
        // Reporting one position avoids dumping two whole frames on failure. With 320 pixels to a
        // row, offset 645 is reported as (5, 2), since 645 = 2 * 320 + 5.
        const size_t at = first_difference(r.out, expected);
        EXPECT_EQ(at, expected.size()) << "first differing pixel (" << at % SCREEN_WIDTH << ", "
                                       << at / SCREEN_WIDTH << ")";
    }
}

TEST_F(FrameTool, ViewPointsEqualTransformVertices)
{
    for (const view_case& c : VIEWS) {
        SCOPED_TRACE(joined(c.args));
        std::vector<std::string> args = c.args;
        // The format option goes after the view's own arguments, so the same rows serve both the
        // raw and the points test.
        args.insert(args.end(), {"--format", "points"});
        const tool_run r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, reference_points(c));
    }
}

TEST_F(FrameTool, OutputFileHoldsWhatStdoutWould)
{
    const view_case& tilted = VIEWS[2];
    std::vector<std::string> args = tilted.args;
    const fs::path out = work / "frame.raw";
    // The older file is shorter than a frame and has different bytes, so the comparison below
    // shows both that it was replaced and that nothing of it remains.
    write_file(out, "an older file, replaced whole");
    args.insert(args.end(), {"-o", out.string()});
    const tool_run r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(out), reference_frame(tilted));
    EXPECT_EQ(work_files(), std::vector<std::string>{"frame.raw"});   // no temporary left

    // A lone dash as the file name means standard output. The arguments are those of VIEWS[1], so
    // that row has to stay at index 1 for the reference to fit.
    const tool_run to_stdout = run({"--rot-x", "64", "-o", "-"});
    EXPECT_EQ(to_stdout.out, reference_frame(VIEWS[1]));
}

// -o writes what a name finally names: a link's target is replaced, and the link
// stays; a device or FIFO is written as it is, never replaced by a file.
TEST_F(FrameTool, OutputFollowsLinksAndWritesDevicesAndFifosInPlace)
{
    const std::string picture_bytes = as_string(picture, PICTURE_BYTES);
    fs::create_directory(work / "sub");
    write_file(work / "sub" / "real", "old");
    // A distinctive mode is set beforehand, so that the check after the loop can tell a kept mode
    // from one given to a newly created file.
    fs::permissions(work / "sub" / "real", fs::perms(0640));
    fs::create_symlink("sub/real", work / "link");
    fs::create_symlink("link", work / "link-to-link");
    // This link's target does not exist yet, and it is relative to the link's own directory.
    // Writing through it must create sub/made, not a file called made in the work directory or the
    // current one.
    fs::create_symlink("made", work / "sub" / "dangling");
    fs::create_symlink("/dev/null", work / "null");

    struct link_case {
        const char* name;
        fs::path written;   // where the bytes must land
    };
    const link_case LINKS[] = {
        {"link", work / "sub" / "real"},
        {"link-to-link", work / "sub" / "real"},
        {"sub/dangling", work / "sub" / "made"},
    };
    for (const link_case& c : LINKS) {
        SCOPED_TRACE(c.name);
        // Puts the dangling link's target back to absent before each case, so the outcome does not
        // depend on the order of the rows. Removing a file that is not there is no error.
        fs::remove(work / "sub" / "made");
        const tool_run r = run({"--print-picture", "-o", (work / c.name).string()});
        ASSERT_EQ(r.status, 0) << r.err;
        // Reading the target alone would not show whether the link had been replaced by a regular
        // file, so the link itself is checked too.
        EXPECT_TRUE(fs::is_symlink(work / c.name));
        EXPECT_EQ(read_file(c.written), picture_bytes);
    }
    EXPECT_EQ(fs::status(work / "sub" / "real").permissions(), fs::perms(0640)) << "the mode is kept";

    const tool_run to_null = run({"--print-picture", "-o", (work / "null").string()});
    EXPECT_EQ(to_null.status, 0) << to_null.err;
    EXPECT_TRUE(fs::is_symlink(work / "null"));
    // The device must still be a device: an output put in place by renaming would leave a regular
    // file under that name if permissions allowed it.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // The reader is there first, so the tool's open never waits; the picture's
    // 256 bytes fit in the pipe.
    ASSERT_EQ(mkfifo((work / "fifo").c_str(), 0600), 0);
    // Without O_NONBLOCK this open would wait for a writer, and the writer is started only later
    // by this same thread.
    const int reader = open((work / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const tool_run to_fifo = run({"--print-picture", "-o", (work / "fifo").string()});
    EXPECT_EQ(to_fifo.status, 0) << to_fifo.err;
    // There is room for one byte more than the picture, so a tool that wrote too much would make
    // the read return a count above PICTURE_BYTES. The bytes stay in the pipe after the tool exits
    // because the reader is still open.
    char from_fifo[PICTURE_BYTES + 1];
    EXPECT_EQ(read(reader, from_fifo, sizeof from_fifo), PICTURE_BYTES);
    EXPECT_EQ(as_string(reinterpret_cast<const uint8_t*>(from_fifo), PICTURE_BYTES), picture_bytes);
    close(reader);
    EXPECT_TRUE(fs::is_fifo(work / "fifo"));

    // The two links name each other, so resolving them never reaches a file. The tool must stop
    // with the system's reason and status 1, as for other output failures.
    fs::create_symlink("loop-b", work / "loop-a");
    fs::create_symlink("loop-a", work / "loop-b");
    const tool_run loop = run({"--print-picture", "-o", (work / "loop-a").string()});
    EXPECT_EQ(loop.status, 1);
    EXPECT_NE(loop.err.find("Too many levels of symbolic links"), std::string::npos) << loop.err;

    // The listing shows that no temporary file was left at the top level and that the FIFO and
    // both looping links are still there.
    std::vector<std::string> names = work_files();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, std::vector<std::string>({"fifo", "link", "link-to-link", "loop-a", "loop-b", "null", "sub"}));
    EXPECT_EQ(fs::directory_entry(work / "sub" / "made").exists(), true);
}

TEST_F(FrameTool, PrintPictureWritesThePictureBytes)
{
    const std::string expected = as_string(picture, PICTURE_BYTES);
    EXPECT_EQ(run({"--print-picture"}).out, expected);
    const fs::path out = work / "picture.bin";
    ASSERT_EQ(run({"--print-picture", "-o", out.string()}).status, 0);
    EXPECT_EQ(read_file(out), expected);
}

// --- ops ----------------------------------------------------------------------

// Comments, blank lines, CRLF ends and every op, including triangles far off the
// screen and the corners whose 16-bit differences wrap into a full-screen fill.
const char* const OPS_FILE =
    "# every op once, and the odd ones\n"
    "\n"
    "fill 10 10 20 10 10 20 7\n"
    "   # an indented comment\n"
    "fill 30000 30000 0 -10000 20000 -10000 3\r\n"
    "fill 100 50 110 60 90 60 12\n"
    "fill -32768 -32768 32767 150 -200 32767 4\n"
    "  span  -5 400 0 9  \n"
    "span 319 400 199 14\n"
    "span 7 7 5 14\n"
    "outline 0 0 100 10 200 0 15\n"
    "outline 0 0 320 10 200 0 15\n"
    "line 0 0 10 5 1\n"
    "line 10 0 0 3 2\n"
    "line 319 199 319 199 5\n"
    "fill 5 5 5 5 5 5 0";   // no newline at the end

// Repeats OPS_FILE as direct calls. The order must be the same, since later shapes paint over
// earlier ones, and a line added to one has to be added to the other.
void direct_ops(uint8_t frame[FRAME_BYTES], uint8_t background)
{
    std::memset(frame, background, FRAME_BYTES);
    fill_triangle(frame, 10, 10, 20, 10, 10, 20, 7);
    // The y difference 30000 - (-10000) is 40000, beyond the 16-bit maximum of 32767, and wraps to
    // -25536. The tool must pass such corners through unchanged and not clamp or reject them.
    fill_triangle(frame, 30000, 30000, 0, -10000, 20000, -10000, 3);
    fill_triangle(frame, 100, 50, 110, 60, 90, 60, 12);
    // Here the corners take in both ends of the 16-bit range: 32767 - (-32768) is 65535, which
    // wraps to -1 in 16 bits.
    fill_triangle(frame, -32768, -32768, 32767, 150, -200, 32767, 4);
    // The span runs past both ends of a row, whose columns are 0 to 319. The next one starts on
    // the last column of the last row, and the third is a single pixel.
    fill_span(frame, -5, 400, 0, 9);
    fill_span(frame, 319, 400, 199, 14);
    fill_span(frame, 7, 7, 5, 14);
    draw_triangle(frame, 0, 0, 100, 10, 200, 0, 15);
    // One corner is at x = 320, just off the screen. An outline may have such a corner, whereas a
    // line op with an end there is refused, as the ERRORS table shows.
    draw_triangle(frame, 0, 0, 320, 10, 200, 0, 15);
    draw_line(frame, 0, 0, 10, 5, 1);
    draw_line(frame, 10, 0, 0, 3, 2);
    draw_line(frame, 319, 199, 319, 199, 5);
    // All three corners are the same point, the smallest degenerate triangle, and colour 0 is
    // drawn last.
    fill_triangle(frame, 5, 5, 5, 5, 5, 5, 0);
}

TEST_F(FrameTool, OpsEqualDirectCalls)
{
    static uint8_t expected[FRAME_BYTES];
    const fs::path ops = dir / "ops.txt";
    write_file(ops, OPS_FILE);

    // Without a background option the ops mode clears to index 0, unlike a view, whose default is
    // 1.
    direct_ops(expected, 0);
    const tool_run from_file = run({"--ops", ops.string()});
    ASSERT_EQ(from_file.status, 0) << from_file.err;
    EXPECT_EQ(from_file.out, as_string(expected, FRAME_BYTES));

    // The second pass changes both the background and the source of the ops, so the option and
    // reading from standard input are tested together. direct_ops clears the shared buffer again
    // before drawing.
    direct_ops(expected, 200);
    const tool_run from_stdin = run({"--background", "200", "--ops", "-"}, OPS_FILE);
    ASSERT_EQ(from_stdin.status, 0) << from_stdin.err;
    EXPECT_EQ(from_stdin.out, as_string(expected, FRAME_BYTES));
}

TEST_F(FrameTool, EmptyOpsGiveTheClearedFrame)
{
    const tool_run r = run({"--ops", "-"}, "\n# nothing\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // The count and fill form of the string constructor makes a full frame of zero bytes, the ops
    // mode's default background.
    EXPECT_EQ(r.out, std::string(FRAME_BYTES, '\0'));
}

// --- PNG ----------------------------------------------------------------------

struct decoded_png {
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, colour_type = 0, palette_size = 0;
    png_color palette[256] = {};
    // One palette index per byte, row after row without padding, the same layout as a raw frame,
    // so the two can be compared directly.
    std::string pixels;
};

struct png_source {
    // The string is borrowed, not owned, and must outlive the decoding. The offset beside it is
    // the next byte to hand out.
    const std::string* bytes;
    size_t at;
};

// libpng calls this whenever it needs more input and expects exactly the requested number of
// bytes. When too few remain, png_error does not return but jumps back into decode_png, so the
// copy below is never reached.
void read_from_string(png_structp png, png_bytep into, size_t length)
{
    png_source* source = static_cast<png_source*>(png_get_io_ptr(png));
    if (source->at + length > source->bytes->size()) {
        png_error(png, "truncated");
    }
    std::memcpy(into, source->bytes->data() + source->at, length);
    source->at += length;
}

// libpng jumps back here on error; nothing with a destructor lives in this frame
// beyond the caller's objects, made before the jump point.
bool decode_png(const std::string& bytes, decoded_png& image)
{
    // With no handlers passed, libpng uses its default error handling, which ends in the jump to
    // the point set below.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_source source{&bytes, 0};
    // The buffer gets its full size here because the rows are decoded straight into it, and so
    // that no string allocation happens after the jump point.
    image.pixels.assign(FRAME_BYTES, '\0');
    // setjmp gives 0 when first called and nonzero when libpng jumps back. The png and info
    // pointers are not reassigned in between, so they are still valid for the cleanup.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, read_from_string);
    png_read_info(png, info);
    png_get_IHDR(png, info, &image.width, &image.height, &image.bit_depth, &image.colour_type,
                 nullptr, nullptr, nullptr);
    png_colorp palette = nullptr;
    png_get_PLTE(png, info, &palette, &image.palette_size);
    // The palette pointer refers to memory that libpng owns and releases with the read structure,
    // so the entries are copied out before that is destroyed.
    std::memcpy(image.palette, palette, sizeof(png_color) * static_cast<size_t>(image.palette_size));
    // Rows are read only if they fit the frame-sized buffer. Other dimensions still return true
    // with the pixels left at zero, and the caller's checks on the header then report what was
    // wrong.
    if (image.width == SCREEN_WIDTH && image.height == SCREEN_HEIGHT && image.bit_depth == 8) {
        for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
            // Row y starts at byte y * 320 of the buffer: row 2 begins at 640.
            png_read_row(png, reinterpret_cast<png_bytep>(image.pixels.data()) + y * SCREEN_WIDTH, nullptr);
        }
        // Reads on to the end chunk, so a file cut off after its last row also fails to decode.
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// The ASSERT macros return from this helper alone, not from the test that called it. That is
// enough to keep the checks here from using a failed decode or a short palette.
void expect_png_of(const std::string& bytes, const std::string& frame)
{
    decoded_png image;
    ASSERT_TRUE(decode_png(bytes, image));
    EXPECT_EQ(image.width, 320u);
    EXPECT_EQ(image.height, 200u);
    EXPECT_EQ(image.bit_depth, 8);
    EXPECT_EQ(image.colour_type, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(image.palette_size, 256);
    for (int32_t i = 0; i < 256; ++i) {
        // The colours are compared for each of the 256 entries, whether or not the frame uses
        // them, so a palette trimmed or reordered to suit the picture would fail.
        const rgb_colour c = vga_colour(static_cast<uint8_t>(i));
        EXPECT_EQ(image.palette[i].red, c.r) << "colour " << i;
        EXPECT_EQ(image.palette[i].green, c.g) << "colour " << i;
        EXPECT_EQ(image.palette[i].blue, c.b) << "colour " << i;
    }
    EXPECT_EQ(image.pixels, frame);
}

TEST_F(FrameTool, PngRoundTripsIndicesAndPalette)
{
    const fs::path out = work / "frame.png";
    const tool_run to_file = run({"--rot-x", "64", "--format", "png", "-o", out.string()});
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    expect_png_of(read_file(out), reference_frame(VIEWS[1]));
    EXPECT_EQ(work_files(), std::vector<std::string>{"frame.png"});

    // Every index 0..255 appears in this one, so a remapped palette would show.
    std::string ops;
    // Fills each row with one colour: row 7 gets 7 * 37 = 259, which is 3 modulo 256. As 37 is
    // odd, no index repeats within the 200 rows, but 200 rows cannot reach all 256 indices.
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
        ops += "span 0 319 " + std::to_string(y) + " " + std::to_string((y * 37) % 256) + "\n";
    }
    // Column c gets a short vertical line in colour c, which supplies the indices the rows missed.
    // All 256 columns fit in the screen's 320.
    for (int32_t c = 0; c < 256; ++c) {
        ops += "line " + std::to_string(c) + " 10 " + std::to_string(c) + " 20 " + std::to_string(c) + "\n";
    }
    static uint8_t expected[FRAME_BYTES];
    std::memset(expected, 0, FRAME_BYTES);
    for (int16_t y = 0; y < SCREEN_HEIGHT; ++y) {
        fill_span(expected, 0, 319, y, static_cast<uint8_t>((y * 37) % 256));
    }
    for (int16_t c = 0; c < 256; ++c) {
        draw_line(expected, c, 10, c, 20, static_cast<uint8_t>(c));
    }
    const tool_run to_stdout = run({"--ops", "-", "--format", "png"}, ops);
    ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
    expect_png_of(to_stdout.out, as_string(expected, FRAME_BYTES));
}

// Standard output under any of its names is standard output, written after what
// a file opened for appending holds; so is any other descriptor the tool was
// given open, by its name in /dev/fd (the whole-file and the PNG writer).
TEST_F(FrameTool, OutputNamingAnOpenFileAppendsToIt)
{
    const fs::path log = work / "log.txt";
    fs::create_symlink("/dev/stdout", work / "link");
    const std::string points = reference_points(VIEWS[2]);
    // Without append mode the redirection would empty the log before the tool started, and nothing
    // could be said about keeping its contents.
    stdout_appends = true;
    const std::string NAMES[] = {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", (work / "link").string(), log.string()};
    for (const std::string& name : NAMES) {
        SCOPED_TRACE(name);
        // The log is written afresh for each name, so one case's output cannot be mistaken for the
        // next one's.
        write_file(log, "precious\n");
        std::vector<std::string> args = VIEWS[2].args;
        args.insert(args.end(), {"--format", "points", "-o", name});
        const tool_run r = run(args, "", log.c_str());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(log), "precious\n" + points);
    }
    // The capture runs in the next loop need truncation back: with append still set, the capture
    // file would collect the output of each run and the size comparison would fail.
    stdout_appends = false;

    for (const char* format : {"raw", "png"}) {
        SCOPED_TRACE(format);
        write_file(log, "precious\n");
        // The descriptor is opened without close-on-exec, so the tool has it under the same number
        // and /dev/fd can name it.
        const int held = open(log.c_str(), O_WRONLY | O_APPEND);   // inherited by the tool
        ASSERT_GE(held, 0);
        const tool_run r = run({"--format", format, "-o", "/dev/fd/" + std::to_string(held)});
        close(held);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string written = read_file(log);
        // The first 9 bytes are "precious" and its newline. What follows must be as long as the
        // same format's output on a plain run.
        EXPECT_EQ(written.substr(0, 9), "precious\n");
        EXPECT_EQ(written.size(), 9 + run({"--format", format}).out.size());
    }
    std::vector<std::string> names = work_files();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, std::vector<std::string>({"link", "log.txt"}));
}

// An output that is the --ops input, by any name or link, or by standard input
// and output, is refused before anything is written, and the input is kept.
TEST_F(FrameTool, OutputThatIsTheInputIsRefused)
{
    const fs::path ops = work / "ops.txt";
    const std::string OPS_TEXT = "span 0 10 5 3\n";
    write_file(ops, OPS_TEXT);
    fs::create_symlink("ops.txt", work / "link");
    // A hard link has a name of its own and is not a symbolic link, so comparing paths, even
    // resolved ones, would not reveal that it is the same file.
    fs::create_hard_link(ops, work / "hard");
    struct same_case {
        std::vector<std::string> args;
        // These two flags say which of the tool's standard streams the test connects to the ops
        // file, for the clashes that the arguments alone do not show.
        bool stdin_is_ops;
        bool stdout_is_ops;
        const char* message;
    };
    const same_case CASES[] = {
        {{"--ops", ops.string(), "-o", ops.string()}, false, false, "-o '"},
        {{"--ops", ops.string(), "-o", (work / "link").string()}, false, false, "-o '"},
        {{"--ops", (work / "link").string(), "-o", (work / "hard").string()}, false, false, "-o '"},
        {{"--ops", "-", "-o", ops.string(), "--format", "png"}, true, false, "(standard input)"},
        {{"--ops", ops.string()}, false, true, "standard output is the --ops input's own file"},
        {{"--ops", ops.string(), "-o", "/dev/stdout"}, false, true, "standard output is the --ops input's own file"},
    };
    for (const same_case& c : CASES) {
        SCOPED_TRACE(joined(c.args));
        stdin_path = c.stdin_is_ops ? ops.string() : std::string();
        // The ops file must reach the tool with its contents intact. Opened with truncation, it
        // would be emptied by the test's own redirection before the tool could refuse it.
        stdout_appends = c.stdout_is_ops;
        const tool_run r = run(c.args, "", c.stdout_is_ops ? ops.c_str() : nullptr);
        EXPECT_EQ(r.status, 2);
        // The first check looks for how the message names the output or the input, the second for
        // the ending all the cases share.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("is the --ops input's own file"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(read_file(ops), OPS_TEXT);
    }
    stdin_path.clear();
    stdout_appends = false;
    std::vector<std::string> names = work_files();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, std::vector<std::string>({"hard", "link", "ops.txt"}));
    // Devices are streams: /dev/null in and out is no clash.
    EXPECT_EQ(run({"--ops", "/dev/null", "-o", "/dev/null"}).status, 0);
}

// Every option that takes a value takes it as the next argument or after '=',
// as tumbleton's options do; "--" ends the options.
TEST_F(FrameTool, ValuesAfterAnEqualsSignAreTheSame)
{
    const tool_run spaced = run({"--rot-x", "5", "--rot-y", "200", "--scale", "1.5", "--move-x", "-7",
                                 "--background", "9", "--format", "points"});
    const tool_run joined_up = run({"--rot-x=5", "--rot-y=200", "--scale=1.5", "--move-x=-7",
                                    "--background=9", "--format=points"});
    ASSERT_EQ(spaced.status, 0) << spaced.err;
    EXPECT_EQ(joined_up.status, 0) << joined_up.err;
    EXPECT_EQ(joined_up.out, spaced.out);
    // The name contains an equals sign but is passed as an argument of its own, so it must be used
    // whole and not split.
    const fs::path out = work / "a=b.png";
    // After the double dash, -o is a plain argument and no longer an option, and the tool takes no
    // plain arguments, hence status 2.
    EXPECT_EQ(run({"--ops=-", "--format=png", "--", "-o"}, "span 0 1 2 3\n").status, 2);
    EXPECT_EQ(run({"--ops=-", "--format=png", "-o", out.string()}, "span 0 1 2 3\n").status, 0);
    EXPECT_EQ(read_file(out), run({"--ops", "-", "--format", "png"}, "span 0 1 2 3\n").out);
}

// --- bad input ------------------------------------------------------------------

struct error_case {
    std::vector<std::string> args;   // OPS in an argument is the path of the ops file
    std::string ops;                 // the ops file's contents (also given as stdin)
    std::string message;             // a piece the message must contain
    // False for the rows about a missing value or an empty -o name. In the first kind the appended
    // -o would itself be taken as the value, and in the second it would be given twice.
    bool with_output = true;         // append -o FILE to the arguments
};

const std::vector<error_case> ERRORS = {
    // options
    {{"--frobnicate"}, "", "unknown option '--frobnicate'"},
    {{"--rot-x", "3", "extra"}, "", "unexpected argument 'extra'"},
    {{"--scale"}, "", "--scale: missing value", false},
    {{"-o"}, "", "-o: missing value", false},
    {{"-o", ""}, "", "-o: the file name is empty", false},
    {{"--rot-x", "256"}, "", "--rot-x: expected an angle index 0..255, got '256'"},
    {{"--rot-y", "-1"}, "", "--rot-y: expected an angle index 0..255, got '-1'"},
    {{"--rot-z", "1.5"}, "", "--rot-z: expected an angle index 0..255, got '1.5'"},
    {{"--rot-z", ""}, "", "--rot-z: expected an angle index 0..255, got ''"},
    {{"--rot-x", " 5"}, "", "--rot-x: expected an angle index 0..255, got ' 5'"},
    {{"--move-x", "2147483648"}, "", "--move-x: expected a signed 32-bit integer, got '2147483648'"},
    {{"--move-y", "-2147483649"}, "", "--move-y: expected a signed 32-bit integer"},
    {{"--move-y", "0x10"}, "", "--move-y: expected a signed 32-bit integer, got '0x10'"},
    {{"--move-x", "99999999999999999999999"}, "", "--move-x: expected a signed 32-bit integer"},
    {{"--scale", "1e39"}, "", "--scale: '1e39' is beyond the single-precision range"},
    {{"--scale", "-0x1p128"}, "", "--scale: '-0x1p128' is beyond the single-precision range"},
    {{"--scale", "3.40282357e38"}, "", "--scale: '3.40282357e38' is beyond the single-precision range"},
    {{"--scale", "inf"}, "", "--scale: expected a decimal or hexadecimal floating-point literal, got 'inf'"},
    {{"--scale", "nan"}, "", "--scale: expected a decimal or hexadecimal floating-point literal"},
    {{"--scale", "2.0f"}, "", "--scale: expected a decimal or hexadecimal floating-point literal, got '2.0f'"},
    {{"--scale", " 2"}, "", "--scale: expected a decimal or hexadecimal floating-point literal"},
    {{"--scale", ""}, "", "--scale: expected a decimal or hexadecimal floating-point literal, got ''"},
    {{"--background", "256"}, "", "--background: expected a palette index 0..255, got '256'"},
    {{"--format", "gif"}, "", "--format: expected raw, png or points, got 'gif'"},
    {{"--rot-x", "1", "--rot-x", "1"}, "", "--rot-x is given twice"},
    {{"--rot-x=1", "--rot-x", "1"}, "", "--rot-x is given twice"},
    {{"--rot-x=256"}, "", "--rot-x: expected an angle index 0..255, got '256'"},
    {{"--rot-x="}, "", "--rot-x: expected an angle index 0..255, got ''"},
    {{"--outline=yes"}, "", "--outline takes no value"},
    {{"--help=1"}, "", "--help takes no value"},
    {{"--frobnicate=1"}, "", "unknown option '--frobnicate'"},
    {{"-o=frame.raw"}, "", "unknown option '-o=frame.raw'"},
    {{"--", "--rot-x", "3"}, "", "unexpected argument '--rot-x'"},
    // options that belong to another mode
    {{"--ops", "OPS", "--rot-x", "3"}, "", "--rot-x does not apply to --ops"},
    {{"--ops", "OPS", "--outline"}, "", "--outline does not apply to --ops"},
    {{"--ops", "OPS", "--format", "points"}, "", "--format points does not apply to --ops"},
    {{"--print-picture", "--background", "3"}, "", "--background does not apply to --print-picture"},
    {{"--print-picture", "--format", "raw"}, "", "--format does not apply to --print-picture"},
    {{"--print-picture", "--ops", "OPS"}, "", "--ops and --print-picture cannot be used together"},
    {{"--ops", "/nonexistent/ops.txt"}, "", "--ops: cannot open '/nonexistent/ops.txt'"},
    // an endless input, and one a byte past the limit
    {{"--ops", "/dev/zero"}, "", "--ops: '/dev/zero' holds more than 4194304 bytes (4 MiB)"},
    {{"--ops", "-"}, "#" + std::string(4 << 20, ' ') + "\n", "--ops: standard input holds more than 4194304 bytes"},
    // ops lines: the file and line number, then what is wrong
    {{"--ops", "OPS"}, "fill 0 0 5 5 0 5 1\n\n# c\ncircle 1 2 3\n", "OPS:4: unknown op 'circle'"},
    {{"--ops", "OPS"}, "fill 1 2 3 4 5 6\n", "OPS:1: fill takes 7 numbers (x1 y1 x2 y2 x3 y3 c), got 6"},
    {{"--ops", "OPS"}, "span 1 2 3 4 5\n", "OPS:1: span takes 4 numbers (xa xb y c), got 5"},
    {{"--ops", "OPS"}, "line\n", "OPS:1: line takes 5 numbers (x1 y1 x2 y2 c), got 0"},
    {{"--ops", "OPS"}, "outline 0 0 0 32768 0 0 1\n", "OPS:1: outline y2: expected a signed 16-bit coordinate, got '32768'"},
    {{"--ops", "OPS"}, "fill -32769 0 0 0 0 0 1\n", "OPS:1: fill x1: expected a signed 16-bit coordinate"},
    {{"--ops", "OPS"}, "span 0 10 1a 1\n", "OPS:1: span y: expected a signed 16-bit coordinate, got '1a'"},
    {{"--ops", "OPS"}, "span 0 10 1 256\n", "OPS:1: span c: expected a palette index 0..255, got '256'"},
    {{"--ops", "OPS"}, "span 0 10 1 \x01\xff\n", "OPS:1: span c: expected a palette index 0..255, got '\\x01\\xFF'"},
    {{"--ops", "OPS"}, "line 0 0 320 10 1\n", "OPS:1: line end (320, 10) is off the screen"},
    {{"--ops", "OPS"}, "span 0 1 2 3\nline 5 -1 5 5 1\n", "OPS:2: line end (5, -1) is off the screen"},
    {{"--ops", "-"}, "span 0 1 2 3\nfill 0\n", "stdin:2: fill takes 7 numbers"},
};

std::string with_ops_path(std::string text, const std::string& path)
{
    // The search goes on after the inserted path, so a path that itself contains OPS is not
    // replaced again. The match is case-sensitive, so the --ops option is left alone: "OPS:4:
    // unknown op" becomes the real path followed by ":4: unknown op".
    for (size_t at = text.find("OPS"); at != std::string::npos; at = text.find("OPS", at + path.size())) {
        text.replace(at, 3, path);
    }
    return text;
}

TEST_F(FrameTool, BadInputIsOneMessageExitTwoAndNothingWritten)
{
    const std::string ops_path = (dir / "ops.txt").string();
    const std::string out_path = (work / "out").string();
    for (const error_case& c : ERRORS) {
        std::vector<std::string> args;
        for (const std::string& arg : c.args) {
            args.push_back(with_ops_path(arg, ops_path));
        }
        if (c.with_output) {
            args.insert(args.end(), {"-o", out_path});
        }
        SCOPED_TRACE(joined(args));
        // Rows without ops of their own get a valid file, so that the fault in the arguments is
        // the one thing wrong. The tool's standard input still gets the row's own text, which
        // serves the rows that read from a dash.
        write_file(ops_path, c.ops.empty() ? "fill 0 0 5 5 0 5 1\n" : c.ops);

        const tool_run r = run(args, c.ops);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // The work directory must stay empty, which rules out a temporary file as well as the
        // output itself.
        EXPECT_TRUE(work_files().empty());
        // rfind from position 0 can match only at the very start, so this checks a prefix without
        // searching the rest of the text.
        EXPECT_EQ(r.err.rfind("tumbleton-frame: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(with_ops_path(c.message, ops_path)), std::string::npos) << r.err;
        // A single newline means a single message. It also catches input echoed raw, as bytes from
        // a bad line are expected in escaped form, such as \x01.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

TEST_F(FrameTool, BadInputLeavesAnExistingOutputAlone)
{
    const fs::path out = work / "frame.png";
    write_file(out, "keep me");
    // The op has 3 numbers where 7 are needed, so the tool must fail before it touches the output
    // file.
    EXPECT_EQ(run({"--ops", "-", "--format", "png", "-o", out.string()}, "fill 1 2 3\n").status, 2);
    EXPECT_EQ(read_file(out), "keep me");
    EXPECT_EQ(work_files(), std::vector<std::string>{"frame.png"});
}

// --- failing to write -------------------------------------------------------------

TEST_F(FrameTool, WriteFailureIsReportedAndLeavesNoFile)
{
    // The parent directory does not exist, so no file can be created. The arguments themselves are
    // valid, which is why the status is 1 and not 2.
    const tool_run no_dir = run({"--format", "png", "-o", (work / "missing" / "frame.png").string()});
    EXPECT_EQ(no_dir.status, 1);
    EXPECT_NE(no_dir.err.find("cannot write"), std::string::npos) << no_dir.err;
    EXPECT_TRUE(work_files().empty());

    // A directory cannot be replaced by a file: the rename fails, the temporary goes.
    fs::create_directory(work / "taken");
    const tool_run over_dir = run({"--print-picture", "-o", (work / "taken").string()});
    EXPECT_EQ(over_dir.status, 1);
    EXPECT_EQ(work_files(), std::vector<std::string>{"taken"});

    // The reason once, after the name of what could not be written.
    fs::create_symlink("/dev/full", work / "full.png");
    for (const char* format : {"raw", "png", "points"}) {
        SCOPED_TRACE(format);
        const tool_run full = run({"--format", format}, "", "/dev/full");
        EXPECT_EQ(full.status, 1);
        // The whole text is compared, not a piece of it, so a reason printed twice or a second
        // message would fail the test.
        EXPECT_EQ(full.err, "tumbleton-frame: cannot write standard output: No space left on device\n");
        const tool_run file = run({"--format", format, "-o", (work / "full.png").string()});
        EXPECT_EQ(file.status, 1);
        EXPECT_EQ(file.err, "tumbleton-frame: cannot write " + (work / "full.png").string() +
                                ": No space left on device\n");
    }
}

// Past a file-size limit the write fails and says so; SIGXFSZ does not end the
// tool with a partial file left behind.
TEST_F(FrameTool, FileSizeLimitFailsTheWriteAndLeavesNoFile)
{
    // The limit belongs to the whole process, so the old values are kept and put back right after
    // the run. Only the soft limit is lowered, since an unprivileged process could not raise the
    // hard one again.
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit small = before;
    small.rlim_cur = 16384;   // under a frame's 64,000 bytes; the child inherits it
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const tool_run r = run({"-o", (work / "frame.raw").string()});
    // Restored before any check, so that a failing expectation cannot leave later tests in this
    // process under the small limit.
    setrlimit(RLIMIT_FSIZE, &before);
    // A tool ended by the signal would have given -1 here, so status 1 shows that it handled the
    // failed write itself.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tumbleton-frame: cannot write " + (work / "frame.raw").string() + ": File too large\n");
    EXPECT_TRUE(work_files().empty());
}

TEST_F(FrameTool, HelpAndVersionAndTheirFailedWrites)
{
    const tool_run help = run({"--help"});
    EXPECT_EQ(run({"-h"}).out, help.out);
    const tool_run version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    // The version macro must be a string literal: it is joined with its neighbours at compile time
    // into one expected text.
    EXPECT_EQ(version.out, "tumbleton-frame " TUMBLETON_VERSION "\n");
    for (const char* option : {"--help", "-h", "--version"}) {
        SCOPED_TRACE(option);
        // Printing is all these options do, so a write that failed without a word would look like
        // success. The exit status has to tell of it here too.
        const tool_run full = run({option}, "", "/dev/full");
        EXPECT_EQ(full.status, 1);
        EXPECT_EQ(full.err, "tumbleton-frame: cannot write standard output: No space left on device\n");
    }
}

TEST_F(FrameTool, HelpListsTheInterface)
{
    const tool_run r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("usage: tumbleton-frame ", 0), 0u);
    // Checks that each option and op form is mentioned somewhere in the help, without fixing the
    // order or wording around it. An option added to the tool needs its name added here to be
    // covered.
    for (const char* name : {"--rot-x", "--rot-y", "--rot-z", "--scale", "--move-x", "--move-y",
                             "--outline", "--background", "--format", "-o FILE", "--ops",
                             "--print-picture", "fill x1", "outline x1", "line x1", "span xa"}) {
        EXPECT_NE(r.out.find(name), std::string::npos) << name;
    }
}

}  // namespace
