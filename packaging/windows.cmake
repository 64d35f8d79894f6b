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
set_tests_properties(package_windows PROPERTIES TIMEOUT 120)
