/*
 * Turns the charts of a converted database into one tile archive, redoing only the tiles that
 * changed charts reach. The facts of the charts just loaded are compared with those the state
 * kept; each difference gives covers before and after, the covers give a set of tiles, and those
 * alone are forgotten and built again. The archive is then written whole from the tiles the state
 * holds, kept and new alike. Other settings or a missing archive skip the comparison and build
 * everything. The state is committed only after the archive is finished, so a failed write never
 * reaches the commit.
 */
#include "tilebuild/TileArchiveBuild.h"

#include "mvt/TileError.h"
#include "reading/ConvertedDatabase.h"
#include "tables/StoreError.h"
#include "tilearchive/MbtilesWriter.h"
#include "tilearchive/PmtilesWriter.h"
#include "tilebuild/ChartLayers.h"
#include "tilebuild/ChartSet.h"
#include "tilebuild/ChartZooms.h"
#include "tilebuild/TileBuilder.h"
#include "tilebuild/TileState.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace qorvel {

namespace {

// The state's format: a build kept by another format is rebuilt whole.
constexpr char kStateFormat[] = "qorvel-tiles 2";

// Only the text is lowered, so `end` must be given in lower case: "CHARTS.PMTILES" ends with
// ".pmtiles", but nothing would match ".PMTILES".
bool EndsWith(const std::string& text, const std::string& end) {
    if (text.size() < end.size()) return false;
    for (size_t i = 0; i < end.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) != end[i]) return false;
    }
    return true;
}

// The "?" has no digits, which is how FactNumber tells an absent number from a kept one.
std::string Optional(const std::optional<int32_t>& number) { return number ? std::to_string(*number) : "?"; }

// What a chart's tiles depend on, as the state keeps it.
std::string FactsText(const TiledChart& chart) {
    const RegisteredChart& facts = chart.facts;
    // Any difference in this text makes the chart count as changed. The words "scale" and "band",
    // each between single spaces and followed by the number, are also what FactNumber searches
    // for, so the two must be altered together.
    return "edition " + Optional(facts.version.edtn) + " update " + Optional(facts.version.updn) + " issued " +
           facts.version.isdt + " applied " + facts.version.uadt + " scale " +
           (facts.scale ? std::to_string(*facts.scale) : "?") + " band " +
           (facts.band ? std::to_string(*facts.band) : "?");
}

// The tiles' layers and their fields: tiles kept by a build whose layers differ (a newer qorvel's) lack what
// the style reads, and are rebuilt whole.
std::string LayersText() {
    // Gives " name(field#field$)" for each layer, # marking a numeric field and $ any other. The
    // order of layers and fields is part of the text, so reordering them also rebuilds every tile.
    std::string text;
    const auto add = [&text](const std::string& name, const std::vector<LayerField>& fields) {
        text += " " + name + "(";
        for (const LayerField& field : fields) text += field.name + (field.numeric ? "#" : "$");
        text += ")";
    };
    for (const ChartLayer& layer : ChartLayers()) add(layer.name, layer.fields);
    add(kChartShareLayer, ChartShareFields());
    add(kScaleBoundaryLayer, ScaleBoundaryFields());
    return text;
}

// The whole text is compared with the one the state kept, and any difference means a full build.
// The thread count is left out because it does not alter the tiles.
std::string SettingsText(const ArchiveExtent& range, const std::string& database) {
    std::string text = std::string(kStateFormat) + " zooms " + std::to_string(range.minZoom) + "-" +
                       std::to_string(range.maxZoom) + " database " + database + " layers" + LayersText();
    if (range.bbox) {
        char box[128];
        // Nine significant digits take at most 16 characters a number, sign and exponent included,
        // so the four with their spaces and the word fit well within 128.
        std::snprintf(box, sizeof box, " box %.9g %.9g %.9g %.9g", range.bbox->west, range.bbox->south,
                      range.bbox->east, range.bbox->north);
        text += box;
    }
    return text;
}

// A coverage's extent on the world's square (of its exterior rings).
WorldBox WorldBoxOfCoverage(const Geometry& coverage) {
    // Starts inside out, so that the first point sets all four sides. A coverage without points
    // stays inside out, which TouchedTiles tests for and which Meets never finds meeting another
    // box.
    WorldBox box{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const Polygon& polygon : coverage.Polygons()) {
        // A polygon without rings has no front() to read.
        if (polygon.empty()) continue;
        // A ring is a flat run of longitude, latitude pairs; the bound leaves out a last number
        // without its partner.
        for (size_t i = 0; i + 1 < polygon.front().size(); i += 2) {
            const WorldPoint point = LonLatToWorld(polygon.front()[i], polygon.front()[i + 1]);
            box = {std::min(box.minX, point.x), std::min(box.minY, point.y), std::max(box.maxX, point.x),
                   std::max(box.maxY, point.y)};
        }
    }
    return box;
}

// Boxes that only share an edge count as meeting, so charts lying side by side are taken as
// neighbours.
bool Meets(const WorldBox& a, const WorldBox& b) {
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

// A number after `word ` in the facts text as FactsText writes it; none for "?".
std::optional<int64_t> FactNumber(const std::string& facts, const std::string& word) {
    const size_t at = facts.find(" " + word + " ");
    if (at == std::string::npos) return std::nullopt;
    // Skips the word and the space on each side of it: for " scale 50000 band 3" and "scale" that
    // is 7 characters, landing on the 5. The parse then stops at the next space and gives 50000.
    const char* start = facts.c_str() + at + word.size() + 2;
    char* end = nullptr;
    const long long value = std::strtoll(start, &end, 10);
    // No digit was read, as with "?", so there is no number, rather than the 0 strtoll returns.
    if (end == start) return std::nullopt;
    return value;
}

// A chart as it was or is: its coverage, compilation scale (its band's without one) and last zoom.
struct ChangedCover {
    // Borrowed, not owned: it points into the maps of kept and current charts, which must outlive
    // the list of changes.
    const Geometry* coverage;
    int64_t scale;
    int lastZoom;
};

// The tiles a changed chart's coverage (before or after) reaches, down to the deepest zoom its
// change shows at: its own last zoom, or that of a less detailed chart about it, whose share it
// cuts. Deeper, no share there depends on it: a more detailed chart's share never does, and the
// enlarged tiles of its own or a less detailed chart's last zoom stand for those zooms.
std::set<TileAddress> TouchedTiles(const std::vector<ChangedCover>& changes, const std::vector<TiledChart>& charts,
                                   const ArchiveExtent& range) {
    // A set, so a tile reached by several changes, or by a chart both before and after, is listed
    // once.
    std::set<TileAddress> touched;
    std::vector<WorldBox> chartBoxes;
    chartBoxes.reserve(charts.size());
    for (const TiledChart& chart : charts) chartBoxes.push_back(WorldBoxOfCoverage(chart.cover.coverage));
    for (const ChangedCover& change : changes) {
        const WorldBox box = WorldBoxOfCoverage(*change.coverage);
        // An empty coverage reaches no tile. Put this way round, the test also turns away a box
        // that is not a number.
        if (!(box.minX <= box.maxX)) continue;
        int deepest = change.lastZoom;
        for (size_t i = 0; i < charts.size(); ++i) {
            // The scale is the denominator, so a larger one is less detailed. If a changed 1:50000
            // chart ends at zoom 12 and a 1:90000 chart meeting it ends at 13, tiles are redone
            // down to 13. Equal scales count too, and the charts compared are those of today.
            if (charts[i].cover.scale >= change.scale && Meets(chartBoxes[i], box)) {
                deepest = std::max(deepest, charts[i].zooms.last);
            }
        }
        for (int zoom = range.minZoom; zoom <= std::min(deepest, range.maxZoom); ++zoom) {
            // A tile's buffer reaches a quarter of a neighbour's width at most: one tile around.
            const TileBox span = TilesReaching(box, zoom, std::ldexp(1.0, -zoom));
            for (int32_t x = span.minX; x <= span.maxX; ++x) {
                for (int32_t y = span.minY; y <= span.maxY; ++y) touched.insert({zoom, x, y});
            }
        }
    }
    return touched;
}

// The box around the exterior rings of every chart, in degrees; none when no coverage has a point.
std::optional<LonLatBounds> CoveredBounds(const std::vector<TiledChart>& charts) {
    std::optional<LonLatBounds> bounds;
    for (const TiledChart& chart : charts) {
        for (const Polygon& polygon : chart.cover.coverage.Polygons()) {
            for (size_t i = 0; !polygon.empty() && i + 1 < polygon.front().size(); i += 2) {
                const double lon = std::clamp(polygon.front()[i], -180.0, 180.0);
                // Latitudes are held to what the map can show: a coverage reaching 90 degrees
                // north gives a bound at the Mercator limit.
                const double lat = std::clamp(polygon.front()[i + 1], -kMercatorLatitudeLimit, kMercatorLatitudeLimit);
                if (!bounds) bounds = LonLatBounds{lon, lat, lon, lat};
                bounds = LonLatBounds{std::min(bounds->west, lon), std::min(bounds->south, lat),
                                      std::max(bounds->east, lon), std::max(bounds->north, lat)};
            }
        }
    }
    return bounds;
}

// Reports the reason and hands it back, so that the channel and `result.stopped` carry the same
// words.
std::string Stop(ReportChannel& channel, const std::string& reason) {
    Say(channel, "[ERROR] Tiles not written: %s\n", reason.c_str());
    return reason;
}

// Returns why the box cannot be used, or an empty string when it can, which includes no box being
// asked for.
std::string CheckedBox(const std::optional<LonLatBounds>& box) {
    if (!box) return std::string();
    // Asked first because a NaN makes each comparison below false and would otherwise pass them
    // all.
    const bool finite = std::isfinite(box->west) && std::isfinite(box->south) && std::isfinite(box->east) &&
                        std::isfinite(box->north);
    // West must be less than east, so a box across the 180 degree meridian, such as 170 to -170,
    // is refused.
    if (!finite || box->west >= box->east || box->south >= box->north || box->west < -180 || box->east > 180 ||
        box->south < -90 || box->north > 90) {
        return "the box W S E N must lie within -180 to 180 and -90 to 90 degrees, west of east and south of north";
    }
    // A box from 86 to 89 passes the test above yet holds no tile; one from 80 to 90 is accepted,
    // as part of it can be drawn.
    if (box->north <= -kMercatorLatitudeLimit || box->south >= kMercatorLatitudeLimit) {
        return "the box lies beyond the tiles' latitude limit of 85.05 degrees";
    }
    return std::string();
}

// Readers of the database for the threads that read charts' features at once, each its own
// connection, so that one thread's chart is read while another's is: a reader is opened when every
// one open is in use, and given back when its chart is read.
class FeatureReaders {
public:
    // Takes over the reader the charts were listed with, so a build that loads one chart at a time
    // opens no second connection.
    FeatureReaders(std::string path, std::string schema, std::unique_ptr<ChartRowsReader> first)
        : path_(std::move(path)), schema_(std::move(schema)) {
        idle_.push_back(std::move(first));
    }

    // The reader belongs to this call alone while it loads, and no lock is held meanwhile, so
    // charts load side by side.
    ChartFeatures Load(const TiledChart& chart) {
        std::unique_ptr<ChartRowsReader> reader = Take();
        try {
            ChartFeatures features = LoadFeatures(*reader, chart);
            GiveBack(std::move(reader));
            return features;
        } catch (...) {
            // The reader goes back to the idle ones on failure too, before the error passes on to
            // the caller.
            GiveBack(std::move(reader));
            throw;
        }
    }

private:
    std::unique_ptr<ChartRowsReader> Take() {
        {
            // The lock covers only the look at the idle readers and ends with this block, so a
            // thread opening a connection does not hold up the others.
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!idle_.empty()) {
                std::unique_ptr<ChartRowsReader> reader = std::move(idle_.back());
                idle_.pop_back();
                return reader;
            }
        }
        return OpenConvertedDatabase(path_, schema_);
    }

    void GiveBack(std::unique_ptr<ChartRowsReader> reader) {
        const std::lock_guard<std::mutex> lock(mutex_);
        idle_.push_back(std::move(reader));
    }

    std::string path_;
    std::string schema_;
    // Guards `idle_` alone; the path and schema do not change after construction and are read
    // without it.
    std::mutex mutex_;
    std::vector<std::unique_ptr<ChartRowsReader>> idle_;
};

}  // namespace

TileArchiveResult BuildTileArchive(const std::string& databasePath, const std::string& outPath,
                                   const TileArchiveOptions& options, ReportChannel& channel) {
    TileArchiveResult result;
    const bool pmtiles = EndsWith(outPath, ".pmtiles");
    if (!pmtiles && !EndsWith(outPath, ".mbtiles")) {
        result.stopped = Stop(channel, "the archive " + outPath + " must end in .pmtiles or .mbtiles");
        return result;
    }
    if (const std::string bad = CheckedBox(options.bbox); !bad.empty()) {
        result.stopped = Stop(channel, bad);
        return result;
    }
    std::vector<TiledChart> charts;
    std::string label;
    std::unique_ptr<ChartRowsReader> reader;
    try {
        reader = OpenConvertedDatabase(databasePath, options.schema);
        label = reader->Label();
        charts = LoadCharts(*reader, channel);
    } catch (const Error& error) {
        result.stopped = Stop(channel, error.what());
        return result;
    }
    if (charts.empty()) {
        result.stopped = Stop(channel, "the database " + label + " holds no chart to tile (charts need a scale or "
                                       "band, and features within the latitudes a Web Mercator map shows)");
        return result;
    }
    ArchiveExtent range = DefaultArchiveExtent(charts);
    // Each end may be set alone, so the range is checked only after both are settled: a least zoom
    // of 15 over a default last zoom of 14 is refused below.
    if (options.minZoom) range.minZoom = *options.minZoom;
    if (options.maxZoom) range.maxZoom = *options.maxZoom;
    range.bbox = options.bbox;
    if (range.minZoom < 0 || range.maxZoom > kDeepestZoom || range.minZoom > range.maxZoom) {
        result.stopped = Stop(channel, "the zooms " + std::to_string(range.minZoom) + " to " +
                                           std::to_string(range.maxZoom) + " are no range within 0 to " +
                                           std::to_string(kDeepestZoom));
        return result;
    }
    result.minZoom = range.minZoom;
    result.maxZoom = range.maxZoom;

    try {
        TileState state(outPath);
        const std::string settings = SettingsText(range, label);
        std::map<std::string, KeptChart> current;
        for (const TiledChart& chart : charts) current[chart.facts.name] = {FactsText(chart), chart.cover.coverage};
        // Held here for the rest of the build, since the changed covers keep pointers into this
        // map and into `current`.
        const std::map<std::string, KeptChart> kept = state.Charts();
        // The archive's absence forces a full build even when the settings agree. The selection
        // then stays empty.
        result.full = state.Settings() != settings || !std::filesystem::exists(outPath);
        TileSelection selection;
        if (!result.full) {
            std::map<std::string, const TiledChart*> loaded;
            for (const TiledChart& chart : charts) loaded[chart.facts.name] = &chart;
            // As it was: from the facts and coverage kept.
            const auto wasCover = [](const KeptChart& was) {
                const std::optional<int64_t> scale = FactNumber(was.facts, "scale");
                const std::optional<int64_t> band = FactNumber(was.facts, "band");
                const std::optional<ChartZoomRange> zooms = ZoomsOfChart(
                    scale, band ? std::optional<int>(static_cast<int>(*band)) : std::nullopt,
                    MiddleLatitude(was.coverage));
                // Without a scale or a known band this is 0, which counts as more detailed than
                // any chart, so TouchedTiles considers every chart that meets the old coverage.
                const int64_t usual = band ? ScaleOfBand(static_cast<int>(*band)).value_or(0) : 0;
                // When the old zooms cannot be told, the deepest zoom is assumed: too many tiles
                // are redone rather than too few.
                return ChangedCover{&was.coverage, scale.value_or(usual), zooms ? zooms->last : kDeepestZoom};
            };
            std::vector<ChangedCover> changed;
            for (const auto& [name, chart] : current) {
                const auto found = kept.find(name);
                // The facts text alone decides whether a chart changed.
                if (found != kept.end() && found->second.facts == chart.facts) continue;
                result.changedCharts.push_back(name);
                const TiledChart& now = *loaded.at(name);
                changed.push_back({&chart.coverage, now.cover.scale, now.zooms.last});
                // The old coverage counts as well as the new: where a chart has shrunk, the tiles
                // it left must be redrawn without it.
                if (found != kept.end()) changed.push_back(wasCover(found->second));
            }
            // Charts the database no longer holds: what they covered must be drawn again from the
            // charts that remain.
            for (const auto& [name, chart] : kept) {
                if (current.count(name) != 0) continue;
                result.changedCharts.push_back(name);
                changed.push_back(wasCover(chart));
            }
            if (changed.empty()) {
                result.unchanged = true;
                Say(channel, "Tiles %s are up to date: no chart changed\n", outPath.c_str());
                // Returns before the state is begun, so neither the state nor the archive is
                // touched, and the tile counts stay 0.
                return result;
            }
            selection = TouchedTiles(changed, charts, range);
        }

        state.Begin();
        // Old tiles go before new ones are made, so one that no chart fills any more does not
        // linger in the archive.
        state.ForgetTiles(selection);
        FeatureReaders readers(databasePath, options.schema, std::move(reader));
        const BuiltTiles built = BuildTiles(
            charts, range, selection, [&](const TiledChart& chart) { return readers.Load(chart); },
            channel, [&](const TileAddress& tile, std::string gzipped) { state.KeepTile(tile, gzipped); },
            options.threads);
        result.tilesBuilt = built.tiles;
        // Records what the next run compares with; it must be the same settings text and facts as
        // were compared above.
        state.KeepCharts(settings, current);

        std::unique_ptr<TileArchiveWriter> writer;
        if (pmtiles) {
            writer = std::make_unique<PmtilesWriter>(outPath, TileCompression::kGzip);
        } else {
            writer = std::make_unique<MbtilesWriter>(outPath);
        }
        // Goes over all the tiles kept, not only those just built, so `tilesInArchive` may far
        // exceed `tilesBuilt`.
        state.EachTile([&](const TileAddress& tile, std::string_view bytes) {
            writer->AddTile(tile, bytes);
            ++result.tilesInArchive;
            // Of tiles equally large, the first met is the one named.
            if (bytes.size() > result.largestTileBytes) {
                result.largestTileBytes = bytes.size();
                result.largestTile = TileName(tile);
            }
        });
        TilesetMetadata metadata;
        metadata.name = "qorvel charts";
        metadata.description = "Electronic navigational charts of " + label + ": the best chart at every zoom";
        std::set<int> lastZooms;
        for (const TiledChart& chart : charts) lastZooms.insert(LastZoomInRange(chart, range));
        metadata.vectorLayersJson = VectorLayersJson(range.minZoom, lastZooms);
        // The box asked for comes first; without one the bounds are those of the charts'
        // coverages.
        metadata.bounds = range.bbox ? range.bbox : CoveredBounds(charts);
        writer->Finish(metadata);
        state.Commit();
        std::error_code ignored;
        // The form taking an error code does not throw, so failing to read the size cannot mark an
        // archive already written as stopped.
        result.archiveBytes = static_cast<uint64_t>(std::filesystem::file_size(outPath, ignored));
    } catch (const TileError& error) {
        result.stopped = Stop(channel, error.what());
    } catch (const Error& error) {
        // Fields filled before the failure, such as the changed charts, keep their values, so a
        // caller must look at `stopped` first.
        result.stopped = Stop(channel, error.what());
    }
    return result;
}

}  // namespace qorvel
