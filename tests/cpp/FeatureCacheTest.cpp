// The features a tile build holds: read once while they fit, let go least recently used first when
// they do not, read again when needed, and never freed under a block still using them.
#include "tilebuild/FeatureCache.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace qorvel {
namespace {

TiledChart ChartNumbered(int32_t id) {
    TiledChart chart;
    chart.cover.chartId = id;
    return chart;
}

// A chart's features: one layer of `count` points.
ChartFeatures PointsOf(int32_t id, size_t count) {
    ChartFeatures features(1);
    for (size_t i = 0; i < count; ++i) {
        TileFeature feature;
        feature.id = static_cast<uint64_t>(id) * 1000 + i;
        feature.world = Geometry::Flat();
        feature.world.AddPoint(0.5, 0.5);
        features[0].push_back(std::move(feature));
    }
    return features;
}

TEST(FeatureCache, KeepsWhatFitsAndReadsAgainWhatItLetGo) {
    std::map<int32_t, int> reads;
    const auto load = [&](const TiledChart& chart) {
        ++reads[chart.cover.chartId];
        return PointsOf(chart.cover.chartId, 100);
    };
    // Room for two charts' features, not three.
    const size_t one = FeatureBytes(PointsOf(0, 100));
    FeatureCache cache(load, 2 * one + one / 2);
    const std::vector<TiledChart> charts = {ChartNumbered(1), ChartNumbered(2), ChartNumbered(3)};

    const auto first = cache.Features(charts[0]);
    cache.Features(charts[1]);
    EXPECT_EQ(cache.Features(charts[0]), first);  // held: the same features, not read again
    cache.Features(charts[2]);                    // lets chart 2 go, the least recently used
    cache.Features(charts[0]);
    cache.Features(charts[1]);                    // read again
    EXPECT_EQ(reads, (std::map<int32_t, int>{{1, 1}, {2, 2}, {3, 1}}));
    EXPECT_EQ(cache.Reads(), 4u);

    // A block still holding a chart's features keeps them whole after the cache let them go.
    const auto held = cache.Features(charts[2]);
    cache.Features(charts[0]);
    cache.Features(charts[1]);
    ASSERT_EQ(held->size(), 1u);
    EXPECT_EQ((*held)[0].size(), 100u);
    EXPECT_EQ((*held)[0][99].id, 3099u);
}

TEST(FeatureCache, AFailedReadIsNotHeldAndCanBeTriedAgain) {
    int calls = 0;
    FeatureCache cache(
        [&](const TiledChart& chart) {
            if (++calls == 1) throw std::runtime_error("the database went away");
            return PointsOf(chart.cover.chartId, 1);
        },
        1 << 20);
    const TiledChart chart = ChartNumbered(7);
    EXPECT_THROW(cache.Features(chart), std::runtime_error);
    EXPECT_EQ(cache.Features(chart)->at(0).size(), 1u);
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace qorvel
