# The group web clients and layers talk to the local service, run in-process.
if(TARGET grouptalk_tests)
    target_link_libraries(grouptalk_tests PRIVATE voxlin_service)
endif()
