#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ombrelo::test
{
// A stereo stage's block-wise process must give exactly what its per-sample process gives, and
// keep the channels apart (swapping the inputs swaps the outputs). `setBlockValues` is called on
// every instance at the start of each block, as the processor does.
template <typename Stage, typename SetBlockValues>
void expectBlockWiseMatchesPerSample (const std::vector<float>& left, const std::vector<float>& right,
                                      double sampleRate, int block, SetBlockValues setBlockValues,
                                      const std::string& label)
{
    Stage perSample, blockWise, swapped;
    for (auto* s : {&perSample, &blockWise, &swapped})
        s->prepare ({sampleRate, block});

    const int n = static_cast<int> (left.size());
    auto l = left, r = right, lb = left, rb = right, l2 = right, r2 = left;
    for (int start = 0; start < n; start += block)
    {
        const int count = std::min (block, n - start);
        for (auto* s : {&perSample, &blockWise, &swapped})
            setBlockValues (*s);
        for (int i = start; i < start + count; ++i)
            perSample.process (l[static_cast<size_t> (i)], r[static_cast<size_t> (i)]);
        blockWise.process (lb.data() + start, rb.data() + start, count);
        swapped.process (l2.data() + start, r2.data() + start, count);
    }

    EXPECT_EQ (lb, l) << label;
    EXPECT_EQ (rb, r) << label;
    EXPECT_EQ (l2, r) << label;
    EXPECT_EQ (r2, l) << label;
}
} // namespace ombrelo::test
