#include "tilebuild/BestChart.h"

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

struct ChartCovers::Prepared {
    const ChartCover* chart;
    OgrGeometryPtr cover;
    OGREnvelope box;
    // Its share from its last zoom on, the same at every zoom: its coverage less every more detailed one's.
    OgrGeometryPtr frozen;
};

namespace {

// The geometry less the union of those others whose extent meets its own: one overlay with their
// union (merged in a cascade) rather than one with each, which would grow with the square of their
// number where many finer charts lie inside a coarse one. Null where GEOS fails.
OgrGeometryPtr Less(const OGRGeometry& geometry, const OGREnvelope& box,
                    const std::vector<const OGRGeometry*>& others) {
    OGRMultiPolygon about;
    for (const OGRGeometry* other : others) {
        OGREnvelope otherBox;
        other->getEnvelope(&otherBox);
        if (!otherBox.Intersects(box)) continue;
        const OGRwkbGeometryType type = wkbFlatten(other->getGeometryType());
        if (type == wkbPolygon) {
            about.addGeometry(other);
        } else if (type == wkbMultiPolygon) {
            for (const OGRPolygon* member : *other->toMultiPolygon()) about.addGeometry(member);
        }
    }
    if (about.IsEmpty()) return OgrGeometryPtr(geometry.clone());
    OgrGeometryPtr merged(about.getNumGeometries() == 1 ? about.getGeometryRef(0)->clone() : about.UnionCascaded());
    if (merged == nullptr) return nullptr;
    return OgrGeometryPtr(geometry.Difference(merged.get()));
}

}  // namespace

ChartCovers::ChartCovers(const std::vector<ChartCover>& charts) {
    std::vector<const ChartCover*> byDetail;
    for (const ChartCover& chart : charts) byDetail.push_back(&chart);
    std::sort(byDetail.begin(), byDetail.end(), [](const ChartCover* a, const ChartCover* b) {
        return a->scale != b->scale ? a->scale < b->scale : a->chartId < b->chartId;
    });
    for (const ChartCover* chart : byDetail) {
        std::string why;
        OgrGeometryPtr cover = ValidCoverage(chart->coverage, why);
        if (cover == nullptr) {
            leftOut_.push_back("chart " + std::to_string(chart->chartId) + ": " + why);
            continue;
        }
        if (cover->IsEmpty()) continue;
        OGREnvelope box;
        cover->getEnvelope(&box);
        byDetail_.push_back(std::make_unique<Prepared>(Prepared{chart, std::move(cover), box, nullptr}));
    }
    std::vector<const OGRGeometry*> detailed;
    for (const auto& chart : byDetail_) {
        chart->frozen = Less(*chart->cover, chart->box, detailed);
        detailed.push_back(chart->cover.get());
    }
}

ChartCovers::~ChartCovers() = default;

ZoomShares ChartCovers::SharesAt(int zoom, const std::function<bool(int32_t chartId)>& wanted) const {
    // The order the charts take their shares in: those drawn, most detailed first, then those filling in.
    std::vector<const Prepared*> order;
    std::vector<const Prepared*> filling;
    for (const auto& chart : byDetail_) (chart->chart->firstZoom > zoom ? filling : order).push_back(chart.get());
    std::sort(filling.begin(), filling.end(), [](const Prepared* a, const Prepared* b) {
        if (a->chart->firstZoom != b->chart->firstZoom) return a->chart->firstZoom < b->chart->firstZoom;
        return a->chart->scale != b->chart->scale ? a->chart->scale > b->chart->scale
                                                  : a->chart->chartId < b->chart->chartId;
    });
    order.insert(order.end(), filling.begin(), filling.end());
    // Past its last zoom a drawn chart's share no longer depends on the others'.
    const auto frozen = [zoom](const Prepared& chart) {
        return chart.chart->firstZoom <= zoom && zoom >= chart.chart->lastZoom;
    };
    // A share is cut from the shares given before it that meet its extent: a wanted chart needs those,
    // and they theirs. Each is then cut from just what it would be cut from among all.
    std::vector<bool> needed(order.size(), !wanted);
    if (wanted) {
        for (size_t i = 0; i < order.size(); ++i) needed[i] = wanted(order[i]->chart->chartId);
        for (size_t i = order.size(); i-- > 0;) {
            if (!needed[i] || frozen(*order[i])) continue;
            for (size_t j = 0; j < i; ++j) {
                if (!needed[j] && order[j]->box.Intersects(order[i]->box)) needed[j] = true;
            }
        }
    }

    ZoomShares result;
    // The shares given so far, with their extents: a chart's share is its coverage less those it meets, so
    // that the work grows with the charts about it, not with all of them.
    std::vector<std::pair<OGREnvelope, OgrGeometryPtr>> given;
    const auto give = [&](const Prepared& chart, OgrGeometryPtr part) {
        if (part == nullptr) {
            result.leftOut.push_back("chart " + std::to_string(chart.chart->chartId) +
                                     ": its share could not be cut from the charts about it");
            return;
        }
        Geometry area = PolygonsOf(*part);
        if (area.Polygons().empty()) return;
        result.shares.push_back({chart.chart->chartId, std::move(area)});
        OGREnvelope box;
        part->getEnvelope(&box);
        given.emplace_back(box, std::move(part));
    };
    const auto givenAbout = [&](const OGREnvelope& box) {
        std::vector<const OGRGeometry*> about;
        for (const auto& [shareBox, share] : given) {
            if (shareBox.Intersects(box)) about.push_back(share.get());
        }
        return about;
    };
    for (size_t i = 0; i < order.size(); ++i) {
        if (!needed[i]) continue;
        const Prepared& chart = *order[i];
        if (frozen(chart)) {
            // Past its last zoom: its coverage less every more detailed chart's, drawn yet or not.
            give(chart, chart.frozen == nullptr ? nullptr : OgrGeometryPtr(chart.frozen->clone()));
        } else {
            give(chart, Less(*chart.cover, chart.box, givenAbout(chart.box)));
        }
    }
    return result;
}

ZoomShares SharesAtZoom(const std::vector<ChartCover>& charts, int zoom) {
    const ChartCovers covers(charts);
    ZoomShares result = covers.SharesAt(zoom);
    result.leftOut.insert(result.leftOut.begin(), covers.LeftOut().begin(), covers.LeftOut().end());
    return result;
}

}  // namespace qorvel
