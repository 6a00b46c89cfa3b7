// Myers' difference algorithm ("An O(ND) Difference Algorithm and Its Variations", 1986) with
// the linear-space refinement of its section 4b: a search from both ends at once finds a point
// on an optimal path half way along it, and each side of that point is aligned on its own.
#include "Alignment.h"

#include <cstdint>

namespace tpctl {

namespace {

class Aligner {
  public:
    Aligner(AlignmentEqual equal, const void* context, std::vector<AlignedPair>* pairs)
        : mEqual(equal), mContext(context), mPairs(pairs) {}

    // Aligns a[a0, a1) with b[b0, b1), adding the pairs in order.
    void Align(size_t a0, size_t a1, size_t b0, size_t b1) {
        // A common start and end, which most captures share over nearly all their length.
        while (a0 < a1 && b0 < b1 && Equal(a0, b0)) mPairs->push_back({a0++, b0++});
        size_t end = 0;
        while (a0 < a1 - end && b0 < b1 - end && Equal(a1 - end - 1, b1 - end - 1)) ++end;
        a1 -= end;
        b1 -= end;
        if (a0 < a1 && b0 < b1) {
            size_t x = 0;
            size_t y = 0;
            if (Split(a0, a1 - a0, b0, b1 - b0, &x, &y)) {
                Align(a0, a0 + x, b0, b0 + y);
                Align(a0 + x, a1, b0 + y, b1);
            }
            // Else nothing of one matches anything of the other.
        }
        for (size_t t = 0; t < end; ++t) mPairs->push_back({a1 + t, b1 + t});
    }

  private:
    bool Equal(size_t i, size_t j) const { return mEqual(mContext, i, j); }

    // A point (x, y) on an optimal path from (0, 0) to (n, m) through a[a0..], b[b0..], found
    // half way along it by searching from both ends; false when no item matches any (the path
    // has no diagonal). Both searches keep, for each diagonal k = x - y, the furthest x reached
    // with d items left over; a search from the end counts x from the end.
    bool Split(size_t a0, size_t n, size_t b0, size_t m, size_t* splitX, size_t* splitY) {
        const int64_t N = static_cast<int64_t>(n);
        const int64_t M = static_cast<int64_t>(m);
        const int64_t maxD = (N + M + 1) / 2;
        const int64_t offset = maxD + 1;
        const size_t length = static_cast<size_t>(2 * maxD + 3);
        mForward.assign(length, -1);
        mBackward.assign(length, -1);
        mForward[offset + 1] = 0;
        mBackward[offset + 1] = 0;
        const int64_t delta = N - M;
        // With an odd delta the paths meet in a forward step; with an even one, in a backward.
        const bool front = (delta & 1) != 0;
        // Diagonals that ran off the grid are not extended further.
        int64_t k1start = 0, k1end = 0, k2start = 0, k2end = 0;
        for (int64_t d = 0; d < maxD; ++d) {
            for (int64_t k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
                const int64_t i1 = offset + k1;
                int64_t x1 = (k1 == -d || (k1 != d && mForward[i1 - 1] < mForward[i1 + 1]))
                                     ? mForward[i1 + 1]
                                     : mForward[i1 - 1] + 1;
                int64_t y1 = x1 - k1;
                while (x1 < N && y1 < M &&
                       Equal(a0 + static_cast<size_t>(x1), b0 + static_cast<size_t>(y1))) {
                    ++x1;
                    ++y1;
                }
                mForward[i1] = x1;
                if (x1 > N) {
                    k1end += 2;
                } else if (y1 > M) {
                    k1start += 2;
                } else if (front) {
                    const int64_t i2 = offset + delta - k1;
                    if (i2 >= 0 && i2 < static_cast<int64_t>(length) && mBackward[i2] != -1 &&
                        x1 >= N - mBackward[i2]) {
                        *splitX = static_cast<size_t>(x1);
                        *splitY = static_cast<size_t>(y1);
                        return true;
                    }
                }
            }
            for (int64_t k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
                const int64_t i2 = offset + k2;
                int64_t x2 = (k2 == -d || (k2 != d && mBackward[i2 - 1] < mBackward[i2 + 1]))
                                     ? mBackward[i2 + 1]
                                     : mBackward[i2 - 1] + 1;
                int64_t y2 = x2 - k2;
                while (x2 < N && y2 < M &&
                       Equal(a0 + static_cast<size_t>(N - x2 - 1),
                             b0 + static_cast<size_t>(M - y2 - 1))) {
                    ++x2;
                    ++y2;
                }
                mBackward[i2] = x2;
                if (x2 > N) {
                    k2end += 2;
                } else if (y2 > M) {
                    k2start += 2;
                } else if (!front) {
                    const int64_t i1 = offset + delta - k2;
                    if (i1 >= 0 && i1 < static_cast<int64_t>(length) && mForward[i1] != -1) {
                        const int64_t x1 = mForward[i1];
                        const int64_t y1 = offset + x1 - i1;
                        if (x1 >= N - x2) {
                            *splitX = static_cast<size_t>(x1);
                            *splitY = static_cast<size_t>(y1);
                            return true;
                        }
                    }
                }
            }
        }
        return false;
    }

    const AlignmentEqual mEqual;
    const void* const mContext;
    std::vector<AlignedPair>* const mPairs;
    // The furthest x of each diagonal, forward and backward; reused from split to split.
    std::vector<int64_t> mForward;
    std::vector<int64_t> mBackward;
};

}  // namespace

std::vector<AlignedPair> AlignSequences(size_t n, size_t m, AlignmentEqual equal,
                                        const void* context) {
    std::vector<AlignedPair> pairs;
    Aligner(equal, context, &pairs).Align(0, n, 0, m);
    return pairs;
}

}  // namespace tpctl
