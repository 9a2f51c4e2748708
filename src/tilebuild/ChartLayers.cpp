/*
 * Turns the catalogue's table descriptions into a list of tile layers, built once on first use,
 * and derives from it the layer names and the JSON that announces them. A layer ties three
 * numberings together: a column's place among a row's written values, its place among a feature's
 * values, and its place among the fields. Layers refer to one another by index, so the order of
 * the list is part of its meaning.
 */
#include "tilebuild/ChartLayers.h"

#include "tilearchive/TilesetMetadata.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qorvel {

namespace {

// What a feature id or its chart already says: not repeated in every feature's attributes.
bool CarriedElsewhere(const ColumnDescription& column) {
    return std::strcmp(column.name, "CHARTID") == 0 || std::strcmp(column.name, "RCID") == 0;
}

std::string LayerName(const TableDescription& table) {
    std::string name = table.prefix;
    if (!name.empty() && name.back() == '_') name.pop_back();
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

std::vector<ChartLayer> MakeLayers() {
    std::vector<ChartLayer> layers;
    for (const TableDescription* table : TablesOf(TableKind::kLevel)) {
        // Coverage says where a chart is drawn, and tables without geometry draw nothing.
        if (std::strcmp(table->prefix, "AREA_COVERAGE_") == 0 || !table->HasGeometry()) continue;
        ChartLayer layer;
        layer.table = table;
        layer.name = LayerName(*table);
        layer.soundings = std::strcmp(table->prefix, "POINT_SOUNDG_") == 0;
        // Counts the written columns, including those kept out of the features, since a row's
        // values hold them too. With CHARTID, RCID and OBJNAM written in that order, OBJNAM has
        // position 2 in the row but index 0 in the feature.
        size_t position = 0;
        for (const ColumnDescription& column : table->columns) {
            if (!column.Written()) continue;
            if (!CarriedElsewhere(column)) {
                // Taken before the push below, so the size is the index this column is about to
                // get among the feature's values, not its place in the row.
                if (std::strcmp(column.name, "DANGER_DEPTH") == 0) layer.dangerDepthValue = layer.valueColumns.size();
                if (std::strcmp(column.name, "WATER_DEPTH") == 0) layer.waterDepthValue = layer.valueColumns.size();
                layer.valueColumns.push_back(position);
                layer.fields.push_back({column.name, std::strcmp(column.sqlType, "TEXT") != 0});
            }
            ++position;
        }
        // The added fields come after the columns, so the first valueColumns.size() fields match a
        // feature's values one to one. The OBJNAM lookup below relies on that when it uses a
        // field's index as a value's index.
        layer.fields.push_back({"chart", false});
        layer.fields.push_back({"band", true});
        if (layer.soundings) layer.fields.push_back({"DEPTH", true});
        layer.fields.push_back({"minzoom", true});
        layers.push_back(std::move(layer));
    }
    // The areas whose names the chart prints: sea areas, land regions, built-up areas, islands.
    for (const char* named : {"area_common_a", "area_lndare"}) {
        const auto area = std::find_if(layers.begin(), layers.end(), [&](const ChartLayer& l) { return l.name == named; });
        if (area == layers.end()) continue;
        const auto nameAt = std::find_if(area->fields.begin(), area->fields.end(),
                                         [](const LayerField& field) { return field.name == "OBJNAM"; });
        if (nameAt == area->fields.end()) continue;
        // Copied before labelLayer and nameValue are set on the area, so the layer of names has
        // neither and asks for no names of its own.
        ChartLayer labels = *area;
        labels.name = area->name + "_label";
        labels.labelsOf = static_cast<size_t>(area - layers.begin());
        // The current size is the index that the push below gives to the layer of names. Both
        // members are set before that push, because it may move the vector's storage and leave the
        // iterator dangling.
        area->labelLayer = layers.size();
        area->nameValue = static_cast<size_t>(nameAt - area->fields.begin());
        layers.push_back(std::move(labels));
    }
    return layers;
}

// A missing position, one past the end of the values, a null and a text all give no number; whole
// numbers are widened to double so that both kinds compare alike.
std::optional<double> NumberOf(const std::vector<Value>& values, std::optional<size_t> at) {
    if (!at || *at >= values.size()) return std::nullopt;
    if (const auto* real = std::get_if<double>(&values[*at])) return *real;
    if (const auto* whole = std::get_if<int64_t>(&values[*at])) return static_cast<double>(*whole);
    return std::nullopt;
}

}  // namespace

// Both depths must be present and numeric, and the comparison is strict: a danger at 3.5 in water
// of 10 qualifies, one at 10 in water of 10 does not.
bool MayBeIsolatedDanger(const ChartLayer& layer, const std::vector<Value>& values) {
    const std::optional<double> danger = NumberOf(values, layer.dangerDepthValue);
    const std::optional<double> water = NumberOf(values, layer.waterDepthValue);
    return danger && water && *danger < *water;
}

const std::vector<ChartLayer>& ChartLayers() {
    static const std::vector<ChartLayer> layers = MakeLayers();
    return layers;
}

std::string LayerNameOf(const ChartLayer& layer, int lastZoom) {
    return layer.name + "_z" + std::to_string(lastZoom);
}

const char kChartShareLayer[] = "chart_share";
const char kScaleBoundaryLayer[] = "scale_boundary";

const std::vector<LayerField>& ChartShareFields() {
    static const std::vector<LayerField> fields = {
        {"chart", false}, {"band", true}, {"cscale", true}, {"overzoom", true}};
    return fields;
}

const std::vector<LayerField>& ScaleBoundaryFields() {
    static const std::vector<LayerField> fields = {{"chart", false}, {"cscale", true}};
    return fields;
}

std::string ShareLayerNameOf(const char* layer, int lastZoom) {
    return std::string(layer) + "_z" + std::to_string(lastZoom);
}

namespace {

std::string VectorLayerJson(const std::string& id, const std::vector<LayerField>& fields, int minZoom,
                            int lastZoom) {
    std::string json = "{\"id\":" + JsonString(id) + ",\"fields\":{";
    bool first = true;
    for (const LayerField& field : fields) {
        if (!first) json += ",";
        first = false;
        json += JsonString(field.name) + ":" + (field.numeric ? "\"Number\"" : "\"String\"");
    }
    // The lower zoom is capped so that the range is never inverted: minZoom 8 with a last zoom of
    // 6 is written as 6 to 6.
    return json + "},\"minzoom\":" + std::to_string(std::min(minZoom, lastZoom)) +
           ",\"maxzoom\":" + std::to_string(lastZoom) + "}";
}

}  // namespace

std::string VectorLayersJson(int minZoom, const std::set<int>& lastZooms) {
    std::string json = "[";
    const auto add = [&](const std::string& id, const std::vector<LayerField>& fields, int lastZoom) {
        // A size of 1 means only the opening bracket is there, so the first layer gets no comma
        // before it. With no last zooms at all the result is "[]".
        if (json.size() > 1) json += ",";
        json += VectorLayerJson(id, fields, minZoom, lastZoom);
    };
    for (const int lastZoom : lastZooms) {
        for (const ChartLayer& layer : ChartLayers()) add(LayerNameOf(layer, lastZoom), layer.fields, lastZoom);
        add(ShareLayerNameOf(kChartShareLayer, lastZoom), ChartShareFields(), lastZoom);
        add(ShareLayerNameOf(kScaleBoundaryLayer, lastZoom), ScaleBoundaryFields(), lastZoom);
    }
    return json + "]";
}

}  // namespace qorvel
