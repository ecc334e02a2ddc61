# The window shell's backend over GTK 3 + WebKitGTK 4.1 (src/shell/gtk), the program (src/main.cpp over src/lib.cpp),
# a build of it made for tests, their tests and benchmark.

pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_get_variable(QMD_WEBKIT_LIBDIR webkit2gtk-4.1 libdir)
set(QMD_WEBKIT_HELPER_DIR ${QMD_WEBKIT_LIBDIR}/webkit2gtk-4.1)

add_library(qmd_shell_gtk STATIC
  src/shell/gtk/gtk_backend.cpp
  src/shell/gtk/main_loop.cpp
  src/shell/gtk/display_watch.cpp
  src/shell/gtk/painting.cpp
  src/shell/gtk/gl_probe.cpp
  src/shell/gtk/window.cpp
  src/shell/gtk/presenting.cpp
  src/shell/gtk/network_watch.cpp
  src/shell/gtk/scheme.cpp
  src/shell/gtk/message_bridge.cpp
  src/shell/gtk/default_handler.cpp)
target_link_libraries(qmd_shell_gtk PUBLIC qmd_shell qmd_glib PkgConfig::GTK3 PkgConfig::WEBKIT PkgConfig::GIO
  PRIVATE PkgConfig::X11 PkgConfig::EGL)

# The program's entry: the context built on its own thread, the application's commands and the shell run.
add_library(qmd_program STATIC src/lib.cpp)
target_link_libraries(qmd_program PUBLIC qmd_app qmd_shell_gtk)

# The executable for one page table and one set of test hooks: the test build's (automation.cpp) let WebKitWebDriver
# drive it and let a test move the place where the web view's runtime is looked for; the product's do neither.
function(qmd_desktop_executable name assets hooks)
  add_executable(${name} src/main.cpp src/shell/gtk/${hooks})
  target_link_libraries(${name} PRIVATE qmd_program ${assets})
  target_compile_definitions(${name} PRIVATE QMD_WEBKIT_HELPER_DIR="${QMD_WEBKIT_HELPER_DIR}")
endfunction()

qmd_desktop_executable(${QMD_EXECUTABLE_NAME} qmd_embedded_assets no_automation.cpp)

# The page for the test build talks to a stub supplier service on the loopback interface.
set(QMD_E2E_STUB_PORT 18081 CACHE STRING "Loopback port of the stub supplier service for the desktop tests")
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
# Vite refuses to build one project twice at once, so this build waits for the product's.
add_dependencies(qmd_embedded_assets_e2e web_dist)
target_link_libraries(qmd_embedded_assets_e2e PUBLIC qmd_app)
qmd_desktop_executable(quorvix_merchant_desktop_test qmd_embedded_assets_e2e automation.cpp)

# The backend's own tests: how the view's painting is chosen, and the probe of the display's GL.
qmd_test_executable(qmd_shell_gtk_tests gtk qmd_shell_gtk)

# The program's tests: the start-up thread and the ends of the process.
qmd_test_executable(qmd_program_tests program qmd_program qmd_embedded_assets)
target_sources(qmd_program_tests PRIVATE src/shell/gtk/no_automation.cpp)
target_compile_definitions(qmd_program_tests PRIVATE QMD_WEBKIT_HELPER_DIR="${QMD_WEBKIT_HELPER_DIR}")

# One end-to-end test: node runs host/tests/e2e/<script> in a desktop of its own against the test build, with ARGS
# after it. A test that talks to the stub supplier service (STUB) holds its loopback port while it runs. A renamed
# script is a configure error here rather than a test that fails for want of its file.
function(qmd_desktop_e2e name script)
  cmake_parse_arguments(PARSE_ARGV 2 E2E "STUB" "" "NODE_OPTIONS;ARGS")
  set(path ${QMD_HOST_DIR}/tests/e2e/${script})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "The end-to-end test script host/tests/e2e/${script} is missing")
  endif()
  add_test(NAME ${name}
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/desktop-session
            node ${E2E_NODE_OPTIONS} ${path} $<TARGET_FILE:quorvix_merchant_desktop_test> ${E2E_ARGS})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  if(E2E_STUB)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK loopback_ports
      ENVIRONMENT "QMD_E2E_STUB_PORT=${QMD_E2E_STUB_PORT}")
  endif()
endfunction()

# The real executable under Xvfb, with its own data folder and an unlocked keyring, driven through WebKitWebDriver.
add_executable(qmd_drag_source tests/e2e/drag_source.cpp)
target_link_libraries(qmd_drag_source PRIVATE PkgConfig::GTK3)
qmd_desktop_e2e(desktop_e2e desktop.e2e.mjs STUB ARGS $<TARGET_FILE:qmd_drag_source>)

# Hostile input through the real program: a workbook that inflates a thousand times, answers that redirect.
qmd_desktop_e2e(desktop_hostile_files_e2e hostile_files.e2e.mjs STUB)

# A sync over a slow line: the stub reads its request for about 150 s, longer than the service has to answer.
qmd_desktop_e2e(desktop_slow_sync_e2e slow_sync.e2e.mjs STUB)

# Saves and the disk: a small full disk, and the network process killed right after a save.
qmd_desktop_e2e(desktop_storage_e2e storage.e2e.mjs)

# One program per data folder: later starts on the folder of a running program, whatever became of the folder and
# however its path reaches it, a save into a removed folder, and programs on two folders side by side.
qmd_desktop_e2e(desktop_instance_e2e instance.e2e.mjs)

# Another local user against the claim on the data folder and against the folder itself.
qmd_desktop_e2e(desktop_other_user_e2e other_user.e2e.mjs)

# A data path that is not UTF-8: WebKit's folders stay in the data folder, and a save into the removed folder is
# refused with the path as text.
qmd_desktop_e2e(desktop_odd_paths_e2e odd_paths.e2e.mjs)

# The program as a launcher starts it: its window's class, and later starts with start-up ids of any length.
qmd_desktop_e2e(desktop_launcher_e2e launcher.e2e.mjs)

# The product list of a large library: scrolling, selecting, and the selection after an import and a save.
qmd_desktop_e2e(desktop_product_list_e2e product_list.e2e.mjs)

# The import's file size limit in the real program.
qmd_desktop_e2e(desktop_import_limits_e2e import_limits.e2e.mjs)

# The program and its keyring: a locked keyring at start, and bridge requests the host does not carry out. The
# unlock prompt's test gets a desktop of its own: gnome-keyring does not always show a prompt asked for soon after an
# earlier one was cancelled.
qmd_desktop_e2e(desktop_keyring_e2e keyring.e2e.mjs STUB NODE_OPTIONS "--test-name-pattern=keeps the older token|drawn at once")
qmd_desktop_e2e(desktop_keyring_prompt_e2e keyring.e2e.mjs STUB NODE_OPTIONS "--test-name-pattern=refused in time")

# The program when its display goes away: its X server is ended while it runs, right after a Save.
qmd_desktop_e2e(desktop_display_e2e display.e2e.mjs)

# The number boxes under the C, Spanish and Chinese locales (made with localedef into the test's own folder): decimal
# commas and points typed with real keys, then Save.
qmd_desktop_e2e(desktop_number_boxes_e2e number_boxes.e2e.mjs)

# The glyph forms of Chinese texts: the screen's are drawn as in a zh-CN element, not as in a ja one; Latin as before.
qmd_desktop_e2e(desktop_glyph_forms_e2e glyph_forms.e2e.mjs)

# The view's painting under the test desktop's software GL, and with the override that asks for the GPU paths.
qmd_desktop_e2e(desktop_painting_e2e painting.e2e.mjs)

# Start-up benchmark (printed figures, never a pass or fail):
#   scripts/desktop-session <build>/host/qmd_startup_bench <build>/host/quorvix_merchant_desktop <build>/host/qmd_bare_window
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
