# The programs as users get them: each with its version resource on Windows, and the places
# `cmake --install` puts them. Included after every folder, so that it sees all the programs.
# An installed program keeps its INI file in the user's configuration folder (platform/IniPath).
# The Debian package (cmake/Package.cmake) holds what this installs, with the prefix /usr.

include(GNUInstallDirs)

set(linux_desktop FALSE)
if(UNIX AND NOT APPLE)
    set(linux_desktop TRUE)
endif()

# veltrane_install_program(target description): the program and, on Linux, its manual page.
function(veltrane_install_program target description)
    veltrane_version_resource(${target} "${description}")
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(linux_desktop)
        install(FILES ${PROJECT_BINARY_DIR}/dist/man/${target}.1.gz
                DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
endfunction()

veltrane_install_program(veltrane-sim "Veltrane virtual generator")

# Beside the panel, whose INI file it reads from there.
if(TARGET veltrane-ctl)
    veltrane_install_program(veltrane-ctl "Veltrane generator from the command line")
endif()

if(TARGET veltrane)
    veltrane_install_program(veltrane "Veltrane front panel")
    if(TARGET veltrane-remote)
        install(TARGETS veltrane-remote LIBRARY DESTINATION ${VELTRANE_REMOTE_MODULE_INSTALL_DIR})
    endif()
    if(linux_desktop)
        # The desktop's menu entry and the icon it shows, where the desktop looks for them, and
        # what software centres show of the panel.
        install(FILES ${PROJECT_SOURCE_DIR}/dist/veltrane.desktop
                DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
        install(DIRECTORY ${PROJECT_SOURCE_DIR}/dist/icons/
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
        install(FILES ${PROJECT_BINARY_DIR}/dist/io.github.veltrane.panel.metainfo.xml
                DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    endif()
endif()

if(linux_desktop)
    # udev reads its rules from lib/ below the prefix /usr, whatever the machine's libdir.
    install(FILES ${PROJECT_SOURCE_DIR}/dist/udev/99-veltrane-latency.rules
            DESTINATION lib/udev/rules.d)
    # veltrane-ctl serve as a system service, and the addresses it serves, which the
    # administrator sets (a conffile in the package: cmake/DebianConffiles.cmake moves it to /etc).
    install(FILES ${PROJECT_SOURCE_DIR}/dist/systemd/veltrane-serve@.service
            DESTINATION lib/systemd/system)
    install(FILES ${PROJECT_SOURCE_DIR}/dist/systemd/veltrane-serve.default
            DESTINATION ${CMAKE_INSTALL_SYSCONFDIR}/default RENAME veltrane-serve)
    install(FILES ${PROJECT_SOURCE_DIR}/dist/debian/copyright
                  ${PROJECT_SOURCE_DIR}/dist/debian/README.Debian
                  ${PROJECT_BINARY_DIR}/dist/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
