# The friend and stranger web calls and the counter upload talk to the local service, run in-process.
if(TARGET friends_tests)
    # The roster's birthday classes come from the address book's helpers; the friend list is tapped
    # through its painted rows.
    find_package(Qt6 REQUIRED COMPONENTS Test)
    target_link_libraries(friends_tests PRIVATE voxlin_service voxlin_contacts voxlin_friend_screens voxlin_webengine
        Qt6::Test)
endif()
# The birthday overlay plays the generated birthday music.
if(TARGET friends_tests AND TARGET voxlin_app_sounds)
    add_dependencies(friends_tests voxlin_app_sounds)
endif()
