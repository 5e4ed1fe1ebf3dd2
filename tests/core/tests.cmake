# These tests talk to the local service, run in-process.
if(TARGET core_tests)
    target_link_libraries(core_tests PRIVATE voxlin_service)
endif()
