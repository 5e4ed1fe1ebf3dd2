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
# The web pages' helper is driven through the app's web view, against pages from the same small server.
target_link_libraries(platform_tests PRIVATE voxlin_webengine)
# …and over its own pipes, as an app that does not answer.
target_compile_definitions(platform_tests PRIVATE VOXLIN_WEB_HELPER_PROGRAM="$<TARGET_FILE:voxlin_web>")
# Once more on a real X display, where the helper's page must show inside the app's window.
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
    add_test(NAME WebPageHelper.OnAnX11Display
             COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:platform_tests> --gtest_filter=WebPageHelper.*)
    set_tests_properties(WebPageHelper.OnAnX11Display PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=xcb;VOXLIN_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}" TIMEOUT 600)
endif()
