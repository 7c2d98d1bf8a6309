#pragma once
// What every fuzz target shares: the input cut into texts, a check that stops the run with a
// message when a property fails, and a private folder for files the target writes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

// A failed property is a crash for libFuzzer (which then keeps the input) and a failure of the
// replay test.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

// The input as a sequence of texts separated by NUL bytes, so that hand-made seeds stay
// readable. Past the end, every text is empty and present() is false.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

    bool present() const { return !done_; }

    std::string text() {
        if (done_) return {};
        const std::size_t cut = rest_.find('\0');
        std::string out(rest_.substr(0, cut));
        if (cut == std::string_view::npos) {
            rest_ = {};
            done_ = true;
        } else {
            rest_.remove_prefix(cut + 1);
        }
        return out;
    }

private:
    std::string_view rest_;
    bool done_ = false;
};

// A folder of this process's own under the temporary folder, removed when the process ends.
class FuzzFolder {
public:
    FuzzFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillory-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }
    ~FuzzFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    FuzzFolder(const FuzzFolder&) = delete;
    FuzzFolder& operator=(const FuzzFolder&) = delete;

    // `bytes` written to the file `name` in the folder, replacing it; the file's path.
    std::string write(const std::string& name, std::string_view bytes) const {
        const std::string path = (path_ / name).string();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.close();
        if (!out) std::abort();
        return path;
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};
