# The release package: the program folder as a .tar.gz made by CPack, with
# the programs and a VERSION file at its top. The updater installs it
# into a release folder of its own and reads VERSION from inside the
# signed archive, so the version a package installs as is the signed one.
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/package/VERSION CONTENT "${PROJECT_VERSION}\n")

install(TARGETS tam_boa_desktop tam_boa_desktop_ui tam_boa_hook RUNTIME DESTINATION .)
install(FILES ${PROJECT_BINARY_DIR}/package/VERSION DESTINATION .)

set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME tam-boa)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME tam-boa-${PROJECT_VERSION}-linux-x86_64)
# The entries lie at the archive's top, as the updater expects them.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/release)
include(CPack)
