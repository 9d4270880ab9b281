# Run by CPack (make deb) on the files of each package before it is packed: what Debian asks
# of every package beyond the install, added here so that make install stays as it is. Each
# package gets its copyright file and the changelog in share/doc/PACKAGE (the changelog
# compressed; the packages are native, so its name is changelog.gz), its manual pages
# compressed, and its lintian overrides (cmake/debian/PACKAGE.lintian-overrides), with the
# reason for each one. gzip -n keeps no name and no time in the files, so that a package built
# again from the same source holds the same bytes.

function(kalk_gzip file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip -9nf ${file} failed")
  endif()
endfunction()

foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} COMPONENT)
  set(package ${CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME})
  set(root ${CPACK_TEMPORARY_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX})

  set(doc ${root}/share/doc/${package})
  file(MAKE_DIRECTORY ${doc})
  file(COPY_FILE ${CPACK_KALK_DEBIAN_FILES}/copyright ${doc}/copyright)
  configure_file(${CPACK_KALK_DEBIAN_FILES}/changelog.in ${doc}/changelog @ONLY)
  kalk_gzip(${doc}/changelog)

  file(GLOB_RECURSE pages LIST_DIRECTORIES false ${root}/${CPACK_KALK_MANDIR}/*)
  foreach(page IN LISTS pages)
    if(NOT page MATCHES "\\.gz$")
      kalk_gzip(${page})
    endif()
  endforeach()

  set(overrides ${CPACK_KALK_DEBIAN_FILES}/${package}.lintian-overrides)
  if(EXISTS ${overrides})
    file(MAKE_DIRECTORY ${root}/share/lintian/overrides)
    file(COPY_FILE ${overrides} ${root}/share/lintian/overrides/${package})
  endif()
endforeach()
