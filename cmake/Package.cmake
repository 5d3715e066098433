# What a sysop installs: the programs, the default screens and the README,
# as a Debian package (make deb). The programs live together in
# lib/varno, where varno-admin install finds them to copy into a game
# directory (the door takes its game directory from its own path, so the
# game's copy is the one a BBS runs); the sysop's two tools are also in
# bin. Nothing is put into any game directory.
set(VARNO_PROGRAMS_DIR lib/varno)

install(TARGETS varno varno-admin RUNTIME DESTINATION ${VARNO_PROGRAMS_DIR})
foreach(program varno-setup varno-server)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${VARNO_PROGRAMS_DIR})
  endif()
endforeach()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/bin-links)
foreach(tool varno-admin varno-setup varno-server)
  if(TARGET ${tool})
    file(CREATE_LINK ../${VARNO_PROGRAMS_DIR}/${tool} ${CMAKE_BINARY_DIR}/bin-links/${tool} SYMBOLIC)
    install(FILES ${CMAKE_BINARY_DIR}/bin-links/${tool} DESTINATION bin)
  endif()
endforeach()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/ DESTINATION share/varno FILES_MATCHING PATTERN "*.dat")
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/varno)
file(GLOB varno_units ${CMAKE_SOURCE_DIR}/dist/*.service ${CMAKE_SOURCE_DIR}/dist/*.socket)
if(varno_units)
  install(FILES ${varno_units} DESTINATION lib/systemd/system)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varno)
set(CPACK_PACKAGE_VERSION 1.5.0)
set(CPACK_PACKAGE_CONTACT "The sysop <root@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Multi-player street game door for BBS systems")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
