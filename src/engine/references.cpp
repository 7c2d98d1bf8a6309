// The reference check: the names of all paths are searched in one walk over the text files.
// The calling thread walks, reads and folds the texts; a second thread compiles the search
// and scans them, taking them from a queue of bounded size in walk order. When the queue is
// full the walking thread scans too. For each path the earliest text in walk order wins, so
// the result does not depend on which thread scanned what.
#include "engine/references.h"

#include <malloc.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "base/text.h"
#include "engine/reference_matcher.h"

namespace Engine {
namespace {

constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

struct Text {
    std::size_t index = 0;  // position in walk order
    std::string path;
    TextBuffer text;
};

// What the two threads share. The mutable fields are guarded by `mutex_`, but for the search
// strings, which compile() makes before it hands over the matcher under the mutex and which
// are only read from then on.
class Search {
public:
    Search(const std::vector<std::string>& paths, std::size_t queueLimit)
        : queueLimit_(queueLimit),
          paths_(paths),
          bestIndex_(paths.size(), none),
          bestPath_(paths.size()),
          open_(paths.size()) {}

    // Makes the search strings and compiles the search; texts can be scanned from then on.
    void compile() {
        makeStrings();
        auto matcher = std::make_unique<ReferenceMatcher>(needles_, forms_);
        // The compiler's working memory, freed now, would otherwise stay with this thread's
        // allocator for the rest of the search.
        ::malloc_trim(0);
        std::lock_guard lock(mutex_);
        matcher_ = std::move(matcher);
        changed_.notify_all();
    }

    // Scans texts until the walk is over and the queue is empty.
    void scanUntilWalked() {
        std::unique_lock lock(mutex_);
        ReferenceMatcher::Scratch scratch(*matcher_);
        for (;;) {
            changed_.wait(lock, [&] { return !queue_.empty() || walked_; });
            if (queue_.empty()) return;
            scanFront(lock, scratch);
        }
    }

    // Hands over one text of the walk; scans some itself while the queue is full. False once
    // every path has a referring file, which ends the walk.
    bool add(const std::string& path, TextBuffer& text) {
        std::unique_lock lock(mutex_);
        // The storage the next text is read into, taken first: held by the walk, it does not
        // count against the queue.
        TextBuffer spare;
        if (!spares_.empty()) {
            spare = std::move(spares_.back());
            spares_.pop_back();
            queued_ -= spare.capacity();
        }
        while (!queue_.empty() && queued_ >= queueLimit_) {
            if (matcher_)
                scanFront(lock, ownScratch());
            else
                changed_.wait(lock);
        }
        queued_ += text.capacity();
        queue_.push_back(Text{next_++, path, std::move(text)});
        text = std::move(spare);
        changed_.notify_all();
        return open_ > 0;
    }

    // The walk is over: helps scan what is left.
    void finishWalk() {
        std::unique_lock lock(mutex_);
        walked_ = true;
        changed_.notify_all();
        for (;;) {
            changed_.wait(lock, [&] { return matcher_ || queue_.empty(); });
            if (queue_.empty()) return;
            scanFront(lock, ownScratch());
        }
    }

    std::vector<std::optional<std::string>> result() {
        std::lock_guard lock(mutex_);
        std::vector<std::optional<std::string>> out(paths_.size());
        for (std::size_t i = 0; i < out.size(); ++i)
            if (bestIndex_[i] != none) out[i] = std::move(bestPath_[i]);
        return out;
    }

private:
    // Each distinct search string once, with the paths it stands for, and each distinct
    // name's strings.
    void makeStrings() {
        std::unordered_map<std::string, std::size_t> index;
        std::unordered_set<std::string> names;
        for (std::size_t i = 0; i < paths_.size(); ++i) {
            std::string name = lastPathComponent(paths_[i]);
            std::vector<unsigned> group;
            for (auto& s : searchStrings(name)) {
                if (s.empty()) continue;
                auto [it, inserted] = index.try_emplace(s, needles_.size());
                if (inserted) {
                    needles_.push_back(std::move(s));
                    owners_.emplace_back();
                }
                auto& list = owners_[it->second];
                if (list.empty() || list.back() != i) list.push_back(i);
                if (std::find(group.begin(), group.end(), it->second) == group.end())
                    group.push_back(static_cast<unsigned>(it->second));
            }
            if (!group.empty() && names.insert(std::move(name)).second) forms_.push_back(std::move(group));
        }
    }

    ReferenceMatcher::Scratch& ownScratch() {
        if (!walkerScratch_) walkerScratch_ = std::make_unique<ReferenceMatcher::Scratch>(*matcher_);
        return *walkerScratch_;
    }

    // Takes the first queued text and scans it without the lock. The texts still queued
    // come later in walk order than any taken before, so once every path has a referring
    // file they cannot change the result and are passed over.
    void scanFront(std::unique_lock<std::mutex>& lock, ReferenceMatcher::Scratch& scratch) {
        Text t = std::move(queue_.front());
        queue_.pop_front();
        queued_ -= t.text.capacity();
        changed_.notify_all();
        if (open_ == 0) return;
        const ReferenceMatcher& matcher = *matcher_;
        lock.unlock();
        const auto found = matcher.scan(t.text.view(), scratch);
        lock.lock();
        // Kept for the walk to read over (its content is never read again) while the queue
        // has room for it; one is kept whatever its size, so that reading large texts one
        // after another does not take fresh memory for each.
        if (spares_.empty() || (spares_.size() < maxSpares && queued_ + t.text.capacity() <= queueLimit_)) {
            queued_ += t.text.capacity();
            spares_.push_back(std::move(t.text));
        }
        for (const unsigned id : found)
            for (const std::size_t i : owners_[id]) {
                if (paths_[i] == t.path || t.index >= bestIndex_[i]) continue;
                if (bestIndex_[i] == none) --open_;
                bestIndex_[i] = t.index;
                bestPath_[i] = t.path;
            }
    }

    const std::size_t queueLimit_;
    const std::vector<std::string>& paths_;
    std::vector<std::string> needles_;
    std::vector<std::vector<std::size_t>> owners_;  // for each string, the paths it stands for
    std::vector<std::vector<unsigned>> forms_;      // for each distinct name, its strings

    std::mutex mutex_;
    std::condition_variable changed_;
    std::unique_ptr<ReferenceMatcher> matcher_;
    std::unique_ptr<ReferenceMatcher::Scratch> walkerScratch_;  // used by the walking thread only
    std::deque<Text> queue_;
    std::size_t queued_ = 0;  // storage held by the queued texts and the spares
    // Storage of scanned texts, for the walk to read the next texts into.
    static constexpr std::size_t maxSpares = 2;
    std::vector<TextBuffer> spares_;
    std::size_t next_ = 0;
    bool walked_ = false;
    std::vector<std::size_t> bestIndex_;
    std::vector<std::string> bestPath_;
    std::size_t open_;
};

}  // namespace

std::array<std::string, 3> searchStrings(std::string_view name) {
    std::string encoded;
    if (isValidUtf8(name)) {
        static constexpr char hex[] = "0123456789ABCDEF";
        for (const char ch : name) {
            const auto c = static_cast<unsigned char>(ch);
            const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                 std::string_view("!$&'()*+,-./:=_~@").find(ch) != std::string_view::npos;
            if (allowed) {
                encoded += ch;
            } else {
                encoded += '%';
                encoded += hex[c >> 4];
                encoded += hex[c & 15];
            }
        }
    } else {
        encoded = name;
    }
    std::string plus(name);
    std::replace(plus.begin(), plus.end(), ' ', '+');
    return {foldForSearch(name), foldForSearch(encoded), foldForSearch(plus)};
}

std::vector<std::optional<std::string>> referringFiles(const std::vector<std::string>& paths, const Settings& settings,
                                                       std::size_t queueBytes) {
    // A path whose name is empty has no search strings (every other name has three).
    if (std::all_of(paths.begin(), paths.end(), [](const std::string& p) { return lastPathComponent(p).empty(); }))
        return std::vector<std::optional<std::string>>(paths.size());

    // The walk starts at once; the strings are made and the search compiled on the other thread.
    Search search(paths, queueBytes);
    std::thread scanner;
    try {
        scanner = std::thread([&] {
            search.compile();
            search.scanUntilWalked();
        });
    } catch (const std::system_error&) {
        search.compile();  // no second thread to be had: the walking thread does all the work
    }
    searchableTexts(settings, [&](const std::string& path, TextBuffer& text) { return search.add(path, text); });
    search.finishWalk();
    if (scanner.joinable()) scanner.join();
    return search.result();
}

}  // namespace Engine
