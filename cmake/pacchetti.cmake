# Installing the program, and the packages CPack makes of it: a .deb on Debian
# (cpack -G DEB) and a .zip for Windows (cpack -G ZIP in the cross-build).

if(WIN32)
  # A Windows user unpacks one folder: the program, its manual for Windows
  # and the licence side by side, as texts that open in Notepad.
  install(TARGETS quillomara RUNTIME DESTINATION .)
  install(FILES ${QUILLOMARA_TESTI_WINDOWS} DESTINATION .)
else()
  install(TARGETS quillomara RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${QUILLOMARA_MANUALE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${QUILLOMARA_MANUALE_IT} DESTINATION ${CMAKE_INSTALL_MANDIR}/it/man1)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES doc/copyright ${QUILLOMARA_CAMBIAMENTI} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(QUILLOMARA_MAINTAINER "Quillomara developers <quillomara@example.org>"
  CACHE STRING "Maintainer named in the packages")

set(CPACK_PACKAGE_NAME quillomara)
set(CPACK_PACKAGE_VENDOR "Quillomara developers")
set(CPACK_PACKAGE_CONTACT "${QUILLOMARA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "A small console program for one user, with its screens in Italian. It keeps
one text file, prova.txt in the current directory, and offers a menu of three
operations on it: show its content and count its words, append one typed line,
and create it empty, asking first when it already exists.")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
