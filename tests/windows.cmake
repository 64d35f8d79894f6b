# On Windows: the core's tests, GoogleTest built from Debian's sources, and the
# programs as processes, all run under Wine (the toolchain's emulator).
# The core's tests that stand on POSIX calls are left out; output_win_test.cpp
# tests the Windows file calls in their place.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(QUORVANT_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian googletest)")
add_subdirectory(${QUORVANT_GTEST_SOURCE} ${CMAKE_CURRENT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Its warnings are not the project's to fix.
foreach(lib gtest gtest_main)
  target_compile_options(${lib} PRIVATE -Wno-error)
endforeach()

add_executable(core_tests
  core/placeholders_test.cpp
  core/numread_test.cpp
  core/check_test.cpp
  core/generator_test.cpp
  core/glob_test.cpp
  core/output_win_test.cpp
  core/document_test.cpp
  core/working_folder_test.cpp
  core/stop_test.cpp
  core/find_test.cpp
)
target_link_libraries(core_tests PRIVATE quorvant_core quorvant_reference GTest::gtest_main)
target_include_directories(core_tests PRIVATE ${PROJECT_SOURCE_DIR}/core/src)
add_test(NAME core_tests COMMAND core_tests)
# The tests that run in the project's Wine prefix (tools/wine-run.sh) take it
# one at a time: they share its registry, and one ends the whole session in
# it. Those with a prefix of their own (ui_fit, package_msi) run beside them
# (ctest -j); COST starts the longest first.
set_tests_properties(core_tests PROPERTIES TIMEOUT 300 RESOURCE_LOCK quorvant_wine_prefix COST 18)

if(TARGET quorvant-gen)
  # Runs a program in a console and prints what the console shows.
  add_executable(console_screen console_screen.cpp)
  target_link_libraries(console_screen PRIVATE shell32)
  # Runs a program with its standard output a pipe nobody reads.
  add_executable(full_pipe full_pipe.cpp)
  target_link_libraries(full_pipe PRIVATE shell32)
  add_test(NAME cli COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli_win_test.sh
                            $<TARGET_FILE:quorvant-gen> ${CMAKE_CROSSCOMPILING_EMULATOR}
                            $<TARGET_FILE:console_screen> $<TARGET_FILE:full_pipe>)
  set_tests_properties(cli PROPERTIES TIMEOUT 180 RESOURCE_LOCK quorvant_wine_prefix COST 46)
endif()

if(TARGET quorvant)
  add_test(NAME gui COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/gui_win_test.sh
                            $<TARGET_FILE:quorvant> ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(gui PROPERTIES TIMEOUT 200 SKIP_RETURN_CODE 77
                       RESOURCE_LOCK quorvant_wine_prefix COST 10)
  # The same program driven while it works (gui_test.sh), on the same prefix.
  add_test(NAME gui_input COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/gui_test.sh
                                  $<TARGET_FILE:quorvant> ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(gui_input PROPERTIES TIMEOUT 240 SKIP_RETURN_CODE 77
                       RESOURCE_LOCK quorvant_wine_prefix COST 30)
  # The system's save dialog, driven through the window system.
  add_test(NAME save_dialog COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/save_dialog_win_test.sh
                                    $<TARGET_FILE:quorvant> ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(save_dialog PROPERTIES TIMEOUT 200 SKIP_RETURN_CODE 77
                       RESOURCE_LOCK quorvant_wine_prefix COST 20)
  # The list window with a million lines: save over its own file, in place,
  # and a generation while it shows the list.
  add_test(NAME list_window COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/list_win_test.sh
                                    $<TARGET_FILE:quorvant> ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(list_window PROPERTIES TIMEOUT 240 SKIP_RETURN_CODE 77
                       RESOURCE_LOCK quorvant_wine_prefix)
  # The range patterns' window: its lists against quorvant-gen.exe's.
  if(TARGET quorvant-gen)
    add_test(NAME ranges_window COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/ranges_win_test.sh
                                        $<TARGET_FILE:quorvant> $<TARGET_FILE:quorvant-gen>
                                        ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_tests_properties(ranges_window PROPERTIES TIMEOUT 200 SKIP_RETURN_CODE 77
                         RESOURCE_LOCK quorvant_wine_prefix COST 15)
  endif()
endif()

# The windows' texts fit their room in the font the program picks on Windows,
# at 96, 120 and 144 dpi (a Wine prefix of the test's own, on Xvfb).
if(TARGET quorvant_ui)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  add_executable(ui_fit_test ui/fit_test.cpp)
  set_target_properties(ui_fit_test PROPERTIES AUTOMOC ON)
  target_link_libraries(ui_fit_test PRIVATE quorvant_ui Qt6::Test)
  add_test(NAME ui_fit COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/fit_win_test.sh
                               $<TARGET_FILE:ui_fit_test> ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(ui_fit PROPERTIES TIMEOUT 240 SKIP_RETURN_CODE 77 COST 35)
endif()
