// Compiles the built page folder into C++ constant data: qmd_make_asset_table <page folder> <output.cpp>
#include <cstdio>
#include <exception>
#include <fstream>

#include "asset_table_builder.hpp"

int main(int argc, char** argv) {
  // A wrong argument count prints usage and exits 2; other failures exit 1.
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <page folder> <output.cpp>\n", argv[0]);
    return 2;
  }
  try {
    const std::string source = qmd::tools::emit_table_source(qmd::tools::build_asset_table(argv[1]));
    // Writing to a .tmp sibling and renaming it means the output path only ever receives a whole
    // file.
    const std::string temporary = std::string(argv[2]) + ".tmp";
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out << source;
      if (!out.flush()) throw std::runtime_error("cannot write " + temporary);
    }
    // A failed rename throws filesystem_error, which is caught below.
    std::filesystem::rename(temporary, argv[2]);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "qmd_make_asset_table: %s\n", failure.what());
    return 1;
  }
  return 0;
}
