#include "engine/reference_matcher.h"

#include <hs/hs.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <limits>
#include <unordered_map>

namespace Engine {

// The search is Vectorscan's literal matcher over fewer, shorter strings than it is asked
// for, each place it reports checked against the strings it stands for:
// - anchors: one stretch that the forms of a name share stands for all of them;
// - the byte before: a string that holds its anchor after some byte is only checked where
//   the text has that byte there;
// - tails: where there are many, literals that end in the same few bytes are searched for
//   through those bytes alone and looked up in a hash table by the bytes before them.
//
// Compiling the search costs time in proportion to the number of strings searched for, and
// the three forms of one name (plain, percent-encoded, with "+" for spaces) differ only where
// the name has a space or a character outside plain ASCII. So the search is compiled for one
// anchor per name where it can: a stretch of the name that all its forms share. Each place
// where an anchor occurs is then checked against the whole strings that hold it, at the
// offset where they hold it. Every occurrence of an anchor is reported, so every occurrence
// of a string is seen through the first place in it where its anchor lies.
class ReferenceMatcher::Search {
public:
    // `forms` lists, for each name, the indices of its strings in `needles`; they share an
    // anchor when one is found.
    Search(const std::vector<std::string>& needles, const std::vector<std::vector<unsigned>>& forms)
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
    ~Search() {
        if (db_) hs_free_database(db_);
    }
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    // The compiled search; null when the compiler refused.
    const hs_database_t* database() const { return db_; }

    // The indices of the strings that occur in `text`, each once, in increasing order.
    std::vector<unsigned> scan(std::string_view text, hs_scratch_t* scratch) const {
        struct Context {
            const Search& search;
            std::string_view text;
            std::vector<unsigned> found;
        } context{*this, text, {}};
        if (db_ && scratch) {
            auto onMatch = [](unsigned id, unsigned long long, unsigned long long to, unsigned, void* data) -> int {
                auto& c = *static_cast<Context*>(data);
                const Search& m = c.search;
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
            if (hs_scan(db_, text.data(), static_cast<unsigned>(text.size()), 0, scratch, onMatch, &context) ==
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

ReferenceMatcher::ReferenceMatcher(const std::vector<std::string>& strings,
                                   const std::vector<std::vector<unsigned>>& forms)
    : search_(std::make_unique<const Search>(strings, forms)) {}

ReferenceMatcher::~ReferenceMatcher() = default;

ReferenceMatcher::Scratch::Scratch(const ReferenceMatcher& matcher) {
    if (const hs_database_t* db = matcher.search_->database(); db && hs_alloc_scratch(db, &scratch_) != HS_SUCCESS)
        scratch_ = nullptr;
}

ReferenceMatcher::Scratch::~Scratch() {
    if (scratch_) hs_free_scratch(scratch_);
}

std::vector<unsigned> ReferenceMatcher::scan(std::string_view text, Scratch& scratch) const {
    return search_->scan(text, scratch.scratch_);
}

}  // namespace Engine
