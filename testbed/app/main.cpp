/*
 * Picks one of the testbed's modes from the parsed options: help, scene list, headless run or
 * window. The first that applies wins, in that order, so the window opens only when none of the
 * others was asked for.
 */
#include <iostream>
#include <string>
#include <vector>

#include "testbed/app/headless.h"
#include "testbed/app/options.h"
#include "testbed/app/viewer.h"
#include "testbed/scenes/sceneList.h"

int main(int argc, char** argv) {
    testbed::Options options;
    try {
        options = testbed::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const testbed::UsageError& error) {
        std::cerr << "kinetra_testbed: " << error.what() << "\n";
        return 2;
    }
    if (options.help) {
        std::cout << testbed::usage();
        return 0;
    }
    if (options.list) {
        for (const testbed::SceneEntry& entry : testbed::sceneList()) {
            std::cout << entry.name << "\n";
        }
        return 0;
    }
    if (!options.headlessScene.empty()) {
        // The parser has already rejected unknown names, so findScene cannot return null here.
        return testbed::runHeadless(*testbed::findScene(options.headlessScene), options.seed, options.steps.value_or(3600),
                                    std::cout);
    }
    // The try block spans both construction and run, so a WindowError from either gives exit code
    // 1.
    try {
        testbed::Viewer viewer(options);
        return viewer.run();
    } catch (const testbed::WindowError& error) {
        std::cerr << "kinetra_testbed: " << error.what() << " (no display?)\n";
        return 1;
    }
}
