// A vector tile: named layers of features, each with an id, attributes and a geometry, encoded as
// the protocol buffer message map clients read (version 2 of the vector tile format).
#pragma once

#include "geometry/Geometry.h"
#include "mvt/MvtGeometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <deque>
#include <unordered_map>
#include <variant>
#include <vector>

namespace qorvel {

// The tile's own units across it, unless a layer asks for others.
constexpr uint32_t kDefaultTileExtent = 4096;

// An attribute's value; an attribute without one (NULL) is left out of its feature.
using MvtValue = std::variant<int64_t, double, std::string, bool>;

struct Attribute {
    std::string key;
    std::optional<MvtValue> value;
};

// One layer: its features, and the keys and values they share, each kept once and named by its
// place in the layer's list.
class MvtLayer {
public:
    MvtLayer(std::string name, uint32_t extent);

    const std::string& Name() const { return name_; }
    uint32_t Extent() const { return extent_; }
    size_t FeatureCount() const { return features_.size(); }
    const std::vector<std::string>& Keys() const { return keys_; }
    const std::vector<MvtValue>& Values() const { return values_; }

    // Adds a feature whose geometry is given in this layer's tile coordinates (0 to extent, y
    // down; see ProjectToTile), encoded by EncodeMvtGeometry. Returns false, adding nothing, when
    // nothing of the geometry is left to draw. Throws TileError as EncodeMvtGeometry does, the
    // message naming the layer.
    bool AddFeature(std::optional<uint64_t> id, const std::vector<Attribute>& attributes,
                    const Geometry& tileCoordinates);
    // The same for a geometry encoded already (EncodeMvtGeometry); false, adding nothing, when it is empty.
    bool AddFeature(std::optional<uint64_t> id, const std::vector<Attribute>& attributes, MvtGeometry geometry);

    // Appends the layer's message to a tile's bytes.
    void EncodeInto(std::string& tileBytes) const;

private:
    struct Feature {
        std::optional<uint64_t> id;
        std::vector<uint32_t> tags;  // key index, value index, key index, value index, ...
        MvtGeometry geometry;
    };

    uint32_t KeyIndex(const std::string& key);
    uint32_t ValueIndex(const MvtValue& value);

    std::string name_;
    uint32_t extent_;
    std::vector<Feature> features_;
    std::vector<std::string> keys_;
    std::unordered_map<std::string, uint32_t> keyIndex_;
    std::vector<MvtValue> values_;
    // By the value's kind and exact bits, so that 1, 1.0 and true stay three values and any
    // double, not-a-number too, is found again.
    std::unordered_map<std::string, uint32_t> valueIndex_;
};

class MvtTile {
public:
    // The layer of that name, made empty with that extent when it is the first use of the name;
    // layers are encoded in the order they were first asked for. Throws TileError when the name
    // is empty or the layer exists with another extent.
    MvtLayer& Layer(const std::string& name, uint32_t extent = kDefaultTileExtent);

    // Whether any layer holds a feature.
    bool Empty() const;

    // The tile's bytes, uncompressed; layers without features are left out.
    std::string Encode() const;

private:
    std::deque<MvtLayer> layers_;  // a deque, so that a layer handed out stays where it is
};

}  // namespace qorvel
