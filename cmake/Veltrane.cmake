# A source that joins a target later (the folders take every file they hold) is unknown to the
# record of the target's last moc run, so that run would not be repeated for it. When the list of
# sources changes, the run's output stamp is dropped and moc runs again.
function(veltrane_rerun_moc_on_new_files target)
    string(REPLACE ";" "\n" list "${ARGN}")
    set(record ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
    set(previous "")
    if(EXISTS ${record})
        file(READ ${record} previous)
    endif()
    if(NOT previous STREQUAL "${list}\n")
        file(WRITE ${record} "${list}\n")
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    endif()
endfunction()

# veltrane_library(name SOURCES ... DEPENDS ...)
# One library per source folder; headers are included from the repository root.
function(veltrane_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    veltrane_rerun_moc_on_new_files(${name} ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# veltrane_test_folder(label DEPENDS ... [APPLICATION class header])
# One Qt Test executable per folder: every *.cpp in the calling folder plus the shared runner,
# registered with CTest under the folder's label. APPLICATION runs the tests under the program's
# own application class instead of a plain QApplication.
function(veltrane_test_folder label)
    cmake_parse_arguments(ARG "" "" "DEPENDS;APPLICATION" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
         ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    set(exe tst_${label})
    if(ARG_APPLICATION)
        list(GET ARG_APPLICATION 0 app_class)
        list(GET ARG_APPLICATION 1 app_header)
        add_executable(${exe} ${sources} ${PROJECT_SOURCE_DIR}/tests/common/TestMain.cpp)
        target_compile_definitions(${exe} PRIVATE VELTRANE_TEST_APPLICATION=${app_class}
                                   VELTRANE_TEST_APPLICATION_HEADER="${app_header}")
        target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${exe} PRIVATE ${ARG_DEPENDS} Qt6::Widgets Qt6::Test)
    else()
        add_executable(${exe} ${sources})
        target_link_libraries(${exe} PRIVATE veltrane_testmain ${ARG_DEPENDS} Qt6::Test)
    endif()
    veltrane_rerun_moc_on_new_files(${exe} ${sources})
    add_test(NAME ${label} COMMAND ${exe})
    set_tests_properties(${label} PROPERTIES
        LABELS ${label}
        TIMEOUT 600
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;LANG=C.UTF-8")
endfunction()

# veltrane_holds_for_remote_module(program): the program holds every object of the libraries
# below remote control (whatever the program itself uses of them) and exports their symbols, for
# the remote control module, which leaves them unresolved, to bind to.
function(veltrane_holds_for_remote_module program)
    set_target_properties(${program} PROPERTIES ENABLE_EXPORTS ON)
    set(libraries veltrane_model veltrane_link veltrane_platform veltrane_platform_widgets
                  veltrane_types)
    set(archives "")
    foreach(library ${libraries})
        list(APPEND archives $<TARGET_FILE:${library}>)
    endforeach()
    target_link_options(${program} PRIVATE "LINKER:--whole-archive" ${archives}
                        "LINKER:--no-whole-archive")
    add_dependencies(${program} ${libraries})
endfunction()
