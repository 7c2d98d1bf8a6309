// The reference check: the names of all paths are searched in one walk over the text files.
// The calling thread walks, reads and folds the texts; a second thread compiles the search
// and scans them, taking them from a queue of bounded size in walk order. When the queue is
// full the walking thread scans too. For each path the earliest text in walk order wins, so
// the result does not depend on which thread scanned what.
#include "engine/references.h"

#include <hs/hs.h>
#include <malloc.h>

#include <algorithm>
#include <bitset>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "base/text.h"

namespace Engine {
namespace {

constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

// Finds which of a fixed set of folded strings occur in a text, ASCII letters in either case
// matching the same letter (the walk leaves ASCII text as read). Built once, then shared
// read-only by the threads that scan; each thread brings its own Scratch.
//
// Compiling the search costs time in proportion to the number of strings searched for, and
// the three forms of one name (plain, percent-encoded, with "+" for spaces) differ only where
// the name has a space or a character outside plain ASCII. So the search is compiled for one
// anchor per name where it can: a stretch of the name that all its forms share. Each place
// where an anchor occurs is then checked against the whole strings that hold it, at the
// offset where they hold it. Every occurrence of an anchor is reported, so every occurrence
// of a string is seen through the first place in it where its anchor lies.
class Matcher {
public:
    // `forms` lists, for each name, the indices of its strings in `needles`; they share an
    // anchor when one is found.
    Matcher(const std::vector<std::string>& needles, const std::vector<std::vector<unsigned>>& forms)
        : needles_(needles) {
        std::unordered_map<std::string_view, unsigned> literalOf;
        const auto holder = [&](std::string_view literal, unsigned needle, std::size_t offset) {
            auto [it, fresh] = literalOf.try_emplace(literal, static_cast<unsigned>(literals_.size()));
            if (fresh) literals_.push_back({literal, {}});
            const std::string_view text = needles_[needle];
            literals_[it->second].holders.push_back({needle, offset, text, offset > 0 ? text[offset - 1] : '\0'});
            return it->second;
        };
        for (const auto& group : forms) {
            const std::string_view anchor = sharedAnchor(needles, group);
            for (const unsigned i : group) {
                const std::string_view needle = needles[i];
                // An anchor many names share would be checked against all of them at every
                // place it occurs: past a few, a name is searched for whole.
                const auto known = literalOf.find(anchor);
                if (!anchor.empty() &&
                    (known == literalOf.end() || literals_[known->second].holders.size() < maxHolders))
                    holder(anchor, i, needle.find(anchor));
                else
                    holder(needle, i, 0);
            }
        }
        groupByTail();
        std::vector<const char*> expressions;
        std::vector<std::size_t> lengths;
        std::vector<unsigned> flags;
        std::vector<unsigned> ids;
        for (std::size_t i = 0; i < literals_.size(); ++i) {
            const Literal& l = literals_[i];
            if (l.grouped) continue;
            expressions.push_back(l.text.data());
            lengths.push_back(l.text.size());
            // A literal that is itself the one string it stands for needs no check and no
            // second report.
            const bool whole = l.holders.size() == 1 && needles_[l.holders[0].needle].size() == l.text.size();
            flags.push_back(HS_FLAG_CASELESS | (whole ? HS_FLAG_SINGLEMATCH : 0u));
            ids.push_back(static_cast<unsigned>(i));
        }
        for (std::size_t t = 0; t < tails_.size(); ++t) {
            expressions.push_back(tails_[t].text.data());
            lengths.push_back(tails_[t].text.size());
            flags.push_back(HS_FLAG_CASELESS);
            ids.push_back(static_cast<unsigned>(literals_.size() + t));
        }
        hs_compile_error_t* error = nullptr;
        if (expressions.empty() || hs_compile_lit_multi(expressions.data(), flags.data(), ids.data(), lengths.data(),
                                                        static_cast<unsigned>(expressions.size()), HS_MODE_BLOCK,
                                                        nullptr, &db_, &error) != HS_SUCCESS) {
            if (error) hs_free_compile_error(error);
            db_ = nullptr;
        }
    }
    ~Matcher() {
        if (db_) hs_free_database(db_);
    }
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;

    class Scratch {
    public:
        explicit Scratch(const Matcher& m) {
            if (m.db_ && hs_alloc_scratch(m.db_, &scratch_) != HS_SUCCESS) scratch_ = nullptr;
        }
        ~Scratch() {
            if (scratch_) hs_free_scratch(scratch_);
        }
        Scratch(const Scratch&) = delete;
        Scratch& operator=(const Scratch&) = delete;

    private:
        friend class Matcher;
        hs_scratch_t* scratch_ = nullptr;
    };

    // The indices of the strings that occur in `text`, each once, in increasing order.
    std::vector<unsigned> scan(std::string_view text, Scratch& scratch) const {
        struct Context {
            const Matcher& matcher;
            std::string_view text;
            std::vector<unsigned> found;
        } context{*this, text, {}};
        if (db_ && scratch.scratch_) {
            auto onMatch = [](unsigned id, unsigned long long, unsigned long long to, unsigned, void* data) -> int {
                auto& c = *static_cast<Context*>(data);
                const Matcher& m = c.matcher;
                const auto end = static_cast<std::size_t>(to);
                if (id < m.literals_.size()) {
                    m.checkHolders(m.literals_[id], c.text, end - m.literals_[id].text.size(), c.found);
                    return 0;
                }
                // A tail: the literals that end in it are looked up by their bytes before it.
                const Tail& tail = m.tails_[id - m.literals_.size()];
                std::uint64_t hash = hashSeed;
                std::size_t read = 0;
                for (std::size_t k = 0; k < tail.lengths.size(); ++k) {
                    const std::size_t length = tail.lengths[k];
                    if (length > end) break;
                    // Where the byte before is none that a name holds before such a literal,
                    // nothing is looked up ("2054517.jpg" holds "17.jpg" after a "5").
                    if (!tail.anyBefore[k] && (length == end || !tail.before[k].test(static_cast<unsigned char>(
                                                                    asciiLowerChar(c.text[end - length - 1])))))
                        continue;
                    for (; read < length; ++read) hash = hashStep(hash, c.text[end - 1 - read]);
                    if (const Literal* literal = m.groupedLiteral(hash, c.text.substr(end - length, length)))
                        m.checkHolders(*literal, c.text, end - length, c.found);
                }
                return 0;
            };
            if (hs_scan(db_, text.data(), static_cast<unsigned>(text.size()), 0, scratch.scratch_, onMatch, &context) ==
                HS_SUCCESS) {
                std::sort(context.found.begin(), context.found.end());
                context.found.erase(std::unique(context.found.begin(), context.found.end()), context.found.end());
                return std::move(context.found);
            }
            context.found.clear();
        }
        // The compiler refused (it should not for plain strings): search one by one.
        for (std::size_t i = 0; i < needles_.size(); ++i)
            if (std::search(text.begin(), text.end(), needles_[i].begin(), needles_[i].end(), sameLetter) != text.end())
                context.found.push_back(static_cast<unsigned>(i));
        return std::move(context.found);
    }

private:
    struct Literal;

    // The strings of `literal`'s holders that occur in `text` with the literal at `anchorStart`.
    void checkHolders(const Literal& literal, std::string_view text, std::size_t anchorStart,
                      std::vector<unsigned>& found) const {
        for (const Holder& h : literal.holders) {
            if (h.offset > anchorStart) continue;
            // Most places an anchor occurs in are parts of other names ("2017.jpg" holds
            // "17.jpg"): the byte before it tells most of them at once.
            if (h.offset > 0 && asciiLowerChar(text[anchorStart - 1]) != h.before) continue;
            if (occursAt(text, anchorStart - h.offset, h.text)) found.push_back(h.needle);
        }
    }

    // Many literals ("17.jpg", "170.jpg", "2.png", ...) end in few distinct tails (".jpg",
    // ".png"), and the search runs several times faster for a few strings than for thousands,
    // as it compiles faster. So where there are many literals, those that share their last
    // bytes with many others and come in few lengths are searched through that tail: each
    // place a tail occurs at, the bytes before it are looked up, one length after another,
    // among the literals that end in it.
    static constexpr std::size_t tailSize = 4;
    static constexpr std::size_t manyLiterals = 64;  // fewer are searched for as they are
    static constexpr std::size_t tailGroup = 8;      // literals a tail must stand for, at least
    static constexpr std::size_t tailLengths = 4;    // lengths of those literals, at most

    // A hash of bytes read from the last to the first, ASCII letters in either case alike.
    static constexpr std::uint64_t hashSeed = 14695981039346656037ull;
    static std::uint64_t hashStep(std::uint64_t hash, char c) {
        return (hash ^ static_cast<unsigned char>(asciiLowerChar(c))) * 1099511628211ull;
    }

    void groupByTail() {
        if (literals_.size() < manyLiterals) return;
        std::unordered_map<std::string_view, std::vector<unsigned>> byTail;
        for (std::size_t i = 0; i < literals_.size(); ++i) {
            const std::string_view text = literals_[i].text;
            if (text.size() >= tailSize)
                byTail[text.substr(text.size() - tailSize)].push_back(static_cast<unsigned>(i));
        }
        std::vector<unsigned> grouped;
        for (const auto& [tail, members] : byTail) {
            std::vector<std::size_t> lengths;
            for (const unsigned i : members) lengths.push_back(literals_[i].text.size());
            std::sort(lengths.begin(), lengths.end());
            lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
            if (members.size() < tailGroup || lengths.size() > tailLengths) continue;
            Tail t{tail, std::move(lengths), {}, {}};
            t.before.resize(t.lengths.size());
            t.anyBefore.resize(t.lengths.size());
            for (const unsigned i : members) {
                const Literal& l = literals_[i];
                const auto k = static_cast<std::size_t>(
                    std::lower_bound(t.lengths.begin(), t.lengths.end(), l.text.size()) - t.lengths.begin());
                for (const Holder& h : l.holders) {
                    if (h.offset == 0)
                        t.anyBefore[k] = true;
                    else
                        t.before[k].set(static_cast<unsigned char>(h.before));
                }
            }
            tails_.push_back(std::move(t));
            for (const unsigned i : members) {
                literals_[i].grouped = true;
                grouped.push_back(i);
            }
        }
        // Open addressing, the table at least twice as large as what it holds.
        std::size_t size = 16;
        while (size < 2 * grouped.size()) size *= 2;
        table_.assign(size, Slot{});
        for (const unsigned i : grouped) {
            const std::string_view text = literals_[i].text;
            std::uint64_t hash = hashSeed;
            for (std::size_t k = text.size(); k > 0; --k) hash = hashStep(hash, text[k - 1]);
            std::size_t slot = hash & (size - 1);
            while (table_[slot].literal != noLiteral) slot = (slot + 1) & (size - 1);
            table_[slot] = {hash, i};
        }
    }

    // The grouped literal that `bytes` (whose hash is `hash`) are, if any.
    const Literal* groupedLiteral(std::uint64_t hash, std::string_view bytes) const {
        const std::size_t mask = table_.size() - 1;
        for (std::size_t slot = hash & mask; table_[slot].literal != noLiteral; slot = (slot + 1) & mask) {
            if (table_[slot].hash != hash) continue;
            const Literal& literal = literals_[table_[slot].literal];
            if (literal.text.size() == bytes.size() && occursAt(bytes, 0, literal.text)) return &literal;
        }
        return nullptr;
    }

    struct Holder {
        unsigned needle;        // index into needles_
        std::size_t offset;     // where the literal first lies in that string
        std::string_view text;  // that string
        char before;            // its byte before the literal, when there is one
    };
    struct Literal {
        std::string_view text;  // points into needles_
        std::vector<Holder> holders;
        bool grouped = false;  // searched through its tail
    };
    struct Tail {
        std::string_view text;             // the last bytes its literals share
        std::vector<std::size_t> lengths;  // of those literals, in increasing order
        // For each length, the bytes before a literal of that length in the strings that
        // hold it; or any byte, where one of them begins with it.
        std::vector<std::bitset<256>> before;
        std::vector<bool> anyBefore;
    };
    static constexpr unsigned noLiteral = std::numeric_limits<unsigned>::max();
    struct Slot {
        std::uint64_t hash = 0;
        unsigned literal = noLiteral;
    };

    // Names sharing one anchor, at most; an anchor's length, at least.
    static constexpr std::size_t maxHolders = 16;
    static constexpr std::size_t minAnchor = 4;

    static char asciiLowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
    static bool sameLetter(char a, char b) { return asciiLowerChar(a) == asciiLowerChar(b); }

    static bool occursAt(std::string_view text, std::size_t at, std::string_view needle) {
        return at <= text.size() && text.size() - at >= needle.size() &&
               std::equal(needle.begin(), needle.end(), text.begin() + static_cast<std::ptrdiff_t>(at), sameLetter);
    }

    // The last stretch of ASCII characters other than the space in the first string of
    // `group` that every string of the group holds and that is at least minAnchor long; empty
    // when there is none. The last stretch of a name usually holds its number and extension,
    // which tell it from its neighbours.
    static std::string_view sharedAnchor(const std::vector<std::string>& needles, const std::vector<unsigned>& group) {
        if (group.size() < 2) return {};  // one form only: it is its own best anchor
        const std::string_view name = needles[group.front()];
        const auto plain = [&](std::size_t k) { return static_cast<unsigned char>(name[k]) < 0x80 && name[k] != ' '; };
        std::size_t end = name.size();
        while (end > 0) {
            while (end > 0 && !plain(end - 1)) --end;
            std::size_t start = end;
            while (start > 0 && plain(start - 1)) --start;
            const std::string_view stretch = name.substr(start, end - start);
            if (stretch.size() >= minAnchor && std::all_of(group.begin() + 1, group.end(), [&](unsigned n) {
                    return needles[n].find(stretch) != std::string::npos;
                }))
                return stretch;
            end = start;
        }
        return {};
    }

    const std::vector<std::string>& needles_;
    std::vector<Literal> literals_;
    std::vector<Tail> tails_;
    std::vector<Slot> table_;  // the grouped literals by hash
    hs_database_t* db_ = nullptr;
};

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
        auto matcher = std::make_unique<Matcher>(needles_, forms_);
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
        Matcher::Scratch scratch(*matcher_);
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

    Matcher::Scratch& ownScratch() {
        if (!walkerScratch_) walkerScratch_ = std::make_unique<Matcher::Scratch>(*matcher_);
        return *walkerScratch_;
    }

    // Takes the first queued text and scans it without the lock. The texts still queued
    // come later in walk order than any taken before, so once every path has a referring
    // file they cannot change the result and are passed over.
    void scanFront(std::unique_lock<std::mutex>& lock, Matcher::Scratch& scratch) {
        Text t = std::move(queue_.front());
        queue_.pop_front();
        queued_ -= t.text.capacity();
        changed_.notify_all();
        if (open_ == 0) return;
        const Matcher& matcher = *matcher_;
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
    std::unique_ptr<Matcher> matcher_;
    std::unique_ptr<Matcher::Scratch> walkerScratch_;  // used by the walking thread only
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
