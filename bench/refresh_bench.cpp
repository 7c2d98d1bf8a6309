// What the one-minute refresh does with the rename log (Engine::LogListsReader): read it whole and
// build the History, the files that need a name and the files to review (existence checks
// included).
//
//   quillory_refresh_bench generate DIR ROWS   writes DIR/log.csv of ROWS rows and, under
//                                              DIR/home, one file in ten of the rows that
//                                              need a name or were skipped
//   quillory_refresh_bench LOG HOME [RUNS]     reads the lists RUNS times (default
//                                              7) and prints, in milliseconds, the first
//                                              call's time, the median of the others (the log
//                                              unchanged), and the median over a copy of the
//                                              log that gains 20 rows before each call
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "engine/history.h"
#include "engine/rename_log.h"

namespace {

int generate(const std::filesystem::path& dir, long rows) {
    const auto home = dir / "home";
    std::filesystem::create_directories(home / "Desktop");
    std::filesystem::create_directories(home / "Downloads");
    std::ofstream log(dir / "log.csv", std::ios::binary);
    log << Engine::logHeader << "\n";
    for (long i = 0; i < rows; ++i) {
        char day[16];
        std::snprintf(day, sizeof day, "2026-%02ld-%02ld", 1 + (i / 5000) % 12, 1 + (i / 200) % 28);
        const std::string folder = (home / (i % 3 ? "Desktop" : "Downloads")).string();
        const std::string oldName = "Screenshot 2026-01-01 at 10.00." + std::to_string(i) + ".png";
        const std::string newName = std::string(day) + " Quarterly budget, draft " + std::to_string(i) + ".png";
        std::string status = "renamed";
        const long kind = i % 20;
        if (kind == 1 || kind == 2)
            status = "skipped: name too long";
        else if (kind == 3)
            status = "skipped: referenced by \"notes.md\"";
        else if (kind == 4 || kind == 5)
            status = "needs a name from you (not enough to describe)";
        else if (kind == 6)
            status = "FAILED: Permission denied";
        const bool needs = status.starts_with("needs");
        if (kind >= 1 && kind <= 5 && (i / 20) % 10 == 0) std::ofstream(folder + "/" + oldName) << "x";
        const LogRow row{Engine::RowStatus::parse(status), folder + "/" + oldName, needs ? "" : folder + "/" + newName,
                         oldName, needs ? "" : newName,   day};
        log << Engine::csvQuote(row.status.text()) << ',' << Engine::csvQuote(row.oldPath) << ','
            << Engine::csvQuote(row.newPath) << ',' << Engine::csvQuote(row.oldName) << ','
            << Engine::csvQuote(row.newName) << ',' << row.runDate << "\n";
    }
    return log ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "generate") return generate(argv[2], std::stol(argv[3]));
    if (argc < 3) {
        std::cerr << "usage: quillory_refresh_bench generate DIR ROWS | LOG HOME [RUNS]\n";
        return 2;
    }
    Settings settings;
    settings.logPath = argv[1];
    const std::string home = argv[2];
    const int runs = argc > 3 ? std::stoi(argv[3]) : 7;
    // The first read of a process parses the whole log; later ones, as the one-minute refresh
    // of a running app, find it unchanged and parse nothing again.
    std::vector<double> ms;
    Engine::LogLists lists;
    Engine::LogListsReader reader;
    const auto timed = [&](const Settings& s) {
        const auto start = std::chrono::steady_clock::now();
        lists = reader.read(s, home);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    for (int r = 0; r < runs; ++r) ms.push_back(timed(settings));
    const double first = ms.front();
    std::sort(ms.begin() + 1, ms.end());
    const double again = ms.size() > 1 ? ms[1 + (ms.size() - 1) / 2] : first;
    std::int64_t rows = 0;
    for (const Sweep& s : lists.sweeps) rows += s.renamed + s.skipped + s.needs;
    const std::string summary = "rows counted in the days shown " + std::to_string(rows) + ", days shown " +
                                std::to_string(lists.sweeps.size()) + ", needs " + std::to_string(lists.needs.size()) +
                                ", review " + std::to_string(lists.review.size());

    // After a sweep: a copy of the log gains 20 rows before each read.
    Settings grown = settings;
    const std::string grownPath = std::string(argv[1]) + ".grown.csv";
    grown.logPath = grownPath;
    std::filesystem::copy_file(argv[1], grownPath, std::filesystem::copy_options::overwrite_existing);
    timed(grown);
    std::vector<double> after;
    for (int r = 1; r < runs; ++r) {
        std::vector<LogRow> sweep;
        for (int i = 0; i < 20; ++i) {
            const std::string name = "IMG_" + std::to_string(r * 100 + i) + ".png";
            sweep.push_back({Engine::RowStatus::renamed(), home + "/Desktop/" + name, home + "/Desktop/2026-12-16 " + name, name,
                             "2026-12-16 " + name, "2026-12-16"});
        }
        Engine::appendLog(sweep, grown);
        after.push_back(timed(grown));
    }
    std::filesystem::remove(grownPath);
    std::sort(after.begin(), after.end());
    std::cout << summary << "\n" << first << " " << again << " " << (after.empty() ? first : after[after.size() / 2]) << "\n";
    return 0;
}
