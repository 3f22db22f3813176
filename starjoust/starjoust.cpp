#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>

#include "starjoust/ai/utilities.h"
#include "starjoust/game.h"
#include "starjoust/melee/melee.h"
#include "starjoust/options.h"
#include "starjoust/render/render.h"

int main(int argc, char* argv[]) {
    starjoust::Options options;
    try {
        options = starjoust::parseOptions(argc, argv);
    } catch (const starjoust::OptionError& error) {
        std::cerr << "starjoust: " << error.what() << '\n';
        return 2;
    }
    if (options.help) {
        std::cout << starjoust::usageText();
        return 0;
    }

    const auto counter = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    starjoust::seedRandom(static_cast<uint32_t>(counter));

    std::unique_ptr<starjoust::Game> game;
    try {
        game = std::make_unique<starjoust::Game>();
    } catch (const starjoust::WindowError& error) {
        std::cerr << "starjoust: " << error.what() << " (no display?)\n";
        return 1;
    }
    if (options.unpaced) {
        game->melee->render->pacer.reset();
    }
    game->run();
    return 0;
}
