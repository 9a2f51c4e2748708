/*
 * Holds charts' features in memory up to a byte budget, dropping the least recently used, with one
 * mutex guarding the map, the recency list and the counts.
 */
#include "vectortiles/FeatureCache.h"

#include <utility>

namespace qorvel {

FeatureCache::FeatureCache(FeatureLoader load, size_t budgetBytes) : load_(std::move(load)), budget_(budgetBytes) {}

std::shared_ptr<const ChartFeatures> FeatureCache::Features(const LoadedChart& chart) {
    const int32_t id = chart.cover.chartId;
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = held_.find(id);
    if (found != held_.end()) {
        // Moves the list node without copying it, so the iterator stored in the map stays valid.
        recent_.splice(recent_.begin(), recent_, found->second.recent);
        return found->second.features;
    }
    // Read under the lock: the database's reader serves one thread at a time.
    auto features = std::make_shared<const ChartFeatures>(load_(chart));
    ++reads_;
    const size_t bytes = FeatureBytes(*features);
    // With a budget of 100, 60 (oldest) and 30 held, a new 50 drops the 60. Features larger than
    // the budget empty the cache and are still held. Callers' shared pointers keep dropped
    // features alive.
    while (!recent_.empty() && bytes_ + bytes > budget_) {
        const auto oldest = held_.find(recent_.back());
        bytes_ -= oldest->second.bytes;
        held_.erase(oldest);
        recent_.pop_back();
    }
    recent_.push_front(id);
    held_[id] = Held{features, bytes, recent_.begin()};
    bytes_ += bytes;
    return features;
}

uint64_t FeatureCache::Reads() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
}

}  // namespace qorvel
