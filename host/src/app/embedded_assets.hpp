#pragma once

#include "shell/assets.hpp"

namespace qmd::app {

// The built page, generated from dist/ when the host is built (library qmd_embedded_assets).
shell::EmbeddedAssetTable embedded_asset_table();

}  // namespace qmd::app
