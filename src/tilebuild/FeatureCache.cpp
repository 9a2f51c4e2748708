/*
 * Keeps charts' features under a byte budget, shared between threads. One mutex guards all the
 * bookkeeping but is released while a chart is loaded, and reading_ marks that chart so that
 * others wanting it wait on read_.
 */
#include "tilebuild/FeatureCache.h"

#include <utility>

namespace qorvel {

FeatureCache::FeatureCache(FeatureLoader load, size_t budgetBytes) : load_(std::move(load)), budget_(budgetBytes) {}

std::shared_ptr<const ChartFeatures> FeatureCache::Features(const TiledChart& chart) {
    const int32_t id = chart.cover.chartId;
    std::unique_lock<std::mutex> lock(mutex_);
    // Another thread reading the same chart: wait for it rather than read it twice.
    read_.wait(lock, [&] { return reading_.count(id) == 0; });
    const auto found = held_.find(id);
    if (found != held_.end()) {
        // Splicing moves the node without invalidating the iterator its Held entry stores.
        recent_.splice(recent_.begin(), recent_, found->second.recent);
        return found->second.features;
    }
    reading_.insert(id);
    lock.unlock();
    std::shared_ptr<const ChartFeatures> features;
    try {
        features = std::make_shared<const ChartFeatures>(load_(chart));
    } catch (...) {
        // Waiters must be woken on failure too: one of them then finds the chart neither held nor
        // being read, and tries the load itself.
        lock.lock();
        reading_.erase(id);
        read_.notify_all();
        throw;
    }
    const size_t bytes = FeatureBytes(*features);
    lock.lock();
    reading_.erase(id);
    ++reads_;
    // A chart larger than the whole budget empties the cache and is still held.
    while (!recent_.empty() && bytes_ + bytes > budget_) {
        const auto oldest = held_.find(recent_.back());
        bytes_ -= oldest->second.bytes;
        held_.erase(oldest);
        recent_.pop_back();
    }
    recent_.push_front(id);
    held_[id] = Held{features, bytes, recent_.begin()};
    bytes_ += bytes;
    read_.notify_all();
    return features;
}

uint64_t FeatureCache::Reads() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
}

}  // namespace qorvel
