#include "export/u3d_motions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "u3d_decoder.h"

namespace kinemo {
namespace {

using u3dmath::V3;

TEST(U3dMotions, SampleCountsFollowScaleRotationAndDuration) {
    const V3 one{1, 1, 1}, two{2, 2, 2};
    EXPECT_EQ(moveSampleCount(1.0, &one, two, 0), 13);  // ln 2 / |ln 0.95|
    EXPECT_EQ(moveSampleCount(1.0, nullptr, one, 1.0), 33);
    EXPECT_EQ(moveSampleCount(1.0, nullptr, one, 10.0), 100);  // at most 100 per second
    EXPECT_EQ(moveSampleCount(1.0, &one, one, 0), 1);
}

TEST(U3dMotions, SampleCountsSkipNonPositiveScalesAndStayCapped) {
    const V3 one{1, 1, 1}, flipped{-1, 0, 1}, tiny{1e-300, 1, 1};
    EXPECT_EQ(moveSampleCount(1.0, &one, flipped, 0), 1);
    EXPECT_EQ(moveSampleCount(1.0, &flipped, one, 0), 1);
    // A scale collapsing to almost nothing over a very long move: capped, not overflowing.
    EXPECT_EQ(moveSampleCount(1.0e6, &one, tiny, 0), kMaxSamples);
    EXPECT_EQ(moveSampleCount(1.0e12, nullptr, one, 1.0e9), kMaxSamples);
    EXPECT_EQ(moveSampleCount(std::nan(""), nullptr, one, 1.0), 1);
}

TEST(U3dMotions, ThinningDropsRepeatsAndSpacesCloseChangesByAMillisecond) {
    U3dKeyFrame a, b, c;
    a.time = 1.0;
    b.time = 1.0005;
    const auto same = thinKeyFrames({a, b});
    ASSERT_EQ(same.size(), 2u);  // one left, doubled
    EXPECT_EQ(same[0].time, same[1].time);
    b.position = {1, 0, 0};
    const auto moved = thinKeyFrames({a, b});
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_DOUBLE_EQ(moved[1].time, 1.001);
    c.time = 3;
    EXPECT_EQ(thinKeyFrames({a, c}).size(), 2u);
}

// Decodes the displacements of a motion resource as a player rebuilds them.
std::vector<V3> decodedPositions(const U3dBlock& block) {
    testing::BitDecoder in(block.data());
    in.str();
    in.u32();
    const double timeIq = in.f32();
    in.f32();
    in.str();
    const std::uint32_t count = in.u32();
    const double iq = in.f32();
    in.f32();
    (void)timeIq;
    std::vector<V3> out;
    V3 p{};
    for (std::uint32_t k = 0; k < count; ++k) {
        if (k == 0 || k + 1 == count) {
            in.f32();
            V3 d;
            for (double& x : d) x = in.f32();
            for (int i = 0; i < 7; ++i) in.f32();
            p = k == 0 ? d : u3dmath::add(p, d);
        } else {
            in.compressedU8(2);
            in.compressedU32(3);
            const std::uint8_t signs = in.compressedU8(4);
            for (int i = 0; i < 3; ++i) {
                const double m = in.compressedU32(5) * iq;
                p[std::size_t(i)] += (signs >> i) & 1 ? -m : m;
            }
            in.compressedU8(6);
            for (int i = 0; i < 3; ++i) in.compressedU32(7);
            in.compressedU8(8);
            for (int i = 0; i < 3; ++i) in.compressedU32(9);
        }
        out.push_back(p);
    }
    return out;
}

TEST(U3dMotions, QuantisedKeyFramesDoNotDriftFromTheSampledPath) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> step(-0.37, 0.61);
    std::vector<U3dKeyFrame> frames;
    V3 p{};
    for (int k = 0; k < 2000; ++k) {
        U3dKeyFrame f;
        f.time = 0.01 * k;
        for (double& x : p) x += step(rng);
        f.position = p;
        frames.push_back(f);
    }
    U3dKeyFrame reference;
    const U3dBlock block = motionResource("m", "t", frames, reference);
    const std::vector<V3> decoded = decodedPositions(block);
    ASSERT_EQ(decoded.size(), frames.size());
    // The factor is 1e-4 of the largest step; each rebuilt frame lies within half of it per axis.
    const double iq = 0.0001 * 0.61;
    for (std::size_t k = 0; k + 1 < frames.size(); ++k)
        for (int i = 0; i < 3; ++i)
            ASSERT_NEAR(decoded[k][std::size_t(i)], frames[k].position[std::size_t(i)], iq) << k;
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(decoded.back()[std::size_t(i)], frames.back().position[std::size_t(i)], 1e-3);
}

}  // namespace
}  // namespace kinemo
