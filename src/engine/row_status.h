#pragma once
// What happened to one file of a sweep: the status of a rename log row. The log's text for
// it is read (RowStatus::parse) and written (RowStatus::text) only where the log, the journal
// or a command shows it; everything else asks for the outcome and its detail.
#include <cstdint>
#include <string>
#include <string_view>

namespace Engine {

enum class Outcome : std::uint8_t {
    renamed,    // "renamed": the file was moved and the disk shows it
    check,      // "CHECK": the move reported success, the disk does not show it
    failed,     // "FAILED: " and the system's error text: the file stayed where it was
    skipped,    // "skipped: " and the reason: the rename was refused for safety
    needsName,  // "needs a name from you (not enough to describe)"
    other,      // any other text (none of ours; a log edited by hand may hold one)
};

// The reasons of a skipped row.
namespace Skip {
inline constexpr std::string_view notFound = "file not found";
inline constexpr std::string_view tooLong = "name too long";
inline constexpr std::string_view sameName = "two files would get the same name";
inline constexpr std::string_view taken = "a file with that name already exists";
inline constexpr std::string_view referencedBy = "referenced by ";  // followed by the path, home as "~"
// Why undo left a file where it is (undo_checks.h).
inline constexpr std::string_view outsideFolders = "outside the watched folders";
inline constexpr std::string_view otherFolder = "not a rename within one folder";
inline constexpr std::string_view notAFile = "not a file";
inline constexpr std::string_view notTheFile = "not the file that was renamed";
inline constexpr std::string_view unrecorded = "no record of that rename";
}  // namespace Skip

// A status as read from a log, without a copy of its text: valid while that text is.
struct RowStatusView {
    Outcome outcome = Outcome::other;
    std::string_view text;    // the whole status as the log holds it
    std::string_view detail;  // failed: the error text; skipped: the reason; else empty

    // The status a text stands for. A text that begins with "FAILED" or "skipped" is a failed
    // move or a skip, and one that begins with "needs" a file that needs a name, even when
    // the rest is not worded as ours is (a failed move or skip worded otherwise is then its
    // own detail); "renamed" and "CHECK" must be exact.
    static RowStatusView parse(std::string_view text);
};

// A status with its own text. Two statuses are equal when their texts are.
class RowStatus {
public:
    RowStatus() = default;  // no outcome yet: `other`, with an empty text

    static RowStatus renamed();
    static RowStatus check();
    static RowStatus failed(std::string_view errorText);
    static RowStatus skipped(std::string_view reason);
    static RowStatus needsName();

    // The status a log's text stands for (RowStatusView::parse); text() gives it back unchanged.
    static RowStatus parse(std::string_view text);
    explicit RowStatus(const RowStatusView& view);

    Outcome outcome() const { return outcome_; }
    // The error text of a failed move, the reason of a skip; empty for the others.
    std::string_view detail() const { return std::string_view(text_).substr(detailAt_); }
    // The status as the log writes it.
    const std::string& text() const { return text_; }
    bool empty() const { return text_.empty(); }
    RowStatusView view() const { return {outcome_, text_, detail()}; }

    bool operator==(const RowStatus& o) const { return text_ == o.text_; }

private:
    RowStatus(Outcome outcome, std::string text, std::size_t detailAt);

    Outcome outcome_ = Outcome::other;
    std::string text_;
    std::size_t detailAt_ = 0;
};

}  // namespace Engine
