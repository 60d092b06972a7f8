/*
 * Compares words without regard to case and finds the known word closest to a mistyped one. The
 * search lowers both words, counts the edits between them and keeps the candidate with the fewest,
 * provided that is close enough.
 */
#include "io/word_match.h"

#include <algorithm>
#include <cctype>

namespace {

char lower(char c) {
    // tolower is undefined for negative values other than EOF, which a plain char may hold; hence
    // the cast.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Letters inserted, deleted, changed or swapped with their neighbour to make
// one word the other (--stpo is one swap from --stop).
std::size_t editDistance(std::string_view a, std::string_view b) {
    // d[i][j] is the distance between the first i letters of a and the first j of b. The whole
    // table is kept because a swap reads two rows back.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = i;
    }
    for (std::size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t changed = a[i - 1] != b[j - 1] ? 1 : 0;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + changed});
            // For "stpo" and "stop", d[4][4] becomes d[2][2] + 1 = 1, where two changes would cost
            // 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

} // namespace

bool equalsInAnyCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

std::string lowerCase(std::string_view text) {
    std::string lowered(text);
    std::ranges::transform(lowered, lowered.begin(), lower);
    return lowered;
}

std::string nearestWord(std::string_view word, const std::vector<std::string>& known) {
    const std::string typed = lowerCase(word);
    std::string best;
    std::size_t bestDistance = 0;
    for (const std::string& candidate : known) {
        const std::size_t distance = editDistance(typed, lowerCase(candidate));
        // On a tie the earlier candidate stays.
        if (best.empty() || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    // A few letters off, and not most of the word.
    const std::size_t allowed = std::max<std::size_t>(2, word.size() / 3);
    // Four letters allow 2 edits, nine allow 3. A two-letter word allows only 1, since the
    // distance must stay below its length; an empty word matches nothing.
    return !best.empty() && bestDistance <= allowed && bestDistance < word.size() ? best
                                                                                  : std::string();
}
