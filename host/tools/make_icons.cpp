// Draws the application icon at every size the desktop needs:
//   qmd_make_icons <output folder>   writes <folder>/hicolor/<n>x<n>/apps/<identifier>.png
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "app/context.hpp"
#include "app/identity.hpp"
#include "png_writer.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  try {
    // These are the sizes that the icons test reads back.
    for (const std::uint32_t size : {16u, 32u, 48u, 64u, 128u, 256u}) {
      const auto folder =
          std::filesystem::path(argv[1]) / "hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
      // create_directories does nothing when the folder already exists, so a second run rewrites
      // the files in place.
      std::filesystem::create_directories(folder);
      // encode_png_rgba throws invalid_argument when the pixels do not fill size by size.
      const auto png = qmd::tools::encode_png_rgba(qmd::app::window_icon_rgba_at(size), size, size);
      std::ofstream out(folder / (std::string(qmd::app::APP_IDENTIFIER) + ".png"), std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
      // flush also reports a failed open; the error is then printed with the tool's name and the
      // exit status is 1.
      if (!out.flush()) throw std::runtime_error("cannot write into " + folder.string());
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "qmd_make_icons: %s\n", failure.what());
    return 1;
  }
  return 0;
}
