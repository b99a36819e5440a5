// The video encoder module: FFmpeg's H.264 and VP9 encoders and their containers.
#include "files/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <cerrno>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <thread>
#include <vector>

#include "pc/pc.h"
#include "pc/vga_palette.h"
#include "raster/surface.h"

// One frame lasts one retrace period: the stream counts in periods of
// 1796 / 125,875 s, so frame n starts at exactly n periods and 125,875 frames
// take 1796 s, whatever the container rounds its own clock to.
constexpr AVRational RETRACE_PERIOD = {static_cast<int>(RETRACE_SPAN_SECONDS),
                                       static_cast<int>(RETRACES_PER_SPAN)};
constexpr AVRational RETRACE_RATE = {static_cast<int>(RETRACES_PER_SPAN),
                                     static_cast<int>(RETRACE_SPAN_SECONDS)};
constexpr int IO_BUFFER_BYTES = 1 << 16;
// A key frame every two seconds or so: a player can start or seek anywhere
// without decoding far, and the spinning demo, whose background changes every
// frame, costs little more for it.
constexpr int KEY_FRAME_INTERVAL = 140;

struct video_recording {
    std::FILE* out = nullptr;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* picture = nullptr;   // the video's frame, 4:2:0
    AVPacket* packet = nullptr;
    bool header_written = false;
    int64_t next_pts = 0;
    video_size size{};
    std::vector<int32_t> source_column;   // the frame column each video column shows
    std::vector<int32_t> source_row;      // the frame row each video row shows
    int32_t column_start[SCREEN_WIDTH + 1];   // the first video column each frame column shows
    uint8_t luma[VGA_COLOURS];            // each palette colour as Y'CbCr
    uint8_t blue_difference[VGA_COLOURS];
    uint8_t red_difference[VGA_COLOURS];
};

namespace {

std::string av_reason(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// FFmpeg 5 hands the bytes over as non-const.
int write_packet(void* opaque, uint8_t* data, int size)
{
    auto* out = static_cast<std::FILE*>(opaque);
    if (std::fwrite(data, 1, static_cast<size_t>(size), out) != static_cast<size_t>(size)) {
        return AVERROR(errno != 0 ? errno : EIO);
    }
    return size;
}

int64_t seek_stream(void* opaque, int64_t offset, int whence)
{
    auto* out = static_cast<std::FILE*>(opaque);
    if (whence == AVSEEK_SIZE) {
        return -1;   // the muxers never need it
    }
    if (std::fflush(out) != 0 || fseeko(out, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE) != 0) {
        return -1;
    }
    return ftello(out);
}

bool stream_seekable(std::FILE* out)
{
    return ftello(out) >= 0 && fseeko(out, 0, SEEK_CUR) == 0;
}

// Nearest neighbour in the pixel rule: every frame row the same whole number of
// video rows, the columns alternating between two widths unless the width is a
// whole multiple of 320.
void map_pixels(video_recording* v)
{
    v->source_column.resize(static_cast<size_t>(v->size.width));
    for (int32_t x = 0; x < v->size.width; ++x) {
        v->source_column[static_cast<size_t>(x)] = static_cast<int32_t>(int64_t{x} * SCREEN_WIDTH / v->size.width);
    }
    // The first x whose column, x * 320 / width floored, is c or more; a
    // picture narrower than the frame shows some columns in no video column.
    for (int32_t c = 0; c <= SCREEN_WIDTH; ++c) {
        v->column_start[c] = static_cast<int32_t>((int64_t{c} * v->size.width + SCREEN_WIDTH - 1) / SCREEN_WIDTH);
    }
    v->source_row.resize(static_cast<size_t>(v->size.height));
    for (int32_t y = 0; y < v->size.height; ++y) {
        v->source_row[static_cast<size_t>(y)] = static_cast<int32_t>(int64_t{y} * SCREEN_HEIGHT / v->size.height);
    }
}

// BT.709 with video levels (Y' 16..235, Cb and Cr 16..240), as the stream is
// marked, rounded to the nearest level.
void convert_palette(video_recording* v)
{
    for (int32_t i = 0; i < VGA_COLOURS; ++i) {
        const rgb_colour c = vga_colour(static_cast<uint8_t>(i));
        const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
        const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        const double cb = (b - y) / 1.8556;
        const double cr = (r - y) / 1.5748;
        v->luma[i] = static_cast<uint8_t>(std::lround(16.0 + 219.0 * y));
        v->blue_difference[i] = static_cast<uint8_t>(std::lround(128.0 + 224.0 * cb));
        v->red_difference[i] = static_cast<uint8_t>(std::lround(128.0 + 224.0 * cr));
    }
}

// The frame straight into the video's planes: each luma sample the colour of
// the frame pixel it shows; each chroma sample, which covers 2 x 2 luma
// samples, the mean of its two columns' colours, from the frame row of the
// upper one. A frame row is computed once and copied to the rows that show it
// again (six each at 1600 x 1200).
void planes_of_frame(video_recording* v, const uint8_t* frame)
{
    AVFrame* p = v->picture;
    for (int32_t y = 0; y < v->size.height; ++y) {
        uint8_t* row = p->data[0] + static_cast<ptrdiff_t>(y) * p->linesize[0];
        if (y > 0 && v->source_row[static_cast<size_t>(y)] == v->source_row[static_cast<size_t>(y - 1)]) {
            std::memcpy(row, row - p->linesize[0], static_cast<size_t>(v->size.width));
            continue;
        }
        const uint8_t* source = frame + v->source_row[static_cast<size_t>(y)] * SCREEN_WIDTH;
        for (int32_t c = 0; c < SCREEN_WIDTH; ++c) {
            std::memset(row + v->column_start[c], v->luma[source[c]],
                        static_cast<size_t>(v->column_start[c + 1] - v->column_start[c]));
        }
    }
    const int32_t chroma_width = v->size.width / 2;
    for (int32_t y = 0; y < v->size.height / 2; ++y) {
        uint8_t* cb = p->data[1] + static_cast<ptrdiff_t>(y) * p->linesize[1];
        uint8_t* cr = p->data[2] + static_cast<ptrdiff_t>(y) * p->linesize[2];
        if (y > 0 && v->source_row[static_cast<size_t>(2 * y)] == v->source_row[static_cast<size_t>(2 * y - 2)]) {
            std::memcpy(cb, cb - p->linesize[1], static_cast<size_t>(chroma_width));
            std::memcpy(cr, cr - p->linesize[2], static_cast<size_t>(chroma_width));
            continue;
        }
        const uint8_t* source = frame + v->source_row[static_cast<size_t>(2 * y)] * SCREEN_WIDTH;
        for (int32_t x = 0; x < chroma_width; ++x) {
            const uint8_t left = source[v->source_column[static_cast<size_t>(2 * x)]];
            const uint8_t right = source[v->source_column[static_cast<size_t>(2 * x + 1)]];
            cb[x] = static_cast<uint8_t>((v->blue_difference[left] + v->blue_difference[right] + 1) / 2);
            cr[x] = static_cast<uint8_t>((v->red_difference[left] + v->red_difference[right] + 1) / 2);
        }
    }
}

const AVCodec* encoder_for(video_kind kind)
{
    return avcodec_find_encoder_by_name(kind == video_kind::mp4 ? "libx264" : "libvpx-vp9");
}

// The encoder's settings: fast enough to record far faster than the program
// runs on one core, and sharp on the picture's flat blocks.
void set_encoder_options(video_recording* v, video_kind kind)
{
    AVCodecContext* c = v->codec;
    c->width = v->size.width;
    c->height = v->size.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = RETRACE_PERIOD;
    c->framerate = RETRACE_RATE;
    c->gop_size = KEY_FRAME_INTERVAL;
    c->thread_count = 1;
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    c->sample_aspect_ratio = {1, 1};
    if (kind == video_kind::mp4) {
        // A fixed quantiser: the rate control's look-ahead would cost a third
        // of the time, and the picture's flat blocks need no more bits when the
        // demo spins. 14 keeps every block's inside within a few levels of its colour.
        av_opt_set(c->priv_data, "preset", "ultrafast", 0);
        av_opt_set(c->priv_data, "qp", "14", 0);
    } else {
        av_opt_set(c->priv_data, "deadline", "realtime", 0);
        av_opt_set(c->priv_data, "cpu-used", "8", 0);
        av_opt_set(c->priv_data, "crf", "12", 0);
        av_opt_set(c->priv_data, "row-mt", "1", 0);
        // Screen content, and the loop filter at its gentlest: flat blocks with
        // hard edges, which the filter would otherwise smear into their neighbours.
        av_opt_set(c->priv_data, "tune-content", "screen", 0);
        av_opt_set(c->priv_data, "sharpness", "7", 0);
        c->bit_rate = 0;
        // VP9 at this size is several times slower than H.264: its rows are
        // shared among the cores.
        c->thread_count = static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
    }
    if ((v->format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
}

bool open_output(video_recording* v, video_kind kind, std::string& error)
{
    const char* container = kind == video_kind::mp4 ? "mp4" : "webm";
    int code = avformat_alloc_output_context2(&v->format, nullptr, container, nullptr);
    if (code < 0) {
        error = std::string("no ") + container + " muxer: " + av_reason(code);
        return false;
    }
    auto* buffer = static_cast<uint8_t*>(av_malloc(IO_BUFFER_BYTES));
    const bool seekable = stream_seekable(v->out);
    v->io = avio_alloc_context(buffer, IO_BUFFER_BYTES, 1, v->out, nullptr, write_packet,
                               seekable ? seek_stream : nullptr);
    if (v->io == nullptr) {
        av_free(buffer);
        error = "out of memory";
        return false;
    }
    v->io->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
    v->format->pb = v->io;
    v->format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;
    return true;
}

bool open_encoder(video_recording* v, video_kind kind, std::string& error)
{
    const AVCodec* encoder = encoder_for(kind);
    if (encoder == nullptr) {
        error = kind == video_kind::mp4 ? "no H.264 encoder (libx264) in this FFmpeg"
                                        : "no VP9 encoder (libvpx-vp9) in this FFmpeg";
        return false;
    }
    v->stream = avformat_new_stream(v->format, nullptr);
    v->codec = avcodec_alloc_context3(encoder);
    v->picture = av_frame_alloc();
    v->packet = av_packet_alloc();
    if (v->stream == nullptr || v->codec == nullptr || v->picture == nullptr || v->packet == nullptr) {
        error = "out of memory";
        return false;
    }
    set_encoder_options(v, kind);
    int code = avcodec_open2(v->codec, encoder, nullptr);
    if (code < 0 || (code = avcodec_parameters_from_context(v->stream->codecpar, v->codec)) < 0) {
        error = "the encoder did not start: " + av_reason(code);
        return false;
    }
    v->stream->time_base = RETRACE_PERIOD;
    v->stream->avg_frame_rate = RETRACE_RATE;
    v->stream->r_frame_rate = RETRACE_RATE;
    v->stream->sample_aspect_ratio = {1, 1};
    v->picture->format = AV_PIX_FMT_YUV420P;
    v->picture->width = v->size.width;
    v->picture->height = v->size.height;
    if ((code = av_frame_get_buffer(v->picture, 0)) < 0) {
        error = "out of memory";
        return false;
    }
    return true;
}

bool write_header(video_recording* v, video_kind kind, std::string& error)
{
    AVDictionary* options = nullptr;
    if (kind == video_kind::mp4 && v->io->seekable == 0) {
        // Into a pipe the index cannot be written after the frames: fragments
        // carry their own.
        av_dict_set(&options, "movflags", "+frag_keyframe+empty_moov+default_base_moof", 0);
    }
    int code = avformat_write_header(v->format, &options);
    av_dict_free(&options);
    if (code < 0) {
        error = "the video's header was not written: " + av_reason(code);
        return false;
    }
    v->header_written = true;
    return true;
}

// Sends frame (nullptr: the end) to the encoder and writes what comes out.
bool encode(video_recording* v, AVFrame* frame, std::string& error)
{
    int code = avcodec_send_frame(v->codec, frame);
    if (code < 0) {
        error = "the encoder refused a frame: " + av_reason(code);
        return false;
    }
    for (;;) {
        code = avcodec_receive_packet(v->codec, v->packet);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) {
            return true;
        }
        if (code < 0) {
            error = "the encoder failed: " + av_reason(code);
            return false;
        }
        av_packet_rescale_ts(v->packet, v->codec->time_base, v->stream->time_base);
        v->packet->stream_index = v->stream->index;
        code = av_interleaved_write_frame(v->format, v->packet);
        if (code < 0) {
            error = av_reason(code);
            return false;
        }
    }
}

void free_all(video_recording* v)
{
    av_packet_free(&v->packet);
    av_frame_free(&v->picture);
    avcodec_free_context(&v->codec);
    if (v->format != nullptr) {
        avformat_free_context(v->format);
    }
    if (v->io != nullptr) {
        av_freep(&v->io->buffer);
        avio_context_free(&v->io);
    }
    delete v;
}

video_recording* encoder_begin(std::FILE* out, video_kind kind, video_size size, std::string& error)
{
    av_log_set_level(AV_LOG_ERROR);
    auto* v = new video_recording;
    v->out = out;
    v->size = size;
    map_pixels(v);
    convert_palette(v);
    if (!open_output(v, kind, error) || !open_encoder(v, kind, error) || !write_header(v, kind, error)) {
        free_all(v);
        return nullptr;
    }
    return v;
}

bool encoder_add_frame(video_recording* v, const uint8_t* frame, std::string& error)
{
    if (av_frame_make_writable(v->picture) < 0) {
        error = "out of memory";
        return false;
    }
    planes_of_frame(v, frame);
    v->picture->pts = v->next_pts++;
    return encode(v, v->picture, error);
}

bool encoder_end(video_recording* v, std::string& error)
{
    bool ok = encode(v, nullptr, error);
    if (ok) {
        int code = av_write_trailer(v->format);
        if (code < 0) {
            error = av_reason(code);
            ok = false;
        }
    }
    if (ok) {
        avio_flush(v->io);
        if (v->io->error < 0) {
            error = av_reason(v->io->error);
            ok = false;
        }
    }
    free_all(v);
    return ok;
}

void encoder_abandon(video_recording* v)
{
    free_all(v);
}

const video_encoder ENCODER = {TUMBLETON_VERSION, encoder_begin, encoder_add_frame, encoder_end, encoder_abandon};

}  // namespace

extern "C" const video_encoder* tumbleton_video_encoder()
{
    return &ENCODER;
}
