# Installs the build into PREFIX and checks what lands where.

cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/Layout.cmake)

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
expect_accepted(${DESKTOP_ENTRY} QUIET COMMAND ${DESKTOP_FILE_VALIDATE})
expect_installed(${PREFIX} ${configuration_files})
expect_accepted(${PREFIX}/share/applications/veltrane.desktop QUIET
                COMMAND ${DESKTOP_FILE_VALIDATE})
file(REMOVE_RECURSE ${PREFIX})
