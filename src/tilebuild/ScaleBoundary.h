// Where charts of different compilation scales meet at one zoom: the lines a chart display draws
// between a chart and a more detailed one beside it or inside it (the scale boundary), and not
// along the edge of the data, where no other chart is.
#pragma once

#include "geometry/Geometry.h"
#include "tilebuild/BestChart.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace qorvel {

// How far past a share's border (degrees, about a centimetre) the share beyond it is looked for:
// far above the rounding of the overlays that cut the shares along one another, far below anything
// a tile can show.
constexpr double kBeyondBorderDegrees = 1e-7;

// The lines (degrees) along each share's border beyond which lies the share of a more detailed chart
// (a smaller scale denominator): one geometry of lines per share, in the shares' order, empty where
// there are none. Each line between two charts is the less detailed one's, so it is drawn once, in the
// tiles of the chart that gives way. A border is split where a corner of a share beyond lies on it,
// and each piece is looked past at its middle. scales[i] is the scale of shares[i]'s chart; only the
// shares `wanted` names (all without it) are given their lines, against every share.
std::vector<Geometry> ScaleBoundaries(const std::vector<ChartShare>& shares, const std::vector<int64_t>& scales,
                                      const std::function<bool(size_t share)>& wanted = nullptr);

}  // namespace qorvel
