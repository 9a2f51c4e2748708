#include "tilebuild/TileBuilder.h"

#include "geometry/QuietGdalErrors.h"
#include "mvt/MvtGeometry.h"
#include "mvt/MvtTile.h"
#include "mvt/TileClip.h"
#include "mvt/TileError.h"
#include "tilearchive/Gzip.h"
#include "tilebuild/ChartLayers.h"
#include "tilebuild/ChartZooms.h"
#include "tilebuild/ScaleBoundary.h"
#include "tilebuild/ShareRegion.h"
#include "tilebuild/SoundingThinning.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

namespace qorvel {

namespace {

constexpr uint32_t kExtent = kDefaultTileExtent;
// Lines and area edges run this far past a tile's edge, so that their strokes join across tiles.
constexpr double kBuffer = 64.0;
// How often soundings are thinned further, doubling the cell, before a tile that stays too large
// leaves them out.
constexpr int kThinningRounds = 6;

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

// A feature a chart draws in a tile, cut to its share there.
// Soundings keep their place, to be thinned harder in a tile too large; every other feature is
// encoded as it is placed, rounded to the tile's units: far below a chart's scale its lines and
// areas shrink to a few vertices, and a block of such tiles holds little.
struct PlacedFeature {
    size_t layer;
    const TileFeature* feature;
    const TiledChart* chart;
    Geometry geometry;     // soundings
    MvtGeometry encoded;   // the others
};

// What a chart's share carries in the tiles: its compilation scale (its band's without one) and the zoom
// from which it is drawn past twice that scale at its latitude (none past the deepest zoom).
struct ShareFacts {
    int64_t scale = 0;
    std::optional<double> overScaleZoom;
};

// A line of a scale boundary on the world's square, with its extent.
struct WorldLine {
    Coordinates points;
    WorldBox box;
};

// A chart's share in a tile: its polygons there, and the lines where it meets a more detailed chart.
struct PlacedShare {
    const TiledChart* chart;
    const ShareFacts* facts;
    MvtGeometry area;
    MvtGeometry boundary;
};

struct PendingTile {
    std::vector<PlacedFeature> features;
    std::vector<PlacedShare> shares;
};

// The zoom a feature shows from, as the tiles carry it: in hundredths, rounded up so that the map
// never shows it before its SCAMIN, and few enough values for a layer to keep each once.
double MinZoomValue(double zoom) { return std::ceil(zoom * 100.0 - 1e-6) / 100.0; }

std::vector<Attribute> ShareAttributes(const PlacedShare& placed) {
    std::vector<Attribute> attributes{{"chart", MvtValue(placed.chart->facts.name)}};
    if (placed.chart->facts.band) attributes.push_back({"band", MvtValue(int64_t{*placed.chart->facts.band})});
    attributes.push_back({"cscale", MvtValue(placed.facts->scale)});
    if (placed.facts->overScaleZoom) {
        attributes.push_back({"overzoom", MvtValue(MinZoomValue(*placed.facts->overScaleZoom))});
    }
    return attributes;
}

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
    for (const PlacedShare& placed : tile.shares) {
        const auto id = static_cast<uint64_t>(placed.chart->cover.chartId);
        const int lastZoom = placed.chart->cover.lastZoom;
        if (!placed.area.Empty()) {
            mvt.Layer(ShareLayerNameOf(kChartShareLayer, lastZoom))
                .AddFeature(id, ShareAttributes(placed), placed.area);
        }
        if (!placed.boundary.Empty()) {
            const std::vector<Attribute> attributes{{"chart", MvtValue(placed.chart->facts.name)},
                                                    {"cscale", MvtValue(placed.facts->scale)}};
            mvt.Layer(ShareLayerNameOf(kScaleBoundaryLayer, lastZoom)).AddFeature(id, attributes, placed.boundary);
        }
    }
    std::vector<const PlacedFeature*> soundings;
    for (const PlacedFeature& placed : tile.features) {
        const ChartLayer& layer = ChartLayers()[placed.layer];
        if (layer.soundings) {
            soundings.push_back(&placed);
            continue;
        }
        mvt.Layer(LayerNameOf(layer, placed.chart->cover.lastZoom))
            .AddFeature(placed.feature->id, AttributesOf(layer, placed), placed.encoded);
    }
    if (!withoutSoundings && !soundings.empty()) {
        // Each chart's soundings by the cell its own scale asks for at this zoom.
        std::map<const TiledChart*, std::vector<const PlacedFeature*>> byChart;
        for (const PlacedFeature* placed : soundings) byChart[placed->chart].push_back(placed);
        for (const auto& [chart, ofChart] : byChart) {
            // Thinned by the chart's scale already when placed; here only harder, for a tile too large.
            const double thinnest = std::max(SoundingCellSize(zoom, chart->cover.lastZoom, kExtent), kExtent / 256.0);
            const double cell = cellFactor > 1.0 ? thinnest * cellFactor : 0.0;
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
bool HeldAt(const TileFeature& feature, const TiledChart& chart, int zoom) {
    return feature.firstZoom <= zoom || zoom >= chart.cover.lastZoom;
}

bool Within(const WorldBox& box, double x, double y) {
    return x >= box.minX && x <= box.maxX && y >= box.minY && y <= box.maxY;
}

// The chart's soundings drawn at the zoom about the box, thinned to the shoalest per cell of the
// whole grid (cells nest in the tiles, so a cell across a tile's buffered edge keeps the same
// sounding in both tiles, and those about the box are thinned as they would be among all); ties
// go to the northernmost, then the westernmost, as ThinSoundings has them. Null: every one.
std::unique_ptr<std::set<const TileFeature*>> SoundingsKept(const TiledChart& chart,
                                                          const std::vector<TileFeature>& soundings, int zoom,
                                                          double scale, const WorldBox& about) {
    const double cell = SoundingCellSize(zoom, chart.cover.lastZoom, kExtent);
    if (cell <= 0) return nullptr;
    const double margin = (cell + kBuffer) / scale;
    const WorldBox near{about.minX - margin, about.minY - margin, about.maxX + margin, about.maxY + margin};
    std::vector<const TileFeature*> drawn;
    for (const TileFeature& feature : soundings) {
        const Coordinates& point = feature.world.Points();
        if (HeldAt(feature, chart, zoom) && point.size() >= 2 && Within(near, point[0], point[1])) {
            drawn.push_back(&feature);
        }
    }
    const auto place = [scale](const TileFeature* feature) {
        const Coordinates& point = feature->world.Points();
        return std::tuple<double, double, double>{point[0] * scale, point[1] * scale, feature->depth};
    };
    const std::vector<const TileFeature*> shoalest = ShoalestPerCell(drawn, cell, place);
    return std::make_unique<std::set<const TileFeature*>>(shoalest.begin(), shoalest.end());
}

// The scale boundary's lines about the tile, cut to its buffered box, encoded; none where none reach it.
MvtGeometry BoundaryInTile(const std::vector<WorldLine>& boundary, const TileAddress& tile, double scale,
                           const WorldBox& reach, const Box& box) {
    Geometry world = Geometry::Flat();
    world.Declare(GeometryType::kMultiLineString);
    for (const WorldLine& line : boundary) {
        const bool meets = line.box.minX <= reach.maxX && reach.minX <= line.box.maxX && line.box.minY <= reach.maxY &&
                           reach.minY <= line.box.maxY;
        if (meets) world.AddLine(0) = line.points;
    }
    if (world.Lines().empty()) return MvtGeometry();
    const Geometry cut =
        ClipToBox(InTile(world, scale, -tile.x * double{kExtent}, -tile.y * double{kExtent}), box);
    return cut.Empty() ? MvtGeometry() : EncodeMvtGeometry(cut);
}

// The share itself in the tiles it reaches within the span (and the range's box and the selection): its
// polygons there, with its scale, and the lines where it meets a more detailed chart.
template <class RegionOf>
void PlaceShareArea(const TiledChart& chart, const ShareFacts& facts, const std::vector<WorldLine>& boundary,
                    const WorldBox& shareBox, int zoom, const TileSelection& selection, const TileBox& within,
                    RegionOf regionOf, std::map<TileAddress, PendingTile>& tiles, ReportChannel& channel) {
    const double scale = std::ldexp(1.0, zoom) * kExtent;
    const double buffer = kBuffer / scale;
    const TileBox span = Meet(TilesReaching(shareBox, zoom, buffer), within);
    if (span.Empty()) return;
    for (int32_t x = span.minX; x <= span.maxX; ++x) {
        for (int32_t y = span.minY; y <= span.maxY; ++y) {
            if (selection && selection->count({zoom, x, y}) == 0) continue;
            const ShareRegion* region = regionOf(x, y);
            if (region == nullptr || region->Cover() == ShareCover::kMisses) continue;
            const TileAddress tile{zoom, x, y};
            PlacedShare placed{&chart, &facts, MvtGeometry(), MvtGeometry()};
            try {
                placed.area = EncodeMvtGeometry(region->Area());
                if (!boundary.empty()) {
                    const WorldBox reach = WorldBoxOf(TileBox{x, y, x, y}, zoom);
                    const WorldBox near{reach.minX - buffer, reach.minY - buffer, reach.maxX + buffer,
                                        reach.maxY + buffer};
                    placed.boundary = BoundaryInTile(boundary, tile, scale, near, region->Bounds());
                }
            } catch (const TileError& error) {
                Say(channel, "[WARNING] %s: the share of %s left out there\n", error.what(), chart.facts.name.c_str());
                continue;
            }
            if (!placed.area.Empty() || !placed.boundary.Empty()) tiles[tile].shares.push_back(std::move(placed));
        }
    }
}

// Every feature the share's chart draws at the zoom, cut into the tiles of the share within the span
// (and the range's box and the selection), and the share itself in them.
void PlaceShare(const ChartShare& share, const TiledChart& chart, const ChartFeatures& features,
                const ShareFacts& facts, const std::vector<WorldLine>& boundary, int zoom,
                const std::optional<WorldBox>& limit, const TileSelection& selection, const TileBox& within,
                std::map<TileAddress, PendingTile>& tiles, ReportChannel& channel) {
    const double tilesEachWay = std::ldexp(1.0, zoom);
    const double scale = tilesEachWay * kExtent;
    const double buffer = kBuffer / scale;
    WorldBox shareBox = ShareBox(share);
    if (limit) shareBox = Meet(shareBox, *limit);
    const Box box = BufferedTile(kExtent, kBuffer);
    // Null where the share could not be met with the tile: the chart draws nothing there, said once.
    std::map<TileAddress, std::unique_ptr<ShareRegion>> regions;
    const auto regionOf = [&](int32_t x, int32_t y) -> const ShareRegion* {
        const auto found = regions.find({zoom, x, y});
        if (found != regions.end()) return found->second.get();
        std::unique_ptr<ShareRegion>& region = regions[{zoom, x, y}];
        try {
            region = std::make_unique<ShareRegion>(share, TileAddress{zoom, x, y}, kExtent, box);
        } catch (const TileError& error) {
            Say(channel, "[WARNING] %s: the chart %s draws nothing there\n", error.what(), chart.facts.name.c_str());
        }
        return region.get();
    };
    for (size_t l = 0; l < features.size(); ++l) {
        const auto kept = ChartLayers()[l].soundings
                              ? SoundingsKept(chart, features[l], zoom, scale, WorldBoxOf(within, zoom))
                              : nullptr;
        for (const TileFeature& feature : features[l]) {
            if (!HeldAt(feature, chart, zoom)) continue;
            const TileBox span = Meet(TilesReaching(Meet(feature.box, shareBox), zoom, buffer), within);
            if (span.Empty()) continue;
            if (kept && kept->count(&feature) == 0) continue;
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
                    if (ChartLayers()[l].soundings) {
                        tiles[{zoom, x, y}].features.push_back({l, &feature, &chart, std::move(cut), MvtGeometry()});
                        continue;
                    }
                    MvtGeometry encoded;
                    try {
                        encoded = EncodeMvtGeometry(cut);
                    } catch (const TileError& error) {
                        Say(channel, "[WARNING] %s: feature %llu of %s left out there\n", error.what(),
                            static_cast<unsigned long long>(feature.id), chart.facts.name.c_str());
                        continue;
                    }
                    if (encoded.Empty()) continue;
                    tiles[{zoom, x, y}].features.push_back({l, &feature, &chart, Geometry(), std::move(encoded)});
                }
            }
        }
    }
    PlaceShareArea(chart, facts, boundary, shareBox, zoom, selection, within, regionOf, tiles, channel);
}

// The extent of a chart's coverage on the world's square, a hair wider each way: every share of the
// chart lies within it, whatever the last bits of the overlays that cut the share.
WorldBox CoverBox(const Geometry& coverage) {
    constexpr double kHair = 1e-9;
    const Envelope degrees = coverage.Bounds();
    const WorldBox box = WorldBoxOf(LonLatBounds{degrees.minX, degrees.minY, degrees.maxX, degrees.maxY});
    return {box.minX - kHair, box.minY - kHair, box.maxX + kHair, box.maxY + kHair};
}

// Whether any tile of the selection (all, without one) at the zoom lies in the span.
bool SelectionReaches(const TileSelection& selection, int zoom, const TileBox& span) {
    if (span.Empty()) return false;
    if (!selection) return true;
    const auto first = selection->lower_bound({zoom, span.minX, span.minY});
    const auto last = selection->upper_bound({zoom, span.maxX, span.maxY});
    for (auto tile = first; tile != last; ++tile) {
        if (tile->y >= span.minY && tile->y <= span.maxY) return true;
    }
    return false;
}

// A zoom's tiles are built in blocks of up to 8 x 8 tiles (fewer at the lowest zooms, so that even
// they spread over threads), in the order of the Hilbert curve: the charts a block needs are mostly
// those its neighbour needed, and the tiles in flight are a few blocks' worth.
int BlockZoom(int zoom) { return zoom - std::min(3, zoom / 2); }

struct Block {
    TileAddress address;         // at BlockZoom(zoom)
    std::vector<size_t> shares;  // of the zoom's shares, those that reach it
};

// The blocks of the zoom that the shares (of charts cut at this zoom) reach, within the range's box
// and the selection.
std::vector<Block> BlocksOf(const ZoomShares& shares, const std::vector<const TiledChart*>& chartOfShare, int zoom,
                            const std::optional<WorldBox>& limit, const TileSelection& selection) {
    const int blockZoom = BlockZoom(zoom);
    const int below = zoom - blockZoom;
    const double buffer = kBuffer / (std::ldexp(1.0, zoom) * kExtent);
    std::map<uint64_t, Block> blocks;
    for (size_t i = 0; i < shares.shares.size(); ++i) {
        if (zoom > chartOfShare[i]->cover.lastZoom) continue;  // past it, the map enlarges its last tiles
        WorldBox box = ShareBox(shares.shares[i]);
        if (limit) box = Meet(box, *limit);
        const TileBox tiles = TilesReaching(box, zoom, buffer);
        if (!SelectionReaches(selection, zoom, tiles)) continue;
        for (int32_t x = tiles.minX >> below; x <= tiles.maxX >> below; ++x) {
            for (int32_t y = tiles.minY >> below; y <= tiles.maxY >> below; ++y) {
                const TileBox inBlock = Meet(tiles, TilesWithin(TileAddress{blockZoom, x, y}, zoom));
                if (!SelectionReaches(selection, zoom, inBlock)) continue;
                const TileAddress address{blockZoom, x, y};
                Block& block = blocks[HilbertTileId(address)];
                block.address = address;
                block.shares.push_back(i);
            }
        }
    }
    std::vector<Block> ordered;
    ordered.reserve(blocks.size());
    for (auto& [id, block] : blocks) ordered.push_back(std::move(block));
    return ordered;
}

struct BuiltBlock {
    std::vector<std::pair<TileAddress, std::string>> tiles;  // in order of address
    RecordingReport lines;
};

// The lines (degrees) on the world's square, each with its extent.
std::vector<WorldLine> WorldLinesOf(const Geometry& lines) {
    std::vector<WorldLine> world;
    for (const Coordinates& line : lines.Lines()) {
        WorldLine projected{{}, {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL}};
        projected.points.reserve(line.size());
        for (size_t i = 0; i + 1 < line.size(); i += 2) {
            const WorldPoint point = LonLatToWorld(line[i], line[i + 1]);
            projected.points.insert(projected.points.end(), {point.x, point.y});
            projected.box = {std::min(projected.box.minX, point.x), std::min(projected.box.minY, point.y),
                             std::max(projected.box.maxX, point.x), std::max(projected.box.maxY, point.y)};
        }
        if (projected.points.size() >= 4) world.push_back(std::move(projected));
    }
    return world;
}

// A zoom's shares as the blocks use them: each with its chart, its facts and its scale boundary.
struct ZoomWork {
    int zoom;
    ZoomShares shares;
    std::vector<const TiledChart*> chartOfShare;
    std::vector<std::vector<WorldLine>> boundaries;
    std::vector<Block> blocks;
};

BuiltBlock BuildBlock(const Block& block, const ZoomWork& work, const std::map<int32_t, ShareFacts>& facts,
                      FeatureCache& cache, const std::optional<WorldBox>& limit, const TileSelection& selection) {
    const int zoom = work.zoom;
    const TileBox within = TilesWithin(block.address, zoom);
    BuiltBlock built;
    std::map<TileAddress, PendingTile> tiles;
    // Held until the block's tiles are encoded: the placed features point into them.
    std::vector<std::shared_ptr<const ChartFeatures>> held;
    for (const size_t i : block.shares) {
        const TiledChart& chart = *work.chartOfShare[i];
        held.push_back(cache.Features(chart));
        PlaceShare(work.shares.shares[i], chart, *held.back(), facts.at(chart.cover.chartId), work.boundaries[i], zoom,
                   limit, selection, within, tiles, built.lines);
    }
    for (auto& [address, tile] : tiles) {
        std::string bytes = FittedTile(tile, address, built.lines);
        if (!bytes.empty()) built.tiles.emplace_back(address, std::move(bytes));
    }
    return built;
}

// Runs work(i) for i in 0 to count - 1 on up to `threads` threads, and hands each result to emit in
// the order of i, on this thread; at most a few results wait at once. What work throws is thrown
// here, after the other threads have stopped.
template <class Result, class Work, class Emit>
void InOrder(size_t count, int threads, Work work, Emit emit) {
    if (threads <= 1 || count <= 1) {
        for (size_t i = 0; i < count; ++i) emit(work(i));
        return;
    }
    // Results waiting to be handed on are compressed tiles, small: the threads may run well ahead of a
    // slow block, while the blocks being built stay as many as the threads.
    const size_t ahead = static_cast<size_t>(threads) * 16;
    std::mutex mutex;
    std::condition_variable changed;
    std::map<size_t, Result> done;
    size_t next = 0;
    size_t emitted = 0;
    bool stop = false;
    std::exception_ptr failure;
    const auto run = [&] {
        // Every thread that cuts quiets its own GEOS.
        const QuietGdalErrors quiet;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stop || next >= count || next < emitted + ahead; });
            if (stop || next >= count) return;
            const size_t i = next++;
            lock.unlock();
            try {
                Result result = work(i);
                lock.lock();
                done.emplace(i, std::move(result));
            } catch (...) {
                lock.lock();
                if (!failure) failure = std::current_exception();
                stop = true;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) workers.emplace_back(run);
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (emitted < count) {
            changed.wait(lock, [&] { return stop || done.count(emitted) != 0; });
            if (stop) break;
            Result result = std::move(done.at(emitted));
            done.erase(emitted);
            ++emitted;
            changed.notify_all();
            lock.unlock();
            try {
                emit(std::move(result));
            } catch (...) {
                lock.lock();
                if (!failure) failure = std::current_exception();
                stop = true;
                changed.notify_all();
                break;
            }
            lock.lock();
        }
    }
    for (std::thread& worker : workers) worker.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

int LastZoomInRange(const TiledChart& chart, const ArchiveExtent& range) {
    return std::clamp(chart.zooms.last, range.minZoom, range.maxZoom);
}

ArchiveExtent DefaultArchiveExtent(const std::vector<TiledChart>& charts) {
    ArchiveExtent range;
    range.minZoom = 0;
    range.maxZoom = 0;
    for (const TiledChart& chart : charts) range.maxZoom = std::max(range.maxZoom, chart.zooms.last);
    range.maxZoom = std::min(range.maxZoom, kDeepestZoom);
    return range;
}

BuiltTiles BuildTiles(std::vector<TiledChart>& charts, const ArchiveExtent& range, const TileSelection& selection,
                      const FeatureLoader& loadFeatures, ReportChannel& channel, const TileVisitor& visit,
                      int threads) {
    // GEOS's complaints about a feature that is not valid, while the cut retries it made valid, are
    // no line of ours: what cannot be cut at all throws and is said once.
    const QuietGdalErrors quiet;
    std::vector<ChartCover> covers;
    std::map<int32_t, const TiledChart*> byId;
    for (TiledChart& chart : charts) {
        chart.cover.lastZoom = LastZoomInRange(chart, range);
        covers.push_back(chart.cover);
        byId[chart.cover.chartId] = &chart;
    }
    const ChartCovers prepared(covers);
    for (const std::string& line : prepared.LeftOut()) Say(channel, "[WARNING] Tiles leave out %s\n", line.c_str());
    const std::optional<WorldBox> limit =
        range.bbox ? std::optional<WorldBox>(WorldBoxOf(*range.bbox)) : std::nullopt;
    FeatureCache cache(loadFeatures, kFeatureCacheBytes);
    BuiltTiles built;
    std::map<int32_t, ShareFacts> facts;
    for (const TiledChart& chart : charts) {
        facts[chart.cover.chartId] = {chart.cover.scale,
                                      OverScaleZoom(chart.cover.scale, MiddleLatitude(chart.cover.coverage))};
    }
    // Every zoom's shares first, and then every zoom's blocks in one run: no zoom waits for the last
    // blocks of the one before, and the few blocks of the lowest zooms do not hold the threads back.
    std::vector<ZoomWork> zooms;
    // With a selection, only the shares of the charts cut into its tiles are needed (and those theirs are
    // cut from): a rebuild where a few charts changed does not cut every chart's share at every zoom.
    std::map<int32_t, WorldBox> coverBoxes;
    if (selection) {
        for (const TiledChart& chart : charts) coverBoxes[chart.cover.chartId] = CoverBox(chart.cover.coverage);
    }
    const auto sharesAt = [&](int zoom) {
        const double buffer = kBuffer / (std::ldexp(1.0, zoom) * kExtent);
        const auto cutHere = [&](int32_t chartId) {
            if (zoom > byId.at(chartId)->cover.lastZoom) return false;
            if (!selection) return true;
            WorldBox box = coverBoxes.at(chartId);
            if (limit) box = Meet(box, *limit);
            return SelectionReaches(selection, zoom, TilesReaching(box, zoom, buffer));
        };
        // A chart cut here draws the scale boundary where a more detailed chart meets it: those charts'
        // shares are needed too, whatever their own zooms.
        std::set<int32_t> wanted;
        if (selection) {
            std::vector<const TiledChart*> cut;
            for (const TiledChart& chart : charts) {
                if (cutHere(chart.cover.chartId)) cut.push_back(&chart);
            }
            for (const TiledChart& chart : charts) {
                const WorldBox& box = coverBoxes.at(chart.cover.chartId);
                const bool beside = std::any_of(cut.begin(), cut.end(), [&](const TiledChart* coarser) {
                    const WorldBox& other = coverBoxes.at(coarser->cover.chartId);
                    return coarser == &chart ||
                           (coarser->cover.scale > chart.cover.scale && box.minX <= other.maxX &&
                            other.minX <= box.maxX && box.minY <= other.maxY && other.minY <= box.maxY);
                });
                if (beside) wanted.insert(chart.cover.chartId);
            }
        }
        const auto isWanted = [&](int32_t chartId) { return wanted.count(chartId) != 0; };
        ZoomWork work{zoom, !selection ? prepared.SharesAt(zoom) : prepared.SharesAt(zoom, isWanted), {}, {}, {}};
        std::vector<int64_t> scales;
        for (const ChartShare& share : work.shares.shares) scales.push_back(byId.at(share.chartId)->cover.scale);
        const std::vector<Geometry> boundaries = ScaleBoundaries(
            work.shares.shares, scales, [&](size_t i) { return cutHere(work.shares.shares[i].chartId); });
        // Past its last zoom a chart is cut into no tile: its share served only to cut the others' and to
        // end their scale boundaries, and is not held while the zoom's tiles are built.
        std::vector<ChartShare> kept;
        for (size_t i = 0; i < work.shares.shares.size(); ++i) {
            const TiledChart* chart = byId.at(work.shares.shares[i].chartId);
            if (zoom > chart->cover.lastZoom) continue;
            kept.push_back(std::move(work.shares.shares[i]));
            work.chartOfShare.push_back(chart);
            work.boundaries.push_back(WorldLinesOf(boundaries[i]));
        }
        work.shares.shares = std::move(kept);
        return work;
    };
    InOrder<ZoomWork>(
        static_cast<size_t>(range.maxZoom - range.minZoom + 1), threads,
        [&](size_t i) { return sharesAt(range.minZoom + static_cast<int>(i)); },
        [&](ZoomWork work) {
            for (const std::string& line : work.shares.leftOut) {
                Say(channel, "[WARNING] Tiles leave out %s\n", line.c_str());
            }
            work.blocks = BlocksOf(work.shares, work.chartOfShare, work.zoom, limit, selection);
            zooms.push_back(std::move(work));
        });
    std::vector<std::pair<size_t, size_t>> blocks;  // (zoom, block) in the order they are handed on
    for (size_t z = 0; z < zooms.size(); ++z) {
        for (size_t b = 0; b < zooms[z].blocks.size(); ++b) blocks.emplace_back(z, b);
    }
    InOrder<BuiltBlock>(
        blocks.size(), threads,
        [&](size_t i) {
            const ZoomWork& work = zooms[blocks[i].first];
            return BuildBlock(work.blocks[blocks[i].second], work, facts, cache, limit, selection);
        },
        [&, emitted = size_t{0}](BuiltBlock block) mutable {
            // Once a zoom's last block is handed on, no thread reads its shares again: they are let go.
            ZoomWork& work = zooms[blocks[emitted++].first];
            if (emitted == blocks.size() || &zooms[blocks[emitted].first] != &work) {
                work.shares = ZoomShares();
                work.chartOfShare = {};
                work.boundaries = {};
                work.blocks = {};
            }
            for (const RecordedLine& line : block.lines.Lines()) channel.Say(line.text);
            for (auto& [address, bytes] : block.tiles) {
                ++built.tiles;
                built.bytes += bytes.size();
                if (bytes.size() > built.largestBytes) {
                    built.largestBytes = bytes.size();
                    built.largest = address;
                }
                visit(address, std::move(bytes));
            }
        });
    return built;
}

}  // namespace qorvel
