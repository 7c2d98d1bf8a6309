#pragma once
// The panel's tabs, in the order the tab bar shows them; each one's raw value is its title.
#include <QString>
#include <array>
#include <optional>

namespace Ui {

enum class Tab { overview, needs, review, history, settings };

inline constexpr std::array<Tab, 5> allTabs{Tab::overview, Tab::needs, Tab::review, Tab::history, Tab::settings};

inline QString title(Tab t) {
    switch (t) {
        case Tab::overview: return QStringLiteral("Overview");
        case Tab::needs: return QStringLiteral("Names");
        case Tab::review: return QStringLiteral("Review");
        case Tab::history: return QStringLiteral("History");
        case Tab::settings: return QStringLiteral("Settings");
    }
    return {};
}

// The tab whose title is exactly `raw`, if any.
inline std::optional<Tab> tabFromRaw(const QString& raw) {
    for (Tab t : allTabs)
        if (title(t) == raw) return t;
    return std::nullopt;
}

}  // namespace Ui
