# The start-up wiring runs against the local service in-process.
if(TARGET app_tests)
    find_package(Qt6 REQUIRED COMPONENTS Test)
    target_link_libraries(app_tests PRIVATE voxlin_service Qt6::Test)
endif()
# The birthday greeting plays the generated birthday music.
if(TARGET app_tests AND TARGET voxlin_app_sounds)
    add_dependencies(app_tests voxlin_app_sounds)
endif()
