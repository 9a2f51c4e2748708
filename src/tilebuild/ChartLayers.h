// The layers of the vector tiles: one per display table (and last zoom of its charts), each feature
// carrying its classification columns, its numeric depths, its names, its SCAMIN and the zoom that
// shows from at its place, and its chart's name and band, so that a client can restyle units and
// safety depth without new tiles.
#pragma once

#include "tables/Row.h"
#include "tables/TableCatalogue.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qorvel {

struct LayerField {
    std::string name;
    bool numeric = true;  // a Number, else a String
};

struct ChartLayer {
    const TableDescription* table = nullptr;
    // The table's prefix in lower case, without its trailing underscore: "area_depare".
    std::string name;
    // The written columns a feature carries, by their place among the row's values, then the
    // fields every feature adds ("chart", "band", for soundings "DEPTH", and "minzoom" where it has SCAMIN).
    std::vector<size_t> valueColumns;
    std::vector<LayerField> fields;
    bool soundings = false;
    // Where a danger's depth and that of the water about it stand among a feature's values, in the
    // layer that carries them: a danger shallower than its water is an isolated danger for some
    // safety contour, and is held at every zoom its chart is drawn at, whatever its SCAMIN.
    std::optional<size_t> dangerDepthValue;
    std::optional<size_t> waterDepthValue;
    // A layer of names: one point per named feature of the area layer at this place in ChartLayers(),
    // inside the area, with that layer's fields, so that a name is placed once and not once per tile.
    std::optional<size_t> labelsOf;
    // Of an area layer whose names are placed apart: where its names' layer stands, and its OBJNAM
    // among a feature's values.
    std::optional<size_t> labelLayer;
    std::optional<size_t> nameValue;
};

// The danger is shallower than the water about it: an isolated danger at some safety contour.
bool MayBeIsolatedDanger(const ChartLayer& layer, const std::vector<Value>& values);

// Every level table with a geometry but the coverage, in the catalogue's order, then the layers of
// names of the areas that carry them ("area_common_a_label", "area_lndare_label").
const std::vector<ChartLayer>& ChartLayers();

// The layer's name in the tiles for the charts whose last zoom is lastZoom: "area_depare_z15". The
// charts of one last zoom have layers of their own, so that a map reads them as a source of their own
// that it enlarges past that zoom (a source's tiles end at one zoom).
std::string LayerNameOf(const ChartLayer& layer, int lastZoom);

// Beside the tables' layers, each chart's share of the place in a tile (polygons: where it is the chart
// drawn), with its compilation scale and the zoom from which it is drawn past twice that scale, and the
// lines where a chart's share meets a more detailed chart's (the scale boundary); a page marks by them
// what is over-scaled and where charts of different scales meet. Their fields, in order.
extern const char kChartShareLayer[];      // "chart_share"
extern const char kScaleBoundaryLayer[];   // "scale_boundary"
const std::vector<LayerField>& ChartShareFields();
const std::vector<LayerField>& ScaleBoundaryFields();

// A share layer's name in the tiles for the charts whose last zoom is lastZoom: "chart_share_z15".
std::string ShareLayerNameOf(const char* layer, int lastZoom);

// The TileJSON "vector_layers": every layer (the tables' and the shares') for each of the last zooms,
// with its fields, from minZoom to that last zoom.
std::string VectorLayersJson(int minZoom, const std::set<int>& lastZooms);

}  // namespace qorvel
