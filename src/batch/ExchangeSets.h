// The exchange sets a batch's cells come from: each cell's catalogue (CATALOG.031 in the cell's
// folder or one above it), read once per batch, and the CRC of each file it lists checked before
// the file is loaded.
#pragma once

#include "batch/BatchResult.h"
#include "common/Report.h"
#include "s57/ExchangeCatalogue.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qorvel {

// A catalogue the batch read: where it is, as shown in lines, and its entries by name.
struct ReadCatalogue {
    std::string shownPath;  // the catalogue's path, shown as the cells' paths show their folders
    std::string folder;     // the folder its names are relative to, as shown, empty or ending in '/'
    // Entries by name relative to the folder, '/' between names, in upper case: catalogues are
    // written on systems that do not tell case apart, so a name matches a file whatever its case.
    std::map<std::string, CatalogueEntry> entries;
};

// The key an entry or a file is found by in ReadCatalogue::entries.
std::string CatalogueKey(const std::string& relativePath);

// The catalogues of a batch's cells, found and read once when the batch begins; read only after.
class ExchangeSets {
public:
    // Finds the catalogue of every chart file and reads each once, saying on the channel the files
    // it lists that are missing and the names it refuses; a catalogue that cannot be read is
    // named with why, and its cells are read as if it were not there. Adds what it finds to
    // the result's exchange-set counts and entries.
    ExchangeSets(ReportChannel& channel, const std::vector<std::string>& chartFiles, BatchResult& result);

    // The readable catalogue of the exchange set holding the cell, with the cell's name relative
    // to its folder; nullptr where none lies above the cell.
    const ReadCatalogue* CatalogueOf(const std::string& cellPath, std::string& relativePath) const;

private:
    struct CellPlace {
        const ReadCatalogue* catalogue = nullptr;
        std::string relativePath;
    };
    std::map<std::string, std::unique_ptr<ReadCatalogue>> catalogues_;  // by absolute path; null: unreadable
    std::map<std::string, CellPlace> cells_;                             // by the cell's path as given
};

// What the catalogue says of a cell's files, found before the cell is loaded.
struct CellFilesCheck {
    std::vector<ExchangeSetFile> files;  // the cell and update files named, and what was found of each
    std::string damaged;                 // why the cell is not converted (a file's CRC is not the listed one)
};

// Checks the cell's CRC, and with updates each update file the loader would apply, against its
// catalogue, saying one line for a file whose CRC differs and for one the catalogue does not
// list. Nothing to check without a catalogue. Touches nothing but the files and the channel, so
// that a preparing thread may run it.
CellFilesCheck CheckCellFiles(ReportChannel& channel, const ExchangeSets& sets, const std::string& cellPath,
                              bool withUpdates);

// Adds the check's files to the result's exchange-set counts and entries.
void AddToResult(BatchResult& result, const CellFilesCheck& check);

}  // namespace qorvel
