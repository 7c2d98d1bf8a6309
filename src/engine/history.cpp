#include "engine/history.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "base/text.h"
#include "engine/exists.h"
#include "engine/log_follower.h"
#include "engine/scan.h"

namespace Engine {
namespace {

constexpr std::size_t maxSweeps = 12;
constexpr std::size_t maxItems = 40;

// Gathers the lists row by row. A row is only looked at, never kept whole: a day keeps its
// last renames in a ring of reused items, and the rows whose files must still exist are
// noted in one block of text and checked together at the end. More rows can be added after
// the lists were made, and the lists made again.
class ListsBuilder {
public:
    void add(const LogRowView& row) {
        Day& day = dayOf(row.runDate);
        const Outcome outcome = row.status.outcome;
        const bool needs = outcome == Outcome::needsName;
        const bool skipped = outcome == Outcome::skipped;
        // A failed move left the file where it was: worth a look like a skipped one.
        const bool failed = outcome == Outcome::failed;
        if (outcome == Outcome::renamed) {
            ++day.sweep.renamed;
            // Only the days that first appeared last are shown, and an older day never
            // comes back among them: its items need not be kept.
            if (last_ + maxSweeps < days_.size()) return;
            RItem* item;
            if (day.sweep.items.size() < maxItems) {
                item = &day.sweep.items.emplace_back();
            } else {
                item = &day.sweep.items[day.oldest];
                day.oldest = (day.oldest + 1) % maxItems;
            }
            item->old.assign(row.oldName);
            item->newName.assign(row.newName);
            item->path.assign(row.newPath);
        } else if (skipped) {
            ++day.sweep.skipped;
        } else if (needs) {
            ++day.sweep.needs;
        }
        if (needs || skipped || failed) {
            files_.add(row.oldPath);
            // A skip shows its reason; a failed move, its whole status.
            const std::string_view why = skipped ? row.status.detail : row.status.text;
            checks_.push_back({needs, note(row.oldName), needs ? Note{} : note(why)});
        }
    }

    // The lists of the rows added so far. The builder is left as it was, so that more rows
    // can be added later.
    LogLists finish(const std::string& home) const {
        LogLists lists;
        const std::vector<bool> exist = files_.check();
        dated_.resize(checks_.size(), unknown);
        for (std::size_t i = 0; i < checks_.size(); ++i) {
            if (!exist[i]) continue;
            const Check& c = checks_[i];
            const std::string_view path = files_.path(i);
            const std::string name(text(c.name));
            if (c.needs) {
                // A machine's date is no name the user gave: such a file still needs one.
                if (dated_[i] == unknown) dated_[i] = isDated(name) && !isDatedGenericName(name) ? yes : no;
                if (dated_[i] == no)
                    lists.needs.push_back({name, std::string(path), abbreviateHome(parentPath(path), home)});
            } else {
                lists.review.push_back({name, std::string(path), std::string(text(c.why))});
            }
        }
        const std::size_t shown = std::min(days_.size(), maxSweeps);
        lists.sweeps.reserve(shown);
        for (std::size_t k = 0; k < shown; ++k) {
            const Day& day = days_[days_.size() - 1 - k];
            Sweep& sweep = lists.sweeps.emplace_back(day.sweep);
            std::rotate(sweep.items.begin(), sweep.items.begin() + static_cast<std::ptrdiff_t>(day.oldest),
                        sweep.items.end());
        }
        return lists;
    }

private:
    struct Day {
        Sweep sweep;
        std::size_t oldest = 0;  // where the ring of items starts once it is full
    };
    struct Note {
        std::size_t offset = 0, length = 0;
    };
    struct Check {
        bool needs;
        Note name, why;
    };
    enum Dated : signed char { unknown, yes, no };

    Day& dayOf(std::string_view date) {
        // Rows come in runs of one day; only a change of day needs the table.
        if (last_ < days_.size() && days_[last_].sweep.date == date) return days_[last_];
        const auto [it, isNew] = index_.try_emplace(std::string(date), days_.size());
        if (isNew) {
            days_.emplace_back().sweep.date = date;
            if (days_.size() > maxSweeps) std::vector<RItem>().swap(days_[days_.size() - 1 - maxSweeps].sweep.items);
        }
        last_ = it->second;
        return days_[last_];
    }

    Note note(std::string_view s) {
        const Note n{notes_.size(), s.size()};
        notes_.append(s);
        return n;
    }
    std::string_view text(Note n) const { return std::string_view(notes_).substr(n.offset, n.length); }

    std::vector<Day> days_;  // in the order of their first row
    std::unordered_map<std::string, std::size_t> index_;
    std::size_t last_ = static_cast<std::size_t>(-1);
    std::vector<Check> checks_;  // the rows that need a name or were skipped, their paths in files_
    ExistenceChecks files_;
    mutable std::vector<Dated> dated_;  // whether each name carries a date, once asked
    std::string notes_;
};

}  // namespace

LogLists buildLists(const std::vector<LogRow>& rows, const std::string& home) {
    ListsBuilder builder;
    for (const LogRow& r : rows) builder.add({r.status.view(), r.oldPath, r.newPath, r.oldName, r.newName, r.runDate});
    return builder.finish(home);
}

// The rows of the last log read: a log that only grew since is parsed from where that read
// ended.
struct LogListsReader::Kept {
    std::string path;
    LogFollower follower;
    ListsBuilder builder;
};

LogListsReader::LogListsReader() = default;
LogListsReader::~LogListsReader() = default;

LogLists LogListsReader::read(const Settings& settings, const std::string& home) {
    // Two reads at once do not share what was kept; the one that finds it taken reads the
    // whole log.
    std::unique_ptr<Kept> mine;
    {
        const std::lock_guard lock(mutex_);
        if (kept_ && kept_->path == settings.logURL()) mine = std::move(kept_);
        kept_.reset();
    }
    if (!mine) mine = std::make_unique<Kept>();
    mine->path = settings.logURL();
    const auto outcome = mine->follower.read(
        mine->path, [&] { mine->builder = ListsBuilder(); }, [&](const LogRowView& row) { mine->builder.add(row); });
    if (outcome == LogFollower::Outcome::failed) return {};
    LogLists lists = mine->builder.finish(home);
    lists.unreadable = mine->follower.unreadable();
    if (outcome == LogFollower::Outcome::whole) {
        const std::lock_guard lock(mutex_);
        kept_ = std::move(mine);
    }
    return lists;
}

LogLists readLists(const Settings& settings, const std::string& home) { return LogListsReader().read(settings, home); }

}  // namespace Engine
