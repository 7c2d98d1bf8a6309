#include "engine/row_status.h"

#include <utility>

namespace Engine {
namespace {

constexpr std::string_view renamedText = "renamed";
constexpr std::string_view checkText = "CHECK";
constexpr std::string_view failedWord = "FAILED";
constexpr std::string_view skippedWord = "skipped";
constexpr std::string_view needsWord = "needs";
constexpr std::string_view separator = ": ";
constexpr std::string_view needsNameText = "needs a name from you (not enough to describe)";

// What follows `word` and ": " at the start of `text`; a text worded otherwise is all detail.
std::string_view after(std::string_view text, std::string_view word) {
    const std::string_view rest = text.substr(word.size());
    return rest.starts_with(separator) ? rest.substr(separator.size()) : text;
}

}  // namespace

RowStatusView RowStatusView::parse(std::string_view text) {
    if (text == renamedText) return {Outcome::renamed, text, {}};
    if (text == checkText) return {Outcome::check, text, {}};
    if (text.starts_with(failedWord)) return {Outcome::failed, text, after(text, failedWord)};
    if (text.starts_with(skippedWord)) return {Outcome::skipped, text, after(text, skippedWord)};
    if (text.starts_with(needsWord)) return {Outcome::needsName, text, {}};
    return {Outcome::other, text, {}};
}

RowStatus::RowStatus(Outcome outcome, std::string text, std::size_t detailAt)
    : outcome_(outcome), text_(std::move(text)), detailAt_(detailAt) {}

RowStatus::RowStatus(const RowStatusView& view)
    : outcome_(view.outcome), text_(view.text), detailAt_(view.text.size() - view.detail.size()) {}

RowStatus RowStatus::parse(std::string_view text) { return RowStatus(RowStatusView::parse(text)); }

RowStatus RowStatus::renamed() { return {Outcome::renamed, std::string(renamedText), renamedText.size()}; }

RowStatus RowStatus::check() { return {Outcome::check, std::string(checkText), checkText.size()}; }

RowStatus RowStatus::failed(std::string_view errorText) {
    std::string text = std::string(failedWord) + std::string(separator);
    const std::size_t at = text.size();
    return {Outcome::failed, text.append(errorText), at};
}

RowStatus RowStatus::skipped(std::string_view reason) {
    std::string text = std::string(skippedWord) + std::string(separator);
    const std::size_t at = text.size();
    return {Outcome::skipped, text.append(reason), at};
}

RowStatus RowStatus::needsName() { return {Outcome::needsName, std::string(needsNameText), needsNameText.size()}; }

}  // namespace Engine
