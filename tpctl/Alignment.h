// A minimal alignment of two sequences, as diff aligns lines: the longest run of items that both
// hold in the same order, so that the fewest items of either are left over (missing from the
// second, or extra in it). Myers' O((N+M)·D) difference algorithm, where D is the number left
// over, with its linear-space refinement: it splits the problem at the middle of an optimal path
// and solves each half, so memory is O(N+M) and the time O((N+M)·D); a common start and end are
// passed over first, in O(N+M).
#pragma once

#include <cstddef>
#include <vector>

namespace tpctl {

// Item a of the first sequence matched with item b of the second.
struct AlignedPair {
    size_t a;
    size_t b;
};

// Whether item i of the first sequence may be matched with item j of the second. It need be
// neither transitive nor symmetric: an alignment is minimal for whatever relation it is.
using AlignmentEqual = bool (*)(const void* context, size_t i, size_t j);

// The pairs of a minimal alignment of n and m items, in increasing order of both a and b.
std::vector<AlignedPair> AlignSequences(size_t n, size_t m, AlignmentEqual equal,
                                        const void* context);

// The same over any callable equal(i, j).
template <typename Equal>
std::vector<AlignedPair> AlignSequences(size_t n, size_t m, const Equal& equal) {
    return AlignSequences(
            n, m,
            [](const void* context, size_t i, size_t j) {
                return (*static_cast<const Equal*>(context))(i, j);
            },
            &equal);
}

// The same over two sequences of keys that compare with ==.
template <typename Key>
std::vector<AlignedPair> AlignKeys(const std::vector<Key>& a, const std::vector<Key>& b) {
    return AlignSequences(a.size(), b.size(), [&](size_t i, size_t j) { return a[i] == b[j]; });
}

}  // namespace tpctl
