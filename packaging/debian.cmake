# The Debian package, built by cpack -G DEB from a build configured with
# NODESEEK_PACKAGE=ON: the same install rules, with the manual pages and the
# documents gzipped as Debian wants them, the copyright file and the
# changelog, and the run-time dependencies that dpkg-shlibdeps finds in the
# programs. scripts/package.sh makes the release build and the package.

set(NODESEEK_PACKAGE_MAINTAINER "The NODESEEK developers <nodeseek@example.org>"
    CACHE STRING "The package's Maintainer field")

# The changelog's newest entry is this version's, or the package would
# describe another.
file(STRINGS packaging/debian/changelog newest_entry LIMIT_COUNT 1)
if(NOT newest_entry MATCHES "^nodeseek \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog has no entry for ${PROJECT_VERSION} at its top")
endif()

# gzip -9n: the best compression, and no name or time stamp, so that the
# same file always gives the same bytes.
function(nodeseek_gzipped result)
  set(outputs)
  foreach(source IN LISTS ARGN)
    get_filename_component(name ${source} NAME)
    set(copy ${CMAKE_BINARY_DIR}/packaging/${name})
    add_custom_command(OUTPUT ${copy}.gz
                       COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
                       COMMAND gzip -9nf ${copy}
                       DEPENDS ${source} VERBATIM)
    list(APPEND outputs ${copy}.gz)
  endforeach()
  set(${result} ${outputs} PARENT_SCOPE)
endfunction()

nodeseek_gzipped(packaged_pages ${NODESEEK_MANUAL_PAGES})
nodeseek_gzipped(packaged_documents ${NODESEEK_DOCUMENTS}
                 ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
add_custom_target(nodeseek_packaged_documents ALL DEPENDS ${packaged_pages} ${packaged_documents})
install(FILES ${packaged_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packaged_documents} packaging/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME nodeseek)

# As Debian strips its own programs: no .comment section (the compiler's
# name, which plain stripping leaves).
install(CODE "
  foreach(program nodeseek nodeseek1 nodeseek-watch)
    execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nodeseek)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # nodeseek_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${NODESEEK_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS asciinema)
# The summary, then the extended description; cpack indents its lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "door for bulletin-board systems: a searchable directory of boards
A BBS runs NODESEEK while a caller is on line: the caller searches a list
of other boards by area code, state, code field or name and pages through
it, while the sysop watches the session with a status line and hot keys.
The door reads DOOR.SYS, DOOR32.SYS, CALLINFO.BBS and PCBOARD.SYS drop
files, talks to the caller on standard input and output, an inherited
telnet socket or a serial port, and can record each session for asciinema.
nodeseek-watch lists the running doors and attaches to one.")
include(CPack)
