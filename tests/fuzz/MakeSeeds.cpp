// Writes the fuzzers' starting corpus: small cells and update files made by the test cell builder.
#include "../cpp/CellBuilder.h"
#include "../cpp/UpdateBuilder.h"

#include <filesystem>
#include <fstream>
#include <iostream>

using qorvel::testing::CellBuilder;
using qorvel::testing::FeatureRecord;
using qorvel::testing::UpdateBytes;

namespace {

// A cell that reaches every writer: depth, land, dredged and obstruction areas (one with a
// hole), a restricted area, lines, lit and unlit points, a wreck and soundings, over a square
// of a degree, so that the tiled writers cut it along several tiles.
std::string RichCellBytes() {
    CellBuilder cell;
    cell.Dsid("RICH0001.000").Dspm();
    const int32_t south = 420000000, north = 430000000, west = -710000000, east = -700000000;
    const int32_t innerSouth = 423000000, innerNorth = 425000000, innerWest = -706000000, innerEast = -704000000;
    cell.ConnectedNode(1, {south, west}).ConnectedNode(2, {south, east})
        .ConnectedNode(3, {north, east}).ConnectedNode(4, {north, west})
        .ConnectedNode(5, {innerSouth, innerWest}).ConnectedNode(6, {innerSouth, innerEast})
        .ConnectedNode(7, {innerNorth, innerEast}).ConnectedNode(8, {innerNorth, innerWest})
        .Edge(11, 1, 2, {{south, -705000000}})
        .Edge(12, 2, 3, {{425000000, east}})
        .Edge(13, 3, 4, {})
        .Edge(14, 4, 1, {})
        .Edge(15, 5, 6, {})
        .Edge(16, 6, 7, {})
        .Edge(17, 7, 8, {})
        .Edge(18, 8, 5, {})
        .IsolatedNode(21, {424000000, -707000000})
        .IsolatedNode(22, {426000000, -703000000})
        .IsolatedNode(23, {421000000, -709000000})
        .SoundingNode(24, {{{422000000, -708000000}, 125},
                           {{428000000, -702000000}, 37},
                           {{424000000, -705000000}, -5}});

    using qorvel::testing::SpatialRef;
    const std::vector<SpatialRef> outer = {{130, 11}, {130, 12}, {130, 13}, {130, 14}};
    std::vector<SpatialRef> withHole = outer;
    for (int32_t edge : {15, 16, 17, 18}) withHole.push_back({130, edge, 1, 2});
    const std::vector<SpatialRef> inner = {{130, 15}, {130, 16}, {130, 17}, {130, 18}};
    const std::string wideName("N\0a\0m\0e\0\x1f\0", 10);

    cell.Feature({101, 3, 42, 1, {{87, "0"}, {88, "10"}}, withHole, {}})                 // DEPARE
        .Feature({102, 3, 71, 1, {{116, "Island"}}, inner, {{300, wideName}}})            // LNDARE
        .Feature({103, 3, 46, 1, {{87, "5"}, {88, "7.5"}, {131, "7"}}, inner, {}})        // DRGARE
        .Feature({104, 3, 86, 1, {{42, "6"}, {187, "3"}, {179, "2.5"}}, inner, {}})      // OBSTRN
        .Feature({105, 3, 112, 1, {{131, "7,8"}}, outer, {}})                              // RESARE
        .Feature({106, 2, 30, 1, {}, {{130, 13}, {130, 14}}, {}})                          // COALNE
        .Feature({107, 2, 43, 1, {{174, "10"}}, {{130, 15}, {130, 16}}, {}})               // DEPCNT
        .Feature({108, 1, 17, 1, {{116, "Buoy"}, {75, "3,4"}, {4, "2"}}, {{110, 21}}, {}})  // BOYLAT
        .Feature({109, 1, 75, 1, {{75, "1"}, {107, "2"}}, {{110, 21}}, {}})                // LIGHTS
        .Feature({110, 1, 74, 1, {{35, "17"}, {75, "4"}}, {{110, 22}}, {}})                // LNDMRK
        .Feature({111, 1, 159, 1, {{179, "3.5"}, {187, "3"}}, {{110, 23}}, {}})            // WRECKS
        .Feature({112, 1, 86, 1, {{179, "1.5"}}, {{110, 23}}, {}})                         // OBSTRN
        .Feature({113, 1, 129, 1, {}, {{110, 24}}, {}});                                   // SOUNDG
    return cell.Bytes();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " SEED_FOLDER\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    };

    write("sample.000", qorvel::testing::SampleCellBytes());
    write("rich.000", RichCellBytes());

    CellBuilder updates;
    updates.Dsid().Dspm()
        .Feature({5, 1, 17, 1, {{116, "A"}}, {{110, 1}}, {{300, std::string("A\0B\0\x1f\0", 6)}}})
        .Feature({5, 1, 17, 3, {}, {}, {}})
        .Feature({6, 2, 30, 2, {}, {}, {}})
        .Edge(9, 1, 2, {{1, 1}}, 2)
        .Record({{"VRID", CellBuilder::Vrid(140, 3)}});
    write("updates.000", updates.Bytes());

    // Update files of the sample cell with every control field, which the update target applies
    // and the other targets read as cells; one more with an inserted feature without FOID.
    for (const auto& [name, bytes] : qorvel::testing::EveryControlUpdates()) write("update-" + name, bytes);
    write("update-insert-without-foid.001", UpdateBytes({{{"FRID", CellBuilder::VersionedFrid(105, 1, 17, 1, 1)},
                                                          {"FSPT", CellBuilder::Fspt({{110, 21}})}},
                                                         FeatureRecord(103, 1, 129, 2, 2)}));

    std::string zeroLength = qorvel::testing::SampleCellBytes();
    const size_t firstData = static_cast<size_t>(std::stoi(zeroLength.substr(0, 5)));
    zeroLength.replace(firstData, 5, "00000");
    write("zero-length.000", zeroLength);

    std::string reused = qorvel::testing::SampleCellBytes();
    reused[firstData + 6] = 'R';
    write("reused-leader.000", reused);
    return 0;
}
