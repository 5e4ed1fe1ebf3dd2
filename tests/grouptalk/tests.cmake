# The group web clients and layers talk to the local service, run in-process.
if(TARGET grouptalk_tests)
    target_link_libraries(grouptalk_tests PRIVATE voxlin_service)
endif()
# The list's swipe test clicks through QtTest.
find_package(Qt6 REQUIRED COMPONENTS Test)
if(TARGET grouptalk_tests)
    target_link_libraries(grouptalk_tests PRIVATE Qt6::Test)
endif()
# The app as a line-driven process: the group-call tests put several of them into one call.
add_executable(voxlin-groupcall-peer ${CMAKE_CURRENT_SOURCE_DIR}/support/groupcall-peer/voxlin_groupcall_peer.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/support/HangWatchdog.cpp)
target_link_libraries(voxlin-groupcall-peer PRIVATE voxlin_app)
voxlin_warnings(voxlin-groupcall-peer)
if(TARGET grouptalk_tests)
    add_dependencies(grouptalk_tests voxlin-groupcall-peer)
    target_compile_definitions(grouptalk_tests PRIVATE
        VOXLIN_GROUPCALL_PEER="$<TARGET_FILE:voxlin-groupcall-peer>")
endif()
