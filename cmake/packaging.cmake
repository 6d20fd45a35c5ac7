# What the packages hold and how CPack makes them:
#   cpack -G DEB  in a normal build: the Debian package, programs in /usr/bin
#   cpack -G ZIP  in the Windows build: the five .exe files and the README
# Installed programs are stripped by CPack; `cmake --install build --strip`
# does the same for a plain install.
set(ZELB_PACKAGE_NAME zelbbank)
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/copyright
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME ${ZELB_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "Zelb Bank")
set(CPACK_PACKAGE_CONTACT "Zelb Bank teller developers <teller@zelbbank.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console teller machine of the Zelb Bank")
set(CPACK_PACKAGE_DESCRIPTION
  "The Zelb Bank's automated teller machine on a console: accounts, deposits
settled by a worker some minutes later, withdrawals, balances, printed
receipts, a customer advertisement in the banner and an HTML activity log.
Includes the three builds of the classic edition.")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git" "/build[^/]*/" "/bank/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Its lp prints the receipts.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-client")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB)
endif()
include(CPack)
