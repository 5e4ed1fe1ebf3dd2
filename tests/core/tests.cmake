# These tests talk to the local service, run in-process.
if(TARGET core_tests)
    target_link_libraries(core_tests PRIVATE voxlin_service)
endif()

# Widget tests of the shell click through QTest.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(core_tests PRIVATE Qt6::Test)

# The shell is hosted in the app's window and checked by the widget audit (HostedScreen.h).
target_link_libraries(core_tests PRIVATE voxlin_widget_audit)
