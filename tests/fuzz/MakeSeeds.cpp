// Writes the fuzzer's starting corpus: small cells made by the test cell builder.
#include "../cpp/CellBuilder.h"

#include <filesystem>
#include <fstream>
#include <iostream>

using qorvel::testing::CellBuilder;
using qorvel::testing::FieldBytes;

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

    CellBuilder updates;
    updates.Dsid().Dspm()
        .Feature({5, 1, 17, 1, {{116, "A"}}, {{110, 1}}, {{300, std::string("A\0B\0\x1f\0", 6)}}})
        .Feature({5, 1, 17, 3, {}, {}, {}})
        .Feature({6, 2, 30, 2, {}, {}, {}})
        .Edge(9, 1, 2, {{1, 1}}, 2)
        .Record({{"VRID", CellBuilder::Vrid(140, 3)}});
    write("updates.000", updates.Bytes());

    std::string zeroLength = qorvel::testing::SampleCellBytes();
    const size_t firstData = static_cast<size_t>(std::stoi(zeroLength.substr(0, 5)));
    zeroLength.replace(firstData, 5, "00000");
    write("zero-length.000", zeroLength);

    std::string reused = qorvel::testing::SampleCellBytes();
    reused[firstData + 6] = 'R';
    write("reused-leader.000", reused);
    return 0;
}
