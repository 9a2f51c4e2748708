/*
 * Gathers features into named layers and writes them as one protocol buffer message. Adding a
 * feature encodes its geometry first, then turns its attributes into pairs of indexes into the key
 * and value lists that the layer's features share. Encoding visits the layers in order, and those
 * with features append themselves to the same string. An index is a position in its list, so the
 * lists only grow and are written out in the order they were filled.
 */
#include "mvt/MvtTile.h"

#include "mvt/TileError.h"

#include <protozero/pbf_writer.hpp>

#include <cstring>
#include <utility>

namespace qorvel {

namespace {

// The field numbers of the tile's messages.
namespace tile_field {
constexpr protozero::pbf_tag_type kLayers = 3;
}
namespace layer_field {
constexpr protozero::pbf_tag_type kName = 1;
constexpr protozero::pbf_tag_type kFeatures = 2;
constexpr protozero::pbf_tag_type kKeys = 3;
constexpr protozero::pbf_tag_type kValues = 4;
constexpr protozero::pbf_tag_type kExtent = 5;
constexpr protozero::pbf_tag_type kVersion = 15;
}  // namespace layer_field
namespace feature_field {
constexpr protozero::pbf_tag_type kId = 1;
constexpr protozero::pbf_tag_type kTags = 2;
constexpr protozero::pbf_tag_type kType = 3;
constexpr protozero::pbf_tag_type kGeometry = 4;
}  // namespace feature_field
namespace value_field {
constexpr protozero::pbf_tag_type kString = 1;
constexpr protozero::pbf_tag_type kDouble = 3;
constexpr protozero::pbf_tag_type kInt = 4;
constexpr protozero::pbf_tag_type kBool = 7;
}  // namespace value_field

constexpr uint32_t kLayerVersion = 2;

template <class Number>
std::string BitsOf(char kind, Number number) {
    // The whole key is filled with the kind, then all but its first byte are overwritten by the
    // number's bytes. Comparing bytes keeps 0.0 and -0.0 apart and lets a NaN match itself, which
    // == would not.
    std::string key(1 + sizeof(Number), kind);
    std::memcpy(&key[1], &number, sizeof(Number));
    return key;
}

std::string InternKey(const MvtValue& value) {
    if (const auto* integer = std::get_if<int64_t>(&value)) return BitsOf('i', *integer);
    if (const auto* real = std::get_if<double>(&value)) return BitsOf('d', *real);
    // The leading letter keeps the kinds from colliding: true is b1, while the text b1 becomes
    // sb1.
    if (const auto* flag = std::get_if<bool>(&value)) return *flag ? "b1" : "b0";
    return "s" + std::get<std::string>(value);
}

void EncodeValue(const MvtValue& value, protozero::pbf_writer& message) {
    if (const auto* integer = std::get_if<int64_t>(&value)) {
        message.add_int64(value_field::kInt, *integer);
    } else if (const auto* real = std::get_if<double>(&value)) {
        message.add_double(value_field::kDouble, *real);
    } else if (const auto* flag = std::get_if<bool>(&value)) {
        message.add_bool(value_field::kBool, *flag);
    } else {
        message.add_string(value_field::kString, std::get<std::string>(value));
    }
}

}  // namespace

MvtLayer::MvtLayer(std::string name, uint32_t extent) : name_(std::move(name)), extent_(extent) {}

uint32_t MvtLayer::KeyIndex(const std::string& key) {
    // The index offered is the list's size before the push, hence the place a new key will take. A
    // known key keeps its entry: the third distinct key gets 2, and the first asked for again
    // still gives 0.
    const auto [found, added] = keyIndex_.emplace(key, static_cast<uint32_t>(keys_.size()));
    if (added) keys_.push_back(key);
    return found->second;
}

uint32_t MvtLayer::ValueIndex(const MvtValue& value) {
    const auto [found, added] = valueIndex_.emplace(InternKey(value), static_cast<uint32_t>(values_.size()));
    if (added) values_.push_back(value);
    return found->second;
}

bool MvtLayer::AddFeature(std::optional<uint64_t> id, const std::vector<Attribute>& attributes,
                          const Geometry& tileCoordinates) {
    MvtGeometry geometry;
    // Encoding comes before any change to the layer, so a refused geometry leaves it as it was.
    try {
        geometry = EncodeMvtGeometry(tileCoordinates);
    } catch (const TileError& error) {
        throw TileError(std::string(error.what()) + " (layer " + name_ + ")");
    }
    return AddFeature(id, attributes, std::move(geometry));
}

bool MvtLayer::AddFeature(std::optional<uint64_t> id, const std::vector<Attribute>& attributes, MvtGeometry geometry) {
    // Returning before the attributes are looked at keeps the keys and values of an undrawn
    // feature out of the shared lists.
    if (geometry.Empty()) return false;
    Feature feature;
    feature.geometry = std::move(geometry);
    feature.id = id;
    for (const Attribute& attribute : attributes) {
        // Skipped before the key is looked up, so that the tags stay in pairs and a key that has
        // no value in any feature is not listed.
        if (!attribute.value) continue;
        feature.tags.push_back(KeyIndex(attribute.key));
        feature.tags.push_back(ValueIndex(*attribute.value));
    }
    features_.push_back(std::move(feature));
    return true;
}

void MvtLayer::EncodeInto(std::string& tileBytes) const {
    protozero::pbf_writer tile(tileBytes);
    // A nested writer fills in its message's length when it is destroyed. This one closes at the
    // end of the function, before its parent, which is declared earlier.
    protozero::pbf_writer layer(tile, tile_field::kLayers);
    layer.add_uint32(layer_field::kVersion, kLayerVersion);
    layer.add_string(layer_field::kName, name_);
    for (const Feature& feature : features_) {
        // Lives for one turn of the loop, so each feature is closed before the layer is written to
        // again.
        protozero::pbf_writer message(layer, layer_field::kFeatures);
        if (feature.id) message.add_uint64(feature_field::kId, *feature.id);
        if (!feature.tags.empty()) {
            message.add_packed_uint32(feature_field::kTags, feature.tags.begin(), feature.tags.end());
        }
        message.add_enum(feature_field::kType, static_cast<int32_t>(feature.geometry.type));
        message.add_packed_uint32(feature_field::kGeometry, feature.geometry.commands.begin(),
                                  feature.geometry.commands.end());
    }
    for (const std::string& key : keys_) layer.add_string(layer_field::kKeys, key);
    for (const MvtValue& value : values_) {
        protozero::pbf_writer message(layer, layer_field::kValues);
        EncodeValue(value, message);
    }
    layer.add_uint32(layer_field::kExtent, extent_);
}

MvtLayer& MvtTile::Layer(const std::string& name, uint32_t extent) {
    if (name.empty()) throw TileError("a vector tile layer needs a name");
    for (MvtLayer& layer : layers_) {
        if (layer.Name() != name) continue;
        if (layer.Extent() != extent) {
            throw TileError("vector tile layer " + name + " has extent " + std::to_string(layer.Extent()) +
                            ", not " + std::to_string(extent));
        }
        return layer;
    }
    return layers_.emplace_back(name, extent);
}

bool MvtTile::Empty() const {
    for (const MvtLayer& layer : layers_) {
        if (layer.FeatureCount() > 0) return false;
    }
    return true;
}

std::string MvtTile::Encode() const {
    std::string bytes;
    for (const MvtLayer& layer : layers_) {
        // The same test as in Empty, so a tile that is empty by it encodes to no bytes at all.
        if (layer.FeatureCount() > 0) layer.EncodeInto(bytes);
    }
    return bytes;
}

}  // namespace qorvel
