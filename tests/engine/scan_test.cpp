#include "engine/scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "base/text.h"
#include "settings/sweep_state.h"
#include "support/support.h"

using namespace Engine;
using namespace std::chrono_literals;
using TestSupport::TempDir;

namespace {

// A home folder and a data folder of its own; files made now look two days old.
class ScanTest : public ::testing::Test {
protected:
    // The order of these members matters, because they are initialised as declared: dataDir needs
    // the paths of both folders, and made has to hold the real time before clock replaces it.
    TempDir home;
    TempDir data;
    TestSupport::ScopedDataDir dataDir{data.str(), home.str()};
    const TimePoint made = Clock::now();
    // The file system stamps new files with the real time, which this clock does not change.
    // Moving the clock is therefore what ages them.
    TestSupport::ScopedClock clock{made + 48h};

    Settings settingsFor(std::vector<std::string> folders) const {
        Settings s;
        s.folders = std::move(folders);
        return s;
    }
    // Follows the test clock: at made + 48h it gives made - 24h, so files created by the test lie
    // after it. A test that moves the clock moves this limit too.
    TimePoint since() const { return Clock::now() - 72h; }

    // Found paths, relative to the home folder.
    std::multiset<std::string> found(const ScanResult& r) const {
        // A multiset keeps duplicates, so a file returned twice fails a comparison that a plain
        // set would let pass.
        std::multiset<std::string> out;
        for (const auto& c : r.cands) {
            // The cut below relies on this prefix; its + 1 drops the slash after the home folder.
            EXPECT_TRUE(c.path.starts_with(home.str() + "/")) << c.path;
            EXPECT_EQ(c.name, lastPathComponent(c.path));
            out.insert(c.path.substr(home.str().size() + 1));
        }
        return out;
    }

    // The pointer leads into r.cands, so it holds only until r is assigned again or destroyed. It
    // is null if no candidate has that path, so callers check it before use.
    const Candidate* find(const ScanResult& r, const std::string& relative) const {
        for (const auto& c : r.cands)
            if (c.path == home.str() + "/" + relative) return &c;
        return nullptr;
    }

    // Changes the modification time alone: UTIME_OMIT leaves the access time as it is, and the
    // creation time cannot be set this way. A failed ASSERT leaves only this helper, and the
    // calling test goes on.
    void setModified(const std::string& relative, TimePoint t) const {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
        // utimensat takes whole seconds and the nanoseconds left over: 1,500,000,000 ns becomes 1
        // and 500,000,000. The remainder is in the accepted range for times from 1970 on.
        const timespec times[2] = {{0, UTIME_OMIT}, {ns / 1'000'000'000, ns % 1'000'000'000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (home.path() / relative).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
};

TEST_F(ScanTest, SkipRulesAndHostileNames) {
    const std::string longName = std::string(251, 'n') + ".txt";  // 255 bytes
    struct Case {
        std::string relative;
        bool candidate;
    };
    const std::vector<Case> cases = {
        {"Quarterly budget.xlsx", true},
        {"deep/nested/folder/Trip notes.txt", true},
        {"library/kept.txt", true},   // only "Library" is pruned
        {"Private notes.txt", true},  // the excluded folder is "Private", not this name
        {"line\nbreak.txt", true},
        {"comma, \"quoted\" 'name'.txt", true},
        {"-leading dash.txt", true},
        {longName, true},
        {"Budget.MD", false},  // extension lower-cased before the look-up
        {"script.py", false},
        {"movie.mp4.crdownload", false},
        {"Receipt 2024-05-01.pdf", false},
        {".hidden.txt", false},
        {".hiddendir/inside.txt", false},
        {"node_modules/pkg/IMG_1.jpg", false},
        {"build/output.txt", false},
        {"dist/output.txt", false},
        {"Library/Caches/cache.txt", false},
        {"Demo.APP/Contents/readme.txt", false},
        {"Photos Library.photoslibrary/photo.jpg", false},
        {"Saved Page_files/picture.png", false},
        {"Icons.XCAssets/icon.png", false},
        {"Private/secret.txt", false},
        {"bad\xff name.txt", false},        // not UTF-8
        {"folder \xfe/inside.txt", false},  // below a folder whose name is not UTF-8
    };
    for (const auto& c : cases) home.write(c.relative, "content");
    // From here on come entries that the table does not list, so the expected set lacks them and
    // finding one fails the test: an empty file, links, a pipe and a socket. Opening a pipe for
    // reading can wait for a writer, so a scan that tried would hang here instead of failing.
    home.write("empty.txt", "");
    fs::create_symlink(home.path() / "Quarterly budget.xlsx", home.path() / "link.xlsx");
    fs::create_symlink(home.path() / "gone.txt", home.path() / "dangling.txt");
    // If the walk followed this link, the notes could turn up as "linked folder/nested/folder/Trip
    // notes.txt", a path that is not expected.
    fs::create_directory_symlink(home.path() / "deep", home.path() / "linked folder");
    ASSERT_EQ(::mkfifo((home.path() / "pipe.txt").c_str(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = (home.path() / "socket.txt").string();
    // sun_path is a short fixed array, and the strict comparison leaves room for the closing zero.
    // That zero is already there, as addr{} cleared the array and copy adds none. A very long
    // temporary path stops the test here.
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    sockPath.copy(addr.sun_path, sockPath.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    Settings s = settingsFor({home.str()});
    s.excluded = {home.str() + "/Private"};
    const ScanResult r = scan(s, since());
    ::close(sock);

    std::multiset<std::string> expected;
    for (const auto& c : cases)
        if (c.candidate) expected.insert(c.relative);
    EXPECT_EQ(found(r), expected);
    EXPECT_EQ(r.tooNew, 0);

    const Candidate* budget = find(r, "Quarterly budget.xlsx");
    ASSERT_NE(budget, nullptr);
    EXPECT_FALSE(budget->generic);
    // The creation date comes from the file system and so lies near the real time, although the
    // test clock stands 48 hours later. The 5 seconds on both sides allow for the time between
    // reading made and writing the file.
    EXPECT_GE(budget->created, made - 5s);
    EXPECT_LE(budget->created, made + 5s);
    EXPECT_EQ(budget->date, budget->created);  // the earlier of created and modified
}

TEST_F(ScanTest, AgeAndSince) {
    home.write("IMG_1234.HEIC", "photo");
    home.write("old but touched.txt", "text");
    home.write("future.txt", "text");
    const Settings s = settingsFor({home.str()});

    // Two days old: a machine-made name to describe.
    ScanResult r = scan(s, since());
    ASSERT_NE(find(r, "IMG_1234.HEIC"), nullptr);
    EXPECT_TRUE(find(r, "IMG_1234.HEIC")->generic);

    // Three hours old: too new, counted.
    Clock::setForTesting(made + 3h);
    r = scan(s, Clock::now() - 72h);
    EXPECT_TRUE(r.cands.empty());
    EXPECT_EQ(r.tooNew, 3);

    // Created before `since` but modified an hour ago: neither candidate nor counted.
    Clock::setForTesting(made + 96h);
    setModified("old but touched.txt", Clock::now() - 1h);
    // The clock is at made + 96h and the limit at made + 24h, so the three files were created
    // before it. The recent change to one of them must not bring it back in.
    r = scan(s, Clock::now() - 72h);
    EXPECT_TRUE(r.cands.empty());
    EXPECT_EQ(r.tooNew, 0);

    // With no minimum age, a modification date in the future still counts as too new.
    Clock::setForTesting(made + 48h);
    // Its modification date is made + 95h, which lies ahead again now that the clock is back at
    // made + 48h. Left in place, it would be a second file too new.
    fs::remove(home.path() / "old but touched.txt");
    Settings zero = s;
    zero.minAgeHours = 0;
    setModified("future.txt", Clock::now() + 1h);
    r = scan(zero, since());
    EXPECT_EQ(found(r), (std::multiset<std::string>{"IMG_1234.HEIC"}));
    EXPECT_EQ(r.tooNew, 1);
}

TEST_F(ScanTest, KindOfName) {
    home.write("IMG_1234.jpg", "photo");
    home.write("Trip notes.txt", "text");
    home.write("Screenshot 2024-05-01 at 10.22.31.png", "picture");
    struct Case {
        bool describeAutoNamed;
        bool tidyNamedFiles;
        std::map<std::string, bool> expected;  // name -> generic
    };
    // Switching describeAutoNamed off does not drop machine-made names: while tidyNamedFiles is on
    // they still come, but with generic false like the rest. With both switches off nothing is
    // left to find.
    const Case cases[] = {
        {true,
         true,
         {{"IMG_1234.jpg", true}, {"Screenshot 2024-05-01 at 10.22.31.png", true}, {"Trip notes.txt", false}}},
        {true, false, {{"IMG_1234.jpg", true}, {"Screenshot 2024-05-01 at 10.22.31.png", true}}},
        {false,
         true,
         {{"IMG_1234.jpg", false}, {"Screenshot 2024-05-01 at 10.22.31.png", false}, {"Trip notes.txt", false}}},
        {false, false, {}},
    };
    for (const auto& c : cases) {
        Settings s = settingsFor({home.str()});
        s.describeAutoNamed = c.describeAutoNamed;
        s.tidyNamedFiles = c.tidyNamedFiles;
        const ScanResult r = scan(s, since());
        std::map<std::string, bool> got;
        for (const auto& cand : r.cands) got[cand.name] = cand.generic;
        EXPECT_EQ(got, c.expected) << c.describeAutoNamed << c.tidyNamedFiles;
        // A file left out because its kind is switched off must not be reported as too new.
        EXPECT_EQ(r.tooNew, 0);
    }
}

// A name that is only a machine's date (and a scanner's word) is described like any other
// machine-made name, not left as already dated, and never gets a second date as a name the
// user chose would. Dated names a person chose stay out, whatever words they hold.
TEST_F(ScanTest, MachineNamesThatCarryADate) {
    for (const char* n :
         {"20261213_081530.jpg", "2026-12-13 08-15-30.mkv", "Scan_20261213.pdf", "IMG-20270101-WA0003.jpg",
          "2026-11-05 Budget.xlsx", "2026-11-05 Screenshot of the bug.png", "Photo 20261213.jpg"})
        home.write(n, "content");
    const std::map<std::string, bool> machine = {{"20261213_081530.jpg", true},
                                                 {"2026-12-13 08-15-30.mkv", true},
                                                 {"Scan_20261213.pdf", true},
                                                 {"IMG-20270101-WA0003.jpg", true}};
    struct Case {
        bool describeAutoNamed;
        bool tidyNamedFiles;
        std::map<std::string, bool> expected;  // name -> generic
    };
    const Case cases[] = {
        {true, true, machine},
        {true, false, machine},
        {false, true, {{"IMG-20270101-WA0003.jpg", false}}},
        {false, false, {}},
    };
    for (const auto& c : cases) {
        Settings s = settingsFor({home.str()});
        s.describeAutoNamed = c.describeAutoNamed;
        s.tidyNamedFiles = c.tidyNamedFiles;
        const ScanResult r = scan(s, since());
        std::map<std::string, bool> got;
        for (const auto& cand : r.cands) got[cand.name] = cand.generic;
        EXPECT_EQ(got, c.expected) << c.describeAutoNamed << c.tidyNamedFiles;
        EXPECT_EQ(countCandidates(s, since()).candidates, static_cast<std::int64_t>(r.cands.size()));
    }
}

// Counting finds what the scan finds, for every combination of the settings that decide it,
// without opening any file's content (the date is what would open it); a scan that leaves
// the dates for later opens none either, and dating a candidate twice reads it once.
TEST_F(ScanTest, CountingAgreesWithTheScanAndReadsNoContent) {
    home.write("IMG_1234.jpg", "photo");
    home.write("Trip notes.txt", "text");
    home.write("Report.pdf", "%PDF-1.4");
    home.write("Screenshot 2024-05-01 at 10.22.31.png", "picture");
    home.write("new/Letter.docx", "docx");
    home.write("new/Scan.pdf", "pdf");
    home.write("seen/Holiday.mov", "movie");
    // By modification date these two are one hour old at made + 48h: below the minimum ages of 24
    // and 2 hours in the cases further down, and above that of 0.
    setModified("new/Letter.docx", made + 47h);  // an hour old two days on
    setModified("new/Scan.pdf", made + 47h);

    // Non-blocking, so that read fails once the queue is empty and the loop in filesOpened ends
    // instead of waiting for another event.
    const int in = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(in, 0);
    // A watch reports the direct entries of one folder and nothing deeper, so each folder with
    // files needs its own. The empty string stands for the home folder itself.
    for (const char* d : {"", "new", "seen"}) ::inotify_add_watch(in, (home.path() / d).c_str(), IN_OPEN);
    // Files opened (folders are opened by the walk and not counted) since the last call.
    auto filesOpened = [&] {
        // Holds bare file names without their folder, and each once however often it was opened.
        // The files of this test have different names, so none hides another.
        std::set<std::string> names;
        // The events are read in place through a cast pointer, so the buffer needs the alignment
        // of the event type.
        alignas(inotify_event) char buf[4096];
        ssize_t n;
        while ((n = ::read(in, buf, sizeof buf)) > 0)
            for (char* p = buf; p < buf + n;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(p);
                // Opening the watched folder itself gives an event without a name, hence the check
                // of len.
                if (!(ev->mask & IN_ISDIR) && ev->len > 0) names.insert(ev->name);
                // The name follows the fixed part and takes len bytes, padding included, so both
                // have to be stepped over to reach the next event.
                p += sizeof(inotify_event) + ev->len;
            }
        return names;
    };

    struct Case {
        bool describeAutoNamed;
        bool tidyNamedFiles;
        std::int64_t minAgeHours;
        bool seenHoliday;
    };
    const Case cases[] = {{true, true, 24, false},   {true, false, 24, false}, {false, true, 24, true},
                          {false, false, 24, false}, {true, true, 0, true},    {true, false, 2, false}};
    for (const auto& c : cases) {
        Settings s = settingsFor({home.str()});
        s.describeAutoNamed = c.describeAutoNamed;
        s.tidyNamedFiles = c.tidyNamedFiles;
        s.minAgeHours = c.minAgeHours;
        SweepState state;
        if (c.seenHoliday) state.seen = {home.str() + "/seen/Holiday.mov"};
        // Saved in each round, even with nothing seen, because the state stays in the data folder
        // between rounds. The third case marks Holiday.mov as seen, and the fourth must not
        // inherit that.
        state.save();
        const std::string label = ::testing::PrintToString(
            std::vector<int>{c.describeAutoNamed, c.tidyNamedFiles, static_cast<int>(c.minAgeHours), c.seenHoliday});

        // Drops the events of the round before, whose dateCandidate calls may have opened files.
        // The two checks below then see only what the call just above them opened.
        filesOpened();
        const ScanCount counted = countCandidates(s, since());
        EXPECT_EQ(filesOpened(), std::set<std::string>{}) << label;
        const ScanResult undated = scan(s, since(), Dating::later);
        EXPECT_EQ(filesOpened(), std::set<std::string>{}) << label;
        const ScanResult dated = scan(s, since());
        // This scan works out dates and may open files, so its events are thrown away unchecked.
        filesOpened();

        EXPECT_EQ(counted, (ScanCount{static_cast<std::int64_t>(dated.cands.size()), dated.tooNew})) << label;
        // Stops the test on a difference, because the loop below uses one index for both lists. It
        // also expects both scans to return the candidates in the same order.
        ASSERT_EQ(undated.cands.size(), dated.cands.size()) << label;
        for (std::size_t i = 0; i < dated.cands.size(); ++i) {
            Candidate later = undated.cands[i];
            EXPECT_FALSE(later.date) << later.path;
            EXPECT_TRUE(dated.cands[i].date) << later.path;
            // Dating afterwards has to give exactly the candidate that the scan with dates gave,
            // so that putting it off changes nothing but the moment of reading.
            dateCandidate(later, s.dateSource);
            EXPECT_EQ(later, dated.cands[i]) << label;
        }
    }

    // A date already worked out is kept: the file is not opened again.
    ScanResult r = scan(settingsFor({home.str()}), since(), Dating::later);
    filesOpened();  // what the dating above opened
    // Points to the element inside r and not to a copy, so the second dateCandidate call sees the
    // date that the first one stored.
    Candidate* pdf = nullptr;
    for (auto& c : r.cands)
        if (c.name == "Report.pdf") pdf = &c;
    ASSERT_NE(pdf, nullptr);
    dateCandidate(*pdf, DateSource::original);
    EXPECT_EQ(filesOpened(), std::set<std::string>{"Report.pdf"});
    dateCandidate(*pdf, DateSource::original);
    EXPECT_EQ(filesOpened(), std::set<std::string>{});
    ::close(in);
}

TEST_F(ScanTest, DatesWorkedOutAheadAreThoseThePlanGivesNamedFiles) {
    home.write("Report.pdf", "%PDF-1.4");
    home.write("Trip notes.txt", "text");
    home.write("***.pdf", "%PDF-1.4");    // cleans to nothing: kept as it is, never dated
    home.write("IMG_1234.jpg", "photo");  // described first, dated only once it has a name
    for (int i = 0; i < 40; ++i) home.write("many/Letter " + std::to_string(i) + ".pdf", "%PDF-1.4");
    for (const bool addDate : {true, false}) {
        Settings s = settingsFor({home.str()});
        s.addDate = addDate;
        ScanResult ahead = scan(s, since(), Dating::ahead);
        takeDatesAhead(ahead);
        const ScanResult now = scan(s, since(), Dating::now);
        ASSERT_EQ(ahead.cands.size(), now.cands.size());
        for (std::size_t i = 0; i < now.cands.size(); ++i) {
            const Candidate& c = ahead.cands[i];
            EXPECT_EQ(c.date.has_value(), addDate && !c.generic && c.name != "***.pdf") << c.path;
            if (c.date) {
                EXPECT_EQ(c.date, now.cands[i].date) << c.path;
            }
        }
    }
    // Dates not taken are dropped with the scan, whatever the dating thread has begun.
    const ScanResult dropped = scan(settingsFor({home.str()}), since(), Dating::ahead);
    EXPECT_FALSE(dropped.cands.empty());
}

TEST_F(ScanTest, SeenPathsAreNeverReturnedAgain) {
    const std::string seen = home.write("Invoice.pdf", "pdf");
    home.write("Letter.docx", "docx");
    SweepState state;
    // Seen files are recorded by full path, in the form that home.write returns.
    state.seen = {seen};
    state.save();
    const ScanResult r = scan(settingsFor({home.str()}), since());
    EXPECT_EQ(found(r), (std::multiset<std::string>{"Letter.docx"}));

    // An unreadable state gives an empty seen set.
    TestSupport::TempDir other;
    other.write("state.json", "{not json");
    // Takes over from the fixture's data folder until the test ends. The home folder stays the
    // same, so the return of Invoice.pdf comes from the state alone.
    TestSupport::ScopedDataDir otherData(other.str(), home.str());
    EXPECT_EQ(found(scan(settingsFor({home.str()}), since())),
              (std::multiset<std::string>{"Invoice.pdf", "Letter.docx"}));
}

TEST_F(ScanTest, ConfiguredFolders) {
    home.write("Desktop/a.txt", "a");
    home.write("Desktop/Inner/b.txt", "b");
    home.write("just a file", "x");
    const std::string desktop = home.str() + "/Desktop";
    // The first two entries, a folder that does not exist and a path that is a plain file, add
    // nothing and must not keep the later ones from being walked.
    const ScanResult r =
        scan(settingsFor({home.str() + "/missing", home.str() + "/just a file", desktop + "/", desktop + "/Inner"}),
             since());
    // The trailing slash is not doubled; a file under two folders comes once.
    EXPECT_EQ(found(r), (std::multiset<std::string>{"Desktop/a.txt", "Desktop/Inner/b.txt"}));
}

// However often and under whatever path a folder is listed, each file below it is one candidate.
TEST_F(ScanTest, OverlappingFoldersAreWalkedOnce) {
    home.write("Desktop/a.txt", "a");
    home.write("Desktop/Inner/b.txt", "b");
    // A link that is itself listed as a folder is walked, as the cases with Linked show. The last
    // case meets the same link while walking the home folder, and there it adds no paths.
    ASSERT_EQ(::symlink((home.str() + "/Desktop").c_str(), (home.str() + "/Linked").c_str()), 0);
    const std::string desktop = home.str() + "/Desktop";
    const std::string inner = desktop + "/Inner";
    const struct {
        std::vector<std::string> folders;
        // The folder listed first decides the path of a file: with Linked before Desktop it is
        // Linked/a.txt, the other way round Desktop/a.txt. The order inside the braces has no
        // effect, but a second copy of a path would.
        std::multiset<std::string> expected;
    } cases[] = {
        {{desktop, desktop}, {"Desktop/a.txt", "Desktop/Inner/b.txt"}},
        {{desktop, desktop + "/"}, {"Desktop/a.txt", "Desktop/Inner/b.txt"}},
        {{desktop, home.str() + "/Desktop/../Desktop"}, {"Desktop/a.txt", "Desktop/Inner/b.txt"}},
        {{desktop, home.str() + "/Linked"}, {"Desktop/a.txt", "Desktop/Inner/b.txt"}},
        {{home.str() + "/Linked", desktop}, {"Linked/a.txt", "Linked/Inner/b.txt"}},
        {{desktop, inner}, {"Desktop/a.txt", "Desktop/Inner/b.txt"}},
        {{inner, desktop}, {"Desktop/Inner/b.txt", "Desktop/a.txt"}},
        {{inner, home.str(), desktop}, {"Desktop/Inner/b.txt", "Desktop/a.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folders.front() + " then " + c.folders.back());
        EXPECT_EQ(found(scan(settingsFor(c.folders), since())), c.expected);
    }
}

// The contents of pruned folders are never listed: their folders are never even opened.
TEST_F(ScanTest, PrunedFoldersAreNeverOpened) {
    // The last of these can be reached in two ways, directly below the home folder and through the
    // link inside plain, and must stay closed on both.
    const std::vector<std::string> pruned = {"node_modules", "build",        "Pods",   "Demo.APP",
                                             "Private",      "Report_files", "outside"};
    for (const auto& d : pruned) home.write(d + "/file.txt", "x");
    home.write("plain/file.txt", "x");
    fs::create_directory_symlink(home.path() / "outside", home.path() / "plain" / "link to outside");

    const int in = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(in, 0);
    std::map<int, std::string> watches;
    // The number returned for each watch is kept with its folder, since events carry only the
    // number. The watches start after the files are written, so the setup leaves no events of its
    // own.
    for (const auto& d : pruned) watches[::inotify_add_watch(in, (home.path() / d).c_str(), IN_OPEN | IN_ACCESS)] = d;
    const int control = ::inotify_add_watch(in, (home.path() / "plain").c_str(), IN_OPEN | IN_ACCESS);

    Settings s = settingsFor({home.str()});
    // One path ends in a slash and the other does not; both spellings have to exclude the folder.
    s.excluded = {home.str() + "/Private/", home.str() + "/outside"};
    const ScanResult r = scan(s, since());
    EXPECT_EQ(found(r), (std::multiset<std::string>{"plain/file.txt"}));

    std::set<std::string> opened;
    bool controlOpened = false;
    alignas(inotify_event) char buf[4096];
    ssize_t n;
    while ((n = ::read(in, buf, sizeof buf)) > 0)
        for (char* p = buf; p < buf + n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(p);
            // Told apart by watch and not by name, because opening a watched folder itself gives
            // an event with no name.
            if (ev->wd == control)
                controlOpened = true;
            else if (watches.contains(ev->wd))
                opened.insert(watches[ev->wd]);
            p += sizeof(inotify_event) + ev->len;
        }
    ::close(in);
    EXPECT_TRUE(controlOpened);  // the watch does see a folder that is walked
    // The message is built only when the check fails, so begin() is dereferenced only if the set
    // has an element.
    EXPECT_TRUE(opened.empty()) << *opened.begin();
}

TEST_F(ScanTest, UnreadableFoldersArePassedOver) {
    home.write("locked/inside.txt", "x");
    home.write("unsearchable/inside.txt", "x");
    home.write("open/visible.txt", "x");
    fs::permissions(home.path() / "locked", fs::perms::none);
    // Read permission without search permission lets the names be listed but not the entries
    // examined, so this folder fails at a later step than the locked one.
    fs::permissions(home.path() / "unsearchable", fs::perms::owner_read);
    const ScanResult r = scan(settingsFor({home.str()}), since());
    const auto got = found(r);
    EXPECT_TRUE(got.contains("open/visible.txt"));
    if (::geteuid() != 0) {  // permissions do not bind the superuser
        EXPECT_EQ(got, (std::multiset<std::string>{"open/visible.txt"}));
    }
}

TEST(ScanTables, DatedNames) {
    // The start and the end of the base follow different rules. Year and month are enough at the
    // start ("2024-05 Budget.xlsx"), but the end needs a day too ("Report 2024-05.pdf" is not
    // dated). A leading date must also be set off from the next word: "20240501_Receipt.pdf"
    // counts, "20240501Receipt.pdf" does not.
    const std::pair<const char*, bool> cases[] = {
        {"Receipt 2024-05-01.pdf", true},
        {"2024-05-01 Receipt.pdf", true},
        {"20240501_Receipt.pdf", true},
        {"2024-05 Budget.xlsx", true},
        {"05-01-24 notes.txt", true},
        {"Scan-05-01-2024.pdf", true},
        {"Report_20240501.pdf", true},
        {"2024-05-01.pdf", true},
        {"2024-05-01.backup.txt", true},                                        // \b after the day
        {"Report 20240501\n.pdf", true},                                        // $ before a final line break
        {"Report \u0662\u0660\u0662\u0664\u0660\u0665\u0660\u0661.pdf", true},  // \d covers other scripts
        {"Report 2024-05.pdf", false},
        {"Report 24-05-01.pdf", false},
        {"Screenshot 2024-05-01 at 10.22.31.png", false},
        // Screenshots of Linux desktops keep their description: GNOME, KDE, Xfce.
        {"Screenshot from 2026-12-01 10-00-00.png", false},
        {"Screenshot from 2026-12-01 10-00-00 - 1.png", false},
        {"Screenshot_20261201_100000.png", false},
        {"Screenshot_2026-12-01_10-00-00.png", false},
        {"20240501Receipt.pdf", false},
        {"2024-0501 Receipt.pdf", false},
        {"Receipt.2024-05-01", false},  // only the base counts
        {"Trip notes.txt", false},
        {"", false},
    };
    for (const auto& [name, dated] : cases) EXPECT_EQ(isDated(name), dated) << name;
}

TEST(ScanTables, GenericNames) {
    const std::pair<const char*, bool> cases[] = {
        {"IMG_1234.HEIC", true},
        {"img_1234.jpg", true},
        {"DSC01234.JPG", true},
        {"PXL_20231224_181500123.jpg", true},
        {"Screenshot 2024-05-01 at 10.22.31.png", true},
        {"My screen shot.png", true},
        {"Screen Recording 2024-05-01.mov", true},
        {"Untitled 3.txt", true},
        {"image.png", true},
        {"image-12.png", true},
        {"123456789.pdf", true},
        {"12345678.pdf", false},
        {"123_456_n.jpg", true},
        {"download (1).pdf", true},
        {"Document1.docx", true},
        {"New Text Document.txt", true},
        {"3f2504e0-4f89-11d3-9a0c-0305e82c3301.png", true},
        {"d41d8cd98f00b204e9800998ecf8427e.bin", true},
        {"WhatsApp Image 2024-05-01.jpeg", true},
        {"Scan.pdf", true},
        {"Scan12.pdf", true},
        {"Scanned letter.pdf", false},
        {"imagery.png", false},
        {"Trip notes.txt", false},
        {"Quarterly budget.xlsx", false},
        // Linux desktops: screenshots (GNOME, KDE, Xfce), office documents, the scanner program.
        {"Screenshot from 2026-12-01 10-00-00.png", true},
        {"Screenshot_20261201_100000.png", true},
        {"Screenshot_2026-12-01_10-00-00.png", true},
        {"Untitled 1.odt", true},
        {"Untitled 2.ods", true},
        {"Scanned Document.pdf", true},
        {"scanned document.PDF", true},
        {"Scanned Documents.pdf", false},
        {"Scanned Document about rent.pdf", false},
        // A browser's second download of a machine-made name, and of a name the user chose.
        {"image (1).png", true},
        {"image(2).png", true},
        {"image (1) (1).png", true},
        {"document (2).pdf", true},
        {"Document1 (3).docx", true},
        {"Scan (12).pdf", true},
        {"123_456_n (1).jpg", true},
        {"Scanned Document (1).pdf", true},
        {"Trip notes (1).txt", false},
        {"imagery (1).png", false},
        {"image (12345).png", false},
        {"image (1)x.png", false},
        {"image (a).png", false},
        {"image ().png", false},
        {"(1).png", false},
        {"image (1)", false},

        // Office programs' names for a new file: the Windows Explorer "New" menu, Excel's
        // "Book1", PowerPoint's "Presentation1"; gnome-text-editor 43's "Untitled Document"
        // (the string in its binary and catalogues). Beside them, names a person began alike.
        {"New Microsoft Word Document.docx", true},
        {"New Microsoft Excel Worksheet.xlsx", true},
        {"New Microsoft PowerPoint Presentation (2).pptx", true},
        {"Book1.xlsx", true},
        {"Book12.xls", true},
        {"Presentation1.pptx", true},
        {"Untitled Document 1.txt", true},
        {"Book club reading list.xlsx", false},
        {"Book1 notes.xlsx", false},
        {"Book1.epub", false},
        {"Presentation tips.pptx", false},
        {"New Microsoft licence terms.pdf", false},

        // Phones and cameras: Android's camera (VID_, PANO_), Google Camera's motion photos
        // (MVIMG_), iOS's edited copies (IMG_E), second copies ("IMG_1234 2.jpg") and exports
        // (FullSizeRender), Canon's videos (MVI_), GoPro's photos and chaptered videos.
        {"VID_20261213_081530.mp4", true},
        {"PANO_20261213_081530.jpg", true},
        {"MVIMG_20261213_081530.jpg", true},
        {"IMG_E1234.JPG", true},
        {"IMG_1234 2.jpg", true},
        {"FullSizeRender.jpg", true},
        {"MVI_1234.MOV", true},
        {"GOPR0123.JPG", true},
        {"GH010123.MP4", true},
        {"Video tutorial on pruning.mp4", false},
        {"Panorama of Snowdon.jpg", false},
        {"FullSizeRendering notes.txt", false},
        {"GoPro mount manual.pdf", false},

        // Recorders: Samsung's Voice Recorder ("Voice 001"), iOS Voice Memos ("New Recording
        // 3"), GNOME Sound Recorder 43 ("Recording %d" in its sources), Android's recorders
        // ("Recording_<date>_<time>"), GNOME Shell 43 ("Screencast from %d %t.webm" in
        // libgnome-shell.so; later releases write ISO dates), Samsung's screen recorder,
        // vokoscreenNG ("vokoscreenNG-" and yyyy-MM-dd_hh-mm-ss in its binary) and
        // SimpleScreenRecorder (its time stamp "-YYYY-MM-DD_HH.MM.SS").
        {"Voice 001.m4a", true},
        {"New Recording 3.m4a", true},
        {"New Recording.m4a", true},
        {"Recording 1.ogg", true},
        {"Recording_20261213_081530.m4a", true},
        {"Screencast from 2026-12-13 08-15-30.webm", true},
        {"Screencast from 12-13-26 08:15:30 AM.webm", true},
        {"Screen_Recording_20261213-081530_Chrome.mp4", true},
        {"vokoscreenNG-2026-12-13_08-15-30.mkv", true},
        {"simplescreenrecorder-2026-12-13_08.15.30.mkv", true},
        {"Voice lessons.pdf", false},
        {"Voice 001 lyrics.txt", false},
        {"New Recording studio quote.pdf", false},
        {"Recording studio invoice.pdf", false},
        {"Recording 2 of the choir.mp3", false},
        {"Screencast ideas.txt", false},

        // Chat apps: WhatsApp on Android (IMG-, VID-, AUD-, PTT-, DOC-, STK- with the day and
        // the day's WA number) and its desktop exports; Telegram Desktop (a prefix and
        // "_yyyy-MM-dd_HH-mm-ss", in its sources); Signal ("signal-YYYY-MM-DD-hhmmss" on
        // Android, "signal-attachment-..." on the desktop, milliseconds in later releases);
        // Messenger's "received_"; Facebook's downloads.
        {"IMG-20270101-WA0003.jpg", true},
        {"VID-20270101-WA0001.mp4", true},
        {"PTT-20270101-WA0002.opus", true},
        {"AUD-20270101-WA0004.mp3", true},
        {"DOC-20270101-WA0005.pdf", true},
        {"STK-20270101-WA0006.webp", true},
        {"WhatsApp Video 2026-12-13 at 08.15.30.mp4", true},
        {"WhatsApp Audio 2026-12-13 at 08.15.30.ogg", true},
        {"photo_2026-12-13_08-15-30.jpg", true},
        {"video_2026-12-13_08-15-30 (2).mp4", true},
        {"signal-2026-12-13-081530.jpg", true},
        {"signal-attachment-2026-12-13-081530.jpeg", true},
        {"signal-2026-12-13-08-15-30-903.jpg", true},
        {"received_123456789012345.jpeg", true},
        {"12345_67890_12345_o.mp4", true},
        {"IMG-rotation guide.pdf", false},
        {"WhatsApp Video tips.pdf", false},
        {"signal-processing notes.pdf", false},
        {"received payments.xlsx", false},

        // A bare word for a file that came without a name, alone or numbered: pasted and saved
        // pictures and media, converters' output, browsers' fallbacks.
        {"photo.jpg", true},
        {"photo1.jpg", true},
        {"video.mp4", true},
        {"audio.mp3", true},
        {"file.pdf", true},
        {"file-2.pdf", true},
        {"file_12.jpg", true},
        {"output.pdf", true},
        {"output (1).pdf", true},
        {"document.pdf", true},
        {"unknown.png", true},
        {"Photo album plan.odt", false},
        {"File taxes checklist.pdf", false},
        {"Output of the meeting.docx", false},
        {"photos.zip", false},
        {"Unknown Pleasures.mp3", false},
        {"audio book list.txt", false},

        // Scanners: numbered and dated scans, "SCN_0001", Epson's "EPSON001.JPG", copier-
        // scanners' "img"/"doc" with a job number and a time stamp.
        {"scan_0001.pdf", true},
        {"scan0001.pdf", true},
        {"Scan 3.pdf", true},
        {"Scan_20261213.pdf", true},
        {"Scan_20261213_081530.pdf", true},
        {"SCN_0001.jpg", true},
        {"EPSON001.JPG", true},
        {"img20261213_08153012.pdf", true},
        {"doc00012320261213081530.pdf", true},
        {"Scanning guide.pdf", false},
        {"scan of passport.pdf", false},
        {"Epson printer manual.pdf", false},
        {"doc2.pdf", false},

        // Papers under their identifier: arXiv's (YYMM.NNNN from April 2007, five digits from
        // 2015, a version after), Springer Nature's DOI suffixes, Elsevier's ScienceDirect
        // downloads ("1-s2.0-" and the PII) and DOI suffixes, NIH and PubMed Central
        // manuscripts.
        {"2401.01234v2.pdf", true},
        {"1706.03762.pdf", true},
        {"0704.0001.pdf", true},
        {"s41586-024-07000-1.pdf", true},
        {"s41586-020-2649-2.pdf", true},
        {"1-s2.0-S0092867424000011-main.pdf", true},
        {"1-s2.0-S235234092030014X-main.pdf", true},
        {"nihms123456.pdf", true},
        {"PMC1234567.pdf", true},
        {"j.cell.2024.01.001.pdf", true},
        {"1713.01234.pdf", false},  // no thirteenth month
        {"2401.01234.docx", false},
        {"2024.05 budget.pdf", false},
        {"PMC meeting notes.pdf", false},
        {"j.smith cv.pdf", false},
    };
    for (const auto& [name, generic] : cases) EXPECT_EQ(isGenericName(name), generic) << name;
}

// Machine-made names that match datedPattern because they are a machine's date and time and
// little else: Samsung's camera, OBS Studio's recordings ("%CCYY-%MM-%DD %hh-%mm-%ss" in its
// locale file), Flameshot's screenshots ("%F_%H-%M" in its binary), dated scans. Dated names
// a person chose are never of this form.
TEST(ScanTables, DatedMachineNames) {
    const std::pair<const char*, bool> cases[] = {
        {"20261213_081530.jpg", true},     {"20261213_081530(0).jpg", true},
        {"20261213_081530_001.jpg", true}, {"20261213_081530 (1).jpg", true},
        {"2026-12-13 08-15-30.mkv", true}, {"2026-12-13_08-15.png", true},
        {"Scan_20261213.pdf", true},       {"img20261213_08153012.pdf", true},
        {"2026-11-05 Budget.xlsx", false}, {"20261213_Receipt.pdf", false},
        {"Photo 20261213.jpg", false},     {"2026-12-13 08-15 standup.m4a", false},
        {"2026-12-13.pdf", false},         {"2026-11-05 Screenshot of the bug.png", false},
    };
    for (const auto& [name, machine] : cases) {
        EXPECT_TRUE(isDated(name)) << name;
        EXPECT_EQ(isDatedGenericName(name), machine) << name;
        if (machine) {
            EXPECT_TRUE(isGenericName(name)) << name;
        }
    }
}

TEST(ScanTables, DuplicateSuffixes) {
    // Only what stands before the last dot is looked at. In "a (1) (2).tar.gz" that is "a (1)
    // (2).tar", which does not end in a bracket, so the name stays; "a (1) (2).gz" loses both
    // numbers. A name that would have nothing, or only a space, left before the number is kept
    // whole.
    const std::pair<const char*, const char*> cases[] = {
        {"image (1).png", "image.png"},
        {"image(1).png", "image.png"},
        {"a (1) (2).tar.gz", "a (1) (2).tar.gz"},
        {"a (1) (2).gz", "a.gz"},
        {"notes (3)", "notes"},
        {"(1).png", "(1).png"},
        {" (1).png", " (1).png"},
        {"x (99999).png", "x (99999).png"},
        {"Trip notes.txt", "Trip notes.txt"},
    };
    for (const auto& [name, plain] : cases) EXPECT_EQ(withoutDuplicateSuffix(name), plain) << name;
}

TEST(ScanTables, NamePatternsAreSafeAcrossThreads) {
    // The threads only count wrong answers, and the one check comes after they have ended. Being
    // atomic, the counter loses no increments made at the same time.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                const std::string n = std::to_string(t * 1000 + i);
                // The day is the first two digits of n, with a zero before a single one: 7 gives
                // 07 and 1234 gives 12. It can also be 00 or 99, so this relies on isDated looking
                // at digits and not at the calendar.
                if (!isDated("Receipt 2024-05-" + std::string(n.size() < 2 ? "0" : "") + n.substr(0, 2) + ".pdf") ||
                    isDated("Notes " + n + ".txt") || !isGenericName("IMG_" + n + ".jpg") ||
                    isGenericName("Trip " + n + ".txt"))
                    ++wrong;
            }
        });
    // Joining comes before reading the counter, which the threads use by reference. Destroying a
    // thread that was not joined would end the program.
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong, 0);
}

TEST(ScanTables, SetsAndExcludedPaths) {
    // The three sizes catch an entry added or lost by accident, so an intended change to one of
    // these tables needs its number changed here as well.
    EXPECT_EQ(skipExt().size(), 46u);
    EXPECT_EQ(skipDirNames().size(), 12u);
    EXPECT_EQ(skipDirSuffix().size(), 14u);
    Settings s;
    s.excluded = {"/Users/a/Desktop/Private", "/tmp/x/", "~/Notes"};
    // Each path comes back with exactly one closing slash, so that comparing prefixes cannot take
    // "Private notes.txt" for something inside "Private". The tilde is passed on as written.
    EXPECT_EQ(excludedPaths(s), (std::vector<std::string>{"/Users/a/Desktop/Private/", "/tmp/x/", "~/Notes/"}));
}

}  // namespace
