// Writes exchange catalogues (CATALOG.031) for tests: the ASCII ISO 8211 file an exchange set
// lists its files in, one CATD record per file, good or deliberately broken.
#pragma once

#include "CellBuilder.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace qorvel::testing {

// One file as a CATD record lists it; every value is the text the record holds.
struct ListedFile {
    std::string file;
    std::string impl = "BIN";  // three characters
    std::string crc;           // empty: none listed
    std::array<std::string, 4> bounds{};  // SLAT, WLON, NLAT, ELON; empty: none
    std::string comment;
};

inline std::vector<FieldDescription> CatalogueDescriptions() {
    return {
        {"0001", "", ""},
        {"CATD", "RCNM!RCID!FILE!LFIL!VOLM!IMPL!SLAT!WLON!NLAT!ELON!CRCS!COMT", "(A(2),I(10),3A,A(3),4R,2A)"},
    };
}

class ExchangeCatalogueBuilder {
public:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    ExchangeCatalogueBuilder() : ddr_(DescriptiveRecord(CatalogueDescriptions())) {}

    // The CATD field of a listed file, numbered rcid.
    static std::string Catd(const ListedFile& listed, long rcid) {
        FieldBytes catd;
        catd.Raw("CD").Raw(Digits(rcid, 10)).Text(listed.file).Text("").Text("V01X01").Raw(listed.impl);
        for (const std::string& bound : listed.bounds) catd.Text(bound);
        return catd.Text(listed.crc).Text(listed.comment).Done();
    }

    ExchangeCatalogueBuilder& Entry(const ListedFile& listed) {
        return Record({{"CATD", Catd(listed, recordCount_ + 1)}});
    }

    // A data record of the given fields after its record id, as a broken catalogue may hold.
    ExchangeCatalogueBuilder& Record(Fields fields) {
        fields.insert(fields.begin(), {"0001", Digits(++recordCount_, 5) + FT});
        records_ += AssembleRecord(fields, false);
        return *this;
    }

    std::string Bytes() const { return ddr_ + records_; }

private:
    std::string ddr_;
    std::string records_;
    long recordCount_ = 0;
};

}  // namespace qorvel::testing
