// The part of giflib's writing interface that platform/gif_file.cpp uses, for
// builds where giflib is not to be had (the web page): GIF89a with an 8-bit
// LZW encoder of its own. Same names and meanings, so the recorder is the same
// code on every platform.
#pragma once

#include <cstddef>
#include <cstdint>

using GifByteType = unsigned char;
using GifPixelType = unsigned char;

constexpr int GIF_OK = 1;
constexpr int GIF_ERROR = 0;
constexpr int APPLICATION_EXT_FUNC_CODE = 0xFF;
constexpr int GRAPHICS_EXT_FUNC_CODE = 0xF9;
constexpr int DISPOSE_DO_NOT = 1;
constexpr int NO_TRANSPARENT_COLOR = -1;
constexpr int E_GIF_ERR_WRITE_FAILED = 2;
constexpr int E_GIF_ERR_DATA_TOO_BIG = 7;
constexpr int E_GIF_ERR_NOT_ENOUGH_MEM = 8;

struct GifColorType {
    GifByteType Red, Green, Blue;
};

struct ColorMapObject {
    int ColorCount;
    GifColorType* Colors;
};

struct GraphicsControlBlock {
    int DisposalMode;
    bool UserInputFlag;
    int DelayTime;          // 1/100 s
    int TransparentColor;
};

struct gif_encoder;

struct GifFileType {
    int Error;
    void* UserData;
    gif_encoder* Private;
};

using OutputFunc = int (*)(GifFileType*, const GifByteType*, int);

GifFileType* EGifOpen(void* user_data, OutputFunc write, int* error);
void EGifSetGifVersion(GifFileType* gif, bool gif89);
ColorMapObject* GifMakeMapObject(int colour_count, const GifColorType* colours);
void GifFreeMapObject(ColorMapObject* map);
int EGifPutScreenDesc(GifFileType* gif, int width, int height, int colour_resolution, int background,
                      const ColorMapObject* map);
int EGifPutExtensionLeader(GifFileType* gif, int function);
int EGifPutExtensionBlock(GifFileType* gif, int length, const void* data);
int EGifPutExtensionTrailer(GifFileType* gif);
int EGifPutExtension(GifFileType* gif, int function, int length, const void* data);
size_t EGifGCBToExtension(const GraphicsControlBlock* control, GifByteType* extension);
// Local colour maps and interlacing are not supported (the recorder uses neither).
int EGifPutImageDesc(GifFileType* gif, int left, int top, int width, int height, bool interlace,
                     const ColorMapObject* map);
int EGifPutLine(GifFileType* gif, GifPixelType* line, int length);
int EGifCloseFile(GifFileType* gif, int* error);
const char* GifErrorString(int error);
