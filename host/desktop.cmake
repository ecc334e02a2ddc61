# The desktop host: the process, the window shell over GTK 3 + WebKitGTK 4.1, the bridge, the opener and the
# secret store; a build of it made for tests; their tests and benchmark.

pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_get_variable(QMD_WEBKIT_LIBDIR webkit2gtk-4.1 libdir)
set(QMD_WEBKIT_HELPER_DIR ${QMD_WEBKIT_LIBDIR}/webkit2gtk-4.1)

add_library(qmd_desktop STATIC
  src/lib.cpp
  src/shell/shell_app.cpp
  src/shell/assets_finish.cpp
  src/shell/bridge.cpp
  src/shell/call_queue.cpp
  src/shell/opener.cpp
  src/shell/secret_store.cpp
  src/shell/process_guards.cpp)
target_link_libraries(qmd_desktop PUBLIC qmd_bundle PkgConfig::GIO PkgConfig::LIBSECRET)

# The executable for one page table; the test build also lets WebKitWebDriver drive it and lets a test move the
# place where the web view's runtime is looked for.
function(qmd_desktop_executable name assets)
  add_executable(${name} src/main.cpp src/shell/gtk/gtk_backend.cpp)
  target_link_libraries(${name} PRIVATE qmd_desktop ${assets} PkgConfig::GTK3 PkgConfig::WEBKIT)
  target_compile_definitions(${name} PRIVATE QMD_WEBKIT_HELPER_DIR="${QMD_WEBKIT_HELPER_DIR}" ${ARGN})
endfunction()

qmd_desktop_executable(${QMD_EXECUTABLE_NAME} qmd_embedded_assets)

# The page for the test build talks to a stub supplier service on the loopback interface.
set(QMD_E2E_STUB_PORT 18081)
set(QMD_E2E_DIST_DIR ${CMAKE_CURRENT_BINARY_DIR}/e2e-dist)
set(QMD_E2E_ASSETS_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/e2e_embedded_assets.cpp)
add_custom_command(
  OUTPUT ${QMD_E2E_DIST_DIR}/index.html
  COMMAND ${CMAKE_COMMAND} -E env SUPPLIER_BASE_URL=http://127.0.0.1:${QMD_E2E_STUB_PORT}
          PAGE_OUT_DIR=${QMD_E2E_DIST_DIR} ${NPM} run build
  WORKING_DIRECTORY ${QMD_WEB_DIR}
  DEPENDS ${QMD_WEB_SOURCES}
  COMMENT "Building the page for the desktop test build")
add_custom_command(
  OUTPUT ${QMD_E2E_ASSETS_SOURCE}
  COMMAND qmd_make_asset_table ${QMD_E2E_DIST_DIR} ${QMD_E2E_ASSETS_SOURCE}
  DEPENDS qmd_make_asset_table ${QMD_E2E_DIST_DIR}/index.html
  COMMENT "Compiling the test build's page into its asset table")
add_library(qmd_embedded_assets_e2e STATIC ${QMD_E2E_ASSETS_SOURCE})
target_link_libraries(qmd_embedded_assets_e2e PUBLIC qmd_bundle)
qmd_desktop_executable(quorvix_merchant_desktop_test qmd_embedded_assets_e2e QMD_TEST_BUILD=1)

# Tests that need no display.
file(GLOB QMD_DESKTOP_TEST_SOURCES CONFIGURE_DEPENDS ${QMD_HOST_DIR}/tests/desktop/*.cpp)
if(QMD_DESKTOP_TEST_SOURCES)
  add_executable(qmd_desktop_tests ${QMD_DESKTOP_TEST_SOURCES} src/shell/gtk/gtk_backend.cpp)
  target_link_libraries(qmd_desktop_tests PRIVATE
    qmd_desktop qmd_embedded_assets PkgConfig::GTK3 PkgConfig::WEBKIT GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(qmd_desktop_tests PRIVATE QMD_WEBKIT_HELPER_DIR="${QMD_WEBKIT_HELPER_DIR}")
  gtest_discover_tests(qmd_desktop_tests DISCOVERY_TIMEOUT 30)
endif()

# The real executable under Xvfb, with its own data folder and an unlocked keyring, driven through WebKitWebDriver.
if(EXISTS ${QMD_HOST_DIR}/tests/e2e/desktop.e2e.mjs)
  add_executable(qmd_drag_source tests/e2e/drag_source.cpp)
  target_link_libraries(qmd_drag_source PRIVATE PkgConfig::GTK3)
  add_test(NAME desktop_e2e
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/desktop-session
            node ${QMD_HOST_DIR}/tests/e2e/desktop.e2e.mjs $<TARGET_FILE:quorvix_merchant_desktop_test>
            $<TARGET_FILE:qmd_drag_source>)
  set_tests_properties(desktop_e2e PROPERTIES RESOURCE_LOCK loopback_ports TIMEOUT 300
    ENVIRONMENT "QMD_E2E_STUB_PORT=${QMD_E2E_STUB_PORT}")
endif()

# The program and its keyring: a locked keyring at start, and bridge requests the host does not carry out.
if(EXISTS ${QMD_HOST_DIR}/tests/e2e/keyring.e2e.mjs)
  add_test(NAME desktop_keyring_e2e
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/desktop-session
            node ${QMD_HOST_DIR}/tests/e2e/keyring.e2e.mjs $<TARGET_FILE:quorvix_merchant_desktop_test>)
  set_tests_properties(desktop_keyring_e2e PROPERTIES RESOURCE_LOCK loopback_ports TIMEOUT 300
    ENVIRONMENT "QMD_E2E_STUB_PORT=${QMD_E2E_STUB_PORT}")
endif()

# Start-up benchmark (printed figures, never a pass or fail):
#   scripts/desktop-session <build>/host/qmd_startup_bench <build>/host/quorvix_merchant_desktop <build>/host/qmd_bare_window
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
add_executable(qmd_bare_window bench/desktop/bare_window.cpp)
target_link_libraries(qmd_bare_window PRIVATE PkgConfig::GTK3 PkgConfig::WEBKIT)
add_executable(qmd_startup_bench bench/desktop/startup_bench.cpp)
target_link_libraries(qmd_startup_bench PRIVATE PkgConfig::X11)

# `cmake --install` installs the program beside its desktop entry and icons; the test build and the benchmarks stay
# in the build tree. The test installs the whole tree into a folder of its own, so it runs in any order.
install(TARGETS ${QMD_EXECUTABLE_NAME} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
add_test(NAME installed_tree
  COMMAND bash ${QMD_HOST_DIR}/tests/installed_tree_test.sh ${CMAKE_BINARY_DIR}
          ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_DATADIR})
