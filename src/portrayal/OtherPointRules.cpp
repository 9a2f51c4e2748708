// Icon categories of buildings, facilities and the other point classes.
#include "portrayal/ColumnTable.h"
#include "portrayal/PointRules.h"

namespace qorvel {

namespace {

const ColumnTable<2> kBUISGL = {{"FUNCTN", "CONVIS"},
                                {
                                    {{"20", "1"}, 4},
                                    {{"21", "1"}, 4},
                                    {{"22", "1"}, 5},
                                    {{"23", "1"}, 5},
                                    {{"24", "1"}, 5},
                                    {{"25", "1"}, 5},
                                    {{"26", "1"}, 6},
                                    {{"27", "1"}, 6},
                                    {{"33", ""}, 9},
                                    {{"35", "1"}, 11},
                                    {{"20", ""}, 1},
                                    {{"21", ""}, 1},
                                    {{"22", ""}, 2},
                                    {{"23", ""}, 2},
                                    {{"24", ""}, 2},
                                    {{"25", ""}, 2},
                                    {{"26", ""}, 3},
                                    {{"27", ""}, 3},
                                    {{"35", ""}, 10},
                                    {{"", "1"}, 8},
                                    {{"", ""}, 0},
                                }};

const ColumnTable<1> kCHKPNT = {{"CATCHP"}, {{{"1"}, 2}, {{"2"}, 1}, {{""}, 3}}};

const ColumnTable<1> kCURENT = {{"ORIENT"}, {{{kPresent}, 1}, {{""}, 0}}};

const ColumnTable<2> kDISMAR = {{"CATDIS", "HUNITS"},
                                {
                                    {{"3", "3"}, 2},
                                    {{"3", "4"}, 1},
                                    {{"5", ""}, 2},
                                    {{"6", ""}, 1},
                                    {{"", ""}, 0},
                                }};

const ColumnTable<1> kFSHFAC = {{"CATFIF"}, {{{"1"}, 2}, {{"2"}, 1}, {{"3"}, 1}, {{"4"}, 1}, {{""}, 3}}};

const ColumnTable<1> kHRBFAC = {{"CATHAF"}, {{{"1"}, 3}, {{"4"}, 2}, {{"5"}, 4}, {{""}, 1}}};

const ColumnTable<2> kMORFAC = {{"CATMOR", "BOYSHP"},
                                {
                                    {{"7", "3"}, 1},
                                    {{"7", "6"}, 2},
                                    {{"1", ""}, 4},
                                    {{"2", ""}, 5},
                                    {{"3", ""}, 6},
                                    {{"5", ""}, 6},
                                    {{"7", ""}, 3},
                                    {{"", ""}, 4},
                                }};

const ColumnTable<1> kNEWOBJ = {{"SYMINS"}, {{{kPresent}, 1}, {{""}, 2}}};

const ColumnTable<2> kPRDARE = {{"CATPRA", "CONVIS"},
                                {
                                    {{"5", "1"}, 1},
                                    {{"8", "1"}, 2},
                                    {{"9", "1"}, 3},
                                    {{"", ""}, 0},
                                }};

const ColumnTable<1> kRADSTA = {{"CATRAS"}, {{{"2"}, 2}, {{""}, 1}}};

const ColumnTable<2> kRDOCAL = {{"TRAFIC", "ORIENT"},
                                {
                                    {{"1", kPresent}, 2},
                                    {{"2", kPresent}, 2},
                                    {{"3", kPresent}, 2},
                                    {{"4", kPresent}, 3},
                                    {{"", ""}, 1},
                                }};

const ColumnTable<1> kRCTLPT = {{"ORIENT"}, {{{kPresent}, 1}, {{""}, 2}}};

const ColumnTable<1> kSLCONS = {{"CATSLC"}, {{{"4"}, 4}, {{""}, 1}}};

const ColumnTable<2> kSILTNK = {{"CATSIL", "CONVIS"},
                                {
                                    {{"1", "1"}, 2},
                                    {{"2", "1"}, 4},
                                    {{"3", "1"}, 7},
                                    {{"4", "1"}, 8},
                                    {{"1", ""}, 1},
                                    {{"2", ""}, 3},
                                    {{"3", ""}, 5},
                                    {{"4", ""}, 6},
                                    {{"", "1"}, 4},
                                    {{"", ""}, 3},
                                }};

const ColumnTable<1> kVEGATN = {{"CATVEG"},
                                {
                                    {{"3"}, 1},  {{"4"}, 1},  {{"5"}, 1},  {{"6"}, 1},  {{"13"}, 1},
                                    {{"14"}, 1}, {{"15"}, 1}, {{"16"}, 1}, {{"17"}, 1}, {{"18"}, 1},
                                    {{"19"}, 1}, {{"20"}, 1}, {{"22"}, 1}, {{"21"}, 2}, {{"7"}, 2},
                                    {{""}, 0},
                                }};

const ColumnTable<2> kTS_FEB = {{"CAT_TS", "ORIENT"},
                                {
                                    {{"1", kPresent}, 4},
                                    {{"2", kPresent}, 3},
                                    {{"3", kPresent}, 2},
                                    {{"", ""}, 1},
                                }};

// A dam that is no barrage keeps the category of a class without a rule.
const ColumnTable<1> kDAMCON = {{"CATDAM"}, {{{"3"}, 3}}};

}  // namespace

const PointRules& OtherPointRules() {
    static const PointRules rules = {
        {"BUISGL", FromTable<kBUISGL>}, {"CHKPNT", FromTable<kCHKPNT>}, {"CURENT", FromTable<kCURENT>},
        {"DAMCON", FromTable<kDAMCON>}, {"DISMAR", FromTable<kDISMAR>}, {"FSHFAC", FromTable<kFSHFAC>},
        {"HRBFAC", FromTable<kHRBFAC>}, {"MORFAC", FromTable<kMORFAC>}, {"NEWOBJ", FromTable<kNEWOBJ>},
        {"PRDARE", FromTable<kPRDARE>}, {"RADSTA", FromTable<kRADSTA>}, {"RDOCAL", FromTable<kRDOCAL>},
        {"RCTLPT", FromTable<kRCTLPT>}, {"SLCONS", FromTable<kSLCONS>}, {"SILTNK", FromTable<kSILTNK>},
        {"VEGATN", FromTable<kVEGATN>}, {"TS_FEB", FromTable<kTS_FEB>},
    };
    return rules;
}

IconRuleTables OtherPointTables() {
    return {
        {"BUISGL", kBUISGL.Describe()},
        {"CHKPNT", kCHKPNT.Describe()},
        {"CURENT", kCURENT.Describe()},
        {"DAMCON", kDAMCON.Describe()},
        {"DISMAR", kDISMAR.Describe()},
        {"FSHFAC", kFSHFAC.Describe()},
        {"HRBFAC", kHRBFAC.Describe()},
        {"MORFAC", kMORFAC.Describe()},
        {"NEWOBJ", kNEWOBJ.Describe()},
        {"PRDARE", kPRDARE.Describe()},
        {"RADSTA", kRADSTA.Describe()},
        {"RDOCAL", kRDOCAL.Describe()},
        {"RCTLPT", kRCTLPT.Describe()},
        {"SLCONS", kSLCONS.Describe()},
        {"SILTNK", kSILTNK.Describe()},
        {"VEGATN", kVEGATN.Describe()},
        {"TS_FEB", kTS_FEB.Describe()},
    };
}

}  // namespace qorvel
