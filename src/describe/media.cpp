#include "describe/media.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>

namespace Engine {
namespace {

using Clock = std::chrono::steady_clock;

// What one file may cost: a header is a few kilobytes, the end of a recording read for its
// last timestamps a few megabytes.
constexpr std::int64_t kReadBytes = 32 << 20;  // by each of the two readers a file may get
constexpr std::int64_t kTailBytes = 8 << 20;
constexpr auto kReadTime = std::chrono::seconds(10);
// Packets looked at, at the start for the first timestamp and at the end for the last ones.
constexpr int kHeadPackets = 64;
constexpr int kTailPackets = 1 << 20;

// A file opened by one container reader, within a byte budget and a deadline.
class Reader {
public:
    Reader(const std::string& path, const AVInputFormat* format, Clock::time_point deadline) : deadline_(deadline) {
        ctx_ = avformat_alloc_context();
        if (!ctx_) return;
        ctx_->interrupt_callback = {overBudget, this};
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        const std::string url = "file:" + path;
        if (avformat_open_input(&ctx_, url.c_str(), format, &options) < 0) ctx_ = nullptr;  // freed by it
        av_dict_free(&options);
    }
    ~Reader() {
        if (ctx_) avformat_close_input(&ctx_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    AVFormatContext* get() const { return ctx_; }

private:
    // libavformat asks this before each read: nonzero stops the reader.
    static int overBudget(void* opaque) {
        const auto* self = static_cast<const Reader*>(opaque);
        if (Clock::now() > self->deadline_) return 1;
        const AVIOContext* pb = self->ctx_ ? self->ctx_->pb : nullptr;
        return pb != nullptr && pb->bytes_read > kReadBytes;
    }

    AVFormatContext* ctx_ = nullptr;
    Clock::time_point deadline_;
};

struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;

// The seconds at which `pkt` starts, or NaN when it carries no timestamp.
double packetStart(const AVFormatContext* ctx, const AVPacket& pkt) {
    if (pkt.stream_index < 0 || unsigned(pkt.stream_index) >= ctx->nb_streams) return NAN;
    const AVRational tb = ctx->streams[pkt.stream_index]->time_base;
    const std::int64_t ts = pkt.pts != AV_NOPTS_VALUE ? pkt.pts : pkt.dts;
    if (ts == AV_NOPTS_VALUE || tb.den == 0) return NAN;
    return double(ts) * av_q2d(tb);
}

double packetEnd(const AVFormatContext* ctx, const AVPacket& pkt) {
    const double start = packetStart(ctx, pkt);
    const AVRational tb = ctx->streams[pkt.stream_index]->time_base;
    return std::isnan(start) ? NAN : start + double(std::max<std::int64_t>(pkt.duration, 0)) * av_q2d(tb);
}

// The length the container's header states, else that of its longest stream; NaN if none.
double statedLength(const AVFormatContext* ctx) {
    if (ctx->duration != AV_NOPTS_VALUE && ctx->duration >= 0) return double(ctx->duration) / AV_TIME_BASE;
    double seconds = NAN;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        if (st->duration == AV_NOPTS_VALUE || st->duration < 0 || st->time_base.den == 0) continue;
        const double d = double(st->duration) * av_q2d(st->time_base);
        if (std::isnan(seconds) || d > seconds) seconds = d;
    }
    return seconds;
}

// Where the packets of the file's last kTailBytes end, read right after its header (a reader
// that has read packets keeps its place in them and would not follow the jump); NaN when the
// file's end cannot be reached within the budget.
double lastPacketEnd(AVFormatContext* ctx) {
    const std::int64_t size = ctx->pb ? avio_size(ctx->pb) : -1;
    if (size <= 0) return NAN;
    const std::int64_t from = size - kTailBytes;
    if (from > avio_tell(ctx->pb) && av_seek_frame(ctx, -1, from, AVSEEK_FLAG_BYTE) < 0) return NAN;
    const Packet pkt(av_packet_alloc());
    if (!pkt) return NAN;
    double last = NAN;
    for (int i = 0; i < kTailPackets; ++i) {
        const int rc = av_read_frame(ctx, pkt.get());
        if (rc == AVERROR_EOF) return last;
        if (rc < 0) return NAN;  // stopped by the budget, or a reader's error: the end is unknown
        const double end = packetEnd(ctx, *pkt);
        if (!std::isnan(end) && (std::isnan(last) || end > last)) last = end;
        av_packet_unref(pkt.get());
    }
    return NAN;
}

// Where the first packet with a timestamp starts; NaN when none of the first few has one.
double firstPacketStart(AVFormatContext* ctx) {
    const Packet pkt(av_packet_alloc());
    if (!pkt) return NAN;
    for (int i = 0; i < kHeadPackets && av_read_frame(ctx, pkt.get()) >= 0; ++i) {
        const double start = packetStart(ctx, *pkt);
        av_packet_unref(pkt.get());
        if (!std::isnan(start)) return start;
    }
    return NAN;
}

bool usable(double seconds) { return std::isfinite(seconds) && seconds >= 0; }

}  // namespace

std::optional<double> mediaDuration(const std::string& path, const char* container) {
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;

    const AVInputFormat* format = container ? av_find_input_format(container) : nullptr;
    if (!format) return std::nullopt;
    const Clock::time_point deadline = Clock::now() + kReadTime;
    const Reader reader(path, format, deadline);
    if (!reader.get()) return std::nullopt;
    double seconds = statedLength(reader.get());
    if (!usable(seconds)) {
        // No length in the header: a recording streamed to disk, or one whose recorder stopped
        // before writing it. Its packets tell it, the last ones read by this reader and the
        // first by a second one.
        const double end = lastPacketEnd(reader.get());
        if (!std::isnan(end)) {
            const Reader head(path, format, deadline);
            if (head.get()) seconds = end - firstPacketStart(head.get());
        }
    }
    if (!usable(seconds)) return std::nullopt;
    return seconds;
}

}  // namespace Engine
