// PNG output in a build without libpng (TUMBLETON_CORE_ONLY): nothing is
// written, and the reason says why.
#include "platform/png_file.h"

namespace {

const char* const NOT_BUILT_IN = "built without PNG support";

}  // namespace

bool png_output_built_in()
{
    return false;
}

bool write_png_stream(std::FILE*, const uint8_t*, std::string& error, bool)
{
    error = NOT_BUILT_IN;
    return false;
}

bool write_rgba_png_stream(std::FILE*, const uint8_t*, int32_t, int32_t, std::string& error)
{
    error = NOT_BUILT_IN;
    return false;
}

bool write_png_file(const char* path, const uint8_t*, std::string& error)
{
    error = std::string(path) + ": " + NOT_BUILT_IN;
    return false;
}
