// The charts' features a tile build holds at once: read when a tile first needs them, kept while they
// fit the budget, and let go, least recently used first, when they do not. A chart let go is read
// again when a later tile needs it, so the memory of a build follows the tiles in flight, not the set.
#pragma once

#include "tilebuild/ChartSet.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace qorvel {

// Reads a chart's features; the cache calls it from several threads at once, never twice for one chart at once.
using FeatureLoader = std::function<ChartFeatures(const TiledChart& chart)>;

// The bytes the build keeps for the charts' features at most, beside the tiles in flight.
constexpr size_t kFeatureCacheBytes = size_t{768} << 20;

class FeatureCache {
public:
    FeatureCache(FeatureLoader load, size_t budgetBytes);
    FeatureCache(const FeatureCache&) = delete;
    FeatureCache& operator=(const FeatureCache&) = delete;

    // The chart's features, read now where they are not held; safe from any thread. A holder of the
    // pointer keeps them alive after the cache lets them go.
    std::shared_ptr<const ChartFeatures> Features(const TiledChart& chart);

    // How often a chart's features were read, all told (a chart let go and needed again counts again).
    uint64_t Reads() const;

private:
    struct Held {
        std::shared_ptr<const ChartFeatures> features;
        size_t bytes = 0;
        std::list<int32_t>::iterator recent;
    };
    FeatureLoader load_;
    size_t budget_;
    // Guards what is held; a chart being read is not held yet, and other threads find what is
    // held meanwhile, or read other charts.
    mutable std::mutex mutex_;
    std::condition_variable read_;
    std::set<int32_t> reading_;
    std::map<int32_t, Held> held_;
    std::list<int32_t> recent_;  // most recently used first
    size_t bytes_ = 0;
    uint64_t reads_ = 0;
};

}  // namespace qorvel
