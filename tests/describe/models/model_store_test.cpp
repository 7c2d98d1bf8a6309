// The model store against a real HTTP server on the loopback address, serving a small file
// described by a HubModel of its own: downloads, resumes, refusals, and finding afterwards.
#include "describe/models/model_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "base/paths.h"
#include "support/http_server.h"
#include "support/support.h"

using namespace Engine;
using TestSupport::HttpServer;
using TestSupport::LogCapture;
using TestSupport::readFile;
using TestSupport::ScopedEnv;
using TestSupport::TempDir;

namespace {

// Bytes that no compression or run-length shortcut could fake.
std::string bytes(std::size_t n, std::uint32_t seed) {
    std::string s(n, '\0');
    for (auto& c : s) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return s;
}

// The SHA-256 as coreutils computes it: the store's own hashing is not its own judge.
std::string sha256sum(const std::string& path) {
    std::FILE* p = ::popen(("sha256sum '" + path + "'").c_str(), "r");
    char out[65] = {};
    const std::size_t n = p ? std::fread(out, 1, 64, p) : 0;
    if (p) ::pclose(p);
    return std::string(out, n);
}

void writeBytes(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

class ModelStore : public ::testing::Test {
protected:
    TempDir dir;
    HttpServer server;
    const std::string content = bytes(300 * 1024 + 17, 7);
    const std::string sha = [this] {
        writeBytes(dir.str() + "/original", content);
        return sha256sum(dir.str() + "/original");
    }();
    const HubModel model{.id = "tiny",
                         .title = "Tiny encoder",
                         .repo = "tests/tiny-encoder",
                         .commit = "0123456789abcdef0123456789abcdef01234567",
                         .file = "weights.bin",
                         .size = content.size(),
                         .sha256 = sha,
                         .licence = "MIT"};
    const std::string path = "/tests/tiny-encoder/resolve/0123456789abcdef0123456789abcdef01234567/weights.bin";
    const std::string cached = dir.str() + "/cache/quillory/models/tiny-encoder/weights.bin";
    ScopedEnv cache{"XDG_CACHE_HOME", dir.str() + "/cache"};
    ScopedEnv userFolder{"QUILLORY_MODELS", std::nullopt};
    ScopedEnv base{"QUILLORY_MODELS_URL", server.url()};

    ModelStore() {
        setModelsFolder("");
        serve(content);
    }
    ~ModelStore() override { setModelsFolder(""); }

    // The file at its address (a Range answered with its part), 404 elsewhere.
    void serve(const std::string& body, bool chunked = false) {
        server.answerWith([body, chunked, this](const HttpServer::Request& r, std::size_t) {
            if (r.path != path) return HttpServer::Reply{404, "no such file"};
            HttpServer::Reply reply{200, body, {{"Content-Type", "application/octet-stream"}}};
            reply.chunked = chunked;
            return reply;
        });
    }

    std::vector<std::string> rangesAsked() const {
        std::vector<std::string> ranges;
        for (const auto& r : server.requests())
            ranges.push_back(r.headers.contains("range") ? r.headers.at("range") : "");
        return ranges;
    }
};

// One line of the stamp, as model_store.h lays it out, claiming `sha` for the file at `file`.
std::string stampLine(const std::string& file, const std::string& sha) {
    struct stat st {};
    ::stat(file.c_str(), &st);
    const auto ns = [](const timespec& t) { return std::to_string(t.tv_sec * 1000000000LL + t.tv_nsec); };
    return std::to_string(st.st_size) + " " + ns(st.st_mtim) + " " + ns(st.st_ctim) + " " + std::to_string(st.st_dev) +
           " " + std::to_string(st.st_ino) + " " + sha + " " + file + "\n";
}

}  // namespace

TEST_F(ModelStore, AFetchedFileIsFoundAndNotFetchedAgain) {
    EXPECT_FALSE(findHubModel(model));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
    std::string why;
    const auto got = fetchHubModel(
        model, [&](std::uint64_t done, std::uint64_t total) { seen.emplace_back(done, total); }, &why);
    ASSERT_TRUE(got) << why;
    EXPECT_EQ(*got, cached);
    EXPECT_EQ(readFile(cached), content);
    EXPECT_FALSE(fs::exists(cached + ".part"));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), std::make_pair(std::uint64_t(content.size()), std::uint64_t(content.size())));
    for (const std::string& folder : {dir.str() + "/cache/quillory", dir.str() + "/cache/quillory/models/tiny-encoder"})
        EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << folder;
    EXPECT_EQ(rangesAsked(), std::vector<std::string>{""});

    EXPECT_EQ(findHubModel(model), cached);
    const auto again = fetchHubModel(model);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, cached);
    EXPECT_EQ(server.requests().size(), 1u) << "a verified file is not downloaded again";
}

// Whatever the .part holds and however the server answers the rest, the result is the file.
TEST_F(ModelStore, ResumesAPartOrStartsAgainAndEndsWithTheRightFile) {
    const std::size_t half = content.size() / 2;
    struct Case {
        const char* name;
        std::optional<std::string> part;                                                   // left by an earlier fetch
        std::function<HttpServer::Reply(const HttpServer::Request&, std::size_t)> answer;  // empty: the file
        std::vector<std::string> ranges;  // asked by each request; "*" a Range of whatever the part held
    };
    const HttpServer::Reply whole{200, content, {{"Content-Type", "application/octet-stream"}}};
    HttpServer::Reply cut = whole;
    cut.cutAfter = half;
    HttpServer::Reply chunked = whole;
    chunked.chunked = true;
    const std::vector<Case> cases = {
        {"the first half left", content.substr(0, half), {}, {"bytes=" + std::to_string(half) + "-"}},
        {"a connection dropped half way",
         std::nullopt,
         [&](const HttpServer::Request&, std::size_t n) { return n == 0 ? cut : whole; },
         {"", "*"}},
        {"a server that ignores the Range",
         content.substr(0, half),
         [&](const HttpServer::Request&, std::size_t) { return chunked; },
         {"bytes=" + std::to_string(half) + "-"}},
        {"a server that cannot continue (416)",
         bytes(half, 9),
         [&](const HttpServer::Request& r, std::size_t) {
             return r.headers.contains("range") ? HttpServer::Reply{416, ""} : whole;
         },
         {"bytes=" + std::to_string(half) + "-", ""}},
        {"a part larger than the file", bytes(content.size() + 5, 9), {}, {""}},
        {"a whole part, never asked for again", content, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpServer fresh;
        ScopedEnv url("QUILLORY_MODELS_URL", fresh.url());
        fs::remove_all(dir.str() + "/cache");
        if (c.part) writeBytes(cached + ".part", *c.part);
        fresh.answerWith(c.answer ? c.answer : [&](const HttpServer::Request&, std::size_t) { return whole; });
        std::string why;
        auto got = fetchHubModel(model, {}, &why);
        if (c.ranges.size() > 1 && c.ranges[1] == "*") {
            // The cut: this fetch fails, keeping what came, and the next one goes on from there.
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), FetchError::interrupted);
            EXPECT_NE(why.find("run it again to resume"), std::string::npos) << why;
            const auto kept = fs::file_size(cached + ".part");
            EXPECT_GT(kept, 0u);
            EXPECT_EQ(readFile(cached + ".part"), content.substr(0, kept));
            got = fetchHubModel(model, {}, &why);
            ASSERT_TRUE(got) << why;
            ASSERT_EQ(fresh.requests().size(), 2u);
            EXPECT_EQ(fresh.requests()[1].headers.at("range"), "bytes=" + std::to_string(kept) + "-");
        } else {
            ASSERT_TRUE(got) << why;
            std::vector<std::string> ranges;
            for (const auto& r : fresh.requests())
                ranges.push_back(r.headers.contains("range") ? r.headers.at("range") : "");
            EXPECT_EQ(ranges, c.ranges);
        }
        EXPECT_EQ(readFile(cached), content);
        EXPECT_EQ(findHubModel(model), cached);
    }
}

TEST_F(ModelStore, AFileThatIsNotTheOneNamedIsRefusedAndNothingIsKept) {
    std::string other = content;
    other[other.size() / 3] ^= 1;
    writeBytes(dir.str() + "/other", other);
    const std::string otherSha = sha256sum(dir.str() + "/other");
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {other, {"the download does not match its checksum; nothing was kept", sha, otherSha}},
        {content + "more", {"larger than the expected " + std::to_string(content.size()) + " bytes; nothing was kept"}},
    };
    for (const auto& [served, said] : cases) {
        SCOPED_TRACE(said.front());
        serve(served);
        std::string why;
        const auto got = fetchHubModel(model, {}, &why);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), FetchError::wrongFile);
        for (const auto& part : said) EXPECT_NE(why.find(part), std::string::npos) << why;
        EXPECT_FALSE(fs::exists(cached));
        EXPECT_FALSE(fs::exists(cached + ".part"));
        EXPECT_FALSE(findHubModel(model));
    }
}

TEST_F(ModelStore, FailsWithTheReasonWhenTheServerCannotBeUsed) {
    struct Case {
        std::string base;
        std::function<HttpServer::Reply(const HttpServer::Request&, std::size_t)> answer;  // empty: the file
        std::error_code error;
        std::string why;  // the start of the message
    };
    const auto redirect = [](std::string to) {
        return [to](const HttpServer::Request&, std::size_t) { return HttpServer::Reply{302, "", {{"Location", to}}}; };
    };
    const std::vector<Case> cases = {
        {TestSupport::refusingUrl(), {}, FetchError::unreachable, "could not reach 127.0.0.1: "},
        {"http://example.com", {}, FetchError::badAddress, "QUILLORY_MODELS_URL is not an HTTPS address"},
        {"ftp://127.0.0.1", {}, FetchError::badAddress, "QUILLORY_MODELS_URL is not an HTTPS address"},
        {server.url(), redirect("http://example.com/weights.bin"), FetchError::refused,
         "127.0.0.1 sent the download to an address that is not HTTPS"},
        {server.url(), redirect("ftp://127.0.0.1/weights.bin"), FetchError::refused,
         "127.0.0.1 sent the download to an address that is not HTTPS"},
        {server.url(),
         [](const HttpServer::Request&, std::size_t) {
             return HttpServer::Reply{404, "gone"};
         },
         FetchError::refused, "127.0.0.1 answered 404"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base + " " + c.why);
        ScopedEnv url("QUILLORY_MODELS_URL", c.base);
        if (c.answer) server.answerWith(c.answer);
        std::string why;
        const auto got = fetchHubModel(model, {}, &why);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), c.error);
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
        EXPECT_EQ(why.find('\n'), std::string::npos);
        EXPECT_FALSE(fs::exists(cached));
    }
}

// The hub sends the file on to its CDN: a redirect is followed (to plain HTTP only on this
// machine, as the address itself is), and the Range goes with it.
TEST_F(ModelStore, FollowsARedirectToTheFile) {
    HttpServer cdn;
    cdn.answerWith([this](const HttpServer::Request& r, std::size_t) {
        return r.path == "/blobs/abc" ? HttpServer::Reply{200, content, {{"Content-Type", "application/octet-stream"}}}
                                      : HttpServer::Reply{404, ""};
    });
    server.answerWith([&](const HttpServer::Request&, std::size_t) {
        return HttpServer::Reply{302, "", {{"Location", cdn.url() + "/blobs/abc?signed=1"}}};
    });
    writeBytes(cached + ".part", content.substr(0, 1000));
    std::string why;
    ASSERT_TRUE(fetchHubModel(model, {}, &why)) << why;
    EXPECT_EQ(readFile(cached), content);
    ASSERT_EQ(cdn.requests().size(), 1u);
    EXPECT_EQ(cdn.requests()[0].headers.at("range"), "bytes=1000-");
    EXPECT_EQ(server.requests()[0].path, path);
}

TEST_F(ModelStore, FindsTheUserFolderFirstAndOnlyFilesOfTheRightSizeAndChecksum) {
    ASSERT_TRUE(fetchHubModel(model));
    const std::string env = dir.str() + "/env models", setting = dir.str() + "/my models";
    ScopedEnv folder("QUILLORY_MODELS", env);
    EXPECT_EQ(findHubModel(model), cached) << "an empty folder of the user's leaves the cache";

    writeBytes(setting + "/weights.bin", content);
    setModelsFolder(setting);
    EXPECT_EQ(findHubModel(model), setting + "/weights.bin");
    writeBytes(env + "/tiny-encoder/weights.bin", content);
    EXPECT_EQ(findHubModel(model), env + "/tiny-encoder/weights.bin") << "QUILLORY_MODELS before the setting";

    // A file of another size is passed over without being read; one of the right size but
    // other bytes is checked once, said once, and passed over from then on.
    writeBytes(env + "/weights.bin", content.substr(1));
    EXPECT_EQ(findHubModel(model), env + "/tiny-encoder/weights.bin");
    std::string other = content;
    other.back() ^= 1;
    writeBytes(env + "/tiny-encoder/weights.bin", other);
    LogCapture log;
    EXPECT_EQ(findHubModel(model), setting + "/weights.bin");
    EXPECT_EQ(findHubModel(model), setting + "/weights.bin");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find(env + "/tiny-encoder/weights.bin does not match its checksum"), std::string::npos)
        << log.lines()[0];
}

// The stamp spares the full check, and any change to the file takes that back.
TEST_F(ModelStore, TheStampIsTrustedUntilTheFileChanges) {
    const std::string stamp = verifiedStampPath(model);
    EXPECT_EQ(stamp, cached + ".verified");
    // Bytes of the right size that a full check would refuse, with a stamp that vouches for them.
    std::string other = content;
    other[0] ^= 1;
    writeBytes(cached, other);
    writeBytes(stamp, stampLine(cached, sha));
    EXPECT_EQ(findHubModel(model), cached) << "trusted by its stamp, not read";

    // Written again in place, with the old modification time put back: the ctime tells. (The
    // kernel's file clock moves on in ticks of a few milliseconds: written until it shows.)
    struct stat before {
    }, after{};
    ::stat(cached.c_str(), &before);
    do {
        std::ofstream(cached, std::ios::binary | std::ios::in | std::ios::out) << other;
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, cached.c_str(), times, 0), 0);
        ::stat(cached.c_str(), &after);
    } while (after.st_ctim.tv_sec == before.st_ctim.tv_sec && after.st_ctim.tv_nsec == before.st_ctim.tv_nsec);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_FALSE(findHubModel(model));

    // A stamp of another checksum vouches for nothing; the right file is checked and recorded.
    writeBytes(cached, content);
    writeBytes(stamp, stampLine(cached, std::string(64, '0')));
    EXPECT_FALSE(findHubModel(model));
    fs::remove(stamp);
    EXPECT_EQ(findHubModel(model), cached);
    EXPECT_EQ(readFile(stamp), stampLine(cached, sha));
}

TEST_F(ModelStore, TheAddressIsThePinnedOneUnderTheBase) {
    const HubModel& photo = photoLabelModel();
    EXPECT_EQ(hubModelUrl(photo, std::string(defaultHubUrl)),
              "https://huggingface.co/timm/vit_base_patch32_clip_224.openai/resolve/"
              "a6f597a30f7b82c51704746581f9a4e41421e878/open_clip_model.safetensors");
    EXPECT_EQ(
        hubModelUrl(model, "http://[::1]:8080/mirror/?q=1"),
        "http://[::1]:8080/mirror/tests/tiny-encoder/resolve/0123456789abcdef0123456789abcdef01234567/weights.bin");
    for (const char* refused : {"http://10.0.0.1", "file:///tmp", "not an address"})
        EXPECT_FALSE(hubModelUrl(model, refused)) << refused;
    ScopedEnv unset("QUILLORY_MODELS_URL", std::nullopt);
    EXPECT_EQ(hubModelUrl(photo)->rfind("https://huggingface.co/timm/", 0), 0u);
    EXPECT_EQ(photo.size, 605143284u);
    EXPECT_EQ(megabytes(photo.size), 605u);
    // A relative XDG_CACHE_HOME counts as none.
    ScopedEnv relative("XDG_CACHE_HOME", "cache");
    Paths::setHomeForTesting(dir.str() + "/home");
    EXPECT_EQ(hubModelDownloadPath(photo),
              dir.str() + "/home/.cache/quillory/models/vit_base_patch32_clip_224.openai/open_clip_model.safetensors");
    Paths::setHomeForTesting(std::nullopt);
}

// Two fetches at once take turns: the second finds the first's file and downloads nothing.
TEST_F(ModelStore, TwoFetchesAtOnceDownloadOnce) {
    std::optional<Result<std::string>> results[2];
    std::thread first([&] { results[0] = fetchHubModel(model); });
    std::thread second([&] { results[1] = fetchHubModel(model); });
    first.join();
    second.join();
    for (const auto& r : results) {
        ASSERT_TRUE(r && *r);
        EXPECT_EQ(**r, cached);
    }
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(readFile(cached), content);
}
