// The catalogue of an exchange set (CATALOG.031): the files the set holds, as its CATD records
// list them, and the CRC-32 each file's bytes must have.
//
// The catalogue is untrusted like a cell: it is read with the ISO 8211 reader, every text is
// checked before it is used, and a name that would lead out of the exchange set is refused.
#pragma once

#include "common/Error.h"
#include "common/Report.h"

#include <optional>
#include <string>
#include <vector>

namespace qorvel {

// The area a cell covers, in degrees: latitudes south to north, longitudes west to east.
struct CatalogueBounds {
    double south = 0.0, west = 0.0, north = 0.0, east = 0.0;
};

// One file the catalogue lists.
struct CatalogueEntry {
    std::string file;            // relative to the catalogue's folder, '/' between names
    std::string implementation;  // BIN for cells and updates, ASC or TXT for text, as listed
    std::optional<CatalogueBounds> bounds;  // none where the record gives none (text files)
    std::optional<std::string> crc;         // 8 hex digits as listed; none where not listed
};

// A listed file kept out of the entries: its name as listed, and why.
struct RefusedEntry {
    std::string file;
    std::string reason;
};

// A CATD record that could not be read: its place among the data records (from 1), and why.
struct UnreadableCatalogueRecord {
    long number = 0;
    std::string reason;
};

struct ExchangeCatalogue {
    std::vector<CatalogueEntry> entries;
    std::vector<RefusedEntry> refused;
    std::vector<UnreadableCatalogueRecord> unreadable;
};

// Reads the catalogue at path. A record that cannot be read costs that record (a loader line
// names it); a listed name that leaves the exchange set is refused (a loader line names it).
// Throws Error naming the catalogue and why when it cannot be read at all: missing, not
// ISO 8211, without CATD field, or cut off part way.
ExchangeCatalogue ReadExchangeCatalogue(const std::string& path, ReportChannel& report);

// The name as the exchange set means it ('\' turned into '/'), or the reason it is refused: empty,
// absolute, starting with a drive letter, or holding a ".." component.
struct ListedName {
    std::string file;
    std::string refusal;  // empty when the name stays inside the exchange set
};
ListedName CheckListedName(const std::string& listed);

// The CRC-32 of the file's bytes (the one zip and zlib compute) as 8 upper-case hex digits.
// Throws Error naming the file when it cannot be opened or read.
std::string FileCrc32(const std::string& path);

// Whether a CRC as listed and one as computed are the same number: 8 hex digits each, compared
// without regard to case.
bool SameCrcText(const std::string& listed, const std::string& computed);

}  // namespace qorvel
