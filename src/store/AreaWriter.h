// The loop shared by every area writer: classes in ascending code, features in load order.
#pragma once

#include "portrayal/DisplayRows.h"
#include "portrayal/PortrayalContext.h"
#include "store/AreaGeometry.h"
#include "store/DBHandler_Spatialite.h"
#include "store/ListLossLines.h"
#include "store/TableWriter.h"
#include "store/Writers.h"

#include <string>

namespace qorvel {

// The acronym of an object class code; empty when the catalogue does not name it.
std::string ClassAcronym(const Chart& chart, int32_t objl);

// Binds a name and its national form at index and index + 1.
inline void BindNames(TableWriter& writer, int index, const Names& names) {
    writer.BindText(index, names.name);
    writer.BindText(index + 1, names.nationalName);
}

// Writes one row per area feature, not deleted, of every class that `takes` (code, acronym)
// accepts. `convert` fills the row's geometry collection; `bindValues` (writer, the area's
// rule input, acronym) binds the writer's own columns from placeholder 4 on and returns the
// Geometry placeholder, after which the RCID key follows. The rule inputs share one context,
// read from the chart once per writer.
template <class Takes, class Convert, class BindValues>
void WriteAreas(DBHandler_Spatialite& handler, const char* tablePrefix, Takes takes, Convert convert,
                BindValues bindValues) {
    TableWriter writer(handler, tablePrefix);
    if (!writer.Prepared()) return;
    const Chart& chart = *handler.chart;
    const PortrayalContext context(chart);
    for (const auto& [objl, group] : chart.areaFeatures) {
        const std::string acronym = ClassAcronym(chart, objl);
        if (!takes(objl, acronym)) continue;
        for (const AreaFeature& area : group) {
            if (area.ruin == kDeleted) continue;
            GeomColl geometry = NewGeomColl();
            convert(chart.edges, area, geometry.get());
            const GeometryBlob blob = GeometryBlob::Encode(std::move(geometry));
            writer.NewRow();
            writer.BindInt(1, handler.chartUid);
            writer.BindInt(2, area.rcid);
            writer.BindInt(3, area.objl);
            int geometryIndex = 0;
            {
                ListLossLines lostLists(*handler.report);
                geometryIndex = bindValues(writer, RuleInput{chart, area, context, lostLists.Tally()}, acronym);
            }
            writer.BindGeometry(geometryIndex, blob);
            writer.BindInt(geometryIndex + 1, area.rcid);
            writer.Step();
        }
    }
}

}  // namespace qorvel
