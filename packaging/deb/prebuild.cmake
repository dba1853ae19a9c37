# Run by CPack on the staged tree before a Debian package is made of it: Debian wants the
# manual page and the changelog compressed with gzip -9n, and a copyright file beside them.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(doc "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/share/doc/artsift")
set(man "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/share/man/man1/artsift.1")
if(NOT EXISTS "${man}")
  message(FATAL_ERROR "no manual page staged at ${man}")
endif()
file(COPY "${CPACK_ARTSIFT_DEB_DIR}/copyright" DESTINATION "${doc}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(COPY "${CPACK_ARTSIFT_DEB_DIR}/changelog" DESTINATION "${doc}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
foreach(f "${man}" "${doc}/changelog")
  execute_process(COMMAND gzip -9nf "${f}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${f} failed")
  endif()
endforeach()
