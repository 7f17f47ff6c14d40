# Run by CPack on the staged package: what an installation keeps below its prefix's etc/ belongs
# below the system's /etc in the package, where dpkg keeps it as a conffile.
set(staged "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/etc")
if(EXISTS "${staged}")
    file(COPY "${staged}/" DESTINATION "${CPACK_TEMPORARY_DIRECTORY}/etc")
    file(REMOVE_RECURSE "${staged}")
endif()
