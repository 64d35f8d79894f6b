# The Windows programs, cross-built with MinGW-w64 against the static Qt kit
# (cmake/toolchain-mingw64.cmake): one .exe each, nothing else to ship.

# Everything linked in: the C and C++ runtimes, winpthreads, Qt.
add_link_options(-static -static-libgcc -static-libstdc++ $<$<CONFIG:Release>:-s>)
# Placed anywhere in the whole 64-bit address space (ASLR, high-entropy),
# data never executed (DEP): the programs keep their relocations for it.
add_link_options(-Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat)
# Unicode calls and no min/max macros from <windows.h>; Windows 7 and later.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601)

# The program's icon (packaging/icons/quorvant.ico, made by tools/make_ico.py
# from the icon's pictures, 16 to 256 pixels), its manifest (the systems it
# was made for, per-monitor DPI awareness, long paths) and its version, as
# resources of `target`.
function(quorvant_windows_resource target description)
  set(QV_RC_ICON ${PROJECT_SOURCE_DIR}/packaging/icons/quorvant.ico)
  set(QV_RC_NAME ${target})
  set(QV_RC_DESCRIPTION ${description})
  set(QV_RC_MANIFEST ${CMAKE_BINARY_DIR}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/program.manifest.in ${QV_RC_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/program.rc.in ${CMAKE_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/${target}.rc)
  set_source_files_properties(${CMAKE_BINARY_DIR}/${target}.rc PROPERTIES
                              OBJECT_DEPENDS "${QV_RC_ICON};${QV_RC_MANIFEST}")
endfunction()

# The programs at the top of the installed folder (the ZIP).
set(CMAKE_INSTALL_BINDIR .)

# Once every target exists (this file is included before them).
function(quorvant_windows_targets)
  if(TARGET quorvant-gen)
    target_link_libraries(quorvant-gen PRIVATE shell32)
    quorvant_windows_resource(quorvant-gen "Quorvant: список ссылок по шаблону")
  endif()
  if(TARGET quorvant)
    # A window program: no console of its own.
    set_target_properties(quorvant PROPERTIES WIN32_EXECUTABLE ON)
    quorvant_windows_resource(quorvant "Quorvant: генератор списков ссылок")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL quorvant_windows_targets)
