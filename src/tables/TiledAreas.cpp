#include "tables/TiledAreas.h"

#include "geometry/AreaRepair.h"

#include <ogr_api.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

namespace qorvel {

namespace {

// The grid's constants, used exactly as the tables written so far were made with them:
// 0.785398 and 1.5707963705062866 stand where pi/4 and pi/2 would, so the inverse formula's
// tile edges differ from the forward mapping by a few ten-thousandths of a degree.
constexpr double kRadius = 6378137.0;
constexpr double kHalfCircumference = 20037508.342789244;
constexpr double kCircumference = 40075016.68557849;
constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr double kLatitudeLimit = 1.4844222297453322;
constexpr double kQuarterTurn = 0.785398;
constexpr double kSouthernArgument = 0.04318688512733393;
constexpr double kNorthernArgument = 1.527609114872666;
constexpr double kHalfTurn = 1.5707963705062866;

double TilesEachWay(int32_t level) {
    return static_cast<double>(static_cast<uint32_t>(1) << (static_cast<uint32_t>(level) % 32));
}

// A double truncated toward zero; values no int can hold are pinned to its range.
int32_t Truncate(double value) {
    if (!(value > -2147483648.0)) return INT32_MIN;
    if (!(value < 2147483647.0)) return INT32_MAX;
    return static_cast<int32_t>(value);
}

using OgrGeometryPtr = std::unique_ptr<OGRGeometry>;

struct PreparedDeleter {
    void operator()(OGRPreparedGeometry* prepared) const { OGRDestroyPreparedGeometry(prepared); }
};
// The area prepared once for many "does this tile reach it" tests.
using PreparedArea = std::unique_ptr<OGRPreparedGeometry, PreparedDeleter>;

// The column of a longitude on a grid of n columns, not yet rounded.
double ColumnOf(double lon, double n) { return (lon * kDegreesToRadians * kRadius + kHalfCircumference) / (kCircumference / n); }

// A piece's longitude: moved by whole turns into the column's place on the grid, and kept in
// -180 to 180 also where the tile edges' own rounding would step a hair beyond.
double PieceLongitude(double lon, double shift) { return std::fmax(-180.0, std::fmin(180.0, lon + shift)); }

Coordinates ShiftedRing(const OGRLinearRing& ring, double lonShift) {
    Coordinates coordinates;
    coordinates.reserve(2 * static_cast<size_t>(ring.getNumPoints()));
    for (int i = 0; i < ring.getNumPoints(); ++i) {
        coordinates.insert(coordinates.end(), {PieceLongitude(ring.getX(i), lonShift), ring.getY(i)});
    }
    return coordinates;
}

void AddPolygon(const OGRPolygon& polygon, double lonShift, Geometry& collection) {
    const OGRLinearRing* exterior = polygon.getExteriorRing();
    if (exterior == nullptr || exterior->IsEmpty()) return;
    Polygon& target = collection.AddPolygon();
    target.push_back(ShiftedRing(*exterior, lonShift));
    for (int h = 0; h < polygon.getNumInteriorRings(); ++h) target.push_back(ShiftedRing(*polygon.getInteriorRing(h), lonShift));
}

// Every polygon of an intersection result into the collection.
void AddPolygons(const OGRGeometry& intersection, double lonShift, Geometry& collection) {
    switch (wkbFlatten(intersection.getGeometryType())) {
        case wkbPolygon:
            AddPolygon(*intersection.toPolygon(), lonShift, collection);
            break;
        case wkbMultiPolygon:
            for (const OGRPolygon* member : *intersection.toMultiPolygon()) AddPolygon(*member, lonShift, collection);
            break;
        case wkbGeometryCollection:
            // An area that both overlaps the tile and touches it elsewhere: keep the overlap.
            for (const OGRGeometry* member : *intersection.toGeometryCollection()) {
                if (wkbFlatten(member->getGeometryType()) == wkbPolygon) {
                    AddPolygon(*member->toPolygon(), lonShift, collection);
                }
            }
            break;
        default:
            break;  // a touch along the border, or nothing
    }
}

// The edges of column x and row y, which may lie outside the grid (a column east of 180
// degrees, for an area of a cell that crosses that meridian).
LonLatBounds BoundsOfColumnAndRow(double x, double y, int32_t level) {
    const double n = TilesEachWay(level);
    const double w = kCircumference / n;
    const double l = std::log(std::tan(kSouthernArgument)) * kRadius;
    const double m = (std::log(std::tan(kNorthernArgument)) * kRadius - l) / n;
    const auto longitude = [&](double column) { return (column * w - kHalfCircumference) / kRadius * kRadiansToDegrees; };
    const auto latitude = [&](double row) {
        return (2.0 * std::atan(std::exp((row * m + l) / kRadius)) - kHalfTurn) * kRadiansToDegrees;
    };
    return LonLatBounds{longitude(x), latitude(y), longitude(x + 1.0), latitude(y + 1.0)};
}

// A tile as the grid's own formulas number it: rows counted northward from the southern limit.
struct SouthCountedTile {
    int32_t x, y;
};

// Neither number is clamped: longitude 180 gives x = 2^level, and the northern limit can give y = 2^level.
SouthCountedTile SouthCountedTileOf(double lon, double lat, int32_t level) {
    const double n = TilesEachWay(level);
    const double x = ColumnOf(lon, n);
    const double phi = std::fmax(-kLatitudeLimit, std::fmin(kLatitudeLimit, lat * kDegreesToRadians));
    const double s = std::log(std::tan(kSouthernArgument));
    const double t = std::log(std::tan(kNorthernArgument));
    const double f = std::log(std::tan(phi * 0.5 + kQuarterTurn));
    const double y = (f * kRadius - s * kRadius) / ((t * kRadius - s * kRadius) / n);
    return SouthCountedTile{Truncate(x), Truncate(y)};
}

// A row counted from the other end of the grid's 2^level rows (from the south to from the north, or back).
int32_t RowFromOtherEnd(int64_t row, int32_t level) {
    return static_cast<int32_t>(static_cast<int64_t>(TilesEachWay(level)) - 1 - row);
}

// The tiles to visit for an envelope, rows counted from the south. Rows stay on the grid. Columns may run past either
// end of it, since an area of a cell that crosses 180 degrees lies partly beyond 180, but
// never over more than the grid's width, so that no column is met twice once wrapped and no
// absurd longitude can make the loop unbounded.
struct ColumnsAndRows {
    int64_t firstX, lastX, firstY, lastY;
};

ColumnsAndRows TilesOfEnvelope(const OGREnvelope& envelope, int32_t level) {
    const int64_t n = static_cast<int64_t>(TilesEachWay(level));
    const SouthCountedTile lo = SouthCountedTileOf(envelope.MinX, envelope.MinY, level);
    const SouthCountedTile hi = SouthCountedTileOf(envelope.MaxX, envelope.MaxY, level);
    // West of -180 degrees the column is rounded down, not toward zero, so that a part lying
    // there gets the column it lies in.
    const double westColumn = std::floor(ColumnOf(envelope.MinX, static_cast<double>(n)));
    const double nd = static_cast<double>(n);
    const int64_t firstX = static_cast<int64_t>(std::fmax(-nd, std::fmin(2.0 * nd - 1.0, westColumn)));
    return ColumnsAndRows{firstX, std::min<int64_t>(hi.x, firstX + n - 1), std::clamp<int64_t>(lo.y, 0, n - 1),
                     std::clamp<int64_t>(hi.y, 0, n - 1)};
}

// Whole turns between a column and its place on the grid (0 to n - 1): negative east of the
// grid, positive west of it.
int64_t TurnsToGrid(int64_t x, int64_t n) { return x >= n ? -(x / n) : (x < 0 ? (n - 1 - x) / n : 0); }

bool AllCoordinatesFinite(const OGRPolygon& polygon) {
    for (const OGRLinearRing* ring : polygon) {
        for (int i = 0; i < ring->getNumPoints(); ++i) {
            if (!std::isfinite(ring->getX(i)) || !std::isfinite(ring->getY(i))) return false;
        }
    }
    return true;
}

// The columns of one row that may hold a piece of the area.
struct ColumnSpan {
    int64_t first = INT64_MAX;
    int64_t last = INT64_MIN;
    bool Holds(int64_t x) const { return x >= first && x <= last; }
    void Add(int64_t west, int64_t east) {
        first = std::min(first, west);
        last = std::max(last, east);
    }
};

// Calls visit with every ring of a polygon or multipolygon.
template <class Visit>
void EachRing(const OGRGeometry& shape, Visit visit) {
    const auto rings = [&](const OGRPolygon& polygon) {
        for (const OGRLinearRing* ring : polygon) visit(*ring);
    };
    if (wkbFlatten(shape.getGeometryType()) == wkbPolygon) {
        rings(*shape.toPolygon());
    } else if (wkbFlatten(shape.getGeometryType()) == wkbMultiPolygon) {
        for (const OGRPolygon* polygon : *shape.toMultiPolygon()) rings(*polygon);
    }
}

// For each row of the range (counted from its first), the columns from the westernmost to the
// easternmost that the area's boundary reaches within the row's band of latitudes, one more
// each way for the rounding between the forward and the inverse tile formulas. A row holds a
// part of the area only between its boundary's crossings of that row, so no tile the area
// reaches lies outside its row's span: the tiles of the bounding box beyond it need no test.
// Its cost grows with the segments and the rows each spans, not with the bounding box.
std::vector<ColumnSpan> ColumnSpansOfRows(const OGRGeometry& shape, const ColumnsAndRows& range, int32_t level) {
    const size_t rows = static_cast<size_t>(range.lastY - range.firstY + 1);
    // The southern edge of each row, then the northern edge of the last, as its tiles have them.
    std::vector<double> edges(rows + 1);
    for (size_t r = 0; r <= rows; ++r) {
        edges[r] = BoundsOfColumnAndRow(0.0, static_cast<double>(range.firstY) + static_cast<double>(r), level).south;
    }
    const double n = TilesEachWay(level);
    // Far beyond the range's columns either way, and within what an int64_t holds.
    const auto column = [n](double lon) {
        return static_cast<int64_t>(std::floor(std::fmax(-3.0 * n, std::fmin(4.0 * n, ColumnOf(lon, n)))));
    };
    std::vector<ColumnSpan> spans(rows);
    EachRing(shape, [&](const OGRLinearRing& ring) {
        for (int i = 0; i + 1 < ring.getNumPoints(); ++i) {
            const double x0 = ring.getX(i), y0 = ring.getY(i), x1 = ring.getX(i + 1), y1 = ring.getY(i + 1);
            const double south = std::fmin(y0, y1);
            const double north = std::fmax(y0, y1);
            if (north < edges.front() || south > edges.back()) continue;
            // The first row whose northern edge is not south of the segment, up to the last
            // row whose southern edge is not north of it.
            const size_t firstRow = static_cast<size_t>(std::lower_bound(edges.begin() + 1, edges.end(), south) -
                                                        (edges.begin() + 1));
            const size_t lastRow =
                static_cast<size_t>(std::upper_bound(edges.begin(), edges.end() - 1, north) - edges.begin()) - 1;
            for (size_t r = firstRow; r <= lastRow && r < rows; ++r) {
                const double low = std::fmax(south, edges[r]);
                const double high = std::fmin(north, edges[r + 1]);
                const auto lonAt = [&](double lat) { return x0 + (lat - y0) * (x1 - x0) / (y1 - y0); };
                const double a = y0 == y1 ? x0 : lonAt(low);
                const double b = y0 == y1 ? x1 : lonAt(high);
                spans[r].Add(column(std::fmin(a, b)) - 1, column(std::fmax(a, b)) + 1);
            }
        }
    });
    return spans;
}

OGRPolygon TilePolygon(const LonLatBounds& b) {
    OGRLinearRing ring;
    ring.addPoint(b.west, b.south);
    ring.addPoint(b.east, b.south);
    ring.addPoint(b.east, b.north);
    ring.addPoint(b.west, b.north);
    ring.closeRings();
    OGRPolygon tile;
    tile.addRing(&ring);
    return tile;
}

// The edges of a box of tiles: the western and southern edges of its first tile, the eastern and
// northern of its last, each as the tiles themselves have it, so that halves meet without a gap.
LonLatBounds BoundsOfBox(const ColumnsAndRows& box, int32_t level) {
    const LonLatBounds first = BoundsOfColumnAndRow(static_cast<double>(box.firstX), static_cast<double>(box.firstY), level);
    const LonLatBounds last = BoundsOfColumnAndRow(static_cast<double>(box.lastX), static_cast<double>(box.lastY), level);
    return LonLatBounds{first.west, first.south, last.east, last.north};
}

// Whether a part of a box covers all of it: one polygon without holes, of the box's whole area.
bool Fills(const OGRGeometry& part, const OGRPolygon& box) {
    if (wkbFlatten(part.getGeometryType()) != wkbPolygon || part.toPolygon()->getNumInteriorRings() != 0) return false;
    return part.toPolygon()->get_Area() >= box.get_Area() * (1.0 - 1e-12);
}

// Above this many pairs of the area's vertices and the tiles it may reach, cutting each tile from
// the whole area costs seconds: such an area (a large one, or a damaged one made valid) is cut by
// halving instead. Every area of the cells at hand is far below it, and keeps its pieces exactly.
constexpr double kMostVertexTilePairsCutDirectly = 4e6;

size_t VertexCount(const OGRGeometry& shape) {
    size_t count = 0;
    EachRing(shape, [&count](const OGRLinearRing& ring) { count += static_cast<size_t>(ring.getNumPoints()); });
    return count;
}

// The tiles of the range that the rows' spans hold.
uint64_t CandidateTiles(const std::vector<ColumnSpan>& spans, const ColumnsAndRows& range) {
    uint64_t count = 0;
    for (const ColumnSpan& span : spans) {
        const int64_t first = std::max(span.first, range.firstX);
        const int64_t last = std::min(span.last, range.lastX);
        if (first <= last) count += static_cast<uint64_t>(last - first + 1);
    }
    return count;
}

// The polygons of the intersection as the piece of tile (x, y), its column wrapped onto the grid
// and its longitudes moved with it; nothing when the intersection holds no polygon.
void AddPiece(OgrGeometryPtr intersection, int64_t x, int64_t y, int64_t n, int32_t level,
              std::vector<TilePiece>& pieces) {
    if (intersection == nullptr) return;
    const int64_t turns = TurnsToGrid(x, n);
    Geometry collection = Geometry::Flat();
    collection.Declare(GeometryType::kMultiPolygon);
    AddPolygons(*intersection, 360.0 * static_cast<double>(turns), collection);
    if (!collection.Polygons().empty()) {
        const TileAddress tile{level, static_cast<int32_t>(x + turns * n), RowFromOtherEnd(y, level)};
        pieces.push_back(TilePiece{std::move(collection), tile});
    }
}

// Cuts the area against each tile its row's span holds and the area reaches, in x-then-y order.
void CutTileByTile(const OGRGeometry& shape, const ColumnsAndRows& range, const std::vector<ColumnSpan>& spans,
                   int32_t level, std::vector<TilePiece>& pieces) {
    const int64_t n = static_cast<int64_t>(TilesEachWay(level));
    // A tile the area does not reach would only yield an empty intersection: skip it, and
    // compute the intersection for every tile that the area reaches.
    const PreparedArea prepared(OGRCreatePreparedGeometry(OGRGeometry::ToHandle(const_cast<OGRGeometry*>(&shape))));
    for (int64_t x = range.firstX; x <= range.lastX; ++x) {
        for (int64_t y = range.firstY; y <= range.lastY; ++y) {
            if (!spans[static_cast<size_t>(y - range.firstY)].Holds(x)) continue;
            OGRPolygon tile = TilePolygon(BoundsOfColumnAndRow(static_cast<double>(x), static_cast<double>(y), level));
            if (prepared != nullptr && !OGRPreparedGeometryIntersects(prepared.get(), OGRGeometry::ToHandle(&tile))) {
                continue;
            }
            AddPiece(OgrGeometryPtr(shape.Intersection(&tile)), x, y, n, level, pieces);
        }
    }
}

// Cuts the area by halving the range of tiles, each half cut from the part of its parent, down to
// single tiles: every cut is of a part no larger than its box, so the cost grows with the area's
// vertices times the depth of the halving, and with its tiles, not with their product. A part that
// fills its box fills each of its tiles, which take their squares without further cuts.
void CutByHalves(const OGRGeometry& shape, const ColumnsAndRows& range, int32_t level, std::vector<TilePiece>& pieces) {
    std::map<std::pair<int64_t, int64_t>, OgrGeometryPtr> byTile;  // x, then y: the pieces' order
    const auto cut = [&](const auto& self, const OGRGeometry& part, const ColumnsAndRows& box) -> void {
        OGRPolygon boxPolygon = TilePolygon(BoundsOfBox(box, level));
        OgrGeometryPtr inBox(part.Intersection(&boxPolygon));
        if (inBox == nullptr || inBox->IsEmpty()) return;
        if (box.firstX == box.lastX && box.firstY == box.lastY) {
            byTile[{box.firstX, box.firstY}] = std::move(inBox);
            return;
        }
        if (Fills(*inBox, boxPolygon)) {
            for (int64_t x = box.firstX; x <= box.lastX; ++x) {
                for (int64_t y = box.firstY; y <= box.lastY; ++y) {
                    byTile[{x, y}] = OgrGeometryPtr(
                        TilePolygon(BoundsOfColumnAndRow(static_cast<double>(x), static_cast<double>(y), level)).clone());
                }
            }
            return;
        }
        ColumnsAndRows first = box;
        ColumnsAndRows second = box;
        if (box.lastX - box.firstX >= box.lastY - box.firstY) {
            first.lastX = box.firstX + (box.lastX - box.firstX) / 2;
            second.firstX = first.lastX + 1;
        } else {
            first.lastY = box.firstY + (box.lastY - box.firstY) / 2;
            second.firstY = first.lastY + 1;
        }
        self(self, *inBox, first);
        self(self, *inBox, second);
    };
    cut(cut, shape, range);
    const int64_t n = static_cast<int64_t>(TilesEachWay(level));
    for (auto& [tile, geometry] : byTile) AddPiece(std::move(geometry), tile.first, tile.second, n, level, pieces);
}

}  // namespace

TileAddress TableGridTile(double lon, double lat, int32_t level) {
    const SouthCountedTile tile = SouthCountedTileOf(lon, lat, level);
    return TileAddress{level, tile.x, RowFromOtherEnd(tile.y, level)};
}

LonLatBounds TableGridBounds(const TileAddress& tile) {
    return BoundsOfColumnAndRow(tile.x, RowFromOtherEnd(tile.y, tile.z), tile.z);
}

TiledArea BuildTiledPolygons(const EdgeMap& edges, const AreaFeature& area, int32_t level) {
    TiledArea tiled;
    const OGRPolygon polygon = AssembleAreaPolygon(edges, area);
    if (polygon.getExteriorRing() == nullptr) return tiled;
    if (!AllCoordinatesFinite(polygon)) return tiled;  // no tile holds a place that is not a number
    // Before any cut: an overlay of an invalid area has no defined result and can cost minutes.
    const ValidArea valid = MakeAreaValid(polygon);
    if (valid.geometry == nullptr) {
        tiled.leftOut = valid.leftOut;
        return tiled;
    }
    const OGRGeometry& shape = *valid.geometry;
    if (shape.IsEmpty()) return tiled;
    OGREnvelope envelope;
    shape.getEnvelope(&envelope);
    const ColumnsAndRows range = TilesOfEnvelope(envelope, level);
    const std::vector<ColumnSpan> spans = ColumnSpansOfRows(shape, range, level);
    if (static_cast<double>(CandidateTiles(spans, range)) * static_cast<double>(VertexCount(shape)) >
        kMostVertexTilePairsCutDirectly) {
        CutByHalves(shape, range, level, tiled.pieces);
    } else {
        CutTileByTile(shape, range, spans, level, tiled.pieces);
    }
    return tiled;
}

}  // namespace qorvel
