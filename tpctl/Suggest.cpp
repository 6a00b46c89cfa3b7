// The name that a mistyped one most likely meant: the nearest by edit distance.
#include "Suggest.h"

#include <algorithm>
#include <cctype>

namespace tpctl {

namespace {

char Lower(char c) {
    return static_cast<char>(tolower(static_cast<unsigned char>(c)));
}

// Letters changed, added, dropped or swapped with the next, case aside (the optimal string
// alignment distance). The words are short: three rows suffice.
size_t Distance(const std::string& a, const std::string& b) {
    std::vector<size_t> before(b.size() + 1);
    std::vector<size_t> last(b.size() + 1);
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) last[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
            if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) &&
                Lower(a[i - 2]) == Lower(b[j - 1])) {
                row[j] = std::min(row[j], before[j - 2] + 1);
            }
        }
        before.swap(last);
        last.swap(row);
    }
    return last[b.size()];
}

}  // namespace

std::string DidYouMean(const std::string& word, const std::vector<std::string>& names) {
    // Dashes are not letters a user mistypes much: "--tuch" is a word of 4.
    const size_t letters = word.size() - std::min(word.find_first_not_of('-'), word.size());
    const size_t most = letters <= 4 ? 1 : 2;
    const std::string* nearest = nullptr;
    size_t best = most + 1;
    for (const std::string& name : names) {
        const size_t d = Distance(word, name);
        if (d < best) {
            best = d;
            nearest = &name;
        }
    }
    return nearest == nullptr ? "" : "; did you mean " + *nearest + "?";
}

}  // namespace tpctl
