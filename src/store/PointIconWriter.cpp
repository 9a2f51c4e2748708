// Point features (soundings apart) at their position, with icon category, label and values.
#include "store/AreaWriter.h"
#include "store/ListLossLines.h"

namespace qorvel {

namespace {


}  // namespace

void DBHandler_Spatialite::ProcessPointCommonIcon() {
    TableWriter writer(*this, "POINT_COMMON_ICON_");
    if (!writer.Prepared()) return;
    const Chart& bound = *chart;
    const PortrayalContext context(bound);
    for (const auto& [objl, group] : bound.pointFeatures) {
        const std::string acronym = ClassAcronym(bound, objl);
        if (acronym == "SOUNDG") continue;
        for (const PointFeature& point : group) {
            if (point.ruin == kDeleted) continue;
            // A point whose node cannot be found has no position: NULL, not (0, 0).
            GeomColl geometry = NewGeomColl();
            if (point.hasPosition) gaiaAddPointToGeomColl(geometry.get(), point.x, point.y);
            const GeometryBlob blob = GeometryBlob::Encode(std::move(geometry));
            writer.NewRow();
            writer.BindInt(1, chartUid);
            writer.BindInt(2, point.rcid);
            writer.BindInt(3, point.objl);
            // CATEGORY_S is not among the columns: no rule gives it yet, and it stays NULL.
            ListLossLines lostLists(*report);
            const IconRow row = IconRowOf(RuleInput{bound, point, context, lostLists.Tally()}, acronym);
            lostLists.SayNow();
            writer.BindText(4, row.label);
            writer.BindText(5, row.nationalName);
            writer.BindInt(6, row.category);
            if (row.val1) writer.BindDouble(7, *row.val1);
            if (row.val2) writer.BindDouble(8, *row.val2);
            writer.BindGeometry(9, blob);
            writer.BindInt(10, point.rcid);
            writer.Step();
        }
    }
}

}  // namespace qorvel
