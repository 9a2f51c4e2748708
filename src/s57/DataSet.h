// The data set records of a cell: identification (DSID with DSSI) and parameters (DSPM).
#pragma once

#include "iso8211/Iso8211.h"

#include <cstdint>
#include <string>

namespace qorvel {

struct DSID {
    int32_t rcnm = 0, rcid = 0, expp = 0, intu = 0;
    std::string dsnm, edtn, updn, uadt, isdt;
    double sted = 0.0;
    int32_t prsp = 0;
    std::string psdn, pred;
    int32_t prof = 0, agen = 0;
    std::string comt;
    int32_t dstr = 0, aall = 0, nall = 0, nomr = 0, nocr = 0, nogr = 0, nolr = 0, noin = 0, nocn = 0, noed = 0,
            nofa = 0;

    // 0 on success, -1 when the record's shape is not that of a DSID record.
    int LoadDSIDRecord(const Iso8211Record& record, ReportChannel& report);
};

class SubfieldCursor;

// The DSID field's subfields RCNM to ISDT (the first nine: the data set's name, then where it
// stands in its sequence: edition, update number and dates), read at a cursor that stands at
// the field's start; false when the definition lacks one. Base cells and update files read them
// alike; an update file needs nothing after them.
bool ReadDataSetSequence(SubfieldCursor& cursor, DSID& dsid);

struct DSPM {
    int32_t rcnm = 0, rcid = 0, hdat = 0, vdat = 0, sdat = 0, cscl = 0, duni = 0, huni = 0, puni = 0, coun = 0,
            comf = 0, somf = 0;
    std::string comt;

    int LoadDSPMRecord(const Iso8211Record& record, ReportChannel& report);
};

}  // namespace qorvel
