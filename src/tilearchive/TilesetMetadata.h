// What an archive says about its tiles beside them: a name, the layers the tiles hold, where
// they lie and where a map opens.
#pragma once

#include "mvt/WebMercator.h"

#include <optional>
#include <string>
#include <string_view>

namespace qorvel {

struct MapCenter {
    double lon, lat;  // degrees
    int32_t zoom;
};

struct TilesetMetadata {
    std::string name;
    std::string description;
    // The tiles' layers as a JSON array of objects with "id" and "fields" (a field name to its
    // type: "Number", "String" or "Boolean"), and where known "minzoom" and "maxzoom". Taken as
    // it is: the caller writes valid JSON.
    std::string vectorLayersJson = "[]";
    // Where the tiles lie; without it, the extent of the tiles written.
    std::optional<LonLatBounds> bounds;
    // Where a map opens; without it, the middle of the bounds at the lowest zoom written.
    std::optional<MapCenter> center;
};

// The text as a JSON string, quotes included.
std::string JsonString(std::string_view text);

}  // namespace qorvel
