include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS QmKernel EXPORT QmKernelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/QmKernel)
install(DIRECTORY include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/QmKernel)
install(EXPORT QmKernelTargets NAMESPACE QmKernel::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/QmKernel)
configure_package_config_file(cmake/QmKernelConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/QmKernelConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/QmKernel)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/QmKernelConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/QmKernelConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/QmKernelConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/QmKernel)

# pkg-config finds the library too. The prefix is found from the file's own
# place, so an install into any prefix works.
set(qm_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH QM_PC_TO_PREFIX /prefix/${qm_pc_dir} /prefix)
configure_file(cmake/QmKernel.pc.in ${CMAKE_CURRENT_BINARY_DIR}/QmKernel.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/QmKernel.pc DESTINATION ${qm_pc_dir})
