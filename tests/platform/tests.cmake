# The image cache is tested against a small picture server (cpp-httplib) on a loopback port.
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
target_link_libraries(platform_tests PRIVATE PkgConfig::CPP_HTTPLIB)
# The vCard folders the address-book tests copy and change.
target_compile_definitions(platform_tests PRIVATE VOXLIN_VDIR_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/platform/vdir")
# The person screen is driven by simulated clicks and key presses.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(platform_tests PRIVATE Qt6::Test)
# The desktop notices name the generated ring.
if(TARGET platform_tests AND TARGET voxlin_app_sounds)
    add_dependencies(platform_tests voxlin_app_sounds)
endif()
