/*
 * Checks the generated icon files against the program's own icon pixels, and checks the PNG
 * writer's size check and the filled-in desktop entry. Each icon is decoded with gdk-pixbuf into
 * tightly packed RGBA rows and compared byte for byte with window_icon_rgba_at at its size.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/context.hpp"
#include "png_writer.hpp"

namespace qmd::tools {
namespace {

std::vector<std::uint8_t> decoded_rgba(const std::string& file, int& width, int& height) {
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), &error);
  if (pixbuf == nullptr) {
    ADD_FAILURE() << file << ": " << (error ? error->message : "unreadable");
    if (error) g_error_free(error);
    return {};
  }
  width = gdk_pixbuf_get_width(pixbuf);
  height = gdk_pixbuf_get_height(pixbuf);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
  EXPECT_EQ(gdk_pixbuf_get_n_channels(pixbuf), 4);
  std::vector<std::uint8_t> rgba;
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < height; ++y) {
    // Rows are read by stride and only width * 4 bytes are kept, so any padding at a row's end is
    // dropped.
    const guchar* row = pixels + y * gdk_pixbuf_get_rowstride(pixbuf);
    rgba.insert(rgba.end(), row, row + width * 4);
  }
  g_object_unref(pixbuf);
  return rgba;
}

TEST(ApplicationIcons, EverySizeShowsTheWindowIconsPicture) {
  const auto small = app::window_icon_rgba_at(16);
  // At size 16 the scaled picture equals the base picture, which makes the base 16 by 16.
  EXPECT_TRUE(std::equal(small.begin(), small.end(), app::window_icon_rgba().begin(), app::window_icon_rgba().end()));
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    const std::string file = std::string(QMD_ICONS_DIR) + "/hicolor/" + std::to_string(size) + "x" +
                             std::to_string(size) + "/apps/app.quorvix.merchant.png";
    int width = 0, height = 0;
    const auto rgba = decoded_rgba(file, width, height);
    EXPECT_EQ(width, size);
    EXPECT_EQ(height, size);
    EXPECT_EQ(rgba, app::window_icon_rgba_at(static_cast<std::uint32_t>(size))) << file;
    // Scaling keeps the picture: the middle of every block is the small picture's pixel.
    const std::size_t block = static_cast<std::size_t>(size / 16);
    // Example: size 64 gives block 4, the middle of block (3,3) is pixel (14,14), and its byte
    // offset is (14*64+14)*4 = 3640.
    const std::size_t at = ((3 * block + block / 2) * static_cast<std::size_t>(size) + 3 * block + block / 2) * 4;
    ASSERT_LT(at + 3, rgba.size());
    // Only the red byte is compared, against base pixel (3,3) at offset 204.
    EXPECT_EQ(rgba[at], app::window_icon_rgba()[(3 * 16 + 3) * 4]) << size;
  }
}

TEST(PngWriter, RejectsPixelsOfTheWrongSize) {
  // A 2 by 2 RGBA picture needs 16 bytes, so 15 is refused.
  EXPECT_THROW(encode_png_rgba(std::vector<std::uint8_t>(15), 2, 2), std::invalid_argument);
}

TEST(DesktopEntry, NamesTheProgramItsIconAndVersion) {
  std::ifstream in(QMD_DESKTOP_ENTRY);
  std::stringstream text;
  text << in.rdbuf();
  const std::string entry = text.str();
  for (const std::string line :
       {"[Desktop Entry]\n", "Type=Application\n", "Name=Quorvix Merchant Desktop\n", "Exec=quorvix_merchant_desktop\n",
        "Icon=app.quorvix.merchant\n", "X-AppVersion=" QMD_PROJECT_VERSION "\n"}) {
    EXPECT_NE(entry.find(line), std::string::npos) << line;
  }
  // Any '@' left in the entry counts as an unfilled placeholder.
  EXPECT_EQ(entry.find('@'), std::string::npos) << "every placeholder is filled";
}

}  // namespace
}  // namespace qmd::tools
