// The rename log read from any file, and rows appended to any earlier log: readLog never
// fails, and rows appended to a readable log read back exactly at its end, whatever an earlier
// write left there.
//
// Input, as NUL-separated texts: a mode (empty: there is no log yet; otherwise the log holds
// the next text), then the fields of the rows to append, five per row.
#include "base/paths.h"
#include "base/text.h"
#include "engine/rename_log.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FuzzFolder folder;
    // Appends lock the data directory: this folder's, never the user's.
    static const bool dataHere = (Paths::setAppSupportForTesting(folder.file("data")), true);
    (void)dataHere;
    FuzzInput input(data, size);
    Settings settings;
    settings.logPath = folder.file("Rename log.csv");
    std::remove(settings.logPath->c_str());

    const bool logExists = !input.text().empty();
    const std::string before = logExists ? input.text() : std::string();
    if (logExists) folder.write("Rename log.csv", before);
    const auto earlier = Engine::readLog(settings);
    if (!logExists) FUZZ_CHECK(earlier.empty());

    std::vector<LogRow> rows;
    bool rowsValid = true;
    while (input.present() && rows.size() < 4) {
        LogRow row;
        const std::string status = input.text();
        row.status = Engine::RowStatus::parse(status);
        rowsValid = rowsValid && Engine::isValidUtf8(status);
        for (std::string* field : {&row.oldPath, &row.newPath, &row.oldName, &row.newName}) {
            *field = input.text();
            rowsValid = rowsValid && Engine::isValidUtf8(*field);
        }
        row.runDate = "2026-12-16";  // the writer's last field is always a day
        rows.push_back(std::move(row));
    }
    if (rows.empty()) return 0;
    Engine::appendLog(rows, settings);

    const auto after = Engine::readLog(settings);
    if (!rowsValid || !Engine::isValidUtf8(before)) return 0;
    FUZZ_CHECK(after.size() >= rows.size());
    FUZZ_CHECK(std::equal(rows.begin(), rows.end(), after.end() - std::ptrdiff_t(rows.size())));
    return 0;
}
