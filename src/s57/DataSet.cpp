/*
 * Fills the descriptions of a whole cell from its DSID and DSPM records, reading subfields by
 * position straight into the members. Both loaders return -1 at the first check or read that
 * fails, and members already filled keep their new values, so a caller must go by the result.
 */
#include "s57/DataSet.h"

#include "s57/RecordCodes.h"
#include "s57/SubfieldCursor.h"

namespace qorvel {

bool ReadDataSetSequence(SubfieldCursor& cursor, DSID& dsid) {
    return cursor.ReadInt(0, dsid.rcnm) && cursor.ReadInt(1, dsid.rcid) && cursor.ReadInt(2, dsid.expp) &&
           cursor.ReadInt(3, dsid.intu) && cursor.ReadText(4, dsid.dsnm) && cursor.ReadText(5, dsid.edtn) &&
           cursor.ReadText(6, dsid.updn) && cursor.ReadText(7, dsid.uadt) && cursor.ReadText(8, dsid.isdt);
}

int DSID::LoadDSIDRecord(const Iso8211Record& record, ReportChannel& report) {
    // Exactly three fields means indexes 0 to 2 exist, so fields 1 and 2 can be fetched below.
    if (record.GetFieldCount() != 3) {
        report.LoaderLine("DSID::LoadDSIDRecord(): bad field_count");
        return -1;
    }
    const Iso8211Field* dsidField = record.GetField(1);
    if (!HasDefnAndData(dsidField)) return -1;
    SubfieldCursor dsidCursor(*dsidField);
    const bool dsidRead = ReadDataSetSequence(dsidCursor, *this) && dsidCursor.ReadFloat(9, sted) &&
                          dsidCursor.ReadInt(10, prsp) && dsidCursor.ReadText(11, psdn) &&
                          dsidCursor.ReadText(12, pred) && dsidCursor.ReadInt(13, prof) &&
                          dsidCursor.ReadInt(14, agen) && dsidCursor.ReadText(15, comt);
    if (!dsidRead) return -1;

    const Iso8211Field* dssiField = record.GetField(2);
    if (!HasDefnAndData(dssiField) || dssiField->defn->tag != "DSSI") {
        report.LoaderLine("DSID::LoadDSIDRecord(): Invalid DSSI field name");
        return -1;
    }
    SubfieldCursor dssi(*dssiField);
    // The order is that of the DSSI subfields: counts[2] puts subfield 2 in nall, the lexical
    // level Chart checks after loading.
    int32_t* counts[] = {&dstr, &aall, &nall, &nomr, &nocr, &nogr, &nolr, &noin, &nocn, &noed, &nofa};
    for (int i = 0; i < 11; ++i) {
        if (!dssi.ReadInt(i, *counts[i])) return -1;
    }
    return 0;
}

int DSPM::LoadDSPMRecord(const Iso8211Record& record, ReportChannel& report) {
    const Iso8211Field* field = record.GetField(1);
    if (!HasDefnAndData(field) || field->defn->GetSubfieldCount() < 1) return -1;
    SubfieldCursor cursor(*field);
    if (!cursor.ReadInt(0, rcnm)) return -1;
    if (rcnm != RecordKind::kDataSetParameters) {
        report.LoaderLine("DSPM::LoadDSPMRecord(): bad rcnm");
        return -1;
    }
    int32_t* values[] = {&rcid, &hdat, &vdat, &sdat, &cscl, &duni, &huni, &puni, &coun, &comf, &somf};
    // Subfield 0 was rcnm, so values[i] takes subfield i + 1: comf, at index 9, comes from
    // subfield 10. Chart later divides coordinates by comf and depths by somf.
    for (int i = 0; i < 11; ++i) {
        if (!cursor.ReadInt(i + 1, *values[i])) return -1;
    }
    return cursor.ReadText(12, comt) ? 0 : -1;
}

}  // namespace qorvel
