# The widget audit (what a user meets in a window, and its layout faults), shared by in-process screen
# tests and the test control channel that test builds link into the voxlin executable.
find_package(Qt6 REQUIRED COMPONENTS Test)
add_library(voxlin_widget_audit STATIC ${CMAKE_CURRENT_LIST_DIR}/control/WidgetAudit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/control/WidgetAudit.h)
target_link_libraries(voxlin_widget_audit PUBLIC voxlin_ui Qt6::Widgets)
voxlin_warnings(voxlin_widget_audit)

add_library(voxlin_app_control STATIC ${CMAKE_CURRENT_LIST_DIR}/control/AppControl.cpp
    ${CMAKE_CURRENT_LIST_DIR}/control/AppControl.h)
target_link_libraries(voxlin_app_control PUBLIC voxlin_widget_audit voxlin_app Qt6::Network Qt6::Test)
voxlin_warnings(voxlin_app_control)

# Suites whose screens are hosted in the real tab shell (HostedScreen.h).
foreach(suite platform ui account contacts dialer friends grouptalk settings)
    if(TARGET ${suite}_tests)
        target_link_libraries(${suite}_tests PRIVATE voxlin_shell voxlin_widget_audit)
    endif()
endforeach()
