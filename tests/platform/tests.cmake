# The image cache is tested against a small picture server (cpp-httplib) on a loopback port.
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
target_link_libraries(platform_tests PRIVATE PkgConfig::CPP_HTTPLIB)
# The desktop notices name the generated ring.
if(TARGET platform_tests AND TARGET voxlin_app_sounds)
    add_dependencies(platform_tests voxlin_app_sounds)
endif()
