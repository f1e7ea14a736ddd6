# Run by CPack after it has made the packages (CPACK_POST_BUILD_SCRIPTS). The
# generator gives a package with a library in /usr/lib/... a postinst and a
# postrm that only call ldconfig, which the package's ldconfig trigger already
# does, and a package with a postrm stays in state "rc" after `apt remove`.
# They are taken out of libtallon1 again.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "/libtallon1_[^/]*\\.deb$")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip --build "${tree}" "${deb}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
