#include "tiles/BestChart.h"

#include "geometry/AreaRepair.h"

#include <ogr_geometry.h>

#include <algorithm>
#include <memory>

namespace qorvel {

namespace {

using OgrGeometryPtr = std::unique_ptr<OGRGeometry>;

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
        if (valid.geometry == nullptr) {
            why = valid.leftOut;
            return nullptr;
        }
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
    std::vector<const ChartCover*> drawn;
    std::vector<const ChartCover*> filling;
    for (const ChartCover& chart : charts) (chart.firstZoom <= zoom ? drawn : filling).push_back(&chart);
    std::sort(drawn.begin(), drawn.end(), [](const ChartCover* a, const ChartCover* b) {
        return a->scale != b->scale ? a->scale < b->scale : a->chartId < b->chartId;
    });
    std::sort(filling.begin(), filling.end(), [](const ChartCover* a, const ChartCover* b) {
        if (a->firstZoom != b->firstZoom) return a->firstZoom < b->firstZoom;
        return a->scale != b->scale ? a->scale > b->scale : a->chartId < b->chartId;
    });

    ZoomShares result;
    OgrGeometryPtr taken;
    for (const auto* group : {&drawn, &filling}) {
        for (const ChartCover* chart : *group) {
            std::string why;
            const OgrGeometryPtr cover = ValidCoverage(chart->coverage, why);
            if (cover == nullptr) {
                result.leftOut.push_back("chart " + std::to_string(chart->chartId) + ": " + why);
                continue;
            }
            if (cover->IsEmpty()) continue;
            OgrGeometryPtr share(taken == nullptr ? cover->clone() : cover->Difference(taken.get()));
            if (share != nullptr) {
                Geometry area = PolygonsOf(*share);
                if (!area.Polygons().empty()) result.shares.push_back({chart->chartId, std::move(area)});
            }
            taken.reset(taken == nullptr ? cover->clone() : taken->Union(cover.get()));
            if (taken == nullptr) {
                result.leftOut.push_back("chart " + std::to_string(chart->chartId) +
                                         ": the coverage taken so far could not be merged with it");
                return result;
            }
        }
    }
    return result;
}

}  // namespace qorvel
