/*
 * Reads charts and their features from the row reader and puts them in the form that tiles are cut
 * from. LoadCharts comes first: it settles each chart's coverage, from the coverage rows or else
 * from the extent of the data, and then derives the zooms from that coverage's middle latitude.
 * LoadFeatures takes one such chart and turns its rows into features, one list per entry of
 * ChartLayers(), with area names added as point features of their own. Coverage stays in degrees,
 * while features are projected onto the world's square. FeatureBytes estimates the memory such
 * lists take.
 */
#include "tilebuild/ChartSet.h"

#include "mvt/WebMercator.h"
#include "tilebuild/ChartLayers.h"
#include "tilebuild/ChartZooms.h"
#include "tilebuild/LabelPoints.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace qorvel {

namespace {

// The one level read throughout: coverage, extent and features are all visited with it.
constexpr int32_t kLevel = 10;

// The coordinates in degrees on the world's square. A cell across 180 degrees keeps its longitudes
// continuous, past 180: that part lies beyond the grid's eastern edge, as its coverage does, and is
// not drawn.
Geometry OnWorldSquare(const Geometry& lonLat) {
    const size_t dimensions = lonLat.Dimensions();
    const auto project = [&](const Coordinates& from) {
        // Starts from a copy and overwrites two numbers per point, so a third one, the depth,
        // passes through unchanged. The step is the geometry's own dimension count; a fixed step
        // of 2 would take depths for longitudes.
        Coordinates to(from);
        for (size_t i = 0; i + 1 < to.size(); i += dimensions) {
            const WorldPoint world = LonLatToWorld(to[i], to[i + 1]);
            to[i] = world.x;
            to[i + 1] = world.y;
        }
        return to;
    };
    Geometry world = lonLat.HasZ() ? Geometry::WithDepth() : Geometry::Flat();
    const Coordinates points = project(lonLat.Points());
    for (size_t i = 0; i + 1 < points.size(); i += dimensions) {
        if (lonLat.HasZ()) {
            world.AddPoint(points[i], points[i + 1], points[i + 2]);
        } else {
            world.AddPoint(points[i], points[i + 1]);
        }
    }
    // The new line or ring is assigned whole, keeping as many numbers per point as the source had,
    // which is why the target is created with or without depth to match it.
    for (const Coordinates& line : lonLat.Lines()) world.AddLine(0) = project(line);
    for (const Polygon& polygon : lonLat.Polygons()) {
        Polygon& target = world.AddPolygon();
        for (const Coordinates& ring : polygon) target.push_back(project(ring));
    }
    return world;
}

// The latitude in degrees of a place y down the world's square.
double LatitudeOnWorldSquare(double y) {
    // Inverts the Web Mercator projection, where y grows southwards: y 0.5 gives the equator, y 0
    // about 85.05 degrees north and y 1 the same south.
    constexpr double kPi = 3.14159265358979323846;
    return std::atan(std::sinh(kPi * (1.0 - 2.0 * y))) * 180.0 / kPi;
}

// Accepts a whole number stored as a real and cuts off any fraction, so 22000.0 reads as 22000.
// Null and text give nothing.
std::optional<int64_t> WholeValue(const Value& value) {
    if (const auto* number = std::get_if<int64_t>(&value)) return *number;
    if (const auto* real = std::get_if<double>(&value)) return static_cast<int64_t>(*real);
    return std::nullopt;
}

// The row must have a geometry, which LoadFeatures checks before calling. The row is used up: its
// kept values are moved into the feature.
TileFeature FeatureOf(const ChartLayer& layer, StoredRow& row, std::optional<size_t> rcidAt,
                      std::optional<size_t> scaminAt) {
    TileFeature feature;
    // The id and SCAMIN are read before the loop below moves values out of the row, since SCAMIN
    // may itself be one of the values moved. A missing or negative RCID leaves the feature's id
    // unset by this function.
    if (rcidAt && *rcidAt < row.values.size()) {
        const std::optional<int64_t> rcid = WholeValue(row.values[*rcidAt]);
        if (rcid && *rcid >= 0) feature.id = static_cast<uint64_t>(*rcid);
    }
    const std::optional<int64_t> scamin =
        scaminAt && *scaminAt < row.values.size() ? WholeValue(row.values[*scaminAt]) : std::nullopt;
    for (const size_t column : layer.valueColumns) {
        // A column the row lacks still adds an empty value. Skipping it would shift the later
        // values and break the indices the layer holds for depths and names.
        feature.values.push_back(column < row.values.size() ? std::move(row.values[column]) : Value());
    }
    // Takes the third number of the first point, so a feature has one depth, and a sounding
    // without points or without depths gets none.
    if (layer.soundings && row.geometry && row.geometry->HasZ() && row.geometry->PointCount() > 0) {
        feature.depth = row.geometry->Points()[2];
    }
    feature.world = OnWorldSquare(*row.geometry);
    feature.box = WorldBoxOf(feature.world);
    // SCAMIN is turned into a zoom at the feature's own latitude, taken from the middle of its box
    // on the world's square. That is not the mean of its latitudes in degrees, as the projection
    // stretches towards the poles.
    feature.minZoom = ZoomOfScamin(scamin, LatitudeOnWorldSquare((feature.box.minY + feature.box.maxY) / 2));
    // An isolated danger is never hidden by SCAMIN: the tiles hold it at every zoom of its chart,
    // and its minzoom tells the map when its ordinary symbol shows.
    feature.firstZoom = feature.minZoom && !MayBeIsolatedDanger(layer, feature.values) ? TileZoomOf(*feature.minZoom) : 0;
    return feature;
}

// The point at which a named area's name is printed, with the area's size; none for an area without a
// name or without a point inside it.
std::optional<std::pair<double, TileFeature>> NameLabelOf(const ChartLayer& layer, const TileFeature& area) {
    // Uses the finished feature's values, not the row's, because nameValue counts among the
    // feature's values and the row's have been moved away.
    if (!layer.nameValue || *layer.nameValue >= area.values.size()) return std::nullopt;
    const auto* name = std::get_if<std::string>(&area.values[*layer.nameValue]);
    if (name == nullptr || name->empty()) return std::nullopt;
    const std::optional<LabelPoint> point = LabelPointOf(area.world);
    if (!point) return std::nullopt;
    TileFeature label;
    label.id = area.id;
    // All values are copied, not just the name, because the layer of names has the same columns as
    // its area layer. The zooms follow too, so a name starts showing where its area does.
    label.values = area.values;
    label.minZoom = area.minZoom;
    label.firstZoom = area.firstZoom;
    label.world = Geometry::Flat();
    label.world.AddPoint(point->x, point->y);
    label.box = {point->x, point->y, point->x, point->y};
    // The size goes along only so that LoadFeatures can sort by it; it does not become part of the
    // feature.
    return std::make_pair(point->area, std::move(label));
}

}  // namespace

LatitudeRange LatitudesOf(const Geometry& coverage) {
    // Starts inverted, so that any latitude replaces both ends. A coverage without points comes
    // back with south greater than north, which MiddleLatitude tests for.
    LatitudeRange range{HUGE_VAL, -HUGE_VAL};
    for (const Polygon& polygon : coverage.Polygons()) {
        if (polygon.empty()) continue;
        // Reads every second number from index 1, so rings must hold plain longitude and latitude
        // pairs. The outer ring is enough, since holes lie inside it.
        for (size_t i = 1; i < polygon.front().size(); i += 2) {
            range.south = std::min(range.south, polygon.front()[i]);
            range.north = std::max(range.north, polygon.front()[i]);
        }
    }
    return range;
}

double MiddleLatitude(const Geometry& coverage) {
    const LatitudeRange range = LatitudesOf(coverage);
    // A coverage without points counts as lying on the equator.
    if (range.south > range.north) return 0.0;
    // Only the part a Web-Mercator map shows is drawn, so a chart reaching the pole is reckoned there.
    const double south = std::clamp(range.south, -kMercatorLatitudeLimit, kMercatorLatitudeLimit);
    // With both ends held to the limit, a chart from 80 to 90 degrees north has its middle near
    // 82.5, not at 85.
    const double north = std::clamp(range.north, -kMercatorLatitudeLimit, kMercatorLatitudeLimit);
    return (south + north) / 2;
}

// Works in whatever unit the geometry is in: FeatureOf passes places on the world's square,
// ExtentOfData passes degrees. Only outer rings are read. An empty geometry gives an inverted,
// infinite box, which changes nothing when merged into another by minimum and maximum.
WorldBox WorldBoxOf(const Geometry& world) {
    WorldBox box{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    const size_t dimensions = world.Dimensions();
    const auto cover = [&](const Coordinates& coordinates) {
        for (size_t i = 0; i + 1 < coordinates.size(); i += dimensions) {
            box.minX = std::min(box.minX, coordinates[i]);
            box.maxX = std::max(box.maxX, coordinates[i]);
            box.minY = std::min(box.minY, coordinates[i + 1]);
            box.maxY = std::max(box.maxY, coordinates[i + 1]);
        }
    };
    cover(world.Points());
    for (const Coordinates& line : world.Lines()) cover(line);
    for (const Polygon& polygon : world.Polygons()) {
        if (!polygon.empty()) cover(polygon.front());
    }
    return box;
}

namespace {

// The box of a chart's features in degrees, as a polygon, a little wider than they reach so that a
// point on its edge lies within; none when the chart holds no geometry.
std::optional<Geometry> ExtentOfData(ChartRowsReader& reader, int64_t chartUid) {
    WorldBox box{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const ChartLayer& layer : ChartLayers()) {
        reader.VisitRows(*layer.table, kLevel, chartUid, [&](StoredRow& row) {
            // The same test as in LoadFeatures, so the extent is drawn from the rows that become
            // features.
            if (!row.geometry || !row.geometry->Storable()) return;
            const WorldBox reach = WorldBoxOf(*row.geometry);
            box = {std::min(box.minX, reach.minX), std::min(box.minY, reach.minY), std::max(box.maxX, reach.maxX),
                   std::max(box.maxY, reach.maxY)};
        });
    }
    // Still inverted means that no row contributed. A single point passes, as its least and
    // greatest values are equal.
    if (!(box.minX <= box.maxX && box.minY <= box.maxY)) return std::nullopt;
    constexpr double kLeastMargin = 1e-5;  // degrees, about a metre
    // Each side gains half a percent of the span, but at least the least margin: a span of 2
    // degrees gains 0.01, while one of 0.001 would gain 0.000005 and gets 0.00001 instead. Without
    // that minimum a lone point would give a polygon with no area.
    const double marginX = std::max(kLeastMargin, (box.maxX - box.minX) * 0.005);
    const double marginY = std::max(kLeastMargin, (box.maxY - box.minY) * 0.005);
    const double west = box.minX - marginX;
    const double east = box.maxX + marginX;
    // Latitudes stop at the poles, but longitudes are left free, since a cell across 180 degrees
    // may run past it.
    const double south = std::max(-90.0, box.minY - marginY);
    const double north = std::min(90.0, box.maxY + marginY);
    Geometry extent = Geometry::Flat();
    // The ring runs anticlockwise from the south-west corner and repeats it at the end to close.
    extent.AddPolygon().push_back({west, south, east, south, east, north, west, north, west, south});
    return extent;
}

// Where a Web-Mercator map cannot show a chart, said once: a chart wholly beyond its latitudes is
// left out (false), one reaching beyond them is drawn up to them.
bool ShownOnTheMap(const TiledChart& chart, ReportChannel& channel) {
    const LatitudeRange range = LatitudesOf(chart.cover.coverage);
    const bool north = range.north > kMercatorLatitudeLimit;
    const bool south = range.south < -kMercatorLatitudeLimit;
    if (!north && !south) return true;
    const char* side = north ? "north of 85.05 degrees N" : "south of 85.05 degrees S";
    // Nothing is left to draw when even the end nearer the equator is at or past the limit: 86 to
    // 89 degrees north is left out, 80 to 89 is kept.
    if (range.south >= kMercatorLatitudeLimit || range.north <= -kMercatorLatitudeLimit) {
        Say(channel, "[WARNING] Chart %s lies %s, beyond the latitudes a Web Mercator map shows: left out of the tiles\n",
            chart.facts.name.c_str(), side);
        return false;
    }
    Say(channel, "[WARNING] Chart %s reaches %s, beyond the latitudes a Web Mercator map shows: drawn up to them\n",
        chart.facts.name.c_str(), side);
    return true;
}

}  // namespace

std::vector<TiledChart> LoadCharts(ChartRowsReader& reader, ReportChannel& channel) {
    std::vector<TiledChart> charts;
    std::map<int64_t, size_t> byUid;
    for (RegisteredChart& facts : reader.Charts()) {
        // The latitude of 0 is a placeholder, as the coverage is not known yet; this call only
        // asks whether the chart has zooms at all. The real zooms are worked out further down.
        if (!ZoomsOfChart(facts.scale, facts.band, 0.0)) {
            Say(channel, "[WARNING] Chart %s has no compilation scale or usage band: left out of the tiles\n",
                facts.name.c_str());
            continue;
        }
        TiledChart chart;
        chart.cover.chartId = static_cast<int32_t>(facts.chartUid);
        // Without a compilation scale of its own the chart takes its band's, so that it can still
        // be ranked by detail. This must be read before the facts are moved below.
        chart.cover.scale = facts.scale.value_or(ScaleOfBand(facts.band.value_or(0)).value_or(0));
        chart.cover.coverage = Geometry::Flat();
        chart.facts = std::move(facts);
        // Stores the index the chart is about to get, taken before the push. An index stays good
        // while the vector grows, where a pointer would not.
        byUid[chart.facts.chartUid] = charts.size();
        charts.push_back(std::move(chart));
    }
    const TableDescription& coverageTable = DescribedTable("AREA_COVERAGE_");
    const std::optional<size_t> chartAt = WrittenPosition(coverageTable, "CHARTID");
    // One pass over the coverage rows of all charts, sorted out by chart number, instead of one
    // query per chart. Rows of charts skipped above find no entry and are passed over.
    reader.VisitRows(coverageTable, kLevel, std::nullopt, [&](StoredRow& row) {
        const std::optional<int64_t> uid = chartAt ? WholeValue(row.values[*chartAt]) : std::nullopt;
        const auto found = uid ? byUid.find(*uid) : byUid.end();
        if (found == byUid.end() || !row.geometry) return;
        Geometry& coverage = charts[found->second].cover.coverage;
        // Adds to what is there, so a chart with several coverage rows ends up with the polygons
        // of all of them.
        for (const Polygon& polygon : row.geometry->Polygons()) coverage.AddPolygon() = polygon;
    });
    std::vector<TiledChart> covered;
    // The order matters here: coverage is completed first, then checked against the map's
    // latitudes, and only then used for the middle latitude that the zooms depend on.
    for (TiledChart& chart : charts) {
        if (chart.cover.coverage.Polygons().empty()) {
            // The IHO's test charts, among others, carry no coverage: drawn where their data lies.
            std::optional<Geometry> extent = ExtentOfData(reader, chart.facts.chartUid);
            if (!extent) {
                Say(channel, "[WARNING] Chart %s has no coverage (no M_COVR area of CATCOV 1) and no features: left "
                    "out of the tiles\n", chart.facts.name.c_str());
                continue;
            }
            Say(channel, "[WARNING] Chart %s has no coverage (no M_COVR area of CATCOV 1): drawn over the extent of "
                "its features\n", chart.facts.name.c_str());
            chart.cover.coverage = std::move(*extent);
        }
        if (!ShownOnTheMap(chart, channel)) continue;
        // Dereferenced without a test, relying on the check in the first loop with the same scale
        // and band; whether a chart has zooms must therefore not depend on the latitude.
        chart.zooms = *ZoomsOfChart(chart.facts.scale, chart.facts.band, MiddleLatitude(chart.cover.coverage));
        chart.cover.firstZoom = chart.zooms.first;
        chart.cover.lastZoom = chart.zooms.last;
        covered.push_back(std::move(chart));
    }
    return covered;
}

ChartFeatures LoadFeatures(ChartRowsReader& reader, const TiledChart& chart) {
    ChartFeatures features(ChartLayers().size());
    // Names wait here, under the index of their own layer and paired with their area's size, until
    // all rows are read and they can be sorted.
    std::vector<std::vector<std::pair<double, TileFeature>>> labels(ChartLayers().size());
    for (size_t l = 0; l < ChartLayers().size(); ++l) {
        const ChartLayer& layer = ChartLayers()[l];
        if (layer.labelsOf) continue;  // made from its areas
        // These are positions among the row's written values, looked up per table because they
        // differ from one to the next; RCID has no place among a feature's values.
        const std::optional<size_t> rcidAt = WrittenPosition(*layer.table, "RCID");
        const std::optional<size_t> scaminAt = WrittenPosition(*layer.table, "SCAMIN");
        reader.VisitRows(*layer.table, kLevel, chart.facts.chartUid, [&](StoredRow& row) {
            if (!row.geometry || !row.geometry->Storable()) return;
            features[l].push_back(FeatureOf(layer, row, rcidAt, scaminAt));
            if (layer.labelLayer) {
                // Must follow the push above, because the name is made from the stored feature,
                // with its values, id and zooms already set.
                if (std::optional<std::pair<double, TileFeature>> label = NameLabelOf(layer, features[l].back())) {
                    labels[*layer.labelLayer].push_back(std::move(*label));
                }
            }
        });
    }
    for (size_t l = 0; l < labels.size(); ++l) {
        // The largest areas first: where names would meet, the map keeps the first it places.
        std::stable_sort(labels[l].begin(), labels[l].end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        // Layers of names were skipped in the loop over rows, so their lists hold nothing but
        // these points.
        for (auto& [area, label] : labels[l]) features[l].push_back(std::move(label));
    }
    return features;
}

// An estimate, not an exact count. A feature with 3 numeric values and one flat ring of 5 points
// adds the fixed part, 3 times the size of a Value, and 10 doubles plus 32, which is 112 bytes.
size_t FeatureBytes(const ChartFeatures& features) {
    // A feature's own members and its geometry's parts, and each coordinate and text at its size.
    constexpr size_t kPerFeature = sizeof(TileFeature) + 64;
    size_t bytes = sizeof(ChartFeatures);
    for (const std::vector<TileFeature>& layer : features) {
        for (const TileFeature& feature : layer) {
            bytes += kPerFeature + feature.values.size() * sizeof(Value);
            for (const Value& value : feature.values) {
                // Counts the capacity, not the length, since that is what a string holds on to.
                if (const auto* text = std::get_if<std::string>(&value)) bytes += text->capacity();
            }
            bytes += feature.world.Points().size() * sizeof(double);
            for (const Coordinates& line : feature.world.Lines()) bytes += line.size() * sizeof(double) + 32;
            for (const Polygon& polygon : feature.world.Polygons()) {
                for (const Coordinates& ring : polygon) bytes += ring.size() * sizeof(double) + 32;
            }
        }
    }
    return bytes;
}

}  // namespace qorvel
