# What builds without a window: the libraries of the window shell (src/shell), the application (src/app) and the
# build-time tools (tools); the page compiled into an asset table; the icons and the desktop entry; their tests.

pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
pkg_check_modules(GOBJECT REQUIRED IMPORTED_TARGET gobject-2.0)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(JSC REQUIRED IMPORTED_TARGET javascriptcoregtk-4.1)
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

# The bridge's names (its events, the application's commands, their arguments and answer members), from the file
# the page reads them from ("app/bridge_names.hpp"): each member NAME becomes QMD_BRIDGE_<NAME in capitals>.
set(QMD_BRIDGE_NAMES_FILE ${QMD_WEB_DIR}/src/native/bridge_names.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QMD_BRIDGE_NAMES_FILE})
file(READ ${QMD_BRIDGE_NAMES_FILE} QMD_BRIDGE_NAMES)
string(JSON QMD_BRIDGE_NAME_COUNT LENGTH ${QMD_BRIDGE_NAMES})
math(EXPR QMD_BRIDGE_LAST_NAME "${QMD_BRIDGE_NAME_COUNT} - 1")
foreach(index RANGE ${QMD_BRIDGE_LAST_NAME})
  string(JSON name MEMBER ${QMD_BRIDGE_NAMES} ${index})
  string(TOUPPER ${name} NAME)
  string(JSON QMD_BRIDGE_${NAME} GET ${QMD_BRIDGE_NAMES} ${name})
endforeach()
configure_file(${QMD_HOST_DIR}/src/app/bridge_names.hpp.in ${QMD_GENERATED_DIR}/app/bridge_names.hpp @ONLY)

# The window shell over any platform and for any application: panics and the process guards, the asset table and its
# serving, the permission vocabulary and the access authority, the bridge, the call queue, the opener and the
# application value that ties them to a platform backend (src/shell/window_shell.hpp).
add_library(qmd_shell STATIC
  src/shell/panic.cpp
  src/shell/process_guards.cpp
  src/shell/display_text.cpp
  src/shell/assets.cpp
  src/shell/assets_text.cpp
  src/shell/assets_content_type.cpp
  src/shell/assets_finish.cpp
  src/shell/permissions.cpp
  src/shell/permissions_glob.cpp
  src/shell/access_authority.cpp
  src/shell/bridge.cpp
  src/shell/bridge_answer.cpp
  src/shell/call_queue.cpp
  src/shell/disk_room.cpp
  src/shell/data_folder.cpp
  src/shell/folder_lock.cpp
  src/shell/opener.cpp
  src/shell/application.cpp)
target_include_directories(qmd_shell PUBLIC ${QMD_HOST_DIR}/src)
target_compile_definitions(qmd_shell PRIVATE QMD_HOST_SOURCE_DIR="${QMD_HOST_DIR}")
target_link_libraries(qmd_shell PUBLIC nlohmann_json::nlohmann_json PRIVATE PkgConfig::BROTLI PkgConfig::GLIB)

# Ownership of GLib's values (src/glib), for every part that speaks GLib: the secret store and the GTK backend.
add_library(qmd_glib INTERFACE)
target_include_directories(qmd_glib INTERFACE ${QMD_HOST_DIR}/src)
target_link_libraries(qmd_glib INTERFACE PkgConfig::GOBJECT)

# The application: its identity, settings, capability, icon and context, what the shell serves of it, and its own
# commands (the sign-in token in the desktop's keyring).
add_library(qmd_app STATIC
  src/app/capability.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/capability_text.cpp
  src/app/parse.cpp
  src/app/window_icon.cpp
  src/app/context.cpp
  src/app/shell_setup.cpp
  src/app/secret_store.cpp
  src/app/token_commands.cpp
  src/app/storage_commands.cpp)
target_include_directories(qmd_app PUBLIC ${QMD_GENERATED_DIR})
target_link_libraries(qmd_app PUBLIC qmd_shell PRIVATE qmd_glib PkgConfig::LIBSECRET)

# Build-time tools: the asset table generator and the icon painter.
add_library(qmd_tools STATIC tools/asset_table_builder.cpp tools/png_writer.cpp)
target_include_directories(qmd_tools PUBLIC ${QMD_HOST_DIR}/tools)
target_link_libraries(qmd_tools PUBLIC qmd_shell PkgConfig::BROTLI PkgConfig::GLIB PkgConfig::ZLIB)

add_executable(qmd_make_asset_table tools/make_asset_table.cpp)
target_link_libraries(qmd_make_asset_table PRIVATE qmd_tools)

add_executable(qmd_make_icons tools/make_icons.cpp)
target_link_libraries(qmd_make_icons PRIVATE qmd_tools qmd_app)

# The page as constant data, regenerated whenever the page is rebuilt (Vite rewrites index.html each time).
set(QMD_EMBEDDED_ASSETS_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/embedded_assets.cpp)
add_custom_command(
  OUTPUT ${QMD_EMBEDDED_ASSETS_SOURCE}
  COMMAND qmd_make_asset_table ${QMD_DIST_DIR} ${QMD_EMBEDDED_ASSETS_SOURCE}
  DEPENDS qmd_make_asset_table web_dist ${QMD_DIST_DIR}/index.html
  COMMENT "Compiling the built page into the asset table")
add_library(qmd_embedded_assets STATIC ${QMD_EMBEDDED_ASSETS_SOURCE})
target_link_libraries(qmd_embedded_assets PUBLIC qmd_app)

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
# The installed entry names the installed program by its full path, which only the install's prefix gives.
set(QMD_INSTALLED_ENTRY ${CMAKE_CURRENT_BINARY_DIR}/installed/${QMD_IDENTIFIER}.desktop)
install(CODE "
  set(QMD_ENTRY_BUILT [[${QMD_DESKTOP_ENTRY}]])
  set(QMD_ENTRY_INSTALLED [[${QMD_INSTALLED_ENTRY}]])
  set(QMD_PROGRAM_DIR [[${CMAKE_INSTALL_BINDIR}]])
  set(QMD_PROGRAM_NAME [[${QMD_EXECUTABLE_NAME}]])
  include([[${QMD_HOST_DIR}/icons/installed_entry.cmake]])")
install(FILES ${QMD_INSTALLED_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# Tests: one folder and one executable for each library.
pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
function(qmd_test_executable name folder)
  file(GLOB sources CONFIGURE_DEPENDS ${QMD_HOST_DIR}/tests/${folder}/*.cpp)
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${QMD_HOST_DIR}/tests/tools ${QMD_HOST_DIR}/tests/shell)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  # The tests compare with the project's version, set once in the top-level CMakeLists.txt.
  target_compile_definitions(${name} PRIVATE QMD_PROJECT_VERSION="${PROJECT_VERSION}"
    QMD_PROJECT_VERSION_MAJOR=${PROJECT_VERSION_MAJOR} QMD_PROJECT_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    QMD_PROJECT_VERSION_PATCH=${PROJECT_VERSION_PATCH})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30)
endfunction()

# The bridge script runs in JavaScriptCore, the web view's own engine.
qmd_test_executable(qmd_glib_tests glib qmd_glib)
qmd_test_executable(qmd_shell_tests shell qmd_shell qmd_tools PkgConfig::BROTLI PkgConfig::JSC)
qmd_test_executable(qmd_app_tests app qmd_app qmd_tools qmd_embedded_assets)
qmd_test_executable(qmd_tools_tests tools qmd_tools qmd_app qmd_embedded_assets PkgConfig::GDK_PIXBUF)
target_compile_definitions(qmd_tools_tests PRIVATE
  QMD_DIST_DIR="${QMD_DIST_DIR}"
  QMD_ICONS_DIR="${QMD_ICONS_DIR}"
  QMD_DESKTOP_ENTRY="${QMD_DESKTOP_ENTRY}")
add_dependencies(qmd_tools_tests qmd_icons)

# Benchmarks: printed figures, never a pass or fail.
if(benchmark_FOUND)
  add_executable(qmd_bundle_bench bench/bundle/asset_serving.cpp)
  target_link_libraries(qmd_bundle_bench PRIVATE qmd_embedded_assets benchmark::benchmark)
  target_compile_definitions(qmd_bundle_bench PRIVATE QMD_DIST_DIR="${QMD_DIST_DIR}")
endif()
