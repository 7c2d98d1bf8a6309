#pragma once
// Recordings written by libavformat's own muxers for the analysis tests: a recording
// streamed to disk, as a browser's or a live recorder's is, with no length in its header and
// no index.
extern "C" {
#include <libavcodec/codec_par.h>
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace TestFiles {

// Writes `seconds` of silent 16-bit stereo PCM at 48 kHz, in packets of half a second whose
// timestamps begin at `startAt` seconds, as Matroska to `path` through a stream that cannot
// seek: the muxer leaves the length out of the header and writes no index. True on success.
inline bool streamedMatroska(const std::string& path, int seconds, int startAt = 0) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    constexpr int rate = 48000, frame = 4, perPacket = rate / 2;
    std::vector<unsigned char> buffer(1 << 16);
    AVIOContext* io = avio_alloc_context(
        static_cast<unsigned char*>(av_malloc(buffer.size())), int(buffer.size()), 1, out, nullptr,
        [](void* f, uint8_t* data, int n) {
            return int(std::fwrite(data, 1, std::size_t(n), static_cast<std::FILE*>(f)));
        },
        nullptr);
    AVFormatContext* ctx = nullptr;
    AVStream* st = nullptr;
    bool ok = io && avformat_alloc_output_context2(&ctx, nullptr, "matroska", nullptr) >= 0;
    if (ok) {
        io->seekable = 0;
        ctx->pb = io;
        st = avformat_new_stream(ctx, nullptr);
        ok = st != nullptr;
        if (ok) {
            st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
            st->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
            st->codecpar->sample_rate = rate;
            st->codecpar->bits_per_coded_sample = 16;
            av_channel_layout_default(&st->codecpar->ch_layout, 2);
            st->time_base = {1, rate};
            ok = avformat_write_header(ctx, nullptr) >= 0;
        }
        AVPacket* pkt = av_packet_alloc();
        for (int i = 0; ok && pkt && i < seconds * 2; ++i) {
            ok = av_new_packet(pkt, perPacket * frame) == 0;
            if (!ok) break;
            std::fill(pkt->data, pkt->data + pkt->size, 0);
            pkt->stream_index = 0;
            pkt->pts = pkt->dts =
                av_rescale_q(std::int64_t(startAt) * rate + std::int64_t(i) * perPacket, {1, rate}, st->time_base);
            pkt->duration = av_rescale_q(perPacket, {1, rate}, st->time_base);
            pkt->flags |= AV_PKT_FLAG_KEY;
            ok = av_write_frame(ctx, pkt) >= 0;
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
        ok = ok && av_write_trailer(ctx) >= 0;
    }
    if (ctx) avformat_free_context(ctx);
    if (io) {
        avio_flush(io);
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    return std::fclose(out) == 0 && ok;
}

}  // namespace TestFiles
