#pragma once

// The test peers' command input: each line of standard input runs on the main thread; "quit" or the
// end of the input ends the application.
#include <QCoreApplication>

#include <functional>
#include <iostream>
#include <string>
#include <thread>

#include "platform/Dispatch.h"

inline void runStdinCommandsOnMainThread(std::function<void(const std::string &line)> run)
{
    std::thread reader([run = std::move(run)] {
        std::string line;
        while (std::getline(std::cin, line)) {
            platform::dispatch_main_async([run, line] { run(line); });
            if (line == "quit")
                return;
        }
        platform::dispatch_main_async([] { QCoreApplication::quit(); });
    });
    reader.detach();
}
