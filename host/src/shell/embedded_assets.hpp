#pragma once

#include "shell/assets.hpp"

namespace qmd {

// The built page, generated from dist/ when the host is built (library qmd_embedded_assets).
EmbeddedAssetTable embedded_asset_table();

}  // namespace qmd
