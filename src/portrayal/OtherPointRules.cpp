// Icon categories of buildings, facilities and the other point classes.
#include "portrayal/ColumnTable.h"
#include "portrayal/OtherPointCategories.h"
#include "portrayal/PointRules.h"

namespace qorvel {

namespace {

namespace buisgl_category {
// Number 7 is left out and no row gives it. The step from a plain to a conspicuous category is not
// the same throughout: church goes from 1 to 4 but station from 10 to 11, so one cannot be
// reckoned from the other. The enum is unscoped so that its names turn into int by themselves,
// while the namespace around it keeps kConspicuous and the like from clashing with other classes.
enum : int {
    kBuilding = 0,
    kChurch = 1,
    kTemple = 2,
    kMosque = 3,
    kChurchConspicuous = 4,
    kTempleConspicuous = 5,
    kMosqueConspicuous = 6,
    kConspicuous = 8,
    kLightSupport = 9,
    kStation = 10,
    kStationConspicuous = 11,
};
}  // namespace buisgl_category
namespace chkpnt_category {
// These are not the CATCHP values: CATCHP 1 gives kCustoms, which is 2, and CATCHP 2 gives
// kCheckpoint, which is 1.
enum : int { kCheckpoint = 1, kCustoms = 2, kOther = 3 };
}  // namespace chkpnt_category
namespace curent_category {
// Zero is a real category here, not a sign that the class has no rule; that sign is -1.
enum : int { kUnknownDirection = 0, kOriented = 1 };
}  // namespace curent_category
namespace damcon_category {
// The only category a dam can get from its table, so there is no kOther beside it.
enum : int { kFloodBarrage = 3 };
}  // namespace damcon_category
namespace dismar_category {
// kInstalled and kInstalledOther differ in the units of the distance shown, not in whether the
// mark stands there.
enum : int { kNotInstalled = 0, kInstalled = 1, kInstalledOther = 2 };
}  // namespace dismar_category
namespace fshfac_category {
// The line rules sort FSHFAC into a set of their own, so a number from here must not be looked up
// among the line meanings.
enum : int { kTrap = 1, kStake = 2, kOther = 3 };
}  // namespace fshfac_category
namespace hrbfac_category {
// kHarbour is the general case, given by the blank row of kHRBFAC, although it has the lowest
// number.
enum : int { kHarbour = 1, kFishing = 2, kRoRo = 3, kMarina = 4 };
}  // namespace hrbfac_category
namespace morfac_category {
// The first two are named after the BOYSHP value that leads to them, not after their own number:
// BOYSHP 6 gives category 2. They differ from CATMOR as well, where 1 leads to kDolphin, which is
// 4.
enum : int { kBuoyShape3 = 1, kBuoyShape6 = 2, kBuoy = 3, kDolphin = 4, kDeviationDolphin = 5, kBollard = 6 };
}  // namespace morfac_category
namespace newobj_category {
// Numbered from 1, so a new object without an instruction gets 2, not 0.
enum : int { kInstructed = 1, kOther = 2 };
}  // namespace newobj_category
namespace prdare_category {
// The named kinds stand for conspicuous areas only; a refinery that is not conspicuous is kOther.
enum : int { kOther = 0, kRefinery = 1, kTankFarm = 2, kWindFarm = 3 };
}  // namespace prdare_category
namespace radsta_category {
// The general case has the lower number: kRadarStation is what the blank row of kRADSTA gives.
enum : int { kRadarStation = 1, kRamark = 2 };
}  // namespace radsta_category
namespace rdocal_category {
// Unknown direction is 1 and one way is 2, the reverse of rctlpt_category just below, so the
// numbers of the two classes must not be exchanged.
enum : int { kUnknown = 1, kOneWay = 2, kTwoWay = 3 };
}  // namespace rdocal_category
namespace rctlpt_category {
// There is no two-way category, as kRCTLPT looks at ORIENT alone and not at TRAFIC.
enum : int { kOneWay = 1, kUnknown = 2 };
}  // namespace rctlpt_category
namespace slcons_category {
// The numbers 2 and 3 are not given by any row. The line rules have a separate shoreline_category
// for the same class.
enum : int { kOther = 1, kPier = 4 };
}  // namespace slcons_category
namespace siltnk_category {
// Conspicuous silos and tanks follow their plain kind by one (1 to 2, 3 to 4), but the elevator
// goes from 5 to 7 and the water tower from 6 to 8. Use the names, never a sum.
enum : int {
    kSilo = 1,
    kSiloConspicuous = 2,
    kTank = 3,
    kTankConspicuous = 4,
    kElevator = 5,
    kWaterTower = 6,
    kElevatorConspicuous = 7,
    kWaterTowerConspicuous = 8,
};
}  // namespace siltnk_category
namespace vegatn_category {
// Three categories take in all the CATVEG values: the table folds thirteen of them into kTree and
// two into kMangrove.
enum : int { kOther = 0, kTree = 1, kMangrove = 2 };
}  // namespace vegatn_category
namespace tsfeb_category {
// The numbers run against CAT_TS: 1 there is kFlood, 4 here, and 3 there is kCurrent, 2 here.
enum : int { kUnknown = 1, kCurrent = 2, kEbb = 3, kFlood = 4 };
}  // namespace tsfeb_category

// Rows with both columns filled stand above those with a blank, so that the narrower case is met
// first. FUNCTN 20 with CONVIS 1 is listed as kChurchConspicuous, FUNCTN 20 with a blank CONVIS as
// kChurch. FUNCTN 33 has a single row, placed above the one for CONVIS alone, as a light support
// has no conspicuous form. Functions not listed are left to the last two rows.
const ColumnTable<2> kBUISGL = {{"FUNCTN", "CONVIS"},
                                {
                                    {{"20", "1"}, buisgl_category::kChurchConspicuous},
                                    {{"21", "1"}, buisgl_category::kChurchConspicuous},
                                    {{"22", "1"}, buisgl_category::kTempleConspicuous},
                                    {{"23", "1"}, buisgl_category::kTempleConspicuous},
                                    {{"24", "1"}, buisgl_category::kTempleConspicuous},
                                    {{"25", "1"}, buisgl_category::kTempleConspicuous},
                                    {{"26", "1"}, buisgl_category::kMosqueConspicuous},
                                    {{"27", "1"}, buisgl_category::kMosqueConspicuous},
                                    {{"33", ""}, buisgl_category::kLightSupport},
                                    {{"35", "1"}, buisgl_category::kStationConspicuous},
                                    {{"20", ""}, buisgl_category::kChurch},
                                    {{"21", ""}, buisgl_category::kChurch},
                                    {{"22", ""}, buisgl_category::kTemple},
                                    {{"23", ""}, buisgl_category::kTemple},
                                    {{"24", ""}, buisgl_category::kTemple},
                                    {{"25", ""}, buisgl_category::kTemple},
                                    {{"26", ""}, buisgl_category::kMosque},
                                    {{"27", ""}, buisgl_category::kMosque},
                                    {{"35", ""}, buisgl_category::kStation},
                                    {{"", "1"}, buisgl_category::kConspicuous},
                                    {{"", ""}, buisgl_category::kBuilding},
                                }};

// CATCHP 1 and 2 have rows of their own; the blank row gives kOther for the rest.
const ColumnTable<1> kCHKPNT = {{"CATCHP"},
                                {
                                    {{"1"}, chkpnt_category::kCustoms},
                                    {{"2"}, chkpnt_category::kCheckpoint},
                                    {{""}, chkpnt_category::kOther},
                                }};

// Only whether ORIENT is there matters, not which bearing it holds.
const ColumnTable<1> kCURENT = {{"ORIENT"},
                                {
                                    {{kPresent}, curent_category::kOriented},
                                    {{""}, curent_category::kUnknownDirection},
                                }};

// HUNITS counts only beside CATDIS 3, where 4 gives kInstalled and 3 gives kInstalledOther. For
// CATDIS 5 and 6 the column is blank, because the category follows from CATDIS alone.
const ColumnTable<2> kDISMAR = {{"CATDIS", "HUNITS"},
                                {
                                    {{"3", "3"}, dismar_category::kInstalledOther},
                                    {{"3", "4"}, dismar_category::kInstalled},
                                    {{"5", ""}, dismar_category::kInstalledOther},
                                    {{"6", ""}, dismar_category::kInstalled},
                                    {{"", ""}, dismar_category::kNotInstalled},
                                }};

// Three CATFIF values, 2 to 4, share kTrap, so the icon does not tell trap, weir and tunny net
// apart.
const ColumnTable<1> kFSHFAC = {{"CATFIF"},
                                {
                                    {{"1"}, fshfac_category::kStake},
                                    {{"2"}, fshfac_category::kTrap},
                                    {{"3"}, fshfac_category::kTrap},
                                    {{"4"}, fshfac_category::kTrap},
                                    {{""}, fshfac_category::kOther},
                                }};

// CATHAF 1, 4 and 5 have an icon of their own; the blank row shows other harbour facilities as a
// plain harbour.
const ColumnTable<1> kHRBFAC = {{"CATHAF"},
                                {
                                    {{"1"}, hrbfac_category::kRoRo},
                                    {{"4"}, hrbfac_category::kFishing},
                                    {{"5"}, hrbfac_category::kMarina},
                                    {{""}, hrbfac_category::kHarbour},
                                }};

// BOYSHP matters only for CATMOR 7. Its two rows with a shape stand above the one without, which
// would otherwise cover them too: CATMOR 7 with BOYSHP 3 is kBuoyShape3, with another shape kBuoy.
// CATMOR 3 and 5 share the bollard, and the blank row gives the same dolphin as CATMOR 1.
const ColumnTable<2> kMORFAC = {{"CATMOR", "BOYSHP"},
                                {
                                    {{"7", "3"}, morfac_category::kBuoyShape3},
                                    {{"7", "6"}, morfac_category::kBuoyShape6},
                                    {{"1", ""}, morfac_category::kDolphin},
                                    {{"2", ""}, morfac_category::kDeviationDolphin},
                                    {{"3", ""}, morfac_category::kBollard},
                                    {{"5", ""}, morfac_category::kBollard},
                                    {{"7", ""}, morfac_category::kBuoy},
                                    {{"", ""}, morfac_category::kDolphin},
                                }};

// Tests only that an instruction is there; its text plays no part in the category.
const ColumnTable<1> kNEWOBJ = {{"SYMINS"},
                                {
                                    {{kPresent}, newobj_category::kInstructed},
                                    {{""}, newobj_category::kOther},
                                }};

// No row has a kind with a blank CONVIS, so CATPRA 5 gives kRefinery only together with CONVIS 1
// and otherwise ends at kOther.
const ColumnTable<2> kPRDARE = {{"CATPRA", "CONVIS"},
                                {
                                    {{"5", "1"}, prdare_category::kRefinery},
                                    {{"8", "1"}, prdare_category::kTankFarm},
                                    {{"9", "1"}, prdare_category::kWindFarm},
                                    {{"", ""}, prdare_category::kOther},
                                }};

// CATRAS 2 alone is set apart; a station without a CATRAS is shown as a radar station.
const ColumnTable<1> kRADSTA = {{"CATRAS"},
                                {
                                    {{"2"}, radsta_category::kRamark},
                                    {{""}, radsta_category::kRadarStation},
                                }};

// TRAFIC counts only when ORIENT is present, since an arrow cannot be drawn without a direction:
// TRAFIC 4 with an ORIENT is kTwoWay, without one kUnknown. IconRowOf hands the same ORIENT on as
// val1.
const ColumnTable<2> kRDOCAL = {{"TRAFIC", "ORIENT"},
                                {
                                    {{"1", kPresent}, rdocal_category::kOneWay},
                                    {{"2", kPresent}, rdocal_category::kOneWay},
                                    {{"3", kPresent}, rdocal_category::kOneWay},
                                    {{"4", kPresent}, rdocal_category::kTwoWay},
                                    {{"", ""}, rdocal_category::kUnknown},
                                }};

// As for RDOCAL, IconRowOf puts ORIENT into val1, so kOneWay goes with a point that has a bearing
// to turn its symbol by.
const ColumnTable<1> kRCTLPT = {{"ORIENT"},
                                {
                                    {{kPresent}, rctlpt_category::kOneWay},
                                    {{""}, rctlpt_category::kUnknown},
                                }};

// Only CATSLC 4 is told apart at a point; condition, water level and the quality of the position,
// which the line rules weigh, play no part.
const ColumnTable<1> kSLCONS = {{"CATSLC"}, {{{"4"}, slcons_category::kPier}, {{""}, slcons_category::kOther}}};

// A missing or unlisted CATSIL is treated as a tank, and CONVIS still counts for it: CONVIS 1
// alone gives kTankConspicuous, neither attribute kTank. The four rows with both columns filled
// come first, so a conspicuous silo is not taken for a plain one.
const ColumnTable<2> kSILTNK = {{"CATSIL", "CONVIS"},
                                {
                                    {{"1", "1"}, siltnk_category::kSiloConspicuous},
                                    {{"2", "1"}, siltnk_category::kTankConspicuous},
                                    {{"3", "1"}, siltnk_category::kElevatorConspicuous},
                                    {{"4", "1"}, siltnk_category::kWaterTowerConspicuous},
                                    {{"1", ""}, siltnk_category::kSilo},
                                    {{"2", ""}, siltnk_category::kTank},
                                    {{"3", ""}, siltnk_category::kElevator},
                                    {{"4", ""}, siltnk_category::kWaterTower},
                                    {{"", "1"}, siltnk_category::kTankConspicuous},
                                    {{"", ""}, siltnk_category::kTank},
                                }};

// The values above the blank row are all different, so their order among themselves does not
// matter; the blank row must stay last.
const ColumnTable<1> kVEGATN = {{"CATVEG"},
                                {
                                    {{"3"}, vegatn_category::kTree},
                                    {{"4"}, vegatn_category::kTree},
                                    {{"5"}, vegatn_category::kTree},
                                    {{"6"}, vegatn_category::kTree},
                                    {{"13"}, vegatn_category::kTree},
                                    {{"14"}, vegatn_category::kTree},
                                    {{"15"}, vegatn_category::kTree},
                                    {{"16"}, vegatn_category::kTree},
                                    {{"17"}, vegatn_category::kTree},
                                    {{"18"}, vegatn_category::kTree},
                                    {{"19"}, vegatn_category::kTree},
                                    {{"20"}, vegatn_category::kTree},
                                    {{"22"}, vegatn_category::kTree},
                                    {{"21"}, vegatn_category::kMangrove},
                                    {{"7"}, vegatn_category::kMangrove},
                                    {{""}, vegatn_category::kOther},
                                }};

// A stream without ORIENT is kUnknown even when CAT_TS says flood or ebb. With an ORIENT, CAT_TS
// 1, 2 and 3 give kFlood, kEbb and kCurrent.
const ColumnTable<2> kTS_FEB = {{"CAT_TS", "ORIENT"},
                                {
                                    {{"1", kPresent}, tsfeb_category::kFlood},
                                    {{"2", kPresent}, tsfeb_category::kEbb},
                                    {{"3", kPresent}, tsfeb_category::kCurrent},
                                    {{"", ""}, tsfeb_category::kUnknown},
                                }};

// A dam that is no barrage keeps the category of a class without a rule.
const ColumnTable<1> kDAMCON = {{"CATDAM"}, {{{"3"}, damcon_category::kFloodBarrage}}};

}  // namespace

// Joins each acronym to its table. A PointRule is a bare function pointer and cannot carry a table
// with it, so the table is a template argument and each FromTable is a function of its own. A new
// class needs its table, a line here, its words in OtherPointCategoryMeanings and a line in
// OtherPointTables; nothing here checks that the four agree.
const PointRules& OtherPointRules() {
    // Made on the first call and shared by later ones. In a std::map a second entry for the same
    // acronym would be dropped without notice.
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

// Words for the numbers the tables above give, keyed by class because the numbers repeat: 1 is a
// church for BUISGL but a silo for SILTNK. The -1 of a dam that is no barrage has no entry, so a
// lookup must allow for a category without words.
const MeaningsByClass& OtherPointCategoryMeanings() {
    // Kept for the life of the program, so callers may hold on to the reference.
    static const MeaningsByClass meanings = {
        {"BUISGL",
         {{buisgl_category::kBuilding, "building"},
          {buisgl_category::kChurch, "church"},
          {buisgl_category::kTemple, "temple"},
          {buisgl_category::kMosque, "mosque"},
          {buisgl_category::kChurchConspicuous, "conspicuous church"},
          {buisgl_category::kTempleConspicuous, "conspicuous temple"},
          {buisgl_category::kMosqueConspicuous, "conspicuous mosque"},
          {buisgl_category::kConspicuous, "conspicuous building"},
          {buisgl_category::kLightSupport, "light support"},
          {buisgl_category::kStation, "station"},
          {buisgl_category::kStationConspicuous, "conspicuous station"}}},
        {"CHKPNT",
         {{chkpnt_category::kCheckpoint, "checkpoint"},
          {chkpnt_category::kCustoms, "customs"},
          {chkpnt_category::kOther, "other"}}},
        {"CURENT",
         {{curent_category::kUnknownDirection, "direction unknown"},
          {curent_category::kOriented, "oriented"}}},
        {"DAMCON", {{damcon_category::kFloodBarrage, "flood barrage"}}},
        {"DISMAR",
         {{dismar_category::kNotInstalled, "not installed"},
          {dismar_category::kInstalled, "installed"},
          {dismar_category::kInstalledOther, "installed, other units"}}},
        {"FSHFAC",
         {{fshfac_category::kTrap, "trap, weir or tunny net"},
          {fshfac_category::kStake, "fishing stake"},
          {fshfac_category::kOther, "other"}}},
        {"HRBFAC",
         {{hrbfac_category::kHarbour, "harbour"},
          {hrbfac_category::kFishing, "fishing harbour"},
          {hrbfac_category::kRoRo, "RoRo terminal"},
          {hrbfac_category::kMarina, "marina"}}},
        {"MORFAC",
         {{morfac_category::kBuoyShape3, "mooring buoy, spherical"},
          {morfac_category::kBuoyShape6, "mooring buoy, barrel"},
          {morfac_category::kBuoy, "mooring buoy"},
          {morfac_category::kDolphin, "dolphin"},
          {morfac_category::kDeviationDolphin, "deviation dolphin"},
          {morfac_category::kBollard, "bollard or post"}}},
        {"NEWOBJ", {{newobj_category::kInstructed, "symbol instructed"}, {newobj_category::kOther, "other"}}},
        {"PRDARE",
         {{prdare_category::kOther, "other"},
          {prdare_category::kRefinery, "conspicuous refinery"},
          {prdare_category::kTankFarm, "conspicuous tank farm"},
          {prdare_category::kWindFarm, "conspicuous wind farm"}}},
        {"RADSTA", {{radsta_category::kRadarStation, "radar station"}, {radsta_category::kRamark, "ramark"}}},
        {"RDOCAL",
         {{rdocal_category::kUnknown, "direction unknown"},
          {rdocal_category::kOneWay, "one way"},
          {rdocal_category::kTwoWay, "two ways"}}},
        {"RCTLPT", {{rctlpt_category::kOneWay, "oriented"}, {rctlpt_category::kUnknown, "direction unknown"}}},
        {"SLCONS", {{slcons_category::kOther, "other"}, {slcons_category::kPier, "pier"}}},
        {"SILTNK",
         {{siltnk_category::kSilo, "silo"},
          {siltnk_category::kSiloConspicuous, "conspicuous silo"},
          {siltnk_category::kTank, "tank"},
          {siltnk_category::kTankConspicuous, "conspicuous tank"},
          {siltnk_category::kElevator, "grain elevator"},
          {siltnk_category::kWaterTower, "water tower"},
          {siltnk_category::kElevatorConspicuous, "conspicuous grain elevator"},
          {siltnk_category::kWaterTowerConspicuous, "conspicuous water tower"}}},
        {"VEGATN",
         {{vegatn_category::kOther, "other"},
          {vegatn_category::kTree, "tree or wood"},
          {vegatn_category::kMangrove, "mangrove"}}},
        {"TS_FEB",
         {{tsfeb_category::kUnknown, "unknown"},
          {tsfeb_category::kCurrent, "current"},
          {tsfeb_category::kEbb, "ebb"},
          {tsfeb_category::kFlood, "flood"}}},
    };
    return meanings;
}

// Describes the same table objects that the rules read, so a changed row shows up here by itself;
// only a new class has to be added by hand.
IconRuleTables OtherPointTables() {
    // Built afresh on each call and handed over by value, unlike the rules and meanings, so the
    // caller owns the result and may change it.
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
