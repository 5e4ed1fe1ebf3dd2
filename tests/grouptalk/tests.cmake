# The group web clients and layers talk to the local service, run in-process.
if(TARGET grouptalk_tests)
    target_link_libraries(grouptalk_tests PRIVATE voxlin_service)
endif()
# The list's swipe test clicks through QtTest.
find_package(Qt6 REQUIRED COMPONENTS Test)
if(TARGET grouptalk_tests)
    target_link_libraries(grouptalk_tests PRIVATE Qt6::Test)
endif()
