// A whole batch of the shared real cells against GDAL's S-57 reader: the area tables hold
// one row per area feature with the same area, the sounding table one 3-D point per
// sounding, the registry one row per cell with its scale.
#include "batch/ProcessCharts.h"
#include "catalogue/AttributeAccess.h"
#include "portrayal/AreaRules.h"
#include "s57/Chart.h"
#include "s57/Meridian.h"
#include "tables/ChartVersion.h"
#include "tables/ChartWriters.h"
#include "tables/TableCatalogue.h"

#include "RealCells.h"
#include "TestSupport.h"

#include <sqlite3.h>
// SpatiaLite's header needs SQLite's types declared first.
#include <spatialite.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

namespace qorvel {
namespace {

namespace fs = std::filesystem;
using testing::CellsWithExtension;
using testing::GdalDataset;
using testing::RealCells;

// GDAL's points of this class are matched by a key for each sounding, and the class is kept out of
// what the general point table should hold.
constexpr int kSoundingClass = 129;

// A read-only connection with SpatiaLite's functions, for ST_Area and Z.
class SpatialDatabase {
public:
    explicit SpatialDatabase(const std::string& path) {
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
        // The cache belongs to this one connection and must be set up on it before a query can
        // call functions such as ST_Area.
        cache_ = spatialite_alloc_connection();
        spatialite_init_ex(db_, cache_, 0);
    }
    ~SpatialDatabase() {
        // The connection is closed before the cache is released, because the functions registered
        // on the connection still refer to the cache.
        sqlite3_close(db_);
        spatialite_cleanup_ex(cache_);
    }
    // A copy would close the same connection and release the same cache a second time.
    SpatialDatabase(const SpatialDatabase&) = delete;
    SpatialDatabase& operator=(const SpatialDatabase&) = delete;

    // Runs the query and hands each row to visit.
    template <class Visit>
    void Each(const std::string& sql, Visit visit) const {
        sqlite3_stmt* statement = nullptr;
        // On failure the assertion leaves Each alone, not the test that called it: visit is not
        // called and the caller goes on. In the same way an ASSERT inside a visit ends the work on
        // that row, and the next row is still visited.
        ASSERT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
        while (sqlite3_step(statement) == SQLITE_ROW) visit(statement);
        sqlite3_finalize(statement);
    }
    int64_t Count(const std::string& sql) const {
        // A count cannot be negative, so -1 is what a failed query returns, and it does not pass
        // for an empty table.
        int64_t value = -1;
        Each(sql, [&](sqlite3_stmt* s) { value = sqlite3_column_int64(s, 0); });
        return value;
    }

private:
    sqlite3* db_ = nullptr;
    void* cache_ = nullptr;
};

// The object class number, as text, with the table that takes its areas. TotalRows uses the names,
// and the comparison with GDAL turns the number into an integer to find GDAL's areas.
const char* const kAreaTables[][2] = {
    {"42", "AREA_DEPARE_10"}, {"46", "AREA_DRGARE_10"}, {"71", "AREA_LNDARE_10"}, {"86", "AREA_OBSTRN_10"}};

// Adds up the rows of the area tables, the soundings and the registry. The batch test takes this
// sum before and after a second run over the same cells.
int64_t TotalRows(const SpatialDatabase& db) {
    int64_t total = 0;
    for (const auto& table : kAreaTables) total += db.Count(std::string("SELECT count(*) FROM ") + table[1]);
    return total + db.Count("SELECT count(*) FROM POINT_SOUNDG_10") + db.Count("SELECT count(*) FROM CHART_FILE_NAME");
}

// Rows per object class of one chart in one table.
std::map<int, int64_t> RowsPerClass(const SpatialDatabase& db, const std::string& table, int64_t uid) {
    // A class without rows has no entry here, rather than an entry of 0, so the maps this is
    // compared with must leave such classes out as well.
    std::map<int, int64_t> rows;
    db.Each("SELECT OBJL, count(*), count(DISTINCT RCID) FROM " + table + " WHERE CHARTID = " + std::to_string(uid) +
                " GROUP BY OBJL",
            [&](sqlite3_stmt* s) {
                // The two counts differ as soon as one record id occurs twice within a class, so
                // equal counts mean no feature was written twice.
                EXPECT_EQ(sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 2)) << table << ": one row per feature";
                rows[sqlite3_column_int(s, 0)] = sqlite3_column_int64(s, 1);
            });
    return rows;
}

// Every area feature of a class that a portrayal table takes has one row there; no other class has any.
void ExpectPortrayalRows(const SpatialDatabase& db, int64_t uid, const Chart& chart) {
    using ClassTest = bool (*)(int32_t, const std::string&);
    // The outline and marker tables also take the areas of the classes no area table takes, as unknown objects.
    const std::pair<const char*, ClassTest> tables[] = {
        {"AREA_COMMON_A_10", [](int32_t, const std::string& acronym) { return IsAreaCommonAClass(acronym); }},
        {"AREA_COMMON_L_10",
         [](int32_t objl, const std::string& acronym) {
             return IsAreaCommonLClass(acronym) || TakenByNoAreaTable(objl, acronym);
         }},
        {"AREA_COMMON_M_10", [](int32_t objl, const std::string& acronym) {
             return IsAreaCommonMClass(acronym) || TakenByNoAreaTable(objl, acronym);
         }}};
    // Expected rows are counted from the loaded records, not from the database, with the class
    // tests that decide which table takes what. The maps are then compared whole, so a class too
    // many fails just as one too few does.
    for (const auto& [table, takes] : tables) {
        std::map<int, int64_t> expected;
        for (const auto& [objl, group] : chart.records.areaFeatures) {
            const auto name = chart.objectClassNames.find(objl);
            // A class number without a known name is tested with an empty acronym, so the tests
            // that look at the number can still take it.
            const std::string acronym = name == chart.objectClassNames.end() ? std::string() : name->second;
            if (!takes(objl, acronym)) continue;
            std::set<int32_t> ids;
            for (const AreaFeature& area : group) {
                // In S-57 an update instruction of 2 deletes the record, so such features expect
                // no row. The set counts a record id once even if it occurs several times.
                if (area.ruin != 2) ids.insert(area.rcid);
            }
            // A class whose features are all deleted gets no entry, which matches the grouped
            // query: it returns no line for a class without rows.
            if (!ids.empty()) expected[objl] = static_cast<int64_t>(ids.size());
        }
        EXPECT_EQ(RowsPerClass(db, table, uid), expected) << table;
    }
}

// Calls visit with a reference to the longitude of every vertex of the geometry.
template <class Visit>
void EachLongitude(OGRGeometry& geometry, Visit visit) {
    // Flattening the type drops the Z and M variants, so a 3-D point takes the same branch as a
    // 2-D one.
    switch (wkbFlatten(geometry.getGeometryType())) {
        case wkbPoint: {
            OGRPoint& point = *geometry.toPoint();
            // An empty point has no longitude to hand over, and writing one back would give it a
            // position.
            if (point.IsEmpty()) return;
            // OGR gives out coordinates by value, so the longitude is copied, handed over by
            // reference and written back. One visitor can therefore just read while another
            // changes it.
            double x = point.getX();
            visit(x);
            point.setX(x);
            return;
        }
        case wkbLineString:
        case wkbLinearRing: {
            OGRSimpleCurve& line = *geometry.toSimpleCurve();
            for (int i = 0; i < line.getNumPoints(); ++i) {
                double x = line.getX(i);
                visit(x);
                line.setPoint(i, x, line.getY(i));
            }
            return;
        }
        case wkbPolygon:
            // The loop covers the outer ring and the holes. The closing vertex is visited like the
            // others, so a ring that is shifted stays closed.
            for (OGRLinearRing* ring : *geometry.toPolygon()) EachLongitude(*ring, visit);
            return;
        default:
            // Multi-part geometries are collections as well and are taken apart member by member.
            // A type that fits no branch is left as it is.
            if (OGR_GT_IsSubClassOf(geometry.getGeometryType(), wkbGeometryCollection)) {
                for (OGRGeometry* member : *geometry.toGeometryCollection()) EachLongitude(*member, visit);
            }
            return;
    }
}

// GDAL's features of every object class, in layer order. A cell that lies across 180 degrees
// is seen as we store it: its western longitudes moved a full turn east.
std::vector<OGRFeatureUniquePtr> ReadGdalFeatures(GDALDataset& dataset) {
    std::vector<OGRFeatureUniquePtr> features;
    for (OGRLayer* layer : dataset.GetLayers()) {
        // Layers without an object class, such as the data set's own DSID record, hold no chart
        // features.
        if (layer->GetLayerDefn()->GetFieldIndex("OBJL") < 0) continue;
        // Releasing the pointer moves the feature into the list, so it outlives the step of the
        // layer's loop that read it.
        for (auto& feature : *layer) features.emplace_back(feature.release());
    }
    // The range must see the longitudes of the whole cell before one of them is moved. A feature
    // on its own may lie on one side of the meridian and not show that the cell crosses it.
    LongitudeRange range;
    for (const OGRFeatureUniquePtr& feature : features) {
        if (feature->GetGeometryRef() != nullptr) EachLongitude(*feature->GetGeometryRef(), [&](double& lon) { range.Add(lon); });
    }
    if (range.CrossesAntimeridian()) {
        for (const OGRFeatureUniquePtr& feature : features) {
            if (feature->GetGeometryRef() == nullptr) continue;
            EachLongitude(*feature->GetGeometryRef(), [](double& lon) {
                // A longitude of -177 becomes 183 and 177 stays, so the two sides lie 6 degrees
                // apart instead of 354.
                if (lon < 0.0) lon += 360.0;
            });
        }
    }
    return features;
}

std::string RunBatch(const std::string& database, const std::vector<std::string>& cells, const std::string& catalogue) {
    testing::StdoutCapture capture;
    // Messages on the error stream are held back for the length of the run. The returned text is
    // standard output alone, which is what the tests search for errors.
    testing::CerrCapture loaderLines;
    processCharts(database, cells, catalogue);
    return capture.text();
}

// The batch runs once over the cells, and then each cell is compared by its chart id. GDAL
// supplies the positions, areas and extents, while the expected row counts of the point, line and
// portrayal tables come from the cell's own records.
TEST_F(RealCells, BatchTablesAgreeWithGdal) {
    const std::vector<fs::path> paths = CellsWithExtension(".000");
    std::vector<std::string> cells;
    for (const fs::path& p : paths) cells.push_back(p.string());
    const testing::TempDir folder("qorvel-real");
    const fs::path dir = folder.Path();
    const std::string database = (dir / "real.sqlite").string();

    const std::string out = RunBatch(database, cells, catalogue);
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_EQ(out.find("[EXCEPTION]"), std::string::npos) << out;

    SpatialDatabase db(database);
    testing::ReportCollector gdalWarnings;
    int comparedAreas = 0;
    int comparedSoundings = 0;
    int comparedPoints = 0;
    int comparedLines = 0;
    for (const fs::path& cell : paths) {
        SCOPED_TRACE(cell.string());
        GdalDataset gdal(cell);
        ASSERT_NE(gdal.dataset, nullptr);

        // Stays -1 if the registry has no row for the cell. The assertion after the query then
        // ends the test, as the later queries would all look for a chart that is not there.
        int64_t uid = -1;
        int64_t scale = -1;
        db.Each("SELECT CHART_UID, CHART_SCALE, CHART_LEVEL FROM CHART_FILE_NAME WHERE CHART_NAME = '" +
                    cell.filename().string() + "'",
                [&](sqlite3_stmt* s) {
                    uid = sqlite3_column_int64(s, 0);
                    scale = sqlite3_column_int64(s, 1);
                    // The level is the number at the end of the table names read below, such as
                    // AREA_DEPARE_10.
                    EXPECT_EQ(sqlite3_column_int(s, 2), 10);
                });
        ASSERT_GT(uid, 0);
        OGRLayer* dsid = gdal.dataset->GetLayerByName("DSID");
        ASSERT_NE(dsid, nullptr);
        dsid->ResetReading();
        OGRFeatureUniquePtr dataSet(dsid->GetNextFeature());
        EXPECT_EQ(scale, dataSet->GetFieldAsInteger("DSPM_CSCL"));

        // The cell is loaded again apart from the batch, so the expected counts do not depend on
        // what the batch stored.
        Chart chart;
        chart.LoadCodeNameSystem(catalogue);
        {
            testing::CerrCapture quiet;
            chart.S57Load(cell.string());
        }
        ExpectPortrayalRows(db, uid, chart);

        // GDAL's features by class and record id, areas and soundings apart.
        std::map<std::pair<int, int>, const OGRGeometry*> gdalShapes;  // (OBJL, RCID) -> first geometry
        // This list owns the geometries that gdalShapes points to, so it has to live until the
        // last comparison of this cell.
        const std::vector<OGRFeatureUniquePtr> keep = ReadGdalFeatures(*gdal.dataset);
        std::map<int, std::map<int, double>> gdalAreas;  // OBJL -> RCID -> area
        std::map<int, int> gdalAreaCounts;
        std::map<int64_t, std::array<double, 3>> gdalSoundings;  // our key -> x, y, depth
        std::map<int, int> soundingIndex;
        for (const OGRFeatureUniquePtr& feature : keep) {
            const int objl = feature->GetFieldAsInteger("OBJL");
            const int rcid = feature->GetFieldAsInteger("RCID");
            const OGRGeometry* geometry = feature->GetGeometryRef();
            // The first feature under a key stays. Soundings of one record share its class and
            // record id, so they need the finer key built further down.
            gdalShapes.emplace(std::make_pair(objl, rcid), geometry);
            // In S-57 a geometric primitive of 3 is an area.
            if (feature->GetFieldAsInteger("PRIM") == 3) {
                ++gdalAreaCounts[objl];
                // A missing geometry, or one that is no single surface, counts as an area of 0,
                // and the stored row must then have no area either.
                const auto* surface = geometry == nullptr ? nullptr : dynamic_cast<const OGRSurface*>(geometry);
                gdalAreas[objl][rcid] = surface == nullptr ? 0.0 : surface->get_Area();
            } else if (objl == kSoundingClass && geometry != nullptr) {
                const auto* point = geometry->toPoint();
                // The key is the record id times 10000 plus the sounding's place in the record, so
                // the third sounding of record 57 is 570002. The table's RCID column is built
                // alike, so the order within a record matters, and 10000 soundings in one record
                // would run into the next.
                const int64_t key = static_cast<int64_t>(rcid) * 10000 + soundingIndex[rcid]++;
                gdalSoundings[key] = {point->getX(), point->getY(), feature->GetFieldAsDouble("DEPTH")};
            }
        }

        // Points, soundings apart, at GDAL's position; GDAL gives cartographic symbols no geometry.
        db.Each("SELECT OBJL, RCID, X(Geometry), Y(Geometry), Geometry IS NULL FROM POINT_COMMON_ICON_10 "
                "WHERE CHARTID = " + std::to_string(uid),
                [&](sqlite3_stmt* s) {
                    const int objl = sqlite3_column_int(s, 0);
                    const int rcid = sqlite3_column_int(s, 1);
                    EXPECT_NE(objl, kSoundingClass);
                    const auto found = gdalShapes.find({objl, rcid});
                    ASSERT_NE(found, gdalShapes.end()) << "point OBJL " << objl << " RCID " << rcid;
                    // A missing shape is accepted just for class numbers from 500 up, and the row
                    // is left before the null pointer is used.
                    if (found->second == nullptr) {
                        EXPECT_GE(objl, 500) << "RCID " << rcid;
                        return;
                    }
                    // SQLite reads a NULL column as 0.0, so without this check a missing geometry
                    // would be compared as if it lay at 0, 0.
                    ASSERT_EQ(sqlite3_column_int(s, 4), 0) << "RCID " << rcid;
                    const auto* point = found->second->toPoint();
                    EXPECT_NEAR(sqlite3_column_double(s, 2), point->getX(), 1e-9) << rcid;
                    EXPECT_NEAR(sqlite3_column_double(s, 3), point->getY(), 1e-9) << rcid;
                    ++comparedPoints;
                });
        std::map<int, int64_t> pointsExpected;
        for (const auto& [objl, group] : chart.records.pointFeatures) {
            std::set<int32_t> ids;
            for (const PointFeature& f : group) {
                if (f.ruin != 2) ids.insert(f.rcid);
            }
            // Soundings have a table of their own, so they are not expected here even though their
            // records are point features.
            if (objl != kSoundingClass && !ids.empty()) pointsExpected[objl] = static_cast<int64_t>(ids.size());
        }
        EXPECT_EQ(RowsPerClass(db, "POINT_COMMON_ICON_10", uid), pointsExpected);

        // Lines: one multi-linestring per feature, one part per edge, covering what GDAL's line covers.
        std::map<int, int64_t> linesExpected;
        for (const auto& [objl, group] : chart.records.lineFeatures) {
            std::set<int32_t> ids;
            for (const LineFeature& f : group) {
                if (f.ruin != 2) ids.insert(f.rcid);
            }
            if (!ids.empty()) linesExpected[objl] = static_cast<int64_t>(ids.size());
        }
        EXPECT_EQ(RowsPerClass(db, "LINE_COMMON_ML_10", uid), linesExpected);
        // Extents are compared instead of vertices, because they do not depend on how a line is
        // cut into parts: ours has one part for each edge, GDAL's need not.
        db.Each("SELECT OBJL, RCID, ST_GeometryType(Geometry), ST_NumGeometries(Geometry), MbrMinX(Geometry), "
                "MbrMinY(Geometry), MbrMaxX(Geometry), MbrMaxY(Geometry) FROM LINE_COMMON_ML_10 WHERE CHARTID = " +
                    std::to_string(uid),
                [&](sqlite3_stmt* s) {
                    const int objl = sqlite3_column_int(s, 0);
                    const int rcid = sqlite3_column_int(s, 1);
                    const auto found = gdalShapes.find({objl, rcid});
                    ASSERT_NE(found, gdalShapes.end()) << "line OBJL " << objl << " RCID " << rcid;
                    const bool gdalHasNone = found->second == nullptr || found->second->IsEmpty();
                    if (sqlite3_column_type(s, 2) == SQLITE_NULL) {
                        // No edge with points: GDAL cannot build this line either.
                        EXPECT_TRUE(gdalHasNone) << "RCID " << rcid;
                        return;
                    }
                    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 2)), "MULTILINESTRING") << rcid;
                    // Where GDAL built no line there is no extent to compare with, so a stored
                    // geometry is accepted once its type is right.
                    if (gdalHasNone) return;
                    OGREnvelope envelope;
                    found->second->getEnvelope(&envelope);
                    EXPECT_NEAR(sqlite3_column_double(s, 4), envelope.MinX, 1e-9) << rcid;
                    EXPECT_NEAR(sqlite3_column_double(s, 5), envelope.MinY, 1e-9) << rcid;
                    EXPECT_NEAR(sqlite3_column_double(s, 6), envelope.MaxX, 1e-9) << rcid;
                    EXPECT_NEAR(sqlite3_column_double(s, 7), envelope.MaxY, 1e-9) << rcid;
                    ++comparedLines;
                });

        for (const auto& table : kAreaTables) {
            const int objl = std::stoi(table[0]);
            const std::string where = " FROM " + std::string(table[1]) + " WHERE CHARTID = " + std::to_string(uid);
            // A class the cell does not hold reads as 0 from the map, so its table must then have
            // no row for this chart.
            EXPECT_EQ(db.Count("SELECT count(*)" + where), gdalAreaCounts[objl]) << table[1];
            db.Each("SELECT RCID, ST_Area(Geometry)" + where, [&](sqlite3_stmt* s) {
                const int rcid = sqlite3_column_int(s, 0);
                const double ours = sqlite3_column_double(s, 1);
                // Indexing the map below would add an area of 0 for an unknown record, so its
                // presence is checked first.
                ASSERT_EQ(gdalAreas[objl].count(rcid), 1u) << table[1] << " RCID " << rcid;
                const double theirs = gdalAreas[objl][rcid];
                // The tolerance is relative: an area of 0.02 may differ by 2e-8. Where GDAL's area
                // is 0 the floor leaves a bound of 1e-306, so ours has to be 0 too.
                EXPECT_LE(std::fabs(ours - theirs), 1e-6 * std::max(std::fabs(theirs), 1e-300))
                    << table[1] << " RCID " << rcid << " ours " << ours << " GDAL " << theirs;
                ++comparedAreas;
            });
        }

        std::set<int64_t> ourKeys;
        db.Each("SELECT RCID, X(Geometry), Y(Geometry), Z(Geometry), ST_Is3D(Geometry) FROM POINT_SOUNDG_10 "
                "WHERE CHARTID = " + std::to_string(uid),
                [&](sqlite3_stmt* s) {
                    const int64_t key = sqlite3_column_int64(s, 0);
                    // Kept for the loop after the query. The query shows that each stored sounding
                    // is one of GDAL's, and the loop looks the other way, for GDAL's soundings
                    // that are not stored.
                    ourKeys.insert(key);
                    const auto found = gdalSoundings.find(key);
                    ASSERT_NE(found, gdalSoundings.end()) << "sounding key " << key;
                    // The depth is the point's Z value, so a 2-D point would have lost it. Z is
                    // then held against GDAL's DEPTH field.
                    EXPECT_EQ(sqlite3_column_int(s, 4), 1);
                    EXPECT_NEAR(sqlite3_column_double(s, 1), found->second[0], 1e-9) << key;
                    EXPECT_NEAR(sqlite3_column_double(s, 2), found->second[1], 1e-9) << key;
                    EXPECT_NEAR(sqlite3_column_double(s, 3), found->second[2], 1e-9) << key;
                    ++comparedSoundings;
                });
        // Every GDAL sounding is ours too, except the depth-0 point GDAL makes of a sounding
        // record that points at a node with a 2-D position only: that node holds no sounding.
        for (const auto& [key, xyz] : gdalSoundings) {
            if (ourKeys.count(key) == 0) {
                EXPECT_EQ(xyz[2], 0.0) << "sounding key " << key << " missing";
            }
        }
    }
    EXPECT_EQ(db.Count("SELECT count(*) FROM CHART_FILE_NAME"), static_cast<int64_t>(paths.size()));
    std::cout << paths.size() << " cells: " << comparedAreas << " area rows, " << comparedSoundings << " soundings, "
              << comparedPoints << " point positions and " << comparedLines << " line extents agree with GDAL\n";
    // Across the whole batch no point or line lies at 0N 0E: nothing phantom, nothing unplaced.
    EXPECT_EQ(db.Count("SELECT count(*) FROM POINT_COMMON_ICON_10 WHERE X(Geometry) = 0 AND Y(Geometry) = 0"), 0);
    // The test uses bounding boxes, so a line with a single vertex thrown to 0, 0 is caught as
    // well: its box would reach that point while the other vertices lie elsewhere.
    EXPECT_EQ(db.Count("SELECT count(*) FROM LINE_COMMON_ML_10 WHERE MbrMinX(Geometry) <= 0 AND MbrMaxX(Geometry) >= 0 "
                       "AND MbrMinY(Geometry) <= 0 AND MbrMaxY(Geometry) >= 0"),
              0);

    // The S-52 "ECDIS Chart 1" cells: every light (75), buoy (14-19), beacon (5-9), topmark (144) and
    // wreck (159) gets an icon; the cells hold lights, buoys, beacons and topmarks.
    const std::string chartOne = "SELECT count(*) FROM POINT_COMMON_ICON_10 p JOIN CHART_FILE_NAME c ON p.CHARTID = "
                                 "c.CHART_UID WHERE c.CHART_NAME LIKE 'AA5C1%' AND ";
    EXPECT_EQ(db.Count(chartOne + "p.OBJL IN (5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 75, 144, 159) AND p.CATEGORY = -1"), 0);
    // The count of 0 above would also hold if the cells had no such objects, so these groups must
    // be present.
    for (const char* group : {"p.OBJL = 75", "p.OBJL BETWEEN 14 AND 19", "p.OBJL BETWEEN 5 AND 9", "p.OBJL = 144"}) {
        EXPECT_GT(db.Count(chartOne + group), 0) << group;
    }

    // The second run writes the same cells into the same database. An equal sum means their rows
    // were replaced and not added to. The connection stays open, and the new query sees what the
    // second run wrote.
    const int64_t before = TotalRows(db);
    const std::string second = RunBatch(database, cells, catalogue);
    EXPECT_EQ(second.find("error"), std::string::npos) << second;
    EXPECT_EQ(TotalRows(db), before);
}

// Our geometry of a row, as OGR reads it; null for a NULL geometry.
std::unique_ptr<OGRGeometry> RowGeometry(sqlite3_stmt* s, int column) {
    // The column must hold plain WKB, as AsBinary returns it, and not the form in which SpatiaLite
    // stores a geometry.
    if (sqlite3_column_type(s, column) == SQLITE_NULL) return nullptr;
    OGRGeometry* geometry = nullptr;
    const auto* wkb = static_cast<const unsigned char*>(sqlite3_column_blob(s, column));
    OGRGeometryFactory::createFromWkb(wkb, nullptr, &geometry, sqlite3_column_bytes(s, column));
    // OGR allocates the geometry for its caller, so ownership is taken here.
    return std::unique_ptr<OGRGeometry>(geometry);
}

// Feature by feature, a line or area that GDAL reads as a valid geometry, or as none, is
// valid with us (or has no geometry either).
// GDAL's value of an integer field: empty when the feature does not set it.
std::optional<int64_t> GdalInteger(const OGRFeature& feature, const char* field) {
    const int index = feature.GetFieldIndex(field);
    // An unset field would read as 0, which could not be told from a real 0. The index is negative
    // where the layer does not have the field at all.
    if (index < 0 || !feature.IsFieldSetAndNotNull(index)) return std::nullopt;
    return feature.GetFieldAsInteger64(index);
}

// Each row's SCAMIN is its feature's as GDAL reads it, each chart's band is its DSID's INTU, and the
// coverage table holds one row per coverage area of CATCOV 1.
TEST_F(RealCells, MinimumScalesBandsAndCoverageAgreeWithGdal) {
    const std::vector<fs::path> paths = CellsWithExtension(".000");
    std::vector<std::string> cells;
    for (const fs::path& p : paths) cells.push_back(p.string());
    const testing::TempDir folder("qorvel-real-scales");
    const std::string database = (folder.Path() / "real.sqlite").string();
    RunBatch(database, cells, catalogue);

    SpatialDatabase db(database);
    testing::ReportCollector gdalWarnings;
    // These totals are for the whole run, over all cells. Two of them are checked at the end, so
    // that the test cannot pass on data that has neither a SCAMIN nor a coverage area.
    int64_t comparedRows = 0;
    int64_t scaledRows = 0;
    int64_t coverageAreas = 0;
    int64_t refusedTexts = 0;
    for (const fs::path& cell : paths) {
        SCOPED_TRACE(cell.string());
        GdalDataset gdal(cell);
        ASSERT_NE(gdal.dataset, nullptr);
        int64_t uid = -1;
        std::optional<int64_t> band;
        db.Each("SELECT CHART_UID, INTU FROM CHART_FILE_NAME WHERE CHART_NAME = '" + cell.filename().string() + "'",
                [&](sqlite3_stmt* s) {
                    uid = sqlite3_column_int64(s, 0);
                    if (sqlite3_column_type(s, 1) != SQLITE_NULL) band = sqlite3_column_int64(s, 1);
                });
        ASSERT_GT(uid, 0);
        OGRLayer* dsid = gdal.dataset->GetLayerByName("DSID");
        ASSERT_NE(dsid, nullptr);
        dsid->ResetReading();
        const OGRFeatureUniquePtr dataSet(dsid->GetNextFeature());
        // Both sides are optional, so a NULL band agrees with an unset field, while a band of 0 on
        // one side alone fails.
        EXPECT_EQ(band, GdalInteger(*dataSet, "DSID_INTU"));

        // The SCAMIN texts as the cell holds them (their reading is held against GDAL's elsewhere): GDAL
        // reads a number from the start of any text ("4000,5000" is 4000), where a text that is no whole
        // number stores NULL.
        Chart chart;
        chart.LoadCodeNameSystem(catalogue);
        {
            testing::CerrCapture quiet;
            chart.S57Load(cell.string());
        }
        std::map<std::pair<int64_t, int64_t>, std::string> texts;
        // The parameter is generic because areas, lines and points are grouped in different types.
        // What they share is Feature, which is enough to read an attribute.
        const auto keepTexts = [&](const auto& families) {
            for (const auto& [objl, group] : families) {
                for (const Feature& feature : group) {
                    texts[{objl, feature.rcid}] = GetAttributeValue(chart, feature, "SCAMIN");
                }
            }
        };
        keepTexts(chart.records.areaFeatures);
        keepTexts(chart.records.lineFeatures);
        keepTexts(chart.records.pointFeatures);

        std::map<std::pair<int64_t, int64_t>, std::optional<int64_t>> gdalScales;  // (OBJL, RCID) -> SCAMIN
        int64_t gdalCoverage = 0;
        for (const OGRFeatureUniquePtr& feature : ReadGdalFeatures(*gdal.dataset)) {
            const int64_t objl = feature->GetFieldAsInteger("OBJL");
            const std::pair<int64_t, int64_t> key{objl, feature->GetFieldAsInteger("RCID")};
            std::optional<int64_t> scale = GdalInteger(*feature, "SCAMIN");
            // Where the text is no whole number, the number GDAL made of it is dropped, and the
            // stored value is then expected to be NULL.
            if (scale && !WholeNumber(texts[key])) {
                scale.reset();
                ++refusedTexts;
            }
            // GDAL's points from one sounding record share this key. They carry the same record's
            // attributes, so writing the value again changes nothing.
            gdalScales[key] = scale;
            // In S-57, class 302 is M_COVR and a CATCOV of 1 means that data is available. Areas
            // that mark missing coverage expect no row.
            if (objl == 302 && GdalInteger(*feature, "CATCOV") == 1) ++gdalCoverage;
        }
        EXPECT_EQ(db.Count("SELECT count(*) FROM AREA_COVERAGE_10 WHERE CHARTID = " + std::to_string(uid)),
                  gdalCoverage);
        coverageAreas += gdalCoverage;

        for (const TableDescription* table : TablesOf(TableKind::kLevel)) {
            const std::string name = table->Name("10");
            // Coverage and the text tables show at every scale.
            if (!WrittenPosition(*table, "SCAMIN")) continue;
            // The sounding table's RCID is the record id times 10000 plus an index. Integer
            // division brings the record back, as 570002 / 10000 is 57, and the other tables
            // divide by 1.
            const int64_t keysPerRecord = name == "POINT_SOUNDG_10" ? 10000 : 1;
            db.Each("SELECT OBJL, RCID, SCAMIN FROM " + name + " WHERE CHARTID = " + std::to_string(uid),
                    [&](sqlite3_stmt* s) {
                        const std::pair<int64_t, int64_t> feature{sqlite3_column_int64(s, 0),
                                                                  sqlite3_column_int64(s, 1) / keysPerRecord};
                        std::optional<int64_t> stored;
                        if (sqlite3_column_type(s, 2) != SQLITE_NULL) stored = sqlite3_column_int64(s, 2);
                        const auto found = gdalScales.find(feature);
                        ASSERT_NE(found, gdalScales.end()) << name << " RCID " << feature.second;
                        EXPECT_EQ(stored, found->second) << name << " RCID " << feature.second;
                        ++comparedRows;
                        if (stored) ++scaledRows;
                    });
        }
    }
    // Without cells there is nothing to compare, and the totals may stay 0.
    if (!paths.empty()) {
        EXPECT_GT(scaledRows, 0);
        EXPECT_GT(coverageAreas, 0);
    }
    std::printf("compared the SCAMIN of %lld rows (%lld with one; %lld texts no whole number), %lld coverage "
                "areas\n",
                static_cast<long long>(comparedRows), static_cast<long long>(scaledRows),
                static_cast<long long>(refusedTexts), static_cast<long long>(coverageAreas));
}

// Validity is judged feature by feature against GDAL's, so a cell whose own data describes an
// invalid shape does not count against the stored rows.
TEST_F(RealCells, LinesAndAreasAreValidWhereGdalsAre) {
    const std::vector<fs::path> paths = CellsWithExtension(".000");
    std::vector<std::string> cells;
    for (const fs::path& p : paths) cells.push_back(p.string());
    const testing::TempDir folder("qorvel-valid");
    const fs::path dir = folder.Path();
    const std::string database = (dir / "valid.sqlite").string();
    RunBatch(database, cells, catalogue);

    SpatialDatabase db(database);
    testing::ReportCollector quiet;  // GEOS names what makes a geometry invalid
    int lines = 0;
    int areas = 0;
    for (const fs::path& cell : paths) {
        SCOPED_TRACE(cell.string());
        GdalDataset gdal(cell);
        ASSERT_NE(gdal.dataset, nullptr);
        const std::vector<OGRFeatureUniquePtr> features = ReadGdalFeatures(*gdal.dataset);
        std::map<std::pair<int, int>, const OGRGeometry*> gdalShapes;
        for (const OGRFeatureUniquePtr& feature : features) {
            gdalShapes.emplace(std::make_pair(feature->GetFieldAsInteger("OBJL"), feature->GetFieldAsInteger("RCID")),
                               feature->GetGeometryRef());
        }
        // The chart's id is looked up by file name inside the query, so the same condition can be
        // put after each table name.
        const std::string where = " WHERE CHARTID = (SELECT CHART_UID FROM CHART_FILE_NAME WHERE CHART_NAME = '" +
                                  cell.filename().string() + "')";
        // The counter is passed by reference, so lines and areas are added up separately over all
        // cells.
        const auto compare = [&](const std::string& table, int& compared) {
            db.Each("SELECT OBJL, RCID, AsBinary(Geometry) FROM " + table + where, [&](sqlite3_stmt* s) {
                const int objl = sqlite3_column_int(s, 0);
                const int rcid = sqlite3_column_int(s, 1);
                const auto found = gdalShapes.find({objl, rcid});
                ASSERT_NE(found, gdalShapes.end()) << table << " OBJL " << objl << " RCID " << rcid;
                // Where GDAL has no geometry, ours must not be an invalid one either.
                const bool gdalHasOne = found->second != nullptr && !found->second->IsEmpty();
                // If GDAL's own shape is invalid, the row is not judged. A missing or empty shape
                // goes on to the check.
                if (gdalHasOne && !found->second->IsValid()) return;
                const std::unique_ptr<OGRGeometry> ours = RowGeometry(s, 2);
                // A row without geometry has nothing to be invalid and is not counted as compared.
                if (ours == nullptr) return;
                EXPECT_TRUE(ours->IsValid()) << table << " OBJL " << objl << " RCID " << rcid;
                ++compared;
            });
        };
        compare("LINE_COMMON_ML_10", lines);
        if (cell.filename() == "AA400006.000") {
            // Two shoreline constructions whose edges hold one position each: no line at all.
            EXPECT_EQ(db.Count("SELECT count(*) FROM LINE_COMMON_ML_10" + where + " AND RCID IN (76, 77) AND Geometry IS NULL"), 2);
        }
        for (const char* table : {"AREA_COMMON_A_10", "AREA_DEPARE_10", "AREA_DRGARE_10", "AREA_LNDARE_10", "AREA_OBSTRN_10"}) {
            compare(table, areas);
        }
    }
    std::cout << paths.size() << " cells: " << lines << " lines and " << areas
              << " area rows valid where GDAL's geometry is valid\n";
    // Guards against a pass in which no line was compared.
    EXPECT_GT(lines, 0);
}

// AA3MSPAN lies across 180 degrees: its depth area stays one small polygon beside the
// meridian, and its tiles are the columns at either end of the grid, none near 0 degrees.
TEST_F(RealCells, CellAcrossTheMeridianIsTiledBesideIt) {
    const fs::path cell = testing::SharedCells() / "s58/AA3MSPAN/ENC_ROOT/AA3MSPAN.000";
    // The cell may be absent from the shared set, and the test is then skipped instead of failed.
    if (!fs::is_regular_file(cell)) GTEST_SKIP() << "no " << cell;
    const testing::TempDir folder("qorvel-span");
    const fs::path dir = folder.Path();
    const std::string database = (dir / "span.sqlite").string();
    RunBatch(database, {cell.string()}, catalogue);
    {
        testing::StdoutCapture capture;
        testing::CerrCapture loaderLines;
        // The tiled tables are a second step on the database the batch has just filled, so this
        // call comes after RunBatch.
        writeTiledAreas(database, {cell.string()}, catalogue);
    }
    SpatialDatabase db(database);
    int64_t depthAreas = 0;
    db.Each("SELECT MbrMinX(Geometry), MbrMaxX(Geometry), ST_Area(Geometry) FROM AREA_DEPARE_10", [&](sqlite3_stmt* s) {
        EXPECT_DOUBLE_EQ(sqlite3_column_double(s, 0), 177.0);
        // 183 is -177 moved a full turn east. The polygon is thus 6 degrees wide, and its area of
        // 12 means an average height of 2 degrees. Left unmoved, it would run from -177 to 177 the
        // long way round.
        EXPECT_DOUBLE_EQ(sqlite3_column_double(s, 1), 183.0);
        EXPECT_NEAR(sqlite3_column_double(s, 2), 12.0, 1e-9);
        ++depthAreas;
    });
    EXPECT_EQ(depthAreas, 1);
    const int64_t rows = db.Count("SELECT count(*) FROM AREA_DEPARE_TILED_10");
    EXPECT_GT(rows, 0);
    // At about 0.35 degrees a column, a polygon 354 degrees wide would need some 1000 columns, far
    // over this limit.
    EXPECT_LT(rows, 200);
    // Columns of 6 degrees either side of the meridian, at 0.35 degrees a column.
    EXPECT_EQ(db.Count("SELECT count(*) FROM AREA_DEPARE_TILED_10 WHERE TILE_X > 20 AND TILE_X < 1000"), 0);
    // Three degrees on either side are 3 / 0.35, about 8.6 columns, so the tiles should reach to
    // about column 8 at one end and start near 1015 at the other. The limits of 20 and 1000 leave
    // some room.
    EXPECT_GT(db.Count("SELECT count(*) FROM AREA_DEPARE_TILED_10 WHERE TILE_X <= 20"), 0);
    EXPECT_GT(db.Count("SELECT count(*) FROM AREA_DEPARE_TILED_10 WHERE TILE_X >= 1000"), 0);
    // The untiled row runs on to 183, but the pieces must lie within -180 to 180, so those east of
    // the meridian are back at negative longitudes. The limit of 176.9 leaves a tenth of a degree
    // beyond the cell's edge at 177.
    EXPECT_EQ(db.Count("SELECT count(*) FROM AREA_DEPARE_TILED_10 WHERE MbrMinX(Geometry) < -180 OR MbrMaxX(Geometry) > 180 "
                       "OR (TILE_X <= 20 AND MbrMaxX(Geometry) > -176.9) OR (TILE_X >= 1000 AND MbrMinX(Geometry) < 176.9)"),
              0);
    double total = 0.0;
    db.Each("SELECT sum(ST_Area(Geometry)) FROM AREA_DEPARE_TILED_10", [&](sqlite3_stmt* s) { total = sqlite3_column_double(s, 0); });
    // The pieces must add up to the whole area of 12, so the cut along the tiles and the meridian
    // neither loses ground nor covers it twice.
    EXPECT_NEAR(total, 12.0, 1e-6);
}

TEST_F(RealCells, UpdateFilePassedAsACellGetsNullGeometriesAndTheBatchGoesOn) {
    const std::vector<fs::path> updates = CellsWithExtension(".001");
    const std::vector<fs::path> bases = CellsWithExtension(".000");
    // Taking the first element of an empty list is undefined, so the test ends here if there is no
    // update file.
    ASSERT_FALSE(updates.empty());
    const testing::TempDir folder("qorvel-update");
    const fs::path dir = folder.Path();
    const std::string database = (dir / "update.sqlite").string();
    // The order matters: in the new database the update file becomes chart 1 and the base cell
    // chart 2, and the queries below use those numbers. The base comes second to show that the
    // batch goes on after the update file.
    const std::string out = RunBatch(database, {updates.front().string(), bases.front().string()}, catalogue);
    EXPECT_EQ(out.find("[EXCEPTION]"), std::string::npos) << out;
    EXPECT_EQ(out.find("error"), std::string::npos) << out;

    SpatialDatabase db(database);
    EXPECT_EQ(db.Count("SELECT count(*) FROM CHART_FILE_NAME"), 2);
    int64_t finite = 0;
    int64_t nulls = 0;
    for (const char* table : {"AREA_DEPARE_10", "AREA_DRGARE_10", "AREA_LNDARE_10", "AREA_OBSTRN_10", "POINT_SOUNDG_10"}) {
        db.Each(std::string("SELECT Geometry IS NULL FROM ") + table + " WHERE CHARTID = 1",
                [&](sqlite3_stmt* s) { ++(sqlite3_column_int(s, 0) ? nulls : finite); });
    }
    // The check is on geometries and not on rows: a table may hold rows of the update file, or
    // none, as long as no row has a shape.
    EXPECT_EQ(finite, 0) << "the update file has no scaling factors: no geometry of it can be right";
    // The base cell after it is written as usual.
    EXPECT_GT(db.Count("SELECT count(*) FROM AREA_DEPARE_10 WHERE CHARTID = 2 AND Geometry IS NOT NULL"), 0);
}

}  // namespace
}  // namespace qorvel
