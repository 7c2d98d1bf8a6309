#pragma once
// The analysis worker: a mode of our own binary that analyses files on request, so that a
// decoder that crashes, hangs or runs out of memory on a hostile file takes down only the
// worker, never the sweep.
//
// The worker talks with its pool over one stream socket (descriptor kWorkerFd in the worker)
// in frames: a 4-byte little-endian length, then that many bytes. A request is the path of
// one file, followed, when the file found there is known, by a NUL byte and its device and
// inode in decimal, "device:inode"; the reply is its Info record as a JSON object sent in CBOR form, so that text
// which is not UTF-8 comes back byte for byte. The reply leaves out the path, which the pool
// already knows. End of input ends the worker.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "describe/info.h"

namespace Engine {

// The hidden argument that starts the worker mode, and the descriptor of its socket.
inline constexpr std::string_view kWorkerArgument = "--analysis-worker";
inline constexpr int kWorkerFd = 3;

// The address space a worker may use. Not applied in AddressSanitizer and ThreadSanitizer
// builds, whose shadow memory alone reserves far more virtual memory than this.
inline constexpr std::uint64_t kWorkerAddressSpace = std::uint64_t(2) << 30;

// True when this process was started as a worker: descriptor kWorkerFd is a socket.
bool hasWorkerChannel();

// Confines the calling process (limits, no network, death with its parent), then answers
// requests on kWorkerFd until it is closed. Returns the exit status.
int serveAnalysis();

// Frames on a stream socket. Writing never raises SIGPIPE. Reading gives nothing at end of
// input, on a frame larger than `cap`, or when `deadline` passes first.
bool writeFrame(int fd, std::string_view bytes);
std::optional<std::string> readFrame(int fd, std::size_t cap,
                                     std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

// A request of the pool, and the worker's reading of one (nothing when it is malformed).
std::string encodeRequest(const std::string& path, FileId id);
std::optional<std::pair<std::string, FileId>> decodeRequest(std::string_view bytes);

// The reply of a worker: every field of Info but the path.
std::string encodeInfo(const Info& info);
std::optional<Info> decodeInfo(std::string_view bytes, const std::string& path);

}  // namespace Engine
