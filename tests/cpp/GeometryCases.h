// A table of geometries of every kind the stored tables hold and a few they do not (z on lines, collections),
// shared by the tests of each encoding and of the reader that reads them back.
#pragma once

#include "geometry/Geometry.h"

#include <functional>
#include <optional>
#include <vector>

namespace qorvel {
namespace testing {

// Gives one closed ring as flat x, y pairs: five vertices in ten numbers, the first repeated at
// the end, counter-clockwise from the lower left corner. Square(2, 3) is 2 3, 3 3, 3 4, 2 4, 2 3.
inline Coordinates Square(double x0, double y0) { return {x0, y0, x0 + 1, y0, x0 + 1, y0 + 1, x0, y0 + 1, x0, y0}; }

// One row of the table. `fill` gets a geometry whose dimension and declared type are already set,
// so it only adds parts.
struct GeometryCase {
    const char* name;
    std::optional<GeometryType> declared;
    std::function<void(Geometry&)> fill;
    // Has to agree with what `fill` writes: three numbers a vertex when true, two when false. A
    // line of two vertices is then six numbers instead of four.
    bool withDepth = false;
};

// The table is built on the first call and shared from then on. The lambdas capture nothing and
// write only to their argument, so a case can be made again and again with the same result.
inline const std::vector<GeometryCase>& Cases() {
    static const std::vector<GeometryCase> cases = {
        {"point", std::nullopt, [](Geometry& g) { g.AddPoint(-70.5, 42.25); }},
        {"sounding", std::nullopt, [](Geometry& g) { g.AddPoint(-70.5, 42.25, 12.3); }, true},
        {"two soundings", std::nullopt, [](Geometry& g) { g.AddPoint(1, 2, 3); g.AddPoint(4, 5, 6); }, true},
        {"declared multi-point of one sounding", GeometryType::kMultiPoint, [](Geometry& g) { g.AddPoint(1, 2, 3); },
         true},
        {"line", std::nullopt, [](Geometry& g) { g.AddLine(3) = {0, 0, 1, 2, 2, 4}; }},
        {"line with depth", std::nullopt, [](Geometry& g) { g.AddLine(2) = {0, 0, 5, 1, 2, 6}; }, true},
        {"declared multi-linestring of one line", GeometryType::kMultiLineString,
         [](Geometry& g) { g.AddLine(2) = {0, 0, 1, 1}; }},
        {"two lines", GeometryType::kMultiLineString,
         [](Geometry& g) { g.AddLine(2) = {0, 0, 1, 1}; g.AddLine(2) = {-5, 3, 7, -2}; }},
        {"polygon with a hole", std::nullopt,
         [](Geometry& g) {
             // The first ring pushed is the exterior and the later ones are its holes. AsGaia
             // relies on that order.
             Polygon& polygon = g.AddPolygon();
             polygon.push_back(Square(0, 0));
             polygon.push_back({0.2, 0.2, 0.4, 0.2, 0.3, 0.4, 0.2, 0.2});
         }},
        // An assembled area's later ring need not lie inside the first: the extent is the exterior's.
        {"polygon whose second ring lies outside", std::nullopt,
         [](Geometry& g) {
             Polygon& polygon = g.AddPolygon();
             polygon.push_back(Square(0, 0));
             polygon.push_back(Square(10, 10));
         }},
        {"point and line", std::nullopt,
         [](Geometry& g) {
             g.AddPoint(3, 4);
             g.AddLine(2) = {0, 0, 1, 1};
         }},
        {"two polygons", std::nullopt,
         [](Geometry& g) {
             g.AddPolygon().push_back(Square(0, 0));
             g.AddPolygon().push_back(Square(5, 5));
         }},
        {"declared multi-polygon of one", GeometryType::kMultiPolygon,
         [](Geometry& g) { g.AddPolygon().push_back(Square(-180, 89)); }},
        {"point, line and polygon", std::nullopt,
         [](Geometry& g) {
             g.AddPoint(3, 4);
             g.AddLine(2) = {0, 0, 1, 1};
             g.AddPolygon().push_back(Square(7, 7));
         }},
        {"declared collection of one point", GeometryType::kCollection, [](Geometry& g) { g.AddPoint(3, 4); }},
        {"declared collection of two lines", GeometryType::kCollection,
         [](Geometry& g) { g.AddLine(2) = {0, 0, 1, 1}; g.AddLine(2) = {2, 2, 3, 3}; }},
    };
    return cases;
}

// The dimension comes first because it is chosen when the geometry is constructed, then the
// declared type, then the parts. A case without a declared type leaves the kind to follow from its
// contents.
inline Geometry Made(const GeometryCase& c) {
    Geometry geometry = c.withDepth ? Geometry::WithDepth() : Geometry::Flat();
    if (c.declared) geometry.Declare(*c.declared);
    c.fill(geometry);
    return geometry;
}

}  // namespace testing
}  // namespace qorvel
