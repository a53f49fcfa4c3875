#pragma once
// One JSON library for the whole back end. `ordered_json` keeps key order where files are written.
#include <nlohmann/json.hpp>

namespace tulvo {
using json = nlohmann::ordered_json;
}
