#include "describe/remote.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips.h>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "describe/analyze.h"
#include "files.h"
#include "support/http_server.h"
#include "support/support.h"

using namespace Engine;
using namespace std::chrono_literals;
using json = nlohmann::json;
using TestSupport::HttpServer;

namespace {

const std::string key = "sk-ant-test-0123456789-secret";

json reply(const std::string& text) { return {{"content", json::array({{{"type", "text"}, {"text", text}}})}}; }

Info fileInfo(std::string path) {
    Info i;
    i.path = std::move(path);
    return i;
}

void vipsOnce() {
    static const bool ready = VIPS_INIT("quillory-tests") == 0;
    ASSERT_TRUE(ready);
}

// Writes a picture of `width` x `height` filled with `value` to `path` (format by extension).
void writeImage(const std::string& path, int width, int height, int bands = 3, double value = 200,
                int orientation = 0) {
    vipsOnce();
    VipsImage* black = nullptr;
    VipsImage* img = nullptr;
    ASSERT_EQ(vips_black(&black, width, height, "bands", bands, nullptr), 0);
    ASSERT_EQ(vips_linear1(black, &img, 1.0, value, nullptr), 0);
    g_object_unref(black);
    VipsImage* u8 = nullptr;
    ASSERT_EQ(vips_cast_uchar(img, &u8, nullptr), 0);
    g_object_unref(img);
    if (orientation) vips_image_set_int(u8, "orientation", orientation);
    ASSERT_EQ(vips_image_write_to_file(u8, path.c_str(), nullptr), 0) << vips_error_buffer();
    g_object_unref(u8);
}

struct Picture {
    int width = 0, height = 0, bands = 0;
    double mean = 0;
    std::string loader;
};

// Decodes the picture block of a request body.
Picture sentPicture(const json& body) {
    const json& block = body["messages"][0]["content"][0];
    EXPECT_EQ(block["type"], "image");
    EXPECT_EQ(block["source"]["type"], "base64");
    EXPECT_EQ(block["source"]["media_type"], "image/jpeg");
    const std::string b64 = block["source"]["data"];
    EXPECT_EQ(b64.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    gsize length = 0;
    guchar* bytes = g_base64_decode(b64.c_str(), &length);
    Picture p;
    VipsImage* img = vips_image_new_from_buffer(bytes, length, "", nullptr);
    if (img) {
        p.width = vips_image_get_width(img);
        p.height = vips_image_get_height(img);
        p.bands = vips_image_get_bands(img);
        vips_avg(img, &p.mean, nullptr);
        p.loader = vips_foreign_find_load_buffer(bytes, length);
        g_object_unref(img);
    }
    g_free(bytes);
    return p;
}

std::string rules(const std::string& hint, const std::string& name) {
    return std::string(aiRules) + "\nFolder hint: " + hint + "\nOriginal file name: " + name;
}

class RemoteClient : public ::testing::Test {
protected:
    HttpServer server;
    TestSupport::TempDir dir;
    RemoteOptions options() const { return {server.url(), 60s}; }
    json lastBody() const { return json::parse(server.requests().back().body); }
};

}  // namespace

TEST(RemoteEndpoint, HttpsAnywherePlainHttpOnlyToThisMachine) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"https://api.anthropic.com", "https://api.anthropic.com/v1/messages"},
        {"https://gateway.example.com/anthropic/", "https://gateway.example.com/anthropic/v1/messages"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/v1/messages"},
        {"HTTP://127.9.9.9", "http://127.9.9.9/v1/messages"},
        {"http://localhost:1234", "http://localhost:1234/v1/messages"},
        {"http://[::1]:1234", "http://[::1]:1234/v1/messages"},
        {"http://example.com", std::nullopt},
        {"http://10.0.0.1:8080", std::nullopt},
        {"http://127.0.0.1.example.com", std::nullopt},
        {"ftp://127.0.0.1", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"api.anthropic.com", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [base, expected] : cases) EXPECT_EQ(messagesEndpoint(base), expected) << base;
    EXPECT_EQ(aiRules.size(), 621u);
}

TEST_F(RemoteClient, DocumentRequestIsExact) {
    server.respond(200, reply("Quarterly budget spreadsheet").dump());
    Info doc = fileInfo(dir.str() + "/Budget Q1.docx");
    doc.text = "Budget Q1";
    EXPECT_EQ(describeAI(doc, "Acme - Finance", key, options()), "Quarterly budget spreadsheet");

    ASSERT_EQ(server.requests().size(), 1u);
    const HttpServer::Request r = server.requests().front();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/v1/messages");
    EXPECT_EQ(r.headers.at("x-api-key"), key);
    EXPECT_EQ(r.headers.at("anthropic-version"), "2023-06-01");
    EXPECT_EQ(r.headers.at("content-type"), "application/json");
    EXPECT_EQ(r.body.find('\n'), std::string::npos) << "no pretty-printing";
    const json expected = {
        {"model", "claude-haiku-5-5"},
        {"max_tokens", 80},
        {"messages",
         json::array(
             {{{"role", "user"},
               {"content", json::array({{{"type", "text"}, {"text", "Document text (start):\n\nBudget Q1"}},
                                        {{"type", "text"}, {"text", rules("Acme - Finance", "Budget Q1.docx")}}})}}})}};
    EXPECT_EQ(json::parse(r.body), expected);
}

TEST_F(RemoteClient, DocumentTextTitleAndCut) {
    server.respond(200, reply("Product roadmap").dump());
    Info pdf = fileInfo("/d/Roadmap.pdf");
    pdf.title = "Roadmap";
    pdf.text = "Plan for next year";
    ASSERT_TRUE(describeAI(pdf, "", key, options()));
    EXPECT_EQ(lastBody()["messages"][0]["content"][0]["text"], "Document text (start):\nRoadmap\nPlan for next year");
    EXPECT_EQ(lastBody()["messages"][0]["content"][1]["text"], rules("none", "Roadmap.pdf"));

    pdf.title.reset();
    pdf.text = "   ";
    ASSERT_TRUE(describeAI(pdf, "", key, options())) << "text of spaces is still text";
    EXPECT_EQ(lastBody()["messages"][0]["content"][0]["text"], "Document text (start):\n\n   ");

    pdf.title = std::string(2000, 'a');
    pdf.text = std::string(1000, 'b');
    ASSERT_TRUE(describeAI(pdf, "", key, options()));
    EXPECT_EQ(lastBody()["messages"][0]["content"][0]["text"],
              "Document text (start):\n" + std::string(2000, 'a') + "\n" + std::string(499, 'b'));

    // Nothing to send: no request at all.
    const std::size_t sent = server.requests().size();
    for (const char* path : {"/d/clip.mov", "/d/memo.m4a", "/d/archive.zip", "/d/empty.pdf"}) {
        Info nothing = fileInfo(path);
        nothing.dur = 12.0;
        EXPECT_EQ(describeAI(nothing, "Acme", key, options()), std::nullopt) << path;
    }
    EXPECT_EQ(server.requests().size(), sent);
}

TEST_F(RemoteClient, PicturesAreShrunkAndSentAsJpeg) {
    server.respond(200, reply("Checkout screen prototype screenshot").dump());
    struct Case {
        std::string name;
        int width, height, bands, orientation;
        int sentWidth, sentHeight;
        double value = 200;  // every band, alpha included
    };
    const Case cases[] = {
        {"Screenshot 1.png", 2000, 1000, 3, 0, 1024, 512},
        {"IMG_0001.JPG", 300, 100, 3, 6, 100, 300},  // orientation applied
        {"small.webp", 200, 120, 3, 0, 200, 120},    // never enlarged
        {"alpha.png", 64, 64, 4, 0, 64, 64, 0},      // fully transparent: laid on white
        {"IMG_0002.heic", 1500, 3000, 3, 0, 512, 1024},
        {"scan.tiff", 1024, 10, 3, 0, 1024, 10},
    };
    for (const auto& c : cases) {
        const std::string path = dir.str() + "/" + c.name;
        if (c.name.ends_with(".heic"))
            fs::copy_file(QUILLORY_FIXTURES "/describe/tall-1500x3000.heic", path);
        else
            writeImage(path, c.width, c.height, c.bands, c.value, c.orientation);
        EXPECT_EQ(describeAI(fileInfo(path), "Acme", key, options()), "Checkout screen prototype screenshot") << c.name;
        const json body = lastBody();
        const Picture p = sentPicture(body);
        EXPECT_EQ(p.loader, "VipsForeignLoadJpegBuffer") << c.name;
        EXPECT_EQ(p.width, c.sentWidth) << c.name;
        EXPECT_EQ(p.height, c.sentHeight) << c.name;
        EXPECT_EQ(p.bands, 3) << c.name;
        EXPECT_NEAR(p.mean, c.value ? c.value : 255, 2) << c.name;
        EXPECT_EQ(body["messages"][0]["content"][1]["text"], rules("Acme", c.name));
    }
}

TEST_F(RemoteClient, AnimatedGifSendsItsFirstFrame) {
    server.respond(200, reply("Loading spinner animation").dump());
    vipsOnce();
    // Two frames of 40 x 30 stacked: a white one, then a black one.
    VipsImage *white = nullptr, *black = nullptr, *frames = nullptr, *u8 = nullptr;
    ASSERT_EQ(vips_black(&black, 40, 30, "bands", 3, nullptr), 0);
    ASSERT_EQ(vips_linear1(black, &white, 1.0, 255.0, nullptr), 0);
    ASSERT_EQ(vips_join(white, black, &frames, VIPS_DIRECTION_VERTICAL, nullptr), 0);
    ASSERT_EQ(vips_cast_uchar(frames, &u8, nullptr), 0);
    vips_image_set_int(u8, "page-height", 30);
    const std::string path = dir.str() + "/spinner.gif";
    ASSERT_EQ(vips_image_write_to_file(u8, path.c_str(), nullptr), 0) << vips_error_buffer();
    for (VipsImage* i : {white, black, frames, u8}) g_object_unref(i);

    ASSERT_TRUE(describeAI(fileInfo(path), "", key, options()));
    const Picture p = sentPicture(lastBody());
    EXPECT_EQ(p.width, 40);
    EXPECT_EQ(p.height, 30);
    EXPECT_GT(p.mean, 200) << "the first, white frame";
}

TEST_F(RemoteClient, UnreadablePictureSendsNothing) {
    const std::string path = dir.write("broken.png", "not a picture at all");
    EXPECT_EQ(describeAI(fileInfo(path), "", key, options()), std::nullopt);
    EXPECT_EQ(describeAI(fileInfo(dir.str() + "/missing.jpg"), "", key, options()), std::nullopt);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(RemoteClient, APictureSwappedAfterTheScanIsNeverSent) {
    const std::string path = dir.str() + "/Screenshot 1.png";
    const std::string outside = dir.str() + "/outside.png";
    writeImage(path, 120, 80);
    writeImage(outside, 90, 60);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const FileId found{st.st_dev, st.st_ino};
    server.respond(200, reply("Settings window screenshot").dump());
    RemoteOptions checked = options();
    checked.expected = found;

    // Swapped for a link to another picture, or for another file under the same name.
    ASSERT_EQ(::rename(path.c_str(), (path + ".kept").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0);
    EXPECT_EQ(describeAI(fileInfo(path), "", key, checked), std::nullopt);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    writeImage(path, 90, 60);
    EXPECT_EQ(describeAI(fileInfo(path), "", key, checked), std::nullopt);
    EXPECT_TRUE(server.requests().empty());

    // The file found is sent.
    ASSERT_EQ(::rename((path + ".kept").c_str(), path.c_str()), 0);
    EXPECT_EQ(describeAI(fileInfo(path), "", key, checked), "Settings window screenshot");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(sentPicture(lastBody()).width, 120);
}

TEST_F(RemoteClient, PrivatePhotoNeverReachesTheServer) {
    const std::string path = dir.str() + "/IMG_0042.jpg";
    writeImage(path, 100, 100);
    Info photo = fileInfo(path);
    photo.labels = {"people", "adult", "outdoor"};
    server.respond(200, reply("Family picnic photo").dump());
    EXPECT_EQ(describeAI(photo, "Acme offsite", key, options()), std::nullopt);
    EXPECT_TRUE(server.requests().empty());
    photo.labels = {"adult", "screenshot"};
    EXPECT_EQ(describeAI(photo, "Acme offsite", key, options()), "Family picnic photo") << "a screenshot may be sent";
}

TEST_F(RemoteClient, PhotoOfPeopleStoredSidewaysNeverReachesTheServer) {
    // A portrait whose pixels lie on their side, with no orientation tag to turn them back.
    const std::string path = dir.str() + "/IMG_0043.jpg";
    ASSERT_TRUE(TestFiles::convert(
        {"/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg", "-rotate", "90", "-strip"}, path));
    server.respond(200, reply("Portrait of an officer").dump());
    EXPECT_EQ(describeAI(analyze(path), "", key, options()), std::nullopt);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(RemoteClient, RepliesAreCleanedCutOrDeclined) {
    Info doc = fileInfo("/d/x.txt");
    doc.text = "some text";
    const std::string long150 = std::string(120, 'a') + " " + std::string(29, 'b');
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {reply("SKIP").dump(), std::nullopt},
        {reply("Skip.").dump(), std::nullopt},
        {reply("skipped").dump(), std::nullopt},
        {reply("Skipper boat photo").dump(), std::nullopt},
        {reply("  SKIP: unreadable").dump(), std::nullopt},
        {reply("Ski trip photo").dump(), "Ski trip photo"},
        {reply("OK").dump(), std::nullopt},
        {reply("Hi").dump(), std::nullopt},
        {reply("...Hi?").dump(), std::nullopt},
        {reply("Invoice: ACME/2024?").dump(), "Invoice ACME2024"},
        {reply("Line one\nline\ttwo\x07").dump(), "Line one line two"},
        {reply(long150).dump(), std::string(100, 'a')},
        {R"({"content":[{"type":"text","text":"Whiteboard sketch photo"},{"type":"text","text":"ignored"}]})",
         "Whiteboard sketch photo"},
        {R"({"id":"msg_1","content":[{"text":"Team offsite agenda"}],"stop_reason":"max_tokens"})",
         "Team offsite agenda"},
        // Malformed replies.
        {"not json", std::nullopt},
        {"", std::nullopt},
        {"[]", std::nullopt},
        {"{}", std::nullopt},
        {R"({"content":"Quarterly budget"})", std::nullopt},
        {R"({"content":[]})", std::nullopt},
        {R"({"content":[{"type":"text"}]})", std::nullopt},
        {R"({"content":[{"text":42}]})", std::nullopt},
        {R"({"content":[{"text":"Quarterly budget"},"stray"]})", std::nullopt},
        {R"({"content":[{"text":"Quarterly budget"})", std::nullopt},
    };
    for (const auto& [body, expected] : cases) {
        server.respond(200, body);
        EXPECT_EQ(describeAI(doc, "", key, options()), expected) << body;
    }
}

TEST_F(RemoteClient, StatusIsNotLookedAtOnlyTheBody) {
    Info doc = fileInfo("/d/x.txt");
    doc.text = "some text";
    server.respond(401, R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})");
    EXPECT_EQ(describeAI(doc, "", key, options()), std::nullopt);
    server.respond(529, "<html><body>Overloaded</body></html>", "text/html");
    EXPECT_EQ(describeAI(doc, "", key, options()), std::nullopt);
    server.respond(500, reply("Quarterly budget notes").dump());
    EXPECT_EQ(describeAI(doc, "", key, options()), "Quarterly budget notes");
}

TEST_F(RemoteClient, AddressFromTheEnvironment) {
    server.respond(200, reply("Quarterly budget notes").dump());
    Info doc = fileInfo("/d/x.txt");
    doc.text = "some text";
    {
        TestSupport::ScopedEnv url("QUILLORY_API_URL", server.url() + "/");
        EXPECT_EQ(describeAI(doc, "", key), "Quarterly budget notes");
        EXPECT_EQ(server.requests().back().path, "/v1/messages");
    }
    {
        // Plain HTTP to another machine is refused before anything is sent.
        TestSupport::ScopedEnv url("QUILLORY_API_URL", "http://192.0.2.1:9");
        EXPECT_EQ(describeAI(doc, "", key), std::nullopt);
    }
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(RemoteClient, AReplyPastOneMebibyteIsNeverRead) {
    Info doc = fileInfo(dir.str() + "/Budget Q1.docx");
    doc.text = "Budget Q1";
    // A real reply padded to either side of the limit: only the smaller one is taken.
    for (const auto& [padding, taken] : {std::pair{(1 << 20) - 200, true}, {2 << 20, false}, {64 << 20, false}}) {
        json body = reply("Quarterly budget spreadsheet");
        body["padding"] = std::string(static_cast<std::size_t>(padding), 'x');
        server.respond(200, body.dump());
        EXPECT_EQ(describeAI(doc, "", key, options()).has_value(), taken) << padding;
    }
}

TEST(RemoteFailures, TimeOutRefusalAndSilenceAboutTheKey) {
    Info doc = fileInfo("/d/x.txt");
    doc.text = "some text";
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    {
        TestSupport::SilentServer silent;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(describeAI(doc, "", key, {silent.url(), 300ms}), std::nullopt);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "the given time-out bounds the call";
    }
    std::string closedUrl;
    {
        TestSupport::SilentServer closed;
        closedUrl = closed.url();
    }
    EXPECT_EQ(describeAI(doc, "", key, {closedUrl, 5s}), std::nullopt) << "connection refused";
    EXPECT_EQ(describeAI(doc, "", key, {"https://127.0.0.1:1", 5s}), std::nullopt);
    EXPECT_EQ(describeAI(doc, "", key, {"http://example.com", 5s}), std::nullopt);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.find(key), std::string::npos);
    EXPECT_EQ(err.find(key), std::string::npos);
    EXPECT_EQ(err.find("secret"), std::string::npos) << err;
}

// Whether the service was heard from: any HTTP answer is, a time-out or a refused connection
// is not, and a request never sent or stopped says neither.
TEST(RemoteFailures, AskTellsWhetherTheServiceAnswered) {
    Info doc = fileInfo("/d/x.txt");
    doc.text = "some text";
    HttpServer server;
    server.respond(400, R"({"type":"error"})");
    EXPECT_EQ(askAI(doc, "", key, {server.url(), 5s}).heard, Heard::answered);
    {
        TestSupport::SilentServer silent;
        EXPECT_EQ(askAI(doc, "", key, {silent.url(), 300ms}).heard, Heard::unanswered);
    }
    std::string closedUrl;
    {
        TestSupport::SilentServer closed;
        closedUrl = closed.url();
    }
    EXPECT_EQ(askAI(doc, "", key, {closedUrl, 5s}).heard, Heard::unanswered) << "connection refused";
    RemoteOptions stopped{server.url(), 5s};
    stopped.stop = [] { return true; };
    EXPECT_EQ(askAI(doc, "", key, stopped).heard, Heard::undecided);
    EXPECT_EQ(askAI(fileInfo("/d/empty.txt"), "", key, {server.url(), 5s}).heard, Heard::undecided);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(RemoteClient, KeyThatCouldAddHeadersIsNeverSent) {
    server.respond(200, reply("Quarterly budget notes").dump());
    Info doc = fileInfo("/d/x.txt");
    doc.text = "some text";
    for (const std::string& bad : {key + "\r\nx-injected: 1", key + "\n", std::string("")})
        EXPECT_EQ(describeAI(doc, "", bad, options()), std::nullopt);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(describeAI(doc, "", " " + key + " ", options()), "Quarterly budget notes") << "spaces are no harm";
}
