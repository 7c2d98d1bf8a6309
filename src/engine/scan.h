#pragma once
// The candidate scan: which files in the user's folders a sweep may rename, with the date
// each new name will carry, and the fixed tables that decide it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/clock.h"
#include "describe/info.h"
#include "settings/settings.h"

// A file chosen by the scan. Made only by Engine::scan, held in memory only.
struct Candidate {
    std::string path;      // the configured folder, "/" and the path below it
    std::string name;      // last path component, extension included
    bool generic = false;  // a machine-made name the user wants described
    // The date the new name will carry (Engine::dateFor). Working it out may open the file
    // (its content creation date), so a scan asked to leave it leaves it empty, and
    // Engine::dateCandidate fills it when it is needed.
    std::optional<TimePoint> date;
    TimePoint created;   // creation date; the modification date where the file system has none
    TimePoint modified;  // content modification date; the time of the scan where there is none
    FileId id;           // the file found, and the folder it was found in: whatever later
    FileId folderId;     // takes its path must be this file in this folder to be touched

    bool operator==(const Candidate&) const = default;
};

// How many files a scan would return, and how many it would leave out as too new.
struct ScanCount {
    std::int64_t candidates = 0;
    std::int64_t tooNew = 0;

    bool operator==(const ScanCount&) const = default;
};

namespace Engine {
class DatesAhead;
}

struct ScanResult {
    std::vector<Candidate> cands;  // in the order found
    std::int64_t tooNew = 0;       // files that passed every other test but were too new
    // With Dating::ahead, the dates being worked out for the candidates that namedPlanDates()
    // takes; Engine::takeDatesAhead puts them in.
    std::shared_ptr<Engine::DatesAhead> ahead;
};

namespace Engine {

// Hash that lets a set of strings be searched with a string_view.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using StringSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

// Extensions (compared lower-cased) of files that are never candidates.
const StringSet& skipExt();
// Folder names (exact letter case) that the walk never enters.
const StringSet& skipDirNames();
// Endings of lower-cased folder names that the walk never enters.
const std::vector<std::string>& skipDirSuffix();

// Machine-made names: searched in the whole name, extension included, ignoring letter case.
inline constexpr std::string_view genericPattern =
    R"((^IMG_\d+|^DSC|^PXL_|Screen ?[Ss]hot|^Screen Recording|^screencapture|^Untitled|^Generated image|^image[ _-]?\d*\.|^\d{9,}|_n\.(jpg|png)$|^ezgif|^download|^Document\d*\.|^New (Doc|Text)|^Image from iOS|^User attachment|^MicrosoftTeams-image|^Photo on |^\w{8,}-\w{4}-\w{4}-\w{4}-\w{12}|^[0-9a-f]{20,}|^WhatsApp Image|^Snapchat|^CleanShot|^Scan\d*\.))";

// Names that already carry a date: searched in the base of the name, letter case counting.
inline constexpr std::string_view datedPattern =
    R"(^(\d{4}-\d\d-\d\d\b|\d{8}[ _-]|\d{4}-\d\d[ _-]|\d\d-\d\d-\d{2,4}[ _-]|\d\d-\d\d-\d\d[ _-])|[ _-](\d{4}-\d\d-\d\d|\d{8}|\d\d-\d\d-\d{4})$)";

// True when the base of `name` contains a match of datedPattern.
bool isDated(std::string_view name);

// Machine-made names of Linux desktop programs that genericPattern does not take: the default
// name of the scanner program's save dialog. Same matching rules as genericPattern.
inline constexpr std::string_view linuxGenericPattern = R"(^Scanned Document\.)";

// genericPattern was drawn from the programs of one desktop; files arrive from many more. The
// patterns below add the names of other programs and devices, one kind each, with the same
// matching rules (the whole name, extension included, letter case ignored). Every branch of
// each begins with "^", on a token the program writes (so they are tried at the start of the
// name only, which keeps the test of a name cheap), and where a word a person might also
// begin a name with is the token ("Book", "Voice", "photo"), the pattern takes the whole name,
// so "Book club reading list.xlsx" stays the user's. Where each form comes from is noted
// beside its examples in the tests of the scan and in bench/naming_corpus/README.md.

// Office programs' names for a new, never named file: the Windows Explorer "New" menu's
// documents, Excel's "Book1" and PowerPoint's "Presentation1" (Word's "Document1" and
// LibreOffice's and GNOME's "Untitled ..." are genericPattern's).
inline constexpr std::string_view officeGenericPattern =
    R"(^New Microsoft (Word Document|Excel Worksheet|PowerPoint Presentation|Access Database|Publisher Document)\.|^Book\d+\.(xlsx|xlsm|xlsb|xls|ods)$|^Presentation\d+\.(pptx|pptm|ppt|odp)$)";

// Phones' and cameras' names beside genericPattern's IMG_, DSC and PXL_: Android's video,
// panorama and motion photos, iOS's edited copies and exports, Canon's and GoPro's videos.
inline constexpr std::string_view cameraGenericPattern =
    R"(^(VID|PANO|MVIMG)_\d+|^IMG_E\d+|^FullSizeRender\b|^MVI_\d{4}|^GOPR\d{4}|^G[HX]\d{6}\.)";

// Sound and screen recorders: Samsung's and iOS's voice recorders, GNOME Sound Recorder and
// Android's "Recording_...", GNOME Shell's screencasts, Samsung's screen recorder,
// vokoscreenNG and SimpleScreenRecorder.
inline constexpr std::string_view recordingGenericPattern =
    R"(^Voice \d{3}\.[^.]+$|^New Recording( \d+)?\.[^.]+$|^Recording[ _-]\d+([ _-]\d+)*\.[^.]+$|^Screencast from \d|^Screen_Recording_\d{8}|^vokoscreenNG-\d{4}-\d\d-\d\d_|^simplescreenrecorder-\d{4}-\d\d-\d\d_)";

// Chat apps: WhatsApp on Android (IMG-20270101-WA0003.jpg, VID-, AUD-, PTT-, DOC-, STK-) and
// its desktop exports beside "WhatsApp Image", Telegram Desktop's saved media, Signal's saved
// attachments, Messenger's "received_" and Facebook's downloads in every extension.
inline constexpr std::string_view chatGenericPattern =
    R"(^(IMG|VID|AUD|PTT|DOC|STK)-\d{8}-WA\d+|^WhatsApp (Video|Audio|Ptt|Unknown|Document) \d{4}-\d\d-\d\d|^(photo|video|audio|voice|sticker|file)_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d|^signal-(attachment-)?\d{4}-\d\d-\d\d-\d|^received_\d{9,}|^\d+(_\d+){2,}_[nob]\.[^.]+$)";

// A bare word that a browser, a converter or a chat app gives a file it has no name for,
// alone or numbered: "photo.jpg", "output (1).pdf" (a duplicate suffix), "file-2.pdf".
inline constexpr std::string_view wordGenericPattern =
    R"(^(photo|video|audio|file|output|unknown|document)([ _-]?\d+)?\.[^.]+$)";

// Scanners' names beside genericPattern's "Scan12.pdf": numbered and dated scans, Epson's
// EPSON001.JPG, "SCN_0001.jpg", and the copier-scanners' "img"/"doc" followed by their job
// number and time stamp.
inline constexpr std::string_view scannerGenericPattern =
    R"(^scan[ _-]?\d+([ _-]\d+)*\.[^.]+$|^SCN_?\d{4,}|^EPSON\d{3,}\.|^(img|doc)\d{8,}([_-]\d+)*\.[^.]+$)";

// Papers downloaded under their identifier: arXiv's (YYMM.NNNNN with its version), Springer
// Nature's and Elsevier's article identifiers, NIH and PubMed Central manuscripts.
inline constexpr std::string_view paperGenericPattern =
    R"(^(0[7-9]|[1-9]\d)(0[1-9]|1[0-2])\.\d{4,5}(v\d+)?\.pdf$|^s\d{5}-\d{3}-\d{4,5}-[\dx]\.pdf$|^1-s2\.0-S\d{7}[\dx]\d{7}[\dx]-main\.pdf$|^nihms\d{5,7}\.pdf$|^PMC\d{5,8}\.pdf$|^j\.[a-z]+\.\d{4}\.\d\d\.\d{3}\.pdf$)";

// Machine-made names that are nothing but a machine's date and time, or a scanner's word and
// its date, and so match datedPattern: Samsung's camera (20261213_081530.jpg), OBS Studio's
// recordings (2026-12-13 08-15-30.mkv), Flameshot's screenshots (2026-12-13_08-15.png), dated
// scans. The whole name must be of such a form; a dated name a person chose never is.
inline constexpr std::string_view datedGenericPattern =
    R"(^\d{8}_\d{6}(\(\d+\)|_\d+)?\.[^.]+$|^\d{4}-\d\d-\d\d[ _]\d\d-\d\d(-\d\d)?\.[^.]+$|^Scan[_-]\d{8}([_-]\d{4,6})?\.[^.]+$|^img\d{8}_\d{8}\.[^.]+$)";

// True when `name`, or `name` without a browser's duplicate suffix, contains a match of
// datedGenericPattern, letter case ignored: a machine-made name that carries its date, which
// the scan describes like any other machine-made name rather than leave as already dated.
bool isDatedGenericName(std::string_view name);

// The name a browser gives a second download of the same name, "image (1).png" (Chromium) or
// "image(1).png" (Firefox), without that number: "image.png". Repeated suffixes all go. Gives
// `name` itself when it carries no such suffix before its extension.
std::string withoutDuplicateSuffix(std::string_view name);

// True when `name`, or `name` without a browser's duplicate suffix, contains a match of
// genericPattern, linuxGenericPattern or one of the kinds' patterns above (datedGenericPattern
// included), letter case ignored.
bool isGenericName(std::string_view name);

// Each entry of settings.excluded, in order, made to end with "/" (nothing else changes).
std::vector<std::string> excludedPaths(const Settings& settings);

// Walks settings.folders and returns the files a sweep may rename, and how many files were
// left out only because they are too new. Files created before `since` are left out without
// being counted. Reads the seen list of the sweep state; changes nothing on disk; never fails.
// Each folder is walked once, whatever path leads to it: a folder listed twice (also as
// another spelling of its path, or through a link), or inside another listed folder, adds
// nothing, so a file under two configured folders is reported once. Names that are not valid
// UTF-8 are never candidates, and the walk does not enter folders with such names. Nor are
// Quillory's own files, wherever they are and whatever their names (the rename log, the
// journal, settings.json and state.json, also through a link), and the walk does not enter
// the data directory.
// With Dating::now every candidate carries its date; with Dating::later none does (no file's
// content is opened), and the caller dates those it needs with dateCandidate(). With
// Dating::ahead none does either, but the candidates that namedPlanDates() takes are dated on
// a thread of their own from the moment each is found, and takeDatesAhead() gives them their
// dates.
enum class Dating { now, later, ahead };
ScanResult scan(const Settings& settings, TimePoint since, Dating dating = Dating::now);

// Fills the candidate's date when it has none, from its name, content and file dates as
// Engine::dateFor decides with `source`; a date already worked out is kept, so no file is
// opened twice.
void dateCandidate(Candidate& c, DateSource source);

// True when the base of `name` (without spaces at the end of the name) cleans to something:
// a named file whose base cleans to nothing ("***.bin") is kept as it is.
bool baseCleansToSomething(std::string_view name);

// True when planning gives `c` a new name with a date: a name the user chose, dates in names
// on, and baseCleansToSomething().
bool namedPlanDates(const Candidate& c, const Settings& settings);

// Gives the candidates of a scan made with Dating::ahead their dates, working out on this
// thread those the dating thread has not begun; nothing for a scan made otherwise.
void takeDatesAhead(ScanResult& scanned);

// What scan() returns, counted: the same files and the same too-new count, found without
// working out any date (no file's content is opened) and without keeping the candidates, so
// its memory does not grow with their number.
ScanCount countCandidates(const Settings& settings, TimePoint since);

}  // namespace Engine
