// The table writers as data: each is a selection of the chart's features and a row builder that
// turns a selected feature's display row and geometry into the values of its described table.
// One loop runs any of them into any table sink.
#pragma once

#include "common/Report.h"
#include "portrayal/PortrayalContext.h"
#include "s57/Chart.h"
#include "tables/TableSink.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorvel {

// What every row of a chart reads besides its feature: the chart, its number in the registry,
// what its rules share (computed once per chart), and where its lines go.
struct ChartInput {
    const Chart& chart;
    int32_t chartUid;
    const PortrayalContext& context;
    ReportChannel& report;
};

// kEvery: areas, then lines, then points.
enum class FeatureFamily { kArea, kLine, kPoint, kEvery };

// Which features a writer takes: those of one family, of every class (code, acronym) that
// `takes` accepts, visited in ascending class code and then in load order; deleted features never.
struct FeatureSelection {
    FeatureFamily family;
    bool (*takes)(int32_t objl, const std::string& acronym);
};

// Hands the table the rows of one selected feature (none, one or many). The feature is of the
// selection's family; `acronym` is its class's.
using RowBuilder = void (*)(const ChartInput& input, const Feature& feature, const std::string& acronym,
                            TableInProgress& table);

struct WriterDescription {
    // Said before the writer runs; nullptr when it runs under the line of the writer before it.
    const char* progressLine;
    // The described table it fills, at the chart's level.
    const char* tablePrefix;
    FeatureSelection selection;
    RowBuilder build;
};

// The writers of a chart's level tables, in the order they run.
const std::vector<WriterDescription>& LevelWriters();
// The writers of the tiled tables, in the order they run.
const std::vector<WriterDescription>& TiledWriters();
// The writer of the table with this prefix; throws std::out_of_range naming the prefix.
const WriterDescription& WriterOf(const std::string& tablePrefix);

// Runs one writer over the chart: begins its table, inserts the rows of every selected feature
// and finishes the table, also when a strict number conversion ends it early. Returns the rows
// it handed to the database.
size_t RunWriter(TableSink& sink, const WriterDescription& writer, const ChartInput& input);

// No area writer takes the class (code, acronym) by a rule of its own, and it is no meta or collection class:
// the outline and marker tables take its areas as unknown objects, as the point and line tables take any class.
bool TakenByNoAreaTable(int32_t objl, const std::string& acronym);

// The acronym of an object class code; empty when the catalogue does not name it.
std::string ClassAcronym(const Chart& chart, int32_t objl);

}  // namespace qorvel
