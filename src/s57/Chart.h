// One S-57 cell in memory: its reader, its records sorted by kind, and its catalogue.
#pragma once

#include "iso8211/Iso8211.h"
#include "s57/ChartRecords.h"
#include "s57/DataSet.h"
#include "s57/Feature.h"
#include "s57/TextFiles.h"
#include "s57/Vectors.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qorvel {

class Chart {
public:
    Chart();
    // A chart whose reader and loaders report on the batch's channel.
    explicit Chart(ReportChannel& channel);
    ~Chart();
    Chart(const Chart&) = delete;
    Chart& operator=(const Chart&) = delete;
    Chart(Chart&&) = delete;
    Chart& operator=(Chart&&) = delete;

    // Declared first, so destroyed last: the cell file closes after everything read from it.
    Iso8211Module module;
    // The features and vector records, as the cell loaded them and its update files changed them.
    ChartRecords records;
    DSID dsid;
    DSPM dspm;
    // Set once a DSID (DSPM) record has been accepted; a rejected or second one leaves the
    // flag as it was. A cell that ends without a DSID is no usable cell.
    bool dsidLoaded = false;
    bool dspmLoaded = false;
    // The file's name without its folder, in valid UTF-8 (a byte that is not shows as \xNN).
    std::string fileName;
    int32_t level = 10;
    std::map<int32_t, std::string> objectClassNames;
    std::map<int32_t, std::string> attributeNames;
    // The text files the features name, by the name as they give it, read from the cell's folder
    // once the chart is set up; empty until then.
    std::map<std::string, TextFile> textFiles;

    // Fills objectClassNames and attributeNames from the folder's catalogue files.
    void LoadCodeNameSystem(const std::string& resourceFolder);
    // Reads the cell at path into this chart. A record that cannot be taken is skipped with
    // loader lines naming it, and loading goes on; a record the reader cannot get
    // past ends the load, keeping what was filed before it.
    // Returns -1 when the file cannot be opened, when the reader stopped on an unreadable
    // record, or when the cell has no usable DSID or DSPM (dsidLoaded / dspmLoaded tell
    // which); 0 otherwise, skipped records included.
    int S57Load(const std::string& path);
    // Skips, one loader line each, every node, sounding node and edge holding a position off the
    // globe (latitude beyond 90 or longitude beyond 180 degrees, before any shift); completes edges
    // with their nodes, scales coordinates and depths, keeps them continuous across the
    // antimeridian, then gives every point feature its position.
    void SetupFeatures();

    int S57ReadFeatureRecord(const Iso8211Record& record);
    int S57LoadPointFeature(const Iso8211Record& record);
    int S57LoadLineFeature(const Iso8211Record& record);
    int S57LoadAreaFeature(const Iso8211Record& record);
    int S57ReadVectorRecord(const Iso8211Record& record);
    int S57LoadIsolatedNodeVectorRecord(const Iso8211Record& record);
    int S57LoadConnectedNodeVectorRecord(const Iso8211Record& record);
    int S57LoadEdgeVectorRecord(const Iso8211Record& record);

private:
    // Files one record by its leading field; false (lines printed) when it cannot be taken.
    bool S57ReadRecord(const Iso8211Record& record);
    bool S57ReadDSIDRecord(const Iso8211Record& record);
    bool S57ReadDSPMRecord(const Iso8211Record& record);
    // One line when the DSID declares a national lexical level that is none of 0, 1 and 2.
    void ReportUnknownNationalLevel();

    ReportLink report_;
};

// The file name without its directory: the text after the last '/' or '\'.
std::string FileNameOf(const std::string& path);

}  // namespace qorvel
