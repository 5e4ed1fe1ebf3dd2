# The image cache is tested against a small picture server (cpp-httplib) on a loopback port.
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
target_link_libraries(platform_tests PRIVATE PkgConfig::CPP_HTTPLIB)
# The sound tests play the sounds generated at build time.
add_dependencies(platform_tests voxlin_app_sounds)
