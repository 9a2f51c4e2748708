// Update files for the sample cell (SampleCellBytes), built record by record: the fixtures of
// the update tests and the seeds of the update fuzz target.
#pragma once

#include "CellBuilder.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qorvel::testing {

// An update file for the sample cell: its DSID, then the records a case gives.
inline std::string UpdateBytes(const std::vector<CellBuilder::Fields>& records, const std::string& updn = "1",
                               const std::string& edtn = "1") {
    CellBuilder update(UpdateDescriptions());
    update.UpdateDsid("TEST0001.00" + updn, edtn, updn);
    for (const CellBuilder::Fields& fields : records) update.Record(fields);
    return update.Bytes();
}

// A feature record of an update; an inserted one (RUIN 1) carries its FOID.
inline CellBuilder::Fields FeatureRecord(int32_t rcid, int prim, int objl, int rver, int ruin,
                                         CellBuilder::Fields rest = {}) {
    CellBuilder::Fields fields = {{"FRID", CellBuilder::VersionedFrid(rcid, prim, objl, rver, ruin)}};
    if (ruin == 1) fields.emplace_back("FOID", FieldBytes().U16(550).U32(static_cast<uint32_t>(rcid)).U16(1).Done());
    fields.insert(fields.end(), rest.begin(), rest.end());
    return fields;
}

inline CellBuilder::Fields VectorRecord(int rcnm, int32_t rcid, int rver, int ruin, CellBuilder::Fields rest = {}) {
    CellBuilder::Fields fields = {{"VRID", CellBuilder::VersionedVrid(rcnm, rcid, rver, ruin)}};
    fields.insert(fields.end(), rest.begin(), rest.end());
    return fields;
}

// A cancellation as exchange sets write it: a first record holding the DSID field alone
// (edition 0, update updn, a blank UADT), then the records given.
inline std::string ExchangeSetCancellationBytes(const std::vector<CellBuilder::Fields>& records,
                                                const std::string& updn = "1") {
    CellBuilder update(UpdateDescriptions());
    update.DsidFieldAlone("TEST0001.00" + updn, "0", updn);
    for (const CellBuilder::Fields& fields : records) update.Record(fields);
    return update.Bytes();
}

// Update files of update number 1 for the sample cell that apply whole and between them carry
// every instruction (insert, delete, modify) on features and on each kind of vector record,
// every control field (FSPC, FFPC, VRPC, SGCC) with each of its instructions, and changes to
// ATTF, NATF and ATTV values; then a cancellation as exchange sets write it. Each is named.
inline std::vector<std::pair<std::string, std::string>> EveryControlUpdates() {
    const Attribute deletion{4, "\x7f"};
    const std::string ffpt = FieldBytes().U16(550).U32(103).U16(1).U8(2).Text("").Done();
    return {
        {"features.001",
         UpdateBytes({FeatureRecord(105, 1, 17, 1, 1,
                                    {{"ATTF", CellBuilder::Attf({{116, "Buoy C"}})},
                                     {"NATF", FieldBytes().U16(301).Raw("C\x1f").Done()},
                                     {"FSPT", CellBuilder::Fspt({{110, 21}})}}),
                      FeatureRecord(103, 1, 129, 2, 2),
                      FeatureRecord(102, 1, 17, 2, 3,
                                    {{"ATTF", CellBuilder::Attf({{116, "Buoy B"}, deletion, {75, "3"}})},
                                     {"FFPC", CellBuilder::Control(1, 1, 1)},
                                     {"FFPT", ffpt}}),
                      FeatureRecord(104, 2, 30, 2, 3,
                                    {{"FSPC", CellBuilder::Control(1, 2, 2)},
                                     {"FSPT", CellBuilder::Fspt({{130, 12}, {130, 13}})}}),
                      FeatureRecord(101, 3, 42, 2, 3,
                                    {{"FSPC", CellBuilder::Control(3, 4, 1)},
                                     {"FSPT", CellBuilder::Fspt({{130, 15, 2}})}}),
                      FeatureRecord(101, 3, 42, 3, 3, {{"FSPC", CellBuilder::Control(2, 2, 1)}})})},
        {"vectors.001",
         UpdateBytes({VectorRecord(110, 23, 1, 1,
                                   {{"ATTV", CellBuilder::Attf({{400, "1"}})},
                                    {"SG2D", CellBuilder::Sg2d({{423600000, -708600000}})}}),
                      VectorRecord(110, 24, 1, 1,
                                   {{"SG3D", FieldBytes().I32(423300000).I32(-708300000).I32(50).Done()}}),
                      VectorRecord(110, 22, 2, 3,
                                   {{"SGCC", CellBuilder::Control(3, 2, 1)},
                                    {"SG3D", FieldBytes().I32(423250000).I32(-708250000).I32(40).Done()}}),
                      VectorRecord(120, 3, 2, 3,
                                   {{"ATTV", CellBuilder::Attf({{400, "2"}})},
                                    {"SGCC", CellBuilder::Control(3, 1, 1)},
                                    {"SG2D", CellBuilder::Sg2d({{424500000, -707000000}})}}),
                      VectorRecord(130, 12, 2, 3,
                                   {{"VRPC", CellBuilder::Control(3, 2, 1)},
                                    {"VRPT", FieldBytes().Name(120, 4).U8(255).U8(255).U8(2).U8(255).Done()}}),
                      VectorRecord(130, 11, 2, 3,
                                   {{"SGCC", CellBuilder::Control(1, 2, 1)},
                                    {"SG2D", CellBuilder::Sg2d({{423000000, -708200000}})}}),
                      VectorRecord(130, 11, 3, 3, {{"SGCC", CellBuilder::Control(2, 1, 1)}}),
                      VectorRecord(130, 16, 1, 1,
                                   {{"VRPT", CellBuilder::Vrpt(1, 3)},
                                    {"SG2D", CellBuilder::Sg2d({{423500000, -708700000}})}}),
                      VectorRecord(130, 16, 2, 3,
                                   {{"VRPC", CellBuilder::Control(2, 2, 1)}}),
                      VectorRecord(130, 16, 3, 3,
                                   {{"VRPC", CellBuilder::Control(1, 2, 1)},
                                    {"VRPT", FieldBytes().Name(120, 2).U8(255).U8(255).U8(2).U8(255).Done()}}),
                      VectorRecord(130, 16, 4, 2),
                      VectorRecord(110, 21, 2, 3, {{"ATTV", CellBuilder::Attf({{400, "1"}, {401, "2"}})}}),
                      VectorRecord(110, 21, 3, 3, {{"ATTV", CellBuilder::Attf({{400, "\x7f"}})}})})},
        {"cancellation.001",
         ExchangeSetCancellationBytes({FeatureRecord(102, 1, 17, 2, 2), VectorRecord(110, 21, 2, 2)})},
    };
}

}  // namespace qorvel::testing
