// Cells damaged as a bad disk or a bad download leaves them, built by the cell builder: the
// tests read them, and the fuzz regressions hold their bytes.
#pragma once

#include "CellBuilder.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace qorvel::testing {

// The coordinate unit of TangledCellBytes: a millionth of a degree, so that the file's 32-bit
// numbers reach 876 degrees, as a cell whose COMF was damaged would give.
constexpr int32_t kTangledComf = 1000000;

constexpr double kPi = 3.14159265358979323846;

// A position in degrees as the cell's integers at kTangledComf.
inline Coordinate Degrees(double lon, double lat) {
    return Coordinate{static_cast<int32_t>(std::lround(lat * kTangledComf)),
                      static_cast<int32_t>(std::lround(lon * kTangledComf))};
}

// The n corners of a star ring of the given step around a centre, in degrees: corner i lies at
// the angle of i * step turns / n. Steps near n / 2 make every side cross almost every other.
inline std::vector<Coordinate> StarCorners(double lon, double lat, double radius, int n, int step) {
    std::vector<Coordinate> corners;
    for (int i = 0; i < n; ++i) {
        const double angle = 2.0 * kPi * static_cast<double>((static_cast<long>(i) * step) % n) / n;
        corners.push_back(Degrees(lon + radius * std::cos(angle), lat + radius * std::sin(angle)));
    }
    return corners;
}

// The ring through the corners, each side cut into `parts` segments.
inline std::vector<Coordinate> Subdivided(const std::vector<Coordinate>& corners, int parts) {
    std::vector<Coordinate> points;
    for (size_t c = 0; c < corners.size(); ++c) {
        const Coordinate& a = corners[c];
        const Coordinate& b = corners[(c + 1) % corners.size()];
        for (int k = 0; k < parts; ++k) {
            const double t = static_cast<double>(k) / parts;
            points.push_back(Coordinate{static_cast<int32_t>(std::lround(a.y + t * (b.y - a.y))),
                                        static_cast<int32_t>(std::lround(a.x + t * (b.x - a.x)))});
        }
    }
    return points;
}

// What TangledCellBytes holds, by record id.
struct TangledCell {
    // Off the globe: connected node 1 (876 E, 875 N), a vertex of edge 11, isolated node 21
    // (200 W), and the second sounding of sounding node 22 (95 N).
    static constexpr int32_t kOffNode = 1, kOffEdge = 11, kOffIsolated = 21, kOffSoundings = 22;
    // Depth area 101 over edges 11 and 13, of which only 13 stays; coastline 102 over edge 12,
    // which loses its start node 1; buoy 103 on node 21; sounding 104 on node 22.
    static constexpr int32_t kDepthArea = 101, kCoastline = 102, kBuoy = 103, kSounding = 104;
    // Depth area 105: a star of 1601 corners, 8 degrees across, each side crossing almost every
    // other (over 600,000 crossings); land area 106: a star of 11 corners, 5 degrees across,
    // each side in 40 segments, crossing itself 44 times.
    static constexpr int32_t kTangledDepthArea = 105, kCrossedLandArea = 106;
};

// A cell at COMF 10^6 with positions off the globe and two self-crossing areas spanning
// hundreds of tiles each.
inline std::string TangledCellBytes() {
    CellBuilder cell;
    cell.Dsid("TANGLE01.000").Dspm(kTangledComf, 10);
    cell.ConnectedNode(1, Degrees(876.0, 875.0))
        .ConnectedNode(2, Degrees(-157.8, 21.3))
        .ConnectedNode(3, Degrees(-157.7, 21.4))
        .Edge(11, 2, 3, {Degrees(-157.75, 21.3), Degrees(876.0, 875.0)})
        .Edge(12, 1, 2, {Degrees(-157.9, 21.2)})
        .Edge(13, 3, 2, {Degrees(-157.8, 21.45)})
        .IsolatedNode(21, Degrees(-200.0, 21.3))
        .SoundingNode(22, {{Degrees(-157.75, 21.35), 125}, {Degrees(-157.75, 95.0), 37}});

    const std::vector<Coordinate> star = StarCorners(-150.0, 20.0, 8.0, 1601, 800);
    cell.ConnectedNode(30, star.front()).Edge(31, 30, 30, std::vector<Coordinate>(star.begin() + 1, star.end()));
    const std::vector<Coordinate> crossed = Subdivided(StarCorners(-140.0, 10.0, 5.0, 11, 5), 40);
    cell.ConnectedNode(40, crossed.front())
        .Edge(41, 40, 40, std::vector<Coordinate>(crossed.begin() + 1, crossed.end()));

    cell.Feature({TangledCell::kDepthArea, 3, 42, 1, {{87, "0"}, {88, "5"}}, {{130, 11}, {130, 13}}, {}})
        .Feature({TangledCell::kCoastline, 2, 30, 1, {}, {{130, 12}}, {}})
        .Feature({TangledCell::kBuoy, 1, 17, 1, {}, {{110, 21}}, {}})
        .Feature({TangledCell::kSounding, 1, 129, 1, {}, {{110, 22}}, {}})
        .Feature({TangledCell::kTangledDepthArea, 3, 42, 1, {{87, "5"}, {88, "10"}}, {{130, 31}}, {}})
        .Feature({TangledCell::kCrossedLandArea, 3, 71, 1, {}, {{130, 41}}, {}});
    return cell.Bytes();
}

}  // namespace qorvel::testing
