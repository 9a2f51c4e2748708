#include "vectortiles/TileBuilder.h"

#include "tiles/ChartZooms.h"
#include "tiles/Gzip.h"
#include "tiles/MvtTile.h"
#include "tiles/ShareRegion.h"
#include "tiles/SoundingThinning.h"
#include "tiles/TileClip.h"
#include "tiles/TileError.h"
#include "vectortiles/ChartLayers.h"

#include <cpl_error.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <tuple>

namespace qorvel {

namespace {

constexpr uint32_t kExtent = kDefaultTileExtent;
// Lines and area edges run this far past a tile's edge, so that their strokes join across tiles.
constexpr double kBuffer = 64.0;
// How often soundings are thinned further, doubling the cell, before a tile that stays too large
// leaves them out.
constexpr int kThinningRounds = 6;

using TileKey = std::pair<int32_t, int32_t>;

// The geometry on the world's square scaled to the zoom's tile units and moved to the tile's corner.
Geometry InTile(const Geometry& world, double scale, double dx, double dy) {
    const size_t dimensions = world.Dimensions();
    const auto move = [&](const Coordinates& from) {
        Coordinates to(from);
        for (size_t i = 0; i + 1 < to.size(); i += dimensions) {
            to[i] = to[i] * scale + dx;
            to[i + 1] = to[i + 1] * scale + dy;
        }
        return to;
    };
    Geometry tile = world.HasZ() ? Geometry::WithDepth() : Geometry::Flat();
    if (world.Lines().size() > 1 || world.Polygons().size() > 1) tile.Declare(world.StoredType());
    const Coordinates points = move(world.Points());
    for (size_t i = 0; i + 1 < points.size(); i += dimensions) {
        if (world.HasZ()) {
            tile.AddPoint(points[i], points[i + 1], points[i + 2]);
        } else {
            tile.AddPoint(points[i], points[i + 1]);
        }
    }
    for (const Coordinates& line : world.Lines()) tile.AddLine(0) = move(line);
    for (const Polygon& polygon : world.Polygons()) {
        Polygon& target = tile.AddPolygon();
        for (const Coordinates& ring : polygon) target.push_back(move(ring));
    }
    return tile;
}

WorldBox WorldBoxOfDegrees(const LonLatBounds& bounds) {
    const WorldPoint northWest = LonLatToWorld(bounds.west, bounds.north);
    const WorldPoint southEast = LonLatToWorld(bounds.east, bounds.south);
    return {northWest.x, northWest.y, southEast.x, southEast.y};
}

WorldBox Meet(const WorldBox& a, const WorldBox& b) {
    return {std::max(a.minX, b.minX), std::max(a.minY, b.minY), std::min(a.maxX, b.maxX), std::min(a.maxY, b.maxY)};
}

// A feature a chart draws in a tile, cut to its share there.
struct PlacedFeature {
    size_t layer;
    const TileFeature* feature;
    const LoadedChart* chart;
    Geometry geometry;
};

struct PendingTile {
    std::vector<PlacedFeature> features;
};

// The zoom a feature shows from, as the tiles carry it: in hundredths, rounded up so that the map
// never shows it before its SCAMIN, and few enough values for a layer to keep each once.
double MinZoomValue(double zoom) { return std::ceil(zoom * 100.0 - 1e-6) / 100.0; }

std::vector<Attribute> AttributesOf(const ChartLayer& layer, const PlacedFeature& placed) {
    std::vector<Attribute> attributes;
    attributes.reserve(layer.fields.size());
    for (size_t i = 0; i < placed.feature->values.size(); ++i) {
        const Value& value = placed.feature->values[i];
        Attribute attribute{layer.fields[i].name, std::nullopt};
        if (const auto* number = std::get_if<int64_t>(&value)) {
            attribute.value = MvtValue(*number);
        } else if (const auto* real = std::get_if<double>(&value)) {
            attribute.value = MvtValue(*real);
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            if (!text->empty()) attribute.value = MvtValue(*text);
        }
        attributes.push_back(std::move(attribute));
    }
    attributes.push_back({"chart", MvtValue(placed.chart->facts.name)});
    if (placed.chart->facts.band) {
        attributes.push_back({"band", MvtValue(int64_t{*placed.chart->facts.band})});
    }
    if (layer.soundings) attributes.push_back({"DEPTH", MvtValue(placed.feature->depth)});
    if (placed.feature->minZoom) attributes.push_back({"minzoom", MvtValue(MinZoomValue(*placed.feature->minZoom))});
    return attributes;
}

// Of the items, the shoalest in each square cell of `cell` units, as ThinSoundings keeps them: of
// equal depths the northernmost (least y), then the westernmost, so that neither the order of the
// items nor the tile they are drawn in changes which one stays. `place` gives an item's x and y.
template <class Item, class Place>
std::vector<Item> ShoalestPerCell(const std::vector<Item>& items, double cell, Place place) {
    struct Held {
        Item item;
        double x, y, depth;
    };
    std::map<std::pair<int64_t, int64_t>, Held> shoalest;
    for (const Item& item : items) {
        const auto [x, y, depth] = place(item);
        const std::pair<int64_t, int64_t> key{static_cast<int64_t>(std::floor(y / cell)),
                                              static_cast<int64_t>(std::floor(x / cell))};
        const auto [found, added] = shoalest.try_emplace(key, Held{item, x, y, depth});
        if (added) continue;
        const Held& held = found->second;
        if (depth < held.depth || (depth == held.depth && (y < held.y || (y == held.y && x < held.x)))) {
            found->second = Held{item, x, y, depth};
        }
    }
    std::vector<Item> kept;
    kept.reserve(shoalest.size());
    for (const auto& entry : shoalest) kept.push_back(entry.second.item);
    return kept;
}

// A placed sounding's x, y (tile units) and depth.
std::tuple<double, double, double> PlacedSounding(const PlacedFeature* placed) {
    const Coordinates& point = placed->geometry.Points();
    return {point[0], point[1], placed->feature->depth};
}

// The tile's bytes, gzip-compressed, with soundings thinned at the cell size (and left out when
// withoutSoundings).
std::string EncodeTile(const PendingTile& tile, int zoom, double cellFactor, bool withoutSoundings) {
    MvtTile mvt;
    std::vector<const PlacedFeature*> soundings;
    for (const PlacedFeature& placed : tile.features) {
        const ChartLayer& layer = ChartLayers()[placed.layer];
        if (layer.soundings) {
            soundings.push_back(&placed);
            continue;
        }
        mvt.Layer(LayerNameOf(layer, placed.chart->cover.lastZoom))
            .AddFeature(placed.feature->id, AttributesOf(layer, placed), placed.geometry);
    }
    if (!withoutSoundings && !soundings.empty()) {
        // Each chart's soundings by the cell its own scale asks for at this zoom.
        std::map<const LoadedChart*, std::vector<const PlacedFeature*>> byChart;
        for (const PlacedFeature* placed : soundings) byChart[placed->chart].push_back(placed);
        for (const auto& [chart, ofChart] : byChart) {
            // Thinned by the chart's scale already when placed; here only harder, for a tile too large.
            const double cell = cellFactor > 1.0
                                    ? std::max(SoundingCellSize(zoom, chart->cover.lastZoom, kExtent), kExtent / 256.0) * cellFactor
                                    : 0.0;
            const std::vector<const PlacedFeature*> kept =
                cell > 0 ? ShoalestPerCell(ofChart, cell, PlacedSounding) : ofChart;
            for (const PlacedFeature* placed : kept) {
                const ChartLayer& layer = ChartLayers()[placed->layer];
                mvt.Layer(LayerNameOf(layer, chart->cover.lastZoom))
                    .AddFeature(placed->feature->id, AttributesOf(layer, *placed), placed->geometry);
            }
        }
    }
    if (mvt.Empty()) return std::string();
    return GzipBytes(mvt.Encode());
}

// The tile within the size clients accept: soundings thinned harder, then left out. Says a line
// when even that is too large.
std::string FittedTile(const PendingTile& tile, const TileAddress& address, ReportChannel& channel) {
    std::string bytes = EncodeTile(tile, address.z, 1.0, false);
    for (int round = 1; bytes.size() > kMostTileBytes && round <= kThinningRounds; ++round) {
        bytes = EncodeTile(tile, address.z, std::ldexp(1.0, round), false);
    }
    if (bytes.size() > kMostTileBytes) {
        bytes = EncodeTile(tile, address.z, 1.0, true);
        Say(channel, "[WARNING] Tile %s leaves out its soundings to stay under %zu KB\n", TileName(address).c_str(),
            kMostTileBytes / 1024);
    }
    if (bytes.size() > kMostTileBytes) {
        Say(channel, "[WARNING] Tile %s is %zu KB, above %zu KB\n", TileName(address).c_str(), bytes.size() / 1024,
            kMostTileBytes / 1024);
    }
    return bytes;
}

WorldBox ShareBox(const ChartShare& share) {
    WorldBox box{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const Polygon& polygon : share.area.Polygons()) {
        const Coordinates& ring = polygon.front();
        for (size_t i = 0; i + 1 < ring.size(); i += 2) {
            const WorldPoint point = LonLatToWorld(ring[i], ring[i + 1]);
            box.minX = std::min(box.minX, point.x);
            box.maxX = std::max(box.maxX, point.x);
            box.minY = std::min(box.minY, point.y);
            box.maxY = std::max(box.maxY, point.y);
        }
    }
    return box;
}

// Whether the chart's tiles of the zoom hold the feature: from the tile zoom drawn where it first
// shows, and at the chart's last zoom whatever its SCAMIN, since deeper zooms enlarge those tiles.
bool HeldAt(const TileFeature& feature, const LoadedChart& chart, int zoom) {
    return feature.firstZoom <= zoom || zoom >= chart.cover.lastZoom;
}

// The chart's soundings drawn at the zoom, thinned to the shoalest per cell of the whole grid (cells
// nest in the tiles, so a cell across a tile's buffered edge keeps the same sounding in both tiles);
// ties go to the northernmost, then the westernmost, as ThinSoundings has them. Null: every one.
std::unique_ptr<std::set<const TileFeature*>> SoundingsKept(const LoadedChart& chart, size_t layer, int zoom,
                                                          double scale) {
    const double cell = SoundingCellSize(zoom, chart.cover.lastZoom, kExtent);
    if (cell <= 0) return nullptr;
    std::vector<const TileFeature*> drawn;
    for (const TileFeature& feature : chart.layers[layer]) {
        if (HeldAt(feature, chart, zoom) && feature.world.Points().size() >= 2) drawn.push_back(&feature);
    }
    const auto place = [scale](const TileFeature* feature) {
        const Coordinates& point = feature->world.Points();
        return std::tuple<double, double, double>{point[0] * scale, point[1] * scale, feature->depth};
    };
    const std::vector<const TileFeature*> shoalest = ShoalestPerCell(drawn, cell, place);
    return std::make_unique<std::set<const TileFeature*>>(shoalest.begin(), shoalest.end());
}

// Every feature the share's chart draws at the zoom, cut into the tiles of the share (within the
// range's box and the selection).
void PlaceShare(const ChartShare& share, const LoadedChart& chart, int zoom, const std::optional<WorldBox>& limit,
                const TileSelection& selection, std::map<TileKey, PendingTile>& tiles, ReportChannel& channel) {
    const double tilesEachWay = std::ldexp(1.0, zoom);
    const double scale = tilesEachWay * kExtent;
    const double buffer = kBuffer / scale;
    WorldBox shareBox = ShareBox(share);
    if (limit) shareBox = Meet(shareBox, *limit);
    const Box box = BufferedTile(kExtent, kBuffer);
    // Null where the share could not be met with the tile: the chart draws nothing there, said once.
    std::map<TileKey, std::unique_ptr<ShareRegion>> regions;
    const auto regionOf = [&](int32_t x, int32_t y) -> const ShareRegion* {
        const auto found = regions.find({x, y});
        if (found != regions.end()) return found->second.get();
        std::unique_ptr<ShareRegion>& region = regions[{x, y}];
        try {
            region = std::make_unique<ShareRegion>(share, TileAddress{zoom, x, y}, kExtent, box);
        } catch (const TileError& error) {
            Say(channel, "[WARNING] %s: the chart %s draws nothing there\n", error.what(), chart.facts.name.c_str());
        }
        return region.get();
    };
    for (size_t l = 0; l < chart.layers.size(); ++l) {
        const auto kept = ChartLayers()[l].soundings ? SoundingsKept(chart, l, zoom, scale) : nullptr;
        for (const TileFeature& feature : chart.layers[l]) {
            if (!HeldAt(feature, chart, zoom)) continue;
            if (kept && kept->count(&feature) == 0) continue;
            const TileSpan span = TilesReaching(Meet(feature.box, shareBox), zoom, buffer);
            for (int32_t x = span.minX; x <= span.maxX; ++x) {
                for (int32_t y = span.minY; y <= span.maxY; ++y) {
                    if (selection && selection->count({zoom, x, y}) == 0) continue;
                    const ShareRegion* region = regionOf(x, y);
                    if (region == nullptr || region->Cover() == ShareCover::kMisses) continue;
                    Geometry cut;
                    try {
                        cut = region->Cut(InTile(feature.world, scale, -x * double{kExtent}, -y * double{kExtent}));
                    } catch (const TileError& error) {
                        Say(channel, "[WARNING] %s: feature %llu of %s left out there\n", error.what(),
                            static_cast<unsigned long long>(feature.id), chart.facts.name.c_str());
                        continue;
                    }
                    if (cut.Empty()) continue;
                    tiles[{x, y}].features.push_back({l, &feature, &chart, std::move(cut)});
                }
            }
        }
    }
}

// Whether any tile of the selection (all, without one) at the zoom lies in the share's box.
bool SelectionReaches(const TileSelection& selection, int zoom, WorldBox box, const std::optional<WorldBox>& limit) {
    if (limit) box = Meet(box, *limit);
    const TileSpan span = TilesReaching(box, zoom, kBuffer / (std::ldexp(1.0, zoom) * kExtent));
    if (span.Empty()) return false;
    if (!selection) return true;
    const auto first = selection->lower_bound({zoom, span.minX, span.minY});
    const auto last = selection->upper_bound({zoom, span.maxX, span.maxY});
    for (auto tile = first; tile != last; ++tile) {
        const int32_t y = std::get<2>(*tile);
        if (y >= span.minY && y <= span.maxY) return true;
    }
    return false;
}

}  // namespace

TileSpan TilesReaching(const WorldBox& box, int zoom, double bufferFraction) {
    const double n = std::ldexp(1.0, zoom);
    if (!(box.minX <= box.maxX && box.minY <= box.maxY)) return {0, 0, -1, -1};
    const auto clamp = [n](double value) {
        return static_cast<int32_t>(std::clamp(std::floor(value * n), 0.0, n - 1.0));
    };
    if (box.maxX + bufferFraction < 0 || box.minX - bufferFraction >= 1 || box.maxY + bufferFraction < 0 ||
        box.minY - bufferFraction >= 1) {
        return {0, 0, -1, -1};
    }
    return {clamp(box.minX - bufferFraction), clamp(box.minY - bufferFraction), clamp(box.maxX + bufferFraction),
            clamp(box.maxY + bufferFraction)};
}

int LastZoomInRange(const LoadedChart& chart, const TileRange& range) {
    return std::clamp(chart.zooms.last, range.minZoom, range.maxZoom);
}

TileRange DefaultTileRange(const std::vector<LoadedChart>& charts) {
    TileRange range;
    range.minZoom = 0;
    range.maxZoom = 0;
    for (const LoadedChart& chart : charts) range.maxZoom = std::max(range.maxZoom, chart.zooms.last);
    range.maxZoom = std::min(range.maxZoom, kDeepestZoom);
    return range;
}

namespace {

// GEOS's complaints about a feature that is not valid, while the cut retries it made valid, are no
// line of ours: what cannot be cut at all throws and is said once.
class QuietGeometryErrors {
public:
    QuietGeometryErrors() { CPLPushErrorHandler(CPLQuietErrorHandler); }
    ~QuietGeometryErrors() { CPLPopErrorHandler(); }
    QuietGeometryErrors(const QuietGeometryErrors&) = delete;
    QuietGeometryErrors& operator=(const QuietGeometryErrors&) = delete;
};

}  // namespace

BuiltTiles BuildTiles(std::vector<LoadedChart>& charts, const TileRange& range, const TileSelection& selection,
                      const FeatureLoader& loadFeatures, ReportChannel& channel, const TileVisitor& visit) {
    const QuietGeometryErrors quiet;
    std::vector<ChartCover> covers;
    std::map<int32_t, LoadedChart*> byId;
    for (LoadedChart& chart : charts) {
        chart.cover.lastZoom = LastZoomInRange(chart, range);
        covers.push_back(chart.cover);
        byId[chart.cover.chartId] = &chart;
    }
    const std::optional<WorldBox> limit =
        range.bbox ? std::optional<WorldBox>(WorldBoxOfDegrees(*range.bbox)) : std::nullopt;
    BuiltTiles built;
    bool leftOutSaid = false;
    for (int zoom = range.minZoom; zoom <= range.maxZoom; ++zoom) {
        const ZoomShares shares = SharesAtZoom(covers, zoom);
        if (!leftOutSaid) {
            for (const std::string& line : shares.leftOut) Say(channel, "[WARNING] Tiles leave out %s\n", line.c_str());
            leftOutSaid = true;
        }
        std::map<TileKey, PendingTile> tiles;
        for (const ChartShare& share : shares.shares) {
            LoadedChart& chart = *byId.at(share.chartId);
            // Past its last zoom the map enlarges the chart's tiles of that zoom.
            if (zoom > chart.cover.lastZoom) continue;
            if (!SelectionReaches(selection, zoom, ShareBox(share), limit)) continue;
            loadFeatures(chart);
            PlaceShare(share, chart, zoom, limit, selection, tiles, channel);
        }
        for (auto& [key, tile] : tiles) {
            const TileAddress address{zoom, key.first, key.second};
            std::string bytes = FittedTile(tile, address, channel);
            if (bytes.empty()) continue;
            ++built.tiles;
            built.bytes += bytes.size();
            if (bytes.size() > built.largestBytes) {
                built.largestBytes = bytes.size();
                built.largest = address;
            }
            visit(address, std::move(bytes));
        }
    }
    return built;
}

}  // namespace qorvel
