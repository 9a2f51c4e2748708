/*
 * Divides the ground at one zoom among the charts, so that each place goes to one of them. Charts
 * already drawn at the zoom choose first, the most detailed leading, and each gets its repaired
 * coverage less what is held back from it. Charts that start at deeper zooms then fill the gaps.
 * The running unions of coverage make the order of the charts decisive, and a union that fails
 * ends the division with the shares found so far.
 */
#include "tiles/BestChart.h"

#include "geometry/AreaRepair.h"

#include <ogr_geometry.h>

#include <algorithm>
#include <memory>

namespace qorvel {

namespace {

using OgrGeometryPtr = std::unique_ptr<OGRGeometry>;

// Keeps only x and y: with 3 dimensions it reads values 0 and 1, then 3 and 4.
OGRLinearRing RingOf(const Coordinates& coordinates, size_t dimensions) {
    OGRLinearRing ring;
    for (size_t i = 0; i + 1 < coordinates.size(); i += dimensions) ring.addPoint(coordinates[i], coordinates[i + 1]);
    return ring;
}

// The coverage's polygons as one valid OGR geometry; null, with why, when it cannot be made valid.
OgrGeometryPtr ValidCoverage(const Geometry& coverage, std::string& why) {
    auto all = std::make_unique<OGRMultiPolygon>();
    for (const Polygon& rings : coverage.Polygons()) {
        OGRPolygon polygon;
        for (const Coordinates& ring : rings) {
            OGRLinearRing copy = RingOf(ring, coverage.Dimensions());
            polygon.addRing(&copy);
        }
        const ValidArea valid = MakeAreaValid(polygon);
        // One polygon that cannot be repaired gives up the whole coverage, not just its own part.
        if (valid.geometry == nullptr) {
            why = valid.leftOut;
            return nullptr;
        }
        // If every polygon is empty the result is an empty geometry, not null, and SharesAtZoom
        // passes over the chart without a line.
        if (valid.geometry->IsEmpty()) continue;
        const OGRGeometry* made = valid.geometry;
        if (wkbFlatten(made->getGeometryType()) == wkbPolygon) {
            all->addGeometry(made);
        } else if (wkbFlatten(made->getGeometryType()) == wkbMultiPolygon) {
            for (const OGRPolygon* member : *made->toMultiPolygon()) all->addGeometry(member);
        }
    }
    // Polygons of one coverage may overlap one another: their union is the chart's cover.
    OgrGeometryPtr merged(all->IsEmpty() ? all->clone() : all->UnionCascaded());
    if (merged == nullptr) {
        why = "its coverage could not be merged";
        return nullptr;
    }
    return merged;
}

// Puts the outer ring first and the holes after it, an order ShareBox relies on when it reads only
// the front ring. The polygon must not be empty, as its exterior ring is used unchecked.
void AddPolygon(const OGRPolygon& polygon, Geometry& into) {
    Polygon& target = into.AddPolygon();
    const auto add = [&target](const OGRLinearRing& ring) {
        Coordinates coordinates;
        for (int i = 0; i < ring.getNumPoints(); ++i) coordinates.insert(coordinates.end(), {ring.getX(i), ring.getY(i)});
        target.push_back(std::move(coordinates));
    };
    add(*polygon.getExteriorRing());
    for (int i = 0; i < polygon.getNumInteriorRings(); ++i) add(*polygon.getInteriorRing(i));
}

// The polygons of an overlay's result; lines and points where shares only touch are no area.
Geometry PolygonsOf(const OGRGeometry& geometry) {
    Geometry polygons = Geometry::Flat();
    polygons.Declare(GeometryType::kMultiPolygon);
    const OGRwkbGeometryType type = wkbFlatten(geometry.getGeometryType());
    if (type == wkbPolygon) {
        if (!geometry.IsEmpty()) AddPolygon(*geometry.toPolygon(), polygons);
    } else if (type == wkbMultiPolygon || type == wkbGeometryCollection) {
        for (const OGRGeometry* member : *geometry.toGeometryCollection()) {
            if (wkbFlatten(member->getGeometryType()) == wkbPolygon && !member->IsEmpty()) {
                AddPolygon(*member->toPolygon(), polygons);
            }
        }
    }
    return polygons;
}

}  // namespace

ZoomShares SharesAtZoom(const std::vector<ChartCover>& charts, int zoom) {
    const auto moreDetailed = [](const ChartCover* a, const ChartCover* b) {
        // A smaller denominator is more detailed, so 1:12,000 precedes 1:45,000. The id settles
        // ties, which keeps the shares independent of the input order.
        return a->scale != b->scale ? a->scale < b->scale : a->chartId < b->chartId;
    };
    std::vector<const ChartCover*> byDetail;
    for (const ChartCover& chart : charts) byDetail.push_back(&chart);
    std::sort(byDetail.begin(), byDetail.end(), moreDetailed);
    std::vector<const ChartCover*> filling;
    for (const ChartCover* chart : byDetail) {
        if (chart->firstZoom > zoom) filling.push_back(chart);
    }
    // The chart soonest to be drawn fills first: at zoom 8, one starting at 9 goes before one
    // starting at 12. Between equal starts the coarser scale leads.
    std::sort(filling.begin(), filling.end(), [](const ChartCover* a, const ChartCover* b) {
        if (a->firstZoom != b->firstZoom) return a->firstZoom < b->firstZoom;
        return a->scale != b->scale ? a->scale > b->scale : a->chartId < b->chartId;
    });

    ZoomShares result;
    // What the charts given shares so far took, and the coverage of every chart more detailed than
    // the one at hand (drawn or not), which a chart past its last zoom leaves to them.
    OgrGeometryPtr taken;
    OgrGeometryPtr detailedCover;
    const auto merge = [](OgrGeometryPtr& into, const OGRGeometry& more) {
        into.reset(into == nullptr ? more.clone() : into->Union(&more));
        return into != nullptr;
    };
    const auto share = [&](const ChartCover& chart, const OGRGeometry& cover, bool frozen) -> bool {
        // A chart at or past its last zoom loses the cover of every more detailed chart, drawn or
        // not. That cover does not depend on the zoom, so its share stays the same at deeper
        // zooms, where its last tiles are enlarged. Example: at zoom 12, a chart ending at 10
        // leaves out the area of a finer chart starting at 13, which that chart then fills.
        const OGRGeometry* without = frozen ? detailedCover.get() : taken.get();
        OgrGeometryPtr part(without == nullptr ? cover.clone() : cover.Difference(without));
        if (part == nullptr) return true;
        Geometry area = PolygonsOf(*part);
        if (!area.Polygons().empty()) result.shares.push_back({chart.chartId, std::move(area)});
        if (!merge(taken, *part)) {
            result.leftOut.push_back("chart " + std::to_string(chart.chartId) +
                                     ": the coverage taken so far could not be merged with it");
            return false;
        }
        return true;
    };
    // The more detailed coverage is merged only while a chart past its last zoom is still to come.
    const auto frozen = [zoom](const ChartCover* chart) { return chart->firstZoom <= zoom && zoom >= chart->lastZoom; };
    // With charts A, B, C by detail and only B past its last zoom, the count is 1 at A, which is
    // merged, and 0 from B on, so no further unions are made.
    auto frozenToCome = std::count_if(byDetail.begin(), byDetail.end(), frozen);
    for (const ChartCover* chart : byDetail) {
        if (frozen(chart)) --frozenToCome;
        std::string why;
        const OgrGeometryPtr cover = ValidCoverage(chart->coverage, why);
        if (cover == nullptr) {
            result.leftOut.push_back("chart " + std::to_string(chart->chartId) + ": " + why);
            continue;
        }
        if (cover->IsEmpty()) continue;
        if (chart->firstZoom <= zoom && !share(*chart, *cover, frozen(chart))) return result;
        // Merged after the chart's own share is cut, or the chart would be subtracted from itself.
        // Charts not yet drawn are merged too.
        if (frozenToCome > 0 && !merge(detailedCover, *cover)) {
            result.leftOut.push_back("chart " + std::to_string(chart->chartId) +
                                     ": the coverage of the charts more detailed could not be merged with it");
            return result;
        }
    }
    for (const ChartCover* chart : filling) {
        std::string why;
        const OgrGeometryPtr cover = ValidCoverage(chart->coverage, why);
        // No line is added here, since the loop above has already reported each coverage that
        // failed.
        if (cover == nullptr || cover->IsEmpty()) continue;
        if (!share(*chart, *cover, false)) return result;
    }
    return result;
}

}  // namespace qorvel
