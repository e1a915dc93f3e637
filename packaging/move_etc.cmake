# Run by CPack once the package's files are staged: the files installed under etc/ below the prefix
# (/usr/etc) go to /etc, where Debian keeps a package's configuration.
set(staged "${CPACK_TEMPORARY_DIRECTORY}")
set(under_prefix "${staged}${CPACK_PACKAGING_INSTALL_PREFIX}/etc")
if(EXISTS "${under_prefix}")
  file(COPY "${under_prefix}/" DESTINATION "${staged}/etc")
  file(REMOVE_RECURSE "${under_prefix}")
endif()
