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
