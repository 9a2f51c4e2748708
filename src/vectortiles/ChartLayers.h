// The layers of the vector tiles: one per display table, each feature carrying its classification
// columns, its numeric depths, its names, its SCAMIN, and its chart's name and band, so that a client
// can restyle units and safety depth without new tiles.
#pragma once

#include "tables/TableCatalogue.h"

#include <cstddef>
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
    // fields every feature adds ("chart", "band", and for soundings "DEPTH").
    std::vector<size_t> valueColumns;
    std::vector<LayerField> fields;
    bool soundings = false;
};

// Every level table but the coverage, in the catalogue's order.
const std::vector<ChartLayer>& ChartLayers();

// The TileJSON "vector_layers" of the layers, each with its fields and the zoom range.
std::string VectorLayersJson(int minZoom, int maxZoom);

}  // namespace qorvel
