# The Windows programs as one ZIP (make package-windows): both .exe files,
# the README and the licence, in one folder.

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME quorvant)
set(CPACK_PACKAGE_VENDOR "Quorvant")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME quorvant-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
include(CPack)

add_test(NAME package_windows
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/test_package_windows.sh ${CMAKE_BINARY_DIR}
                 ${PROJECT_VERSION} ${CMAKE_CPACK_COMMAND} ${CMAKE_CROSSCOMPILING_EMULATOR})
# In the project's Wine prefix: one at a time with the other tests there.
set_tests_properties(package_windows PROPERTIES TIMEOUT 120 RESOURCE_LOCK quorvant_wine_prefix COST 18)

# The installer (make package-windows), beside the ZIP: packaging/make_msi.sh
# with Debian's wixl and msibuild.
set(QUORVANT_MSI ${CMAKE_BINARY_DIR}/quorvant-${PROJECT_VERSION}-windows-x64.msi)
# The installer's pages, one table a file.
file(GLOB QUORVANT_MSI_UI CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/msi-ui/*.idt)
add_custom_command(
  OUTPUT ${QUORVANT_MSI}
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/make_msi.sh ${QUORVANT_MSI} ${PROJECT_VERSION}
          $<TARGET_FILE:quorvant> $<TARGET_FILE:quorvant-gen> ${PROJECT_SOURCE_DIR}
  DEPENDS quorvant quorvant-gen ${CMAKE_CURRENT_SOURCE_DIR}/make_msi.sh
          ${CMAKE_CURRENT_SOURCE_DIR}/quorvant.wxs ${QUORVANT_MSI_UI} ${PROJECT_SOURCE_DIR}/README.md
          ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/packaging/icons/quorvant.ico
  VERBATIM)
add_custom_target(msi DEPENDS ${QUORVANT_MSI})

add_test(NAME package_msi
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/test_msi.sh $<TARGET_FILE:quorvant>
                 $<TARGET_FILE:quorvant-gen> ${PROJECT_VERSION} ${PROJECT_SOURCE_DIR}
                 ${CMAKE_CROSSCOMPILING_EMULATOR})
# About 80 s on a quiet machine (three Wine prefixes, eight installer runs,
# five program starts).
set_tests_properties(package_msi PROPERTIES TIMEOUT 420 COST 42)
