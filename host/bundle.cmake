# The application bundle: the page compiled into an asset table, the permissions, the application context,
# the fatal-failure report, and the icons and desktop entry.

pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
find_package(nlohmann_json REQUIRED)
find_package(benchmark QUIET)

set(QMD_HOST_DIR ${CMAKE_CURRENT_SOURCE_DIR})
set(QMD_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)

# The capability file is compiled in as text; editing it reconfigures.
set(QMD_CAPABILITY_FILE ${QMD_HOST_DIR}/capabilities/default.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QMD_CAPABILITY_FILE})
file(READ ${QMD_CAPABILITY_FILE} QMD_CAPABILITY_TEXT)
configure_file(${QMD_HOST_DIR}/src/app/capability_text.cpp.in ${CMAKE_CURRENT_BINARY_DIR}/capability_text.cpp @ONLY)

# The application's identity as constants ("app/identity.hpp").
configure_file(${QMD_HOST_DIR}/src/app/identity.hpp.in ${QMD_GENERATED_DIR}/app/identity.hpp @ONLY)

add_library(qmd_bundle STATIC
  src/shell/panic.cpp
  src/shell/assets.cpp
  src/shell/assets_text.cpp
  src/shell/assets_content_type.cpp
  src/shell/permissions.cpp
  src/shell/permissions_glob.cpp
  src/shell/access_authority.cpp
  src/app/capability.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/capability_text.cpp
  src/app/parse.cpp
  src/app/window_icon.cpp
  src/app/context.cpp)
target_include_directories(qmd_bundle PUBLIC ${QMD_HOST_DIR}/src ${QMD_GENERATED_DIR})
target_compile_definitions(qmd_bundle PRIVATE QMD_HOST_SOURCE_DIR="${QMD_HOST_DIR}")
target_link_libraries(qmd_bundle PUBLIC nlohmann_json::nlohmann_json PRIVATE PkgConfig::BROTLI)

# Build-time tools: the asset table generator and the icon painter.
add_library(qmd_asset_table_builder STATIC tools/asset_table_builder.cpp tools/png_writer.cpp)
target_include_directories(qmd_asset_table_builder PUBLIC ${QMD_HOST_DIR}/tools)
target_link_libraries(qmd_asset_table_builder PUBLIC qmd_bundle PkgConfig::BROTLI PkgConfig::GLIB PkgConfig::ZLIB)

add_executable(qmd_make_asset_table tools/make_asset_table.cpp)
target_link_libraries(qmd_make_asset_table PRIVATE qmd_asset_table_builder)

add_executable(qmd_make_icons tools/make_icons.cpp)
target_link_libraries(qmd_make_icons PRIVATE qmd_asset_table_builder)

# The page as constant data, regenerated whenever the page is rebuilt (Vite rewrites index.html each time).
set(QMD_EMBEDDED_ASSETS_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/embedded_assets.cpp)
add_custom_command(
  OUTPUT ${QMD_EMBEDDED_ASSETS_SOURCE}
  COMMAND qmd_make_asset_table ${QMD_DIST_DIR} ${QMD_EMBEDDED_ASSETS_SOURCE}
  DEPENDS qmd_make_asset_table web_dist ${QMD_DIST_DIR}/index.html
  COMMENT "Compiling the built page into the asset table")
add_library(qmd_embedded_assets STATIC ${QMD_EMBEDDED_ASSETS_SOURCE})
target_link_libraries(qmd_embedded_assets PUBLIC qmd_bundle)

# The application icon at the desktop's sizes, and the desktop entry.
set(QMD_ICONS_DIR ${CMAKE_CURRENT_BINARY_DIR}/icons)
set(QMD_ICON_FILES)
foreach(size 16 32 48 64 128 256)
  list(APPEND QMD_ICON_FILES ${QMD_ICONS_DIR}/hicolor/${size}x${size}/apps/${QMD_IDENTIFIER}.png)
endforeach()
add_custom_command(
  OUTPUT ${QMD_ICON_FILES}
  COMMAND qmd_make_icons ${QMD_ICONS_DIR}
  DEPENDS qmd_make_icons
  COMMENT "Drawing the application icons")
set(QMD_DESKTOP_ENTRY ${CMAKE_CURRENT_BINARY_DIR}/${QMD_IDENTIFIER}.desktop)
configure_file(${QMD_HOST_DIR}/icons/app.quorvix.merchant.desktop.in ${QMD_DESKTOP_ENTRY} @ONLY)
add_custom_target(qmd_icons ALL DEPENDS ${QMD_ICON_FILES})
include(GNUInstallDirs)
install(DIRECTORY ${QMD_ICONS_DIR}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${QMD_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# Tests.
file(GLOB QMD_BUNDLE_TEST_SOURCES CONFIGURE_DEPENDS ${QMD_HOST_DIR}/tests/bundle/*.cpp)
if(QMD_BUNDLE_TEST_SOURCES)
  pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
  add_executable(qmd_bundle_tests ${QMD_BUNDLE_TEST_SOURCES})
  target_link_libraries(qmd_bundle_tests PRIVATE
    qmd_asset_table_builder qmd_embedded_assets PkgConfig::BROTLI PkgConfig::GDK_PIXBUF GTest::gtest GTest::gtest_main)
  target_compile_definitions(qmd_bundle_tests PRIVATE
    QMD_DIST_DIR="${QMD_DIST_DIR}"
    QMD_ICONS_DIR="${QMD_ICONS_DIR}"
    QMD_DESKTOP_ENTRY="${QMD_DESKTOP_ENTRY}")
  add_dependencies(qmd_bundle_tests qmd_icons)
  gtest_discover_tests(qmd_bundle_tests DISCOVERY_TIMEOUT 30)
endif()

# Benchmarks: printed figures, never a pass or fail.
if(benchmark_FOUND AND EXISTS ${QMD_HOST_DIR}/bench/bundle/asset_serving.cpp)
  add_executable(qmd_bundle_bench bench/bundle/asset_serving.cpp)
  target_link_libraries(qmd_bundle_bench PRIVATE qmd_embedded_assets benchmark::benchmark)
  target_compile_definitions(qmd_bundle_bench PRIVATE QMD_DIST_DIR="${QMD_DIST_DIR}")
endif()
